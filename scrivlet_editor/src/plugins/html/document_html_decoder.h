#pragma once

#include "plugins/html/html_dom.h"
#include "scrivlet/core/document.h"

#include <QHash>
#include <functional>
#include <optional>
#include <utility>

namespace scrivlet {

// Parses an element's inline content into a delta; handed to custom element decoders.
using HtmlInlineParser = std::function<Delta(const HtmlDomNode&)>;
// Blocks for one element the built-in rules do not know, keyed by tag name.
using HtmlElementDecoder = std::function<NodeList(const HtmlDomNode&, const HtmlInlineParser&)>;
using HtmlElementDecoders = QHash<QString, HtmlElementDecoder>;

// HTML text (a clipboard fragment) to a document of standard blocks. Never fails: what it does
// not recognise is dropped.
class DocumentHTMLDecoder
{
public:
    explicit DocumentHTMLDecoder(HtmlElementDecoders customDecoders = {});

    [[nodiscard]] Document convert(const QString& html) const;

    // The text attributes of a formatting element and its descendants; none when empty.
    [[nodiscard]] static std::optional<Attributes>
    _parserFormattingElementAttributes(const HtmlDomNode& element);
    // "style" of an element read into text attributes; none when nothing was set.
    [[nodiscard]] static std::optional<Attributes>
    _getDeltaAttributesFromHTMLAttributes(const HtmlDomNode& element);
    [[nodiscard]] static QHash<QString, QString> _getCssFromString(const QString& style);

private:
    using Type = std::optional<QString>;

    [[nodiscard]] NodeList _parseElement(const std::vector<const HtmlDomNode*>& nodes,
                                         const Type& type) const;
    // The block walk's steps over `nodes` into the walk's output and pending delta: an element
    // on neither list has its child nodes walked in place.
    void walkNodes(const std::vector<const HtmlDomNode*>& nodes, const Type& type, NodeList& result,
                   Delta& delta) const;
    [[nodiscard]] NodeList _parseSpecialElements(const HtmlDomNode& element,
                                                 const QString& type) const;
    [[nodiscard]] std::pair<Delta, NodeList> _parseDeltaElement(const HtmlDomNode& element,
                                                                const Type& type) const;
    // The delta half of _parseDeltaElement alone: child blocks are not built.
    [[nodiscard]] Delta deltaOnly(const HtmlDomNode& element) const;
    [[nodiscard]] NodeList _parseParagraphElement(const HtmlDomNode& element) const;
    [[nodiscard]] NodeList _parseHeadingElement(const HtmlDomNode& element, int level) const;
    [[nodiscard]] NodePtr _parseBlockQuoteElement(const HtmlDomNode& element) const;
    [[nodiscard]] NodePtr _parseImageElement(const HtmlDomNode& element) const;
    // A "pre" element: one paragraph whose text keeps the element's line breaks.
    [[nodiscard]] NodePtr preElement(const HtmlDomNode& element) const;
    [[nodiscard]] NodeList _parseUnOrderListElement(const HtmlDomNode& element) const;
    [[nodiscard]] NodeList _parseOrderListElement(const HtmlDomNode& element) const;
    [[nodiscard]] NodePtr _parseListElement(const HtmlDomNode& element, const QString& type) const;
    [[nodiscard]] NodePtr _parseTable(const HtmlDomNode& element) const;
    [[nodiscard]] NodeList _parseTableSpecialNodes(const HtmlDomNode& cell) const;
    [[nodiscard]] NodeList _parseTableDataElementsData(const HtmlDomNode& element) const;

    HtmlElementDecoders m_customDecoders;
};

} // namespace scrivlet
