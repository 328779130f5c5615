#pragma once

#include "infra/pure/color_extension.h"
#include "plugins/html/html_dom.h"
#include "scrivlet/core/delta.h"

namespace scrivlet {

// Rich text to inline HTML nodes: one node per insert, in order.
class DeltaHTMLEncoder
{
public:
    [[nodiscard]] std::vector<HtmlDomNodePtr> convert(const Delta& delta) const;

    [[nodiscard]] HtmlDomNodePtr convertTextInsertToDomNode(const TextInsert& insert) const;
    [[nodiscard]] HtmlDomNodePtr convertSingleAttributeTextInsertToDomNode(const QString& text,
                                                                           const std::string& key,
                                                                           const Json& value) const;
    [[nodiscard]] HtmlDomNodePtr
    convertMultipleAttributeTextInsertToDomNode(const QString& text,
                                                const Attributes& attributes) const;
    [[nodiscard]] HtmlDomNodePtr hrefEdgeCaseAttributes(const QString& text,
                                                        const Attributes& attributes) const;
    [[nodiscard]] static QString convertAttributesToCssStyle(const Attributes& attributes);
};

// The shared instance.
[[nodiscard]] const DeltaHTMLEncoder& deltaHTMLEncoder();

// The CSS form of a colour: "rgba(r, g, b, a)" with the alpha as a fraction 0..1.
[[nodiscard]] QString toRgbaString(const ScrivletColor& color);

} // namespace scrivlet
