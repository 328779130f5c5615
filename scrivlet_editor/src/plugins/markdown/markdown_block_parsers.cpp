/*
 * Turns Markdown element nodes into document blocks, with one parser class per kind of element. A
 * parser returns an empty list for a node it does not take, and the caller then tries the next
 * one. List parsers make no block themselves: they send their items back through
 * parseElementChildren with the list type, and the item parsers use that type to choose between
 * bulleted and numbered blocks. Text inside a block goes through DeltaMarkdownDecoder.
 */
#include "plugins/markdown/markdown_block_parsers.h"

#include "extensions/blocks/image_node.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_node.h"
#include "plugins/markdown/delta_markdown_decoder.h"

#include <QStringList>

namespace scrivlet {

namespace {
bool isTag(const MarkdownNode& node, QLatin1String tag)
{
    return node.isElement() && node.tag() == tag;
}

bool isList(const MarkdownNode& node)
{
    return isTag(node, QLatin1String("ul")) || isTag(node, QLatin1String("ol"));
}

// Uses a new decoder for each call, so no formatting carries over from one block to the next.
Delta inlineContent(const MarkdownNodes& nodes)
{
    return DeltaMarkdownDecoder().convertNodes(nodes);
}

// The children of a list item split into inline content and its trailing nested lists.
std::pair<MarkdownNodes, MarkdownNodes> splitNestedLists(const MarkdownNodes& children)
{
    // Walks back from the end while the children are lists. For text, ul, text, ul the split is 3:
    // only the last ul is nested, and the earlier one stays in the inline content.
    std::size_t split = children.size();
    while (split > 0 && isList(*children[split - 1]))
        --split;
    return {MarkdownNodes(children.begin(), children.begin() + std::ptrdiff_t(split)),
            MarkdownNodes(children.begin() + std::ptrdiff_t(split), children.end())};
}

// The result points into the node's own children, so it is valid only while they live. It is null
// when no direct child has the tag, which sectionCells() accepts.
const MarkdownNode* firstChild(const MarkdownNode& node, QLatin1String tag)
{
    for (const auto& child : node.children()) {
        if (isTag(*child, tag))
            return child.get();
    }
    return nullptr;
}

// The given cells ("th" or "td") of the "tr" rows of a section.
MarkdownNodes sectionCells(const MarkdownNode* section, QLatin1String cellTag)
{
    // Cells of all rows go into one flat list, row after row. The row borders are lost, and the
    // table parser finds them again from the column count.
    MarkdownNodes cells;
    if (!section)
        return cells;
    for (const auto& row : section->children()) {
        if (!isTag(*row, QLatin1String("tr")))
            continue;
        for (const auto& cell : row->children()) {
            if (isTag(*cell, cellTag))
                cells.push_back(cell);
        }
    }
    return cells;
}
} // namespace

QString toString(MarkdownListType type)
{
    switch (type) {
    case MarkdownListType::ordered:
        return QStringLiteral("MarkdownListType.ordered");
    case MarkdownListType::unordered:
        return QStringLiteral("MarkdownListType.unordered");
    case MarkdownListType::unknown:
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        break;
    }
    return QStringLiteral("MarkdownListType.unknown");
}

NodeList parseElementChildren(const MarkdownNodes& elements, const CustomMarkdownParsers& parsers,
                              MarkdownListType listType, std::optional<int> startNumber)
{
    NodeList result;
    for (const auto& element : elements) {
        for (const auto& parser : parsers) {
            // Every element gets the same list type and start number; the number is not advanced
            // from item to item. An element that no parser takes adds nothing.
            NodeList blocks = parser->transform(*element, parsers, listType, startNumber);
            if (blocks.empty())
                continue;
            for (auto& block : blocks)
                result.push_back(std::move(block));
            break;
        }
    }
    return result;
}

NodeList MarkdownParagraphParserV2::transform(const MarkdownNode& element,
                                              const CustomMarkdownParsers&, MarkdownListType,
                                              std::optional<int>) const
{
    if (!isTag(element, QLatin1String("p")))
        return {};
    const auto& children = element.children();
    // A paragraph holding just an image is declined here, so that MarkdownImageParserV2 can make
    // an image block of it. An image among other children does not cause this.
    if (children.size() == 1 && isTag(*children.front(), QLatin1String("img")))
        return {};
    // Returns a block for an empty paragraph, since an empty list would mean the node was not
    // taken.
    if (children.empty())
        return {paragraphNode()};
    // _splitByBrTag: each hard line break starts a new paragraph.
    NodeList result;
    MarkdownNodes run;
    // Empty runs are skipped, so leading, trailing or doubled breaks make no empty paragraphs:
    // "a", br, br, "b" gives two paragraphs.
    auto flush = [&] {
        if (!run.empty())
            result.push_back(paragraphNode({.delta = inlineContent(run)}));
        run.clear();
    };
    for (const auto& child : children) {
        if (isTag(*child, QLatin1String("br")))
            flush();
        else
            run.push_back(child);
    }
    // The last run has no br after it and would be lost without this call.
    flush();
    return result;
}

NodeList MarkdownHeadingParserV2::transform(const MarkdownNode& element,
                                            const CustomMarkdownParsers&, MarkdownListType,
                                            std::optional<int>) const
{
    static const QStringList tags = {"h1", "h2", "h3", "h4", "h5", "h6"};
    if (!element.isElement())
        return {};
    // The position in the list gives the level: "h3" is at index 2 and becomes level 3. Any other
    // tag gives -1 and is declined.
    const int index = int(tags.indexOf(element.tag()));
    if (index < 0)
        return {};
    return {headingNode(index + 1, inlineContent(element.children()))};
}

NodeList MarkdownTodoListParserV2::transform(const MarkdownNode& element,
                                             const CustomMarkdownParsers& parsers, MarkdownListType,
                                             std::optional<int>) const
{
    if (!isTag(element, QLatin1String("li")))
        return {};
    // The class attribute is what marks a task item. The plain item parsers decline any li with
    // attributes, so they do not take this one.
    const QString* cls = element.attribute(u"class");
    const auto& children = element.children();
    if (!cls || *cls != QLatin1String("task-list-item") || children.empty())
        return {};
    // The first child stands for the checkbox. The state is checked only when its attribute reads
    // exactly "true"; a text node or a missing attribute means unchecked.
    const QString* checkedText =
        children.front()->isElement() ? children.front()->attribute(u"checked") : nullptr;
    const bool checked = checkedText && *checkedText == QLatin1String("true");
    // Asking for more than one child keeps the first child from being taken as the nested list
    // too, so the content range below cannot run backwards.
    const bool nested = children.size() > 1 && isList(*children.back());
    const auto end = nested ? children.end() - 1 : children.end();
    // Skips the checkbox: for input, text, ul the content is the text alone, and the ul becomes
    // the nested blocks.
    const MarkdownNodes content(children.begin() + 1, end);
    NodeList nestedBlocks;
    if (nested)
        nestedBlocks = parseElementChildren({children.back()}, parsers, MarkdownListType::unknown);
    return {todoListNode(checked, inlineContent(content), std::move(nestedBlocks))};
}

NodeList MarkdownUnorderedListParserV2::transform(const MarkdownNode& element,
                                                  const CustomMarkdownParsers& parsers,
                                                  MarkdownListType, std::optional<int>) const
{
    if (!isTag(element, QLatin1String("ul")))
        return {};
    // The items' blocks are returned directly, with no block for the list around them. The type
    // passed here is what lets the bulleted item parser accept them.
    return parseElementChildren(element.children(), parsers, MarkdownListType::unordered);
}

NodeList MarkdownOrderedListParserV2::transform(const MarkdownNode& element,
                                                const CustomMarkdownParsers& parsers,
                                                MarkdownListType, std::optional<int>) const
{
    if (!isTag(element, QLatin1String("ol")))
        return {};
    // Stays nullopt when the attribute is missing or is not a whole number that fits an int, so an
    // absent start differs from a start of 0.
    std::optional<int> start;
    if (const QString* text = element.attribute(u"start")) {
        bool ok = false;
        const int value = text->toInt(&ok);
        if (ok)
            start = value;
    }
    return parseElementChildren(element.children(), parsers, MarkdownListType::ordered, start);
}

NodeList MarkdownUnorderedListItemParserV2::transform(const MarkdownNode& element,
                                                      const CustomMarkdownParsers& parsers,
                                                      MarkdownListType listType,
                                                      std::optional<int>) const
{
    if (!isTag(element, QLatin1String("li")) || !element.attributes().empty() ||
        listType != MarkdownListType::unordered)
        return {};
    const auto [content, lists] = splitNestedLists(element.children());
    // The unknown type does no harm here: the nested elements are all ul or ol, and their parsers
    // set the type for their own items.
    return {bulletedListNode(inlineContent(content),
                             parseElementChildren(lists, parsers, MarkdownListType::unknown))};
}

NodeList MarkdownOrderedListItemParserV2::transform(const MarkdownNode& element,
                                                    const CustomMarkdownParsers& parsers,
                                                    MarkdownListType listType,
                                                    std::optional<int> startNumber) const
{
    if (!isTag(element, QLatin1String("li")) || !element.attributes().empty() ||
        listType != MarkdownListType::ordered)
        return {};
    const auto [content, lists] = splitNestedLists(element.children());
    // A nested ol reads its own start attribute and ignores the number passed in, so the outer
    // number does not reach the inner items.
    return {numberedListNode(
        inlineContent(content), startNumber,
        parseElementChildren(lists, parsers, MarkdownListType::ordered, startNumber))};
}

NodeList MarkdownBlockQuoteParserV2::transform(const MarkdownNode& element,
                                               const CustomMarkdownParsers&, MarkdownListType,
                                               std::optional<int>) const
{
    if (!isTag(element, QLatin1String("blockquote")))
        return {};
    // Children go through the inline decoder and not the block parsers, so paragraphs inside the
    // quote add their text to one shared delta.
    return {quoteNode(inlineContent(element.children()))};
}

NodeList MarkdownTableListParserV2::transform(const MarkdownNode& element,
                                              const CustomMarkdownParsers&, MarkdownListType,
                                              std::optional<int>) const
{
    if (!isTag(element, QLatin1String("table")))
        return {};
    const MarkdownNodes head =
        sectionCells(firstChild(element, QLatin1String("thead")), QLatin1String("th"));
    const MarkdownNodes body =
        sectionCells(firstChild(element, QLatin1String("tbody")), QLatin1String("td"));
    // Without header or body cells the table is declined. This also keeps n above zero, which the
    // step in the inner loop needs to move forward.
    if (head.empty() || body.empty())
        return {};
    const std::size_t n = head.size();
    std::vector<TableNode::Column> columns;
    columns.reserve(n);
    // Builds the table column by column, with the header cell on top. With n = 2 and body cells 0
    // to 3, column 0 takes cells 0 and 2, and column 1 takes 1 and 3. This relies on each body row
    // having n cells.
    for (std::size_t i = 0; i < n; ++i) {
        NodeList column{paragraphNode({.delta = inlineContent(head[i]->children())})};
        for (std::size_t k = i; k < body.size(); k += n)
            column.push_back(paragraphNode({.delta = inlineContent(body[k]->children())}));
        columns.emplace_back(std::move(column));
    }
    return {TableNode::fromList(columns).node()};
}

NodeList MarkdownDividerParserV2::transform(const MarkdownNode& element,
                                            const CustomMarkdownParsers&, MarkdownListType,
                                            std::optional<int>) const
{
    if (!isTag(element, QLatin1String("hr")))
        return {};
    return {dividerNode()};
}

NodeList MarkdownImageParserV2::transform(const MarkdownNode& element, const CustomMarkdownParsers&,
                                          MarkdownListType, std::optional<int>) const
{
    if (!element.isElement())
        return {};
    // Accepts any element with a src attribute, whatever its tag.
    if (const QString* src = element.attribute(u"src"))
        return {imageNode(*src)};
    const auto& children = element.children();
    // Handles an element wrapped around a single img, such as the paragraph that
    // MarkdownParagraphParserV2 declines.
    if (children.size() == 1 && isTag(*children.front(), QLatin1String("img"))) {
        if (const QString* src = children.front()->attribute(u"src"))
            return {imageNode(*src)};
    }
    return {};
}

const CustomMarkdownParsers& defaultMarkdownParsers()
{
    // Built once and shared by all callers. The paragraph parser comes first but declines a lone
    // image, which then falls through to the image parser at the end. The other parsers each check
    // for their own tags, and the three that take li are told apart by attributes and list type.
    static const CustomMarkdownParsers parsers = {
        std::make_shared<MarkdownParagraphParserV2>(),
        std::make_shared<MarkdownHeadingParserV2>(),
        std::make_shared<MarkdownTodoListParserV2>(),
        std::make_shared<MarkdownUnorderedListParserV2>(),
        std::make_shared<MarkdownOrderedListParserV2>(),
        std::make_shared<MarkdownUnorderedListItemParserV2>(),
        std::make_shared<MarkdownOrderedListItemParserV2>(),
        std::make_shared<MarkdownBlockQuoteParserV2>(),
        std::make_shared<MarkdownTableListParserV2>(),
        std::make_shared<MarkdownDividerParserV2>(),
        std::make_shared<MarkdownImageParserV2>()};
    return parsers;
}

} // namespace scrivlet
