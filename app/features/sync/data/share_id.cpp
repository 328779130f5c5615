/*
 * Checks the length first, then looks up each character in the alphabet, where case matters.
 */
#include "features/sync/data/share_id.h"

namespace varnel {

bool isShareId(const QString& text)
{
    if (text.size() != shareIdLength) {
        return false;
    }
    for (const QChar c : text) {
        if (!shareIdAlphabet.contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace varnel
