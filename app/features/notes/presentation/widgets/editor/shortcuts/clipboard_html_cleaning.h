#pragma once

#include <QString>

namespace varnel {

// The cleaning of the HTML that browsers and office programs put on the clipboard, into a form
// the editor's HTML decoder turns into sensible blocks.

// Larger clipboard HTML is neither cleaned nor pasted as HTML: the paste reads the plain text.
inline constexpr qsizetype maxPastedHtmlLength = 16 * 1024 * 1024;

// Merged cells expanded, style sheets, hyphenated custom elements and layout-only tags removed,
// table sections flattened, and a fragment that is only a link made a paragraph.
[[nodiscard]] QString _normalizeHtmlForScrivlet(const QString& html);
// Each cell spanning n columns becomes a plain cell followed by n - 1 empty ones.
[[nodiscard]] QString _expandTableColspans(const QString& html);
// Style sheets removed, also the tail of one the fragment began inside.
[[nodiscard]] QString _stripStyleBlocks(const QString& html);

} // namespace varnel
