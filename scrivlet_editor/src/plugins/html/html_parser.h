#pragma once

#include "plugins/html/html_dom.h"

#include <QByteArray>

namespace scrivlet {

// Parses HTML text as a document by the HTML5 rules and returns its body element, or null when
// the parse has none. Hostile input is bounded: nesting deeper than `maxOpenElements` and tags
// with more than `maxAttributes` attributes are dropped before parsing (their text stays),
// subtrees below `maxTreeDepth` are flattened to their text, and a parse that would need more
// memory than its budget gives null.
struct HtmlParseLimits {
    int maxOpenElements = 256;
    int maxAttributes = 256;
    int maxTreeDepth = 512;
};
[[nodiscard]] HtmlDomNodePtr parseHtmlBody(const QString& html, const HtmlParseLimits& limits = {});

// The text with over-deep tags and tags with too many attributes removed; unchanged (and not
// copied) when nothing had to go.
[[nodiscard]] QByteArray capHtmlNesting(const QByteArray& html, const HtmlParseLimits& limits);

} // namespace scrivlet
