/*
 * Makes UUID texts and checks their exact form; upper-case digits fail.
 */
#include "core/utils/uuid.h"

#include <QUuid>

namespace varnel {

QString newUuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isUuidV4(const QString& text)
{
    // Checked first, so that the fixed indexes below stay in range.
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') {
                return false;
            }
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    // Index 14 starts the third group (version), 19 the fourth (variant).
    const char16_t variant = text.at(19).unicode();
    return text.at(14) == u'4' &&
           (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

} // namespace varnel
