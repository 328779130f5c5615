#pragma once

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "scrivlet/core/document.h"

#include "qt_printers.h"

#include <QLocale>
#include <QStringList>

#include <memory>

namespace varnel::test {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;

/// Sets the process-wide formatting locale for one test and puts the old one back.
class LocaleScope
{
public:
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_previous;
};

/// A cell of paragraphs with the given texts (one empty paragraph when none).
inline NodePtr cellNode(int col, int row, const QStringList& texts = {}, Attributes extra = {})
{
    Attributes attrs{{"colPosition", col}, {"rowPosition", row}};
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    NodeList blocks;
    for (const auto& text : texts.isEmpty() ? QStringList{QString()} : texts)
        blocks.push_back(scrivlet::paragraphNode({.text = text}));
    return Node::create(QStringLiteral("table/cell"), std::move(attrs), std::move(blocks));
}

/// A table whose rows hold the given one-line texts, cells written row by row.
inline NodePtr tableNode(const QList<QStringList>& rows, Attributes extra = {})
{
    const int cols = rows.isEmpty() ? 0 : int(rows.front().size());
    Attributes attrs{{"colsLen", cols},        {"rowsLen", int(rows.size())},
                     {"colDefaultWidth", 160}, {"rowDefaultHeight", 40},
                     {"colMinimumWidth", 40},  {"borderWidth", 2}};
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    NodeList cells;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            cells.push_back(cellNode(c, r, {rows[r][c]}));
    return Node::create(QStringLiteral("table"), std::move(attrs), std::move(cells));
}

/// The plain text of a cell's blocks joined with "|".
inline QString blockTexts(const Node& cell)
{
    QStringList out;
    for (const auto& block : cell.children())
        out << (block->delta() ? block->delta()->toPlainText() : block->type());
    return out.join(QLatin1Char('|'));
}

/// The table's texts by position (row by row), whatever order its children stand in.
inline QList<QStringList> gridTexts(const Node& table)
{
    const Json* cols = table.attributesRef().find("colsLen");
    const Json* rows = table.attributesRef().find("rowsLen");
    const int c = cols ? cols->get<int>() : 0;
    const int r = rows ? rows->get<int>() : 0;
    QList<QStringList> out(r, QStringList(c));
    for (const auto& cell : table.children()) {
        const int col = cell->attributesRef().value("colPosition").get<int>();
        const int row = cell->attributesRef().value("rowPosition").get<int>();
        if (row >= 0 && row < r && col >= 0 && col < c)
            out[row][col] = blockTexts(*cell);
    }
    return out;
}

/// Whether the children stand by row, then column.
inline bool isRowMajor(const Node& table)
{
    std::pair<int, int> last{-1, -1};
    for (const auto& cell : table.children()) {
        const std::pair<int, int> at{cell->attributesRef().value("rowPosition").get<int>(),
                                     cell->attributesRef().value("colPosition").get<int>()};
        if (at <= last)
            return false;
        last = at;
    }
    return true;
}

/// A headless editor state over a page of the given blocks.
inline std::unique_ptr<scrivlet::EditorState> stateOf(NodeList blocks)
{
    return std::make_unique<scrivlet::EditorState>(
        scrivlet::Document(Node::create(QStringLiteral("page"), {}, std::move(blocks))));
}

} // namespace varnel::test
