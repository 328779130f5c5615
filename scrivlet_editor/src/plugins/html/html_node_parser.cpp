/*
 * Turns document blocks into HTML nodes and strings. A parser builds the nodes for its block,
 * often one outer element around the inline text followed by the nested blocks, which go back
 * through the parser list by type. The string form prints those nodes and strips line feeds. List
 * blocks differ: their node form is a bare item, and only their string form adds the list tags, by
 * looking at the neighbouring siblings.
 */
#include "plugins/html/html_node_parser.h"

#include "extensions/table/table_keys.h"
#include "plugins/html/delta_html_encoder.h"
#include "scrivlet/core/attribute_numbers.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace scrivlet {

namespace {
void appendAll(std::vector<HtmlDomNodePtr>& target, std::vector<HtmlDomNodePtr> source)
{
    for (auto& node : source)
        target.push_back(std::move(node));
}

// A string gives its content without quotes, any other value its JSON text: the number 3 becomes 3
// and a boolean becomes true or false.
QString jsonText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// A whole number stored as a number or as text; within 9e15 either way a real holds it exactly.
std::optional<qint64> integerAttribute(const Node& node, const std::string& key)
{
    const auto number = numberOrNumberText(node.attributesRef().find(key), -9e15, 9e15);
    // A fraction such as 2.5 counts as no value instead of being rounded.
    if (!number || *number != std::floor(*number))
        return std::nullopt;
    return qint64(*number);
}
} // namespace

// Default string form: the derived parser supplies the nodes and they are printed here. The list
// parser overrides it because its output depends on the siblings.
QString HTMLNodeParser::transformNodeToHTMLString(const Node& node,
                                                  const HTMLNodeParsers& parsers) const
{
    return toHTMLString(transformNodeToDomNodes(node, parsers));
}

// Uses the node form of each parser, so whatever a parser adds only in its string form does not
// appear for nested blocks. Children of a type without a parser are skipped together with their
// descendants.
std::vector<HtmlDomNodePtr> HTMLNodeParser::processChildrenNodes(const NodeList& children,
                                                                 const HTMLNodeParsers& parsers)
{
    std::vector<HtmlDomNodePtr> result;
    for (const auto& child : children) {
        if (const HTMLNodeParser* parser = findHTMLNodeParser(parsers, child->type()))
            appendAll(result, parser->transformNodeToDomNodes(*child, parsers));
    }
    return result;
}

// Moves the nodes in, in order; an empty list gives an empty element.
HtmlDomNodePtr HTMLNodeParser::wrapChildrenNodesWithTagName(const QString& tagName,
                                                            std::vector<HtmlDomNodePtr> nodes)
{
    auto element = HtmlDomNode::element(tagName);
    for (auto& node : nodes)
        element->append(std::move(node));
    return element;
}

QString HTMLNodeParser::toHTMLString(const std::vector<HtmlDomNodePtr>& nodes)
{
    QString text = serializeHtmlNodes(nodes);
    // Works on the printed string, so line feeds disappear from text and from attribute values
    // alike.
    text.remove(QLatin1Char('\n'));
    return text;
}

std::vector<HtmlDomNodePtr> HTMLNodeParser::inlineAndChildren(const Node& node,
                                                              const HTMLNodeParsers& parsers)
{
    // A block without a delta is encoded as if it had an empty one, so its children are still
    // written.
    std::vector<HtmlDomNodePtr> nodes = deltaHTMLEncoder().convert(node.delta().value_or(Delta()));
    appendAll(nodes, processChildrenNodes(node.children(), parsers));
    return nodes;
}

// Linear search in list order. When two parsers share an id the earlier one wins, so a replacement
// has to stand before the parser it replaces. The pointer is borrowed from the list.
const HTMLNodeParser* findHTMLNodeParser(const HTMLNodeParsers& parsers, const QString& type)
{
    for (const auto& parser : parsers) {
        if (parser->id() == type)
            return parser.get();
    }
    return nullptr;
}

std::vector<HtmlDomNodePtr>
HTMLTextNodeParser::transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const
{
    std::vector<HtmlDomNodePtr> nodes = inlineAndChildren(node, parsers);
    std::vector<HtmlDomNodePtr> result;
    // With no inline nodes and no converted children, the paragraph is written as a lone br
    // instead of an empty p.
    if (nodes.empty())
        result.push_back(HtmlDomNode::element(QStringLiteral("br")));
    else
        result.push_back(wrapChildrenNodesWithTagName(QStringLiteral("p"), std::move(nodes)));
    return result;
}

std::vector<HtmlDomNodePtr>
HTMLListNodeParser::transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const
{
    std::vector<HtmlDomNodePtr> result;
    result.push_back(
        wrapChildrenNodesWithTagName(QStringLiteral("li"), inlineAndChildren(node, parsers)));
    return result;
}

// The first item of a run writes the opening tag and the last one the closing tag, so the list is
// balanced only when all siblings are converted in order and joined. For three bulleted items the
// first gives the ul start tag and its li, the second just its li, the third its li and the ul end
// tag. A sibling of another type ends the run, even if no parser exists for it.
QString HTMLListNodeParser::transformNodeToHTMLString(const Node& node,
                                                      const HTMLNodeParsers& parsers) const
{
    const QString item = toHTMLString(transformNodeToDomNodes(node, parsers));
    const NodePtr previous = node.previous();
    const NodePtr next = node.next();
    const bool previousSame = previous && previous->type() == node.type();
    const bool nextSame = next && next->type() == node.type();
    if (!previousSame && !nextSame)
        return startTag(node) + item + endTag();
    if (!previousSame)
        return startTag(node) + item;
    if (!nextSame)
        return item + endTag();
    return item;
}

QString HTMLBulletedListNodeParser::startTag(const Node&) const
{
    return QStringLiteral("<ul>");
}

QString HTMLNumberedListNodeParser::startTag(const Node& node) const
{
    // Read only from the item that opens the run; the numbers of the items after it are not
    // written.
    const Json* number = node.attributesRef().find("number");
    if (!number || number->is_null())
        return QStringLiteral("<ol>");
    // Building a node lets the serialiser escape the value, which may be arbitrary text.
    auto ol =
        HtmlDomNode::element(QStringLiteral("ol"), {{QStringLiteral("start"), jsonText(*number)}});
    return ol->outerHtml().chopped(5); // without "</ol>"
}

std::vector<HtmlDomNodePtr>
HTMLTodoListNodeParser::transformNodeToDomNodes(const Node& node,
                                                const HTMLNodeParsers& parsers) const
{
    auto input = HtmlDomNode::element(QStringLiteral("input"),
                                      {{QStringLiteral("type"), QStringLiteral("checkbox")}});
    const Json* checked = node.attributesRef().find("checked");
    // Only a JSON true ticks the box, not the text "true" or the number 1. The attribute value is
    // empty because HTML goes by the presence of a boolean attribute.
    if (checked && checked->is_boolean() && checked->get<bool>())
        input->setAttribute(QStringLiteral("checked"), QString());
    std::vector<HtmlDomNodePtr> nodes;
    nodes.push_back(std::move(input));
    appendAll(nodes, inlineAndChildren(node, parsers));
    std::vector<HtmlDomNodePtr> result;
    result.push_back(wrapChildrenNodesWithTagName(QStringLiteral("div"), std::move(nodes)));
    return result;
}

std::vector<HtmlDomNodePtr>
HTMLQuoteNodeParser::transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const
{
    std::vector<HtmlDomNodePtr> result;
    result.push_back(wrapChildrenNodesWithTagName(QStringLiteral("blockquote"),
                                                  inlineAndChildren(node, parsers)));
    return result;
}

// Level 0 gives h1 and level 9 gives h6, while 2.5 is not a whole number and falls back to h1.
std::vector<HtmlDomNodePtr>
HTMLHeadingNodeParser::transformNodeToDomNodes(const Node& node,
                                               const HTMLNodeParsers& parsers) const
{
    // A missing or unusable level writes h1; others are kept inside h1..h6.
    const qint64 level = std::clamp<qint64>(integerAttribute(node, "level").value_or(1), 1, 6);
    std::vector<HtmlDomNodePtr> result;
    result.push_back(wrapChildrenNodesWithTagName(QStringLiteral("h%1").arg(level),
                                                  inlineAndChildren(node, parsers)));
    return result;
}

std::vector<HtmlDomNodePtr>
HTMLImageNodeParser::transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const
{
    std::vector<HtmlDomNodePtr> result;
    const auto& attrs = node.attributesRef();
    const Json* url = attrs.find("url");
    // Without a string url nothing is written, and the children are left out too.
    if (!url || !url->is_string())
        return result;
    auto img =
        HtmlDomNode::element(QStringLiteral("img"), {{QStringLiteral("src"), jsonText(*url)}});
    // The attributes are written in this order after src, from numbers or strings alike; a JSON
    // null counts as absent.
    for (const char* key : {"height", "width", "align"}) {
        const Json* value = attrs.find(key);
        if (value && !value->is_null())
            img->setAttribute(QString::fromLatin1(key), jsonText(*value));
    }
    result.push_back(std::move(img));
    // An img cannot hold content, so the children follow it as siblings.
    appendAll(result, processChildrenNodes(node.children(), parsers));
    return result;
}

std::vector<HtmlDomNodePtr>
HtmlTableNodeParser::transformNodeToDomNodes(const Node& node, const HTMLNodeParsers& parsers) const
{
    // A missing, fractional or negative size counts as zero.
    qint64 rows = std::max<qint64>(0, integerAttribute(node, TableBlockKeys::rowsLen).value_or(0));
    qint64 cols = std::max<qint64>(0, integerAttribute(node, TableBlockKeys::colsLen).value_or(0));
    // The first cell at each position, as the cell lookup finds it.
    QHash<std::pair<qint64, qint64>, const Node*> cells;
    // Starting at -1 makes maxCol + 1 and maxRow + 1 the extent the cells need, which is 0 when no
    // child has a usable position.
    qint64 maxCol = -1;
    qint64 maxRow = -1;
    for (const auto& child : node.children()) {
        const auto col = integerAttribute(*child, TableCellBlockKeys::colPosition);
        const auto row = integerAttribute(*child, TableCellBlockKeys::rowPosition);
        if (!col || !row)
            continue;
        maxCol = std::max(maxCol, *col);
        maxRow = std::max(maxRow, *row);
        // Inserting into a QHash replaces an existing value, so this test is what keeps the first
        // cell.
        if (!cells.contains({*col, *row}))
            cells.insert({*col, *row}, child.get());
    }
    // Declared sizes far beyond the cells held would write endless empty cells: such a table
    // is written with the cells it has.
    const qint64 held = qint64(node.children().size());
    // Allows at most 4096 rows past the last positioned cell: with the last cell in row 2, a
    // declared million becomes 2 + 1 + 4096 = 4099. The size is only ever lowered, so a cell
    // outside the declared size is not written.
    rows = std::min(rows, maxRow + 1 + 4096);
    cols = std::min(cols, maxCol + 1 + 4096);
    // Asks whether rows times cols stays within twice the child count plus 4096, by division so
    // that no large product is formed. Six children give a limit of 4108, so with 10 columns up to
    // 410 rows are padded. The zero test protects the division.
    const bool padMissing = cols == 0 || rows <= (held * 2 + 4096) / cols;
    auto table = HtmlDomNode::element(QStringLiteral("table"));
    for (qint64 r = 0; r < rows; ++r) {
        HtmlDomNode* tr = table->append(HtmlDomNode::element(QStringLiteral("tr")));
        for (qint64 c = 0; c < cols; ++c) {
            const Node* cell = cells.value({c, r});
            if (!cell) {
                // With padding off a missing cell writes nothing, but its row element is still
                // there.
                if (padMissing)
                    tr->append(HtmlDomNode::element(QStringLiteral("td")));
                continue;
            }
            // Each block that has a parser gets a td of its own.
            for (const auto& block : cell->children()) {
                const HTMLNodeParser* parser = findHTMLNodeParser(parsers, block->type());
                if (!parser)
                    continue;
                tr->append(wrapChildrenNodesWithTagName(
                    QStringLiteral("td"), parser->transformNodeToDomNodes(*block, parsers)));
            }
        }
    }
    std::vector<HtmlDomNodePtr> result;
    result.push_back(std::move(table));
    return result;
}

std::vector<HtmlDomNodePtr>
HTMLDividerNodeParser::transformNodeToDomNodes(const Node&, const HTMLNodeParsers&) const
{
    std::vector<HtmlDomNodePtr> result;
    result.push_back(HtmlDomNode::element(QStringLiteral("hr")));
    return result;
}

// The list is built on the first call, once even if several threads arrive together, and the
// returned reference stays valid for later calls.
const HTMLNodeParsers& defaultHTMLNodeParsers()
{
    static const HTMLNodeParsers parsers = {std::make_shared<HTMLTextNodeParser>(),
                                            std::make_shared<HTMLBulletedListNodeParser>(),
                                            std::make_shared<HTMLNumberedListNodeParser>(),
                                            std::make_shared<HTMLTodoListNodeParser>(),
                                            std::make_shared<HTMLQuoteNodeParser>(),
                                            std::make_shared<HTMLHeadingNodeParser>(),
                                            std::make_shared<HTMLImageNodeParser>(),
                                            std::make_shared<HtmlTableNodeParser>(),
                                            std::make_shared<HTMLDividerNodeParser>()};
    return parsers;
}

} // namespace scrivlet
