/*
 * Turns HTML text into a document of block nodes. convert() parses the text into a DOM and hands
 * the top nodes to _parseElement, whose walkNodes gathers inline text in a pending delta and
 * closes it as a paragraph when a block begins. Tags on the special list go through
 * _parseSpecialElements to a method per kind of block; most of these read their content with
 * _parseDeltaElement, which returns text and nested blocks separately and can call back into both
 * walks. The custom decoders are the only state kept between calls; everything else travels in
 * arguments and results.
 */
#include "plugins/html/document_html_decoder.h"

#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/image_node.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"
#include "extensions/table/table_node.h"
#include "infra/pure/color_extension.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "plugins/html/html_parser.h"
#include "plugins/html/html_tags.h"
#include "plugins/link_safety.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"

namespace scrivlet {

namespace {

// The pointers are borrowed from the element, so they are good only while its tree is alive;
// convert() holds the body until the walk is over.
std::vector<const HtmlDomNode*> childNodesOf(const HtmlDomNode& element)
{
    std::vector<const HtmlDomNode*> nodes;
    nodes.reserve(element.childNodes().size());
    for (const auto& child : element.childNodes())
        nodes.push_back(child.get());
    return nodes;
}

bool hasElementChildren(const HtmlDomNode& element)
{
    for (const auto& child : element.childNodes()) {
        if (child->isElement())
            return true;
    }
    return false;
}

// Takes a copy, so the node's own text is not touched. Only '\n' is cut: "a \n\n" has four
// characters, the end moves back to 2 and "a " remains, space included.
QString withoutTrailingLineFeeds(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    text.truncate(end);
    return text;
}

// The text a non-element child contributes inline; comments contribute nothing.
QString inlineTextOf(const HtmlDomNode& node)
{
    return node.isText() ? node.data() : QString();
}

// The text content of an element without what a page never shows (scripts, styles ...).
QString visibleText(const HtmlDomNode& element)
{
    QString result;
    // An explicit stack instead of recursion, so deep nesting does not use up the call stack.
    std::vector<const HtmlDomNode*> stack{&element};
    while (!stack.empty()) {
        const HtmlDomNode* node = stack.back();
        stack.pop_back();
        if (node->isText()) {
            result += node->data();
            continue;
        }
        // The starting element is read whatever its name is; the non-content test applies to its
        // descendants. Comments end here too, being neither text nor element.
        if (!node->isElement() ||
            (node != &element && HTMLTags::isNonContentElement(node->localName())))
            continue;
        // The stack gives back the last entry first, so children go on in reverse: for "a" then
        // "b", "b" is pushed first and "a" is popped first, which keeps document order.
        const auto& children = node->childNodes();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
    return result;
}

// An element on neither tag list.
bool isOtherElement(const QString& name)
{
    return !HTMLTags::isFormattingElement(name) && !HTMLTags::isSpecialElement(name);
}

// Whether an element holds anything that makes blocks of its own: a special element or a block
// element on neither list, below any depth.
bool hasBlockContent(const HtmlDomNode& element)
{
    // Starts at the children, so the element's own name is not judged here; isInlineOtherElement
    // tests that separately.
    std::vector<const HtmlDomNode*> stack = element.elementChildren();
    while (!stack.empty()) {
        const HtmlDomNode* node = stack.back();
        stack.pop_back();
        const QString& name = node->localName();
        // Nothing below a non-content element is pushed: it gives no output, so it must not make
        // its parent count as a container.
        if (HTMLTags::isNonContentElement(name))
            continue;
        if (HTMLTags::isSpecialElement(name) || HTMLTags::isBlockElement(name))
            return true;
        for (const HtmlDomNode* child : node->elementChildren())
            stack.push_back(child);
    }
    return false;
}

// Inside a block's text, an element on neither list whose content flows with that text: its
// text is read inline. One that is a block, or holds blocks, makes blocks of its own.
bool isInlineOtherElement(const HtmlDomNode& element)
{
    const QString& name = element.localName();
    return isOtherElement(name) && !HTMLTags::isNonContentElement(name) &&
           !HTMLTags::isBlockElement(name) && !hasBlockContent(element);
}

NodePtr textBlock(const QString& type, const Delta& delta, NodeList children = {})
{
    return Node::create(type, Attributes{{"delta", delta.toJson()}}, std::move(children));
}

// An empty attribute set is stored as no attributes, so plain text has one form whichever way the
// caller passed it.
void insertText(Delta& delta, const QString& text, std::optional<Attributes> attributes = {})
{
    if (attributes && attributes->isEmpty())
        attributes.reset();
    delta.add(TextInsert{text, std::move(attributes)});
}

// A key present in both takes the value from source, so the order of calls decides which
// formatting wins.
void mergeInto(Attributes& target, const Attributes& source)
{
    for (const auto& [key, value] : source.items())
        target.set(key, value);
}

// The mapping an element's own name gives (step one of the formatting attributes).
Attributes ownFormatting(const HtmlDomNode& element)
{
    const QString& name = element.localName();
    if (name == QLatin1String("b") || name == QLatin1String("strong"))
        return Attributes{{ScrivletRichTextKeys::bold, true}};
    if (name == QLatin1String("i") || name == QLatin1String("em"))
        return Attributes{{ScrivletRichTextKeys::italic, true}};
    if (name == QLatin1String("u"))
        return Attributes{{ScrivletRichTextKeys::underline, true}};
    if (name == QLatin1String("del") || name == QLatin1String("s"))
        return Attributes{{ScrivletRichTextKeys::strikethrough, true}};
    if (name == QLatin1String("code"))
        return Attributes{{ScrivletRichTextKeys::code, true}};
    if (name == QLatin1String("a")) {
        const QString* href = element.attribute(u"href");
        // Without an "href", or with one that isSafeLinkTarget turns down, the element gives no
        // attributes: its text is kept, but not as a link.
        if (href && isSafeLinkTarget(*href))
            return Attributes{{ScrivletRichTextKeys::href, href->toStdString()}};
        return {};
    }
    if (name == QLatin1String("span") || name == QLatin1String("mark"))
        return DocumentHTMLDecoder::_getDeltaAttributesFromHTMLAttributes(element).value_or(
            Attributes());
    return {};
}

// Accepts the word "bold" or a whole number from 500 up: "600" is bold and "400" is not. Other
// words, such as "bolder", fail the number conversion and count as not bold.
bool isBoldWeight(const QString& value)
{
    if (value == QLatin1String("bold"))
        return true;
    bool ok = false;
    const int weight = value.toInt(&ok);
    return ok && weight >= 500;
}

// A null value means the style lacks the property. A value that does not parse as a colour leaves
// attrs as it was, so a colour set earlier under the same key survives.
void setColor(Attributes& attrs, const std::string& key, const QString* value)
{
    if (!value)
        return;
    if (auto color = tryToColor(*value))
        attrs.set(key, toHex(*color).toStdString());
}

// Rows of a table: the "tr" children of its row groups, in order across groups.
std::vector<const HtmlDomNode*> tableRows(const HtmlDomNode& table)
{
    // Looks at direct "tr" children and at those one level down, and no deeper, so the rows of a
    // table nested in a cell are not mixed into this one.
    std::vector<const HtmlDomNode*> rows;
    for (const HtmlDomNode* group : table.elementChildren()) {
        if (group->localName() == QLatin1String("tr")) {
            rows.push_back(group);
            continue;
        }
        for (const HtmlDomNode* row : group->elementChildren()) {
            if (row->localName() == QLatin1String("tr"))
                rows.push_back(row);
        }
    }
    return rows;
}
} // namespace

// Keys are matched against an element's localName() exactly as given, case included.
DocumentHTMLDecoder::DocumentHTMLDecoder(HtmlElementDecoders customDecoders)
    : m_customDecoders(std::move(customDecoders))
{}

Document DocumentHTMLDecoder::convert(const QString& html) const
{
    Document document = Document::blank(false);
    const HtmlDomNodePtr body = parseHtmlBody(html);
    if (!body)
        return document;
    std::vector<const HtmlDomNode*> nodes;
    const auto elements = body->elementChildren();
    if (elements.size() == 1 && HTMLTags::isFormattingElement(elements.front()->localName()))
        nodes = elements.front()->elementChildren();
    else
        nodes = childNodesOf(*body);
    const NodeList blocks = _parseElement(nodes, std::nullopt);
    // HTML that yields no blocks leaves the document as blank() made it.
    if (!blocks.empty())
        document.insert(Path{0}, blocks);
    return document;
}

// Closes the walk: text still pending when the nodes run out becomes the last paragraph. This
// happens here and not in walkNodes, because walkNodes also calls itself for inline elements whose
// text must stay open.
NodeList DocumentHTMLDecoder::_parseElement(const std::vector<const HtmlDomNode*>& nodes,
                                            const Type& type) const
{
    NodeList result;
    Delta delta;
    walkNodes(nodes, type, result, delta);
    if (!delta.isEmpty())
        result.push_back(paragraphNode({.delta = std::move(delta)}));
    return result;
}

// May return with text still in delta, and the caller has to deal with it. That is how "a
// <small>b</small> c" stays together: the nested walk adds "b" to the same delta, " c" follows,
// and one paragraph "a b c" comes out.
void DocumentHTMLDecoder::walkNodes(const std::vector<const HtmlDomNode*>& nodes, const Type& type,
                                    NodeList& result, Delta& delta) const
{
    auto flush = [&] {
        if (!delta.isEmpty()) {
            result.push_back(paragraphNode({.delta = std::move(delta)}));
            // A moved-from delta has no state to rely on, so it is replaced before more text is
            // added.
            delta = Delta();
        }
    };
    for (const HtmlDomNode* node : nodes) {
        if (node->isElement()) {
            const QString& name = node->localName();
            if (HTMLTags::isFormattingElement(name)) {
                const QString* style = node->attribute(u"style");
                // This exact style cancels the bold of the "b", which then only wraps other
                // elements. Treating it as formatting would flatten those into a single run of
                // bold text.
                if (name == QLatin1String("b") && style &&
                    *style == QLatin1String("font-weight:normal;") && hasElementChildren(*node)) {
                    for (auto& block : _parseElement(node->elementChildren(), std::nullopt))
                        result.push_back(std::move(block));
                } else {
                    insertText(delta, visibleText(*node),
                               _parserFormattingElementAttributes(*node));
                }
            } else if (HTMLTags::isSpecialElement(name)) {
                // Text gathered so far stands before this element, so it has to become a paragraph
                // before the element's blocks are appended.
                flush();
                for (auto& block :
                     _parseSpecialElements(*node, type.value_or(BlockTypes::paragraph)))
                    result.push_back(std::move(block));
            } else if (auto decoder = m_customDecoders.find(name);
                       decoder != m_customDecoders.end()) {
                // Tags on the formatting and special lists were taken by the branches above, so a
                // custom decoder registered for one of them is not asked in this walk. It does
                // come before the "hr", "pre" and block rules below and replaces them.
                flush();
                // Hands out the delta half alone; blocks found inside the parsed element are not
                // passed to the decoder. The lambda captures this, so a decoder must not keep the
                // parser beyond the decoder object's life.
                const HtmlInlineParser inlineParser = [this](const HtmlDomNode& element) {
                    return _parseDeltaElement(element, std::nullopt).first;
                };
                for (auto& block : decoder.value()(*node, inlineParser))
                    result.push_back(std::move(block));
            } else if (HTMLTags::isNonContentElement(name)) {
                // Never shown on a page: dropped with its content.
            } else if (name == QLatin1String("hr")) {
                flush();
                result.push_back(dividerNode());
            } else if (name == QLatin1String("pre")) {
                flush();
                result.push_back(preElement(*node));
            } else if (HTMLTags::isBlockElement(name)) {
                // A block of its own ("dt", "article" ...): its content is walked like the body's,
                // between paragraph ends.
                flush();
                walkNodes(childNodesOf(*node), type, result, delta);
                flush();
            } else {
                // Inline ("small", "abbr" ...): its content takes part in the text around it.
                walkNodes(childNodesOf(*node), type, result, delta);
            }
            continue;
        }
        if (node->isText()) {
            // White space between tags, such as the line break between two "p" elements, would
            // otherwise be flushed as a paragraph of its own. Text with anything else in it is
            // inserted untrimmed.
            if (!node->data().trimmed().isEmpty())
                insertText(delta, node->data());
            continue;
        }
        const auto& log = ScrivletEditorLog::editor();
        // Checked first because outerHtml() would otherwise build its string for a message nobody
        // sees.
        if (log.isLoggable(ScrivletEditorLog::fineLevel))
            log.debug(QStringLiteral("Unknown node type: ") + node->outerHtml());
    }
}

// The type matters only for an "li" met outside the list methods; "ul" and "ol" set the type of
// their own items. A name that matches none of the tests is read as a paragraph.
NodeList DocumentHTMLDecoder::_parseSpecialElements(const HtmlDomNode& element,
                                                    const QString& type) const
{
    const QString& name = element.localName();
    // Exactly two characters, "h" and a digit from 1 to 6: "h3" gives level 3, while "hr" fails
    // the digit test.
    if (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') &&
        name.at(1) <= QLatin1Char('6'))
        return _parseHeadingElement(element, name.at(1).digitValue());
    if (name == QLatin1String("ul"))
        return _parseUnOrderListElement(element);
    if (name == QLatin1String("ol"))
        return _parseOrderListElement(element);
    if (name == QLatin1String("table"))
        return {_parseTable(element)};
    if (name == QLatin1String("li"))
        return {_parseListElement(element, type)};
    if (name == QLatin1String("blockquote"))
        return {_parseBlockQuoteElement(element)};
    if (name == QLatin1String("img"))
        return {_parseImageElement(element)};
    return _parseParagraphElement(element);
}

// Splits the content of one block in two: text and inline elements go into the delta, anything
// that makes blocks goes into the list. The order within each half is kept, but not the position
// of a block relative to the text. The type is passed on only to containers; special children are
// parsed as for a paragraph.
std::pair<Delta, NodeList> DocumentHTMLDecoder::_parseDeltaElement(const HtmlDomNode& element,
                                                                   const Type& type) const
{
    Delta delta;
    NodeList children;
    for (const auto& child : element.childNodes()) {
        if (!child->isElement()) {
            insertText(delta, withoutTrailingLineFeeds(inlineTextOf(*child)));
            continue;
        }
        const QString& name = child->localName();
        // Has to come before the last branch, which reads the child it is given even when that
        // child's own name is non-content.
        if (HTMLTags::isNonContentElement(name))
            continue;
        if (name == QLatin1String("hr")) {
            children.push_back(dividerNode());
        } else if (name == QLatin1String("pre")) {
            children.push_back(preElement(*child));
        } else if (isOtherElement(name) && !isInlineOtherElement(*child)) {
            // A container: its content, text included, is walked like the body's.
            for (auto& block : _parseElement(childNodesOf(*child), type))
                children.push_back(std::move(block));
        } else if (HTMLTags::isSpecialElement(name)) {
            for (auto& block : _parseSpecialElements(*child, BlockTypes::paragraph))
                children.push_back(std::move(block));
        } else {
            insertText(delta, withoutTrailingLineFeeds(visibleText(*child)),
                       _parserFormattingElementAttributes(*child));
        }
    }
    return {std::move(delta), std::move(children)};
}

// Follows the same split as _parseDeltaElement, so a change to what counts as inline there belongs
// here too: _parseListElement picks its branch by whether this delta is empty.
Delta DocumentHTMLDecoder::deltaOnly(const HtmlDomNode& element) const
{
    Delta delta;
    for (const auto& child : element.childNodes()) {
        if (!child->isElement()) {
            insertText(delta, withoutTrailingLineFeeds(inlineTextOf(*child)));
            continue;
        }
        const QString& name = child->localName();
        if (HTMLTags::isSpecialElement(name) ||
            (isOtherElement(name) && !isInlineOtherElement(*child)))
            continue;
        insertText(delta, withoutTrailingLineFeeds(visibleText(*child)),
                   _parserFormattingElementAttributes(*child));
    }
    return delta;
}

// The paragraph comes first, even when its delta is empty, and the nested blocks follow it as
// siblings, not as children.
NodeList DocumentHTMLDecoder::_parseParagraphElement(const HtmlDomNode& element) const
{
    auto [delta, children] = _parseDeltaElement(element, std::nullopt);
    NodeList result{paragraphNode({.delta = std::move(delta)})};
    for (auto& child : children)
        result.push_back(std::move(child));
    return result;
}

// Same shape as for a paragraph: nested blocks are placed after the heading, on its own level.
NodeList DocumentHTMLDecoder::_parseHeadingElement(const HtmlDomNode& element, int level) const
{
    auto [delta, children] = _parseDeltaElement(element, std::nullopt);
    NodeList result{headingNode(level, std::move(delta))};
    for (auto& child : children)
        result.push_back(std::move(child));
    return result;
}

// Unlike paragraphs and headings, a quote keeps its nested blocks as children.
NodePtr DocumentHTMLDecoder::_parseBlockQuoteElement(const HtmlDomNode& element) const
{
    auto [delta, children] = _parseDeltaElement(element, std::nullopt);
    return quoteNode(std::move(delta), std::nullopt, std::move(children));
}

// An "img" always yields one block: an image when "src" begins with "http", otherwise an empty
// paragraph. Relative paths and embedded data therefore give no image node.
NodePtr DocumentHTMLDecoder::_parseImageElement(const HtmlDomNode& element) const
{
    const QString* src = element.attribute(u"src");
    if (src && !src->isEmpty() && src->startsWith(QLatin1String("http")))
        return imageNode(*src);
    return paragraphNode();
}

NodePtr DocumentHTMLDecoder::preElement(const HtmlDomNode& element) const
{
    // Every text node as it is, line breaks included, with the formatting of the elements
    // around it inside the "pre"; a "br" is a line break too.
    std::vector<std::pair<QString, Attributes>> runs;
    // A lambda cannot name itself, so it receives itself as the first argument to recurse.
    auto walk = [&](auto& self, const HtmlDomNode& node, const Attributes& formatting) -> void {
        for (const auto& child : node.childNodes()) {
            if (child->isText()) {
                runs.emplace_back(child->data(), formatting);
                continue;
            }
            if (!child->isElement())
                continue;
            const QString& name = child->localName();
            if (HTMLTags::isNonContentElement(name))
                continue;
            if (name == QLatin1String("br")) {
                runs.emplace_back(QStringLiteral("\n"), formatting);
                continue;
            }
            // Each child works on its own copy, so formatting reaches its descendants but does not
            // leak to the siblings after it.
            Attributes inner = formatting;
            if (HTMLTags::isFormattingElement(name))
                mergeInto(inner, ownFormatting(*child));
            self(self, *child, inner);
        }
    };
    walk(walk, element, Attributes());
    // The line ends after the last line belong to the element, not to its text.
    while (!runs.empty()) {
        // Line ends may be spread over several runs. With "x\n" followed by the "\n" of a "br",
        // the last run becomes empty and is dropped, then the first is cut to "x" and the loop
        // stops. If every run empties, the paragraph has no text.
        QString& last = runs.back().first;
        last = withoutTrailingLineFeeds(last);
        if (!last.isEmpty())
            break;
        runs.pop_back();
    }
    Delta delta;
    for (auto& [text, attributes] : runs)
        insertText(delta, text, std::move(attributes));
    return paragraphNode({.delta = std::move(delta)});
}

// Each element child becomes one bulleted item whatever its tag is; text directly between the
// items is not read.
NodeList DocumentHTMLDecoder::_parseUnOrderListElement(const HtmlDomNode& element) const
{
    NodeList result;
    for (const HtmlDomNode* child : element.elementChildren())
        result.push_back(_parseListElement(*child, QString(BlockTypes::bulletedList)));
    return result;
}

// Works as the bulleted form does, with numbered items.
NodeList DocumentHTMLDecoder::_parseOrderListElement(const HtmlDomNode& element) const
{
    NodeList result;
    for (const HtmlDomNode* child : element.elementChildren())
        result.push_back(_parseListElement(*child, QString(BlockTypes::numberedList)));
    return result;
}

NodePtr DocumentHTMLDecoder::_parseListElement(const HtmlDomNode& element,
                                               const QString& type) const
{
    // The item's own delta decides which content is read, so it is taken first on its own:
    // an item's subtree is then parsed once, not once per rule.
    Delta delta = deltaOnly(element);
    NodeList children;
    const auto elements = element.elementChildren();
    const bool leadingParagraph =
        !elements.empty() && elements.front()->localName() == QLatin1String("p");
    // An item whose only element is a "p" and which has no text of its own takes that paragraph's
    // content: "<li><p>a</p></li>" becomes an item "a", not an empty item with a paragraph below
    // it.
    if (delta.isEmpty() && elements.size() == 1 && leadingParagraph) {
        std::tie(delta, children) = _parseDeltaElement(*elements.front(), type);
    } else if (delta.isEmpty() && elements.size() > 1 && leadingParagraph) {
        // With more elements after the "p", as in "<li><p>a</p><ul>...</ul></li>", the paragraph
        // gives the item its text and the list's items become its children.
        delta = deltaOnly(*elements.front());
        for (std::size_t i = 1; i < elements.size(); ++i) {
            if (!HTMLTags::isSpecialElement(elements[i]->localName()))
                continue;
            for (auto& block : _parseSpecialElements(*elements[i], type))
                children.push_back(std::move(block));
        }
    } else {
        // Covers items with text of their own, such as "<li>a<ul>...</ul></li>", and those that do
        // not start with a "p".
        std::tie(delta, children) = _parseDeltaElement(element, type);
    }
    return textBlock(type, delta, std::move(children));
}

// Reads all rows first, because the column count is that of the widest row and the node's lengths
// must be known before cells are built. A table without rows gives a node with both lengths 0 and
// no cells.
NodePtr DocumentHTMLDecoder::_parseTable(const HtmlDomNode& element) const
{
    const auto rows = tableRows(element);
    qint64 columns = 0;
    qint64 realCells = 0;
    std::vector<std::vector<const HtmlDomNode*>> cellsByRow;
    cellsByRow.reserve(rows.size());
    for (const HtmlDomNode* row : rows) {
        cellsByRow.push_back(row->elementChildren());
        columns = std::max<qint64>(columns, qint64(cellsByRow.back().size()));
        realCells += qint64(cellsByRow.back().size());
    }
    const qint64 rowCount = qint64(rows.size());
    // Short rows are padded with empty cells, unless a hostile shape would multiply the cells.
    const bool pad = rowCount * columns <= std::max<qint64>(realCells * 2, realCells + 10000);

    const auto& defaults = tableDefaults();
    NodePtr table =
        Node::create(QString(BlockTypes::table),
                     Attributes{{TableBlockKeys::rowsLen, rowCount},
                                {TableBlockKeys::colsLen, columns},
                                {TableBlockKeys::colDefaultWidth, defaults.colWidth},
                                {TableBlockKeys::rowDefaultHeight, defaults.rowHeight},
                                {TableBlockKeys::colMinimumWidth, defaults.colMinimumWidth}});
    for (qint64 r = 0; r < rowCount; ++r) {
        const auto& cells = cellsByRow[std::size_t(r)];
        // Rows of 2, 3 and 1 cells make 3 columns and 6 real cells; the grid of 9 is within the
        // limit of 10006, so each row gets 3. With 1000 rows, one of 1000 cells and the others of
        // one, the grid would be 1000000 against a limit of 11999, so each row keeps its own
        // count.
        const qint64 count = pad ? columns : qint64(cells.size());
        for (qint64 c = 0; c < count; ++c) {
            // Positions count from zero: the second cell of the first row has column 1 and row 0.
            Attributes attrs{{TableCellBlockKeys::colPosition, c},
                             {TableCellBlockKeys::rowPosition, r}};
            NodeList content;
            if (c < qint64(cells.size())) {
                const HtmlDomNode& cell = *cells[std::size_t(c)];
                // The cell's own style, such as a background colour, goes on the cell node and not
                // on the text inside it.
                if (!cell.attributes().empty()) {
                    if (auto style = _getDeltaAttributesFromHTMLAttributes(cell))
                        mergeInto(attrs, *style);
                }
                if (hasElementChildren(cell)) {
                    content = _parseTableSpecialNodes(cell);
                } else {
                    // A cell without elements always gets one paragraph, even when its text is
                    // empty.
                    Delta delta;
                    insertText(delta, visibleText(cell));
                    content.push_back(paragraphNode({.delta = std::move(delta)}));
                }
            } else {
                // A padding cell holds an empty paragraph, so it has a block inside like a cell
                // read from the page.
                content.push_back(paragraphNode());
            }
            table->insert(
                Node::create(QString(BlockTypes::tableCell), std::move(attrs), std::move(content)));
        }
    }
    // Fills the cell sizes when the table is consistent; logs otherwise.
    (void)TableNode(table);
    return table;
}

NodeList DocumentHTMLDecoder::_parseTableSpecialNodes(const HtmlDomNode& cell) const
{
    NodeList result;
    for (const HtmlDomNode* child : cell.elementChildren()) {
        for (auto& block : _parseTableDataElementsData(*child))
            result.push_back(std::move(block));
    }
    return result;
}

// Formatting elements become a paragraph each and special ones their usual blocks. Anything else
// is passed to the walk as the element itself, not as its children, so the custom decoders and the
// "hr" and "pre" rules can still apply to it.
NodeList DocumentHTMLDecoder::_parseTableDataElementsData(const HtmlDomNode& element) const
{
    const QString& name = element.localName();
    if (HTMLTags::isFormattingElement(name)) {
        Delta delta;
        insertText(delta, visibleText(element), _parserFormattingElementAttributes(element));
        return {paragraphNode({.delta = std::move(delta)})};
    }
    if (HTMLTags::isSpecialElement(name))
        return _parseSpecialElements(element, BlockTypes::paragraph);
    // An element on neither list is walked like the body.
    return _parseElement({&element}, QString(BlockTypes::paragraph));
}

std::optional<Attributes>
DocumentHTMLDecoder::_parserFormattingElementAttributes(const HtmlDomNode& element)
{
    // Pre-order over the element and its element descendants: later keys overwrite.
    Attributes result;
    std::vector<const HtmlDomNode*> stack{&element};
    while (!stack.empty()) {
        const HtmlDomNode* node = stack.back();
        stack.pop_back();
        mergeInto(result, ownFormatting(*node));
        const auto children = node->elementChildren();
        // Pushed in reverse so that siblings are popped in document order. The order decides
        // conflicts: with a red span around a blue one, the outer is merged first and the inner
        // colour replaces it.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<Attributes>
DocumentHTMLDecoder::_getDeltaAttributesFromHTMLAttributes(const HtmlDomNode& element)
{
    const QString* style = element.attribute(u"style");
    if (!style)
        return std::nullopt;
    const auto css = _getCssFromString(*style);
    Attributes attrs;
    if (auto it = css.find(QStringLiteral("font-weight")); it != css.end() && isBoldWeight(*it))
        attrs.set(ScrivletRichTextKeys::bold, true);
    if (auto it = css.find(QStringLiteral("text-decoration")); it != css.end()) {
        // The property may carry several words: "underline line-through" sets both attributes.
        const QStringList tokens = it->split(QLatin1Char(' '));
        if (tokens.contains(QLatin1String("underline")))
            attrs.set(ScrivletRichTextKeys::underline, true);
        if (tokens.contains(QLatin1String("line-through")))
            attrs.set(ScrivletRichTextKeys::strikethrough, true);
    }
    // The pointers lead into css, which is not changed after this and lives until the method
    // returns.
    auto find = [&](const char* key) -> const QString* {
        auto it = css.find(QString::fromLatin1(key));
        return it == css.end() ? nullptr : &it.value();
    };
    setColor(attrs, ScrivletRichTextKeys::backgroundColor, find("background-color"));
    // Read after "background-color" into the same key, so it wins when both are colours; when it
    // is not a colour, the earlier value stays.
    setColor(attrs, ScrivletRichTextKeys::backgroundColor, find("background"));
    setColor(attrs, ScrivletRichTextKeys::textColor, find("color"));
    if (const QString* fontStyle = find("font-style");
        fontStyle && *fontStyle == QLatin1String("italic"))
        attrs.set(ScrivletRichTextKeys::italic, true);
    if (attrs.isEmpty())
        return std::nullopt;
    return attrs;
}

// "color: red; font-weight:bold;" gives "color" as "red" and "font-weight" as "bold". A property
// given twice keeps its last value, since insert() replaces the entry.
QHash<QString, QString> DocumentHTMLDecoder::_getCssFromString(const QString& style)
{
    QHash<QString, QString> result;
    for (const QString& piece : style.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        // A piece without a colon has no value; the empty piece after a closing semicolon is
        // dropped here too.
        if (parts.size() < 2)
            continue;
        result.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
    }
    return result;
}

} // namespace scrivlet
