/*
 * Sets the contract for writing one block type as HTML and declares the built-in parsers that
 * follow it. A caller finds a parser by id, then asks for DOM nodes, which can be placed inside a
 * parent's element, or for a string, which the document encoder joins for top-level blocks. The
 * whole parser list is passed to each call because a parser converts nested blocks through it.
 * Parsers are shared through pointers to const, so one instance can sit in several lists.
 */
#pragma once

#include "extensions/blocks/block_keys.h"
#include "plugins/html/html_dom.h"
#include "scrivlet/core/node.h"

#include <memory>

namespace scrivlet {

// Declared ahead because the list type appears in the class's own signatures.
class HTMLNodeParser;
using HTMLNodeParserPtr = std::shared_ptr<const HTMLNodeParser>;
using HTMLNodeParsers = std::vector<HTMLNodeParserPtr>;

// Writes one block type as HTML. The document encoder picks the first parser whose id equals
// a block's type.
class HTMLNodeParser
{
public:
    virtual ~HTMLNodeParser() = default;

    // Must equal the block's type exactly; the comparison is a plain string match.
    [[nodiscard]] virtual QString id() const = 0;
    // May give several nodes, or none when the block has nothing to write, as with an image that
    // has no url. The caller owns them.
    [[nodiscard]] virtual std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const = 0;
    // Override this when the text depends on neighbouring blocks, which the node form does not
    // take into account.
    [[nodiscard]] virtual QString transformNodeToHTMLString(const Node& node,
                                                            const HTMLNodeParsers& parsers) const;

    // The DOM nodes of the children that have a parser, in order.
    [[nodiscard]] static std::vector<HtmlDomNodePtr>
    processChildrenNodes(const NodeList& children, const HTMLNodeParsers& parsers);
    [[nodiscard]] static HtmlDomNodePtr
    wrapChildrenNodesWithTagName(const QString& tagName, std::vector<HtmlDomNodePtr> nodes);
    // The printed nodes with every line feed removed.
    [[nodiscard]] static QString toHTMLString(const std::vector<HtmlDomNodePtr>& nodes);
    // The block text's inline nodes followed by the children's nodes.
    [[nodiscard]] static std::vector<HtmlDomNodePtr>
    inlineAndChildren(const Node& node, const HTMLNodeParsers& parsers);
};

// Null when no parser matches; callers then leave the block out. The pointer must not outlive the
// list's hold on the parser.
[[nodiscard]] const HTMLNodeParser* findHTMLNodeParser(const HTMLNodeParsers& parsers,
                                                       const QString& type);

// Gives exactly one node: a p when there is content, a br when there is none.
class HTMLTextNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::paragraph); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// Shared by the two list parsers: the item, with the list tags around runs of items.
class HTMLListNodeParser : public HTMLNodeParser
{
public:
    // Gives a single li holding the item's text and its nested blocks.
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
    [[nodiscard]] QString transformNodeToHTMLString(const Node& node,
                                                    const HTMLNodeParsers& parsers) const override;

protected:
    // Called only for the item that opens a run, with that item as the argument.
    [[nodiscard]] virtual QString startTag(const Node& node) const = 0;
    // Called only for the item that closes a run. It has to match the element opened by startTag,
    // because different items may write the two.
    [[nodiscard]] virtual QString endTag() const = 0;
};

class HTMLBulletedListNodeParser : public HTMLListNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::bulletedList); }

protected:
    [[nodiscard]] QString startTag(const Node& node) const override;
    [[nodiscard]] QString endTag() const override { return QStringLiteral("</ul>"); }
};

// The number of a run's first item becomes the start attribute; without one a plain ol is written,
// which counts from 1.
class HTMLNumberedListNodeParser : public HTMLListNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::numberedList); }

protected:
    [[nodiscard]] QString startTag(const Node& node) const override;
    [[nodiscard]] QString endTag() const override { return QStringLiteral("</ol>"); }
};

// Writes a div with a checkbox input, then the text and nested blocks. No list tags surround a run
// of these.
class HTMLTodoListNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::todoList); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// The blockquote holds the nested blocks as well as the quote's own text.
class HTMLQuoteNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::quote); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// Nested blocks land inside the heading element, after its text.
class HTMLHeadingNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::heading); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// Can return more than one node: the img and then its children's nodes beside it.
class HTMLImageNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::image); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// The cells are the table block's direct children and are placed by their column and row
// attributes, not by their order. A child lacking a whole number for either is left out.
class HtmlTableNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::table); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// Reads neither text nor children of the block.
class HTMLDividerNodeParser : public HTMLNodeParser
{
public:
    [[nodiscard]] QString id() const override { return QString(BlockTypes::divider); }
    [[nodiscard]] std::vector<HtmlDomNodePtr>
    transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const override;
};

// The nine built-in parsers in their fixed order.
[[nodiscard]] const HTMLNodeParsers& defaultHTMLNodeParsers();

} // namespace scrivlet
