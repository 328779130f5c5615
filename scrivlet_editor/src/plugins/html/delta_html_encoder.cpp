/*
 * Turns the text inserts of a Delta into a flat list of HTML nodes, in document order. The number
 * of attributes picks the form: none gives a bare text node, one gives a matching tag where there
 * is one, and several give a span with inline CSS. A link among several attributes is the
 * exception, as it needs a real element, so the others become tags nested inside it. The encoder
 * keeps no state, which lets one shared instance serve all callers.
 */
#include "plugins/html/delta_html_encoder.h"

#include "scrivlet/core/scrivlet_rich_text_keys.h"

#include <QStringList>

namespace scrivlet {

namespace {
using Keys = ScrivletRichTextKeys;

// Gives nothing for a value that isn't a string, so get is never called on the wrong type.
std::optional<ScrivletColor> colorOf(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return tryToColor(QString::fromStdString(value.get<std::string>()));
}

// Only a JSON boolean true counts; a missing key, the number 1 or the string "true" is false.
bool isTrue(const Attributes& attributes, const std::string& key)
{
    const Json* value = attributes.find(key);
    return value && value->is_boolean() && value->get<bool>();
}

HtmlDomNodePtr wrapText(const QString& tag, const QString& text)
{
    auto element = HtmlDomNode::element(tag);
    element->append(HtmlDomNode::text(text));
    return element;
}
} // namespace

const DeltaHTMLEncoder& deltaHTMLEncoder()
{
    static const DeltaHTMLEncoder encoder;
    return encoder;
}

QString toRgbaString(const ScrivletColor& color)
{
    // The alpha is written with up to three significant digits: 0.50196 becomes 0.502, and a full
    // alpha is just 1.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red)
        .arg(color.green)
        .arg(color.blue)
        .arg(QString::number(color.alphaF(), 'g', 3));
}

std::vector<HtmlDomNodePtr> DeltaHTMLEncoder::convert(const Delta& delta) const
{
    std::vector<HtmlDomNodePtr> nodes;
    for (const auto& op : delta) {
        // Operations other than text inserts carry no text to show and are skipped, so the result
        // can be shorter than the delta.
        if (const auto* insert = std::get_if<TextInsert>(&op))
            nodes.push_back(convertTextInsertToDomNode(*insert));
    }
    return nodes;
}

HtmlDomNodePtr DeltaHTMLEncoder::convertTextInsertToDomNode(const TextInsert& insert) const
{
    if (!insert.attributes)
        return HtmlDomNode::text(insert.text);
    const Attributes& attributes = *insert.attributes;
    // The loop only fetches the single pair and returns in its first round. An attribute set that
    // is present but empty goes on to the last call and ends as a span without a style.
    if (attributes.size() == 1) {
        for (const auto& [key, value] : attributes.items())
            return convertSingleAttributeTextInsertToDomNode(insert.text, key, value);
    }
    return convertMultipleAttributeTextInsertToDomNode(insert.text, attributes);
}

HtmlDomNodePtr DeltaHTMLEncoder::convertSingleAttributeTextInsertToDomNode(const QString& text,
                                                                           const std::string& key,
                                                                           const Json& value) const
{
    if (key == Keys::href && value.is_string()) {
        auto a = HtmlDomNode::element(
            QStringLiteral("a"),
            {{QStringLiteral("href"), QString::fromStdString(value.get<std::string>())}});
        a->append(HtmlDomNode::text(text));
        return a;
    }
    // A colour has no tag of its own, so a readable one is sent on as a one-entry set to get a
    // styled span. That can't loop, since without an href the other method doesn't come back here.
    // An unreadable colour falls through to the plain span.
    if ((key == Keys::backgroundColor || key == Keys::textColor) && colorOf(value))
        return convertMultipleAttributeTextInsertToDomNode(text, Attributes{{key, value}});
    if (key == Keys::bold)
        return wrapText(QStringLiteral("strong"), text);
    if (key == Keys::italic)
        return wrapText(QStringLiteral("i"), text);
    if (key == Keys::underline)
        return wrapText(QStringLiteral("u"), text);
    if (key == Keys::strikethrough)
        return wrapText(QStringLiteral("del"), text);
    if (key == Keys::code)
        return wrapText(QStringLiteral("code"), text);
    // A key with no element of its own keeps its text in a plain span.
    return wrapText(QStringLiteral("span"), text);
}

HtmlDomNodePtr
DeltaHTMLEncoder::convertMultipleAttributeTextInsertToDomNode(const QString& text,
                                                              const Attributes& attributes) const
{
    if (attributes.contains(Keys::href))
        return hrefEdgeCaseAttributes(text, attributes);
    auto span = HtmlDomNode::element(QStringLiteral("span"));
    const QString css = convertAttributesToCssStyle(attributes);
    if (!css.isEmpty())
        span->setAttribute(QStringLiteral("style"), css);
    span->append(HtmlDomNode::text(text));
    return span;
}

// Wraps from the inside out: the first key other than href holds the text, and each later one
// encloses the result so far. If bold comes before italic, the text sits in strong, strong in i,
// and i in a.
HtmlDomNodePtr DeltaHTMLEncoder::hrefEdgeCaseAttributes(const QString& text,
                                                        const Attributes& attributes) const
{
    auto a = HtmlDomNode::element(QStringLiteral("a"));
    const Json& href = attributes.value(Keys::href);
    if (href.is_string())
        a->setAttribute(QStringLiteral("href"), QString::fromStdString(href.get<std::string>()));
    HtmlDomNodePtr inner;
    for (const auto& [key, value] : attributes.items()) {
        if (key == Keys::href)
            continue;
        // Only the innermost element gets the text; the outer ones get an empty string, or the
        // text would appear once per attribute.
        HtmlDomNodePtr next =
            convertSingleAttributeTextInsertToDomNode(inner ? QString() : text, key, value);
        if (inner)
            next->append(std::move(inner));
        inner = std::move(next);
    }
    // With href as the only key nothing was wrapped, and the text goes straight into the link.
    if (inner)
        a->append(std::move(inner));
    else
        a->append(HtmlDomNode::text(text));
    return a;
}

QString DeltaHTMLEncoder::convertAttributesToCssStyle(const Attributes& attributes)
{
    QStringList declarations;
    if (isTrue(attributes, Keys::bold))
        declarations << QStringLiteral("font-weight: bold");
    // Both lines must share one declaration, because a second text-decoration would override the
    // first.
    const bool underline = isTrue(attributes, Keys::underline);
    const bool strike = isTrue(attributes, Keys::strikethrough);
    if (underline && strike)
        declarations << QStringLiteral("text-decoration: underline line-through");
    else if (underline)
        declarations << QStringLiteral("text-decoration: underline");
    else if (strike)
        declarations << QStringLiteral("text-decoration: line-through");
    if (isTrue(attributes, Keys::italic))
        declarations << QStringLiteral("font-style: italic");
    if (auto color = colorOf(attributes.value(Keys::backgroundColor)))
        declarations << QStringLiteral("background-color: ") + toRgbaString(*color);
    if (auto color = colorOf(attributes.value(Keys::textColor)))
        declarations << QStringLiteral("color: ") + toRgbaString(*color);
    // Bold with underline gives "font-weight: bold; text-decoration: underline". With no
    // declarations the string is empty, and the caller then sets no style attribute.
    return declarations.join(QStringLiteral("; "));
}

} // namespace scrivlet
