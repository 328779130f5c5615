#include "extensions/services/word_boundary.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace scrivlet {

std::pair<int, int> wordBoundaryAt(const QString& text, int offset)
{
    const int length = int(text.size());
    if (length == 0)
        return {0, 0};
    const int at = std::clamp(offset, 0, length - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at + 1);
    // The last boundary at or before the character, and the first one after it.
    int start = int(finder.toPreviousBoundary());
    if (start < 0)
        start = 0;
    finder.setPosition(at);
    int end = int(finder.toNextBoundary());
    if (end < 0)
        end = length;
    return {start, end};
}

} // namespace scrivlet
