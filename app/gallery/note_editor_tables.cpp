#include "gallery/note_editor_page.h"

#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;

NodePtr sampleTable(const QList<QStringList>& rows, Attributes extra)
{
    const int cols = int(rows.front().size());
    Attributes attrs{{"colsLen", cols},        {"rowsLen", int(rows.size())},
                     {"colDefaultWidth", 160}, {"rowDefaultHeight", 40},
                     {"colMinimumWidth", 40},  {"borderWidth", 2}};
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    NodeList cells;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            cells.push_back(Node::create(QStringLiteral("table/cell"),
                                         Attributes{{"colPosition", c}, {"rowPosition", r}},
                                         NodeList{scrivlet::paragraphNode({.text = rows[r][c]})}));
    return Node::create(QStringLiteral("table"), std::move(attrs), std::move(cells));
}

// The table around the selection, else the document's first table.
NodePtr targetTable(scrivlet::EditorState& state)
{
    if (const auto& selection = state.selection()) {
        for (NodePtr n = state.getNodeAtPath(selection->start.path); n;
             n = n->parent() ? n->parent()->shared_from_this() : nullptr)
            if (n->type() == u"table")
                return n;
    }
    for (const auto& block : state.document().root()->children())
        if (block->type() == u"table")
            return block;
    return nullptr;
}

} // namespace

void addTableParts(NoteEditorPageParts& parts)
{
    registerVarnelTableBuilders(parts.builders);
    parts.blocks.push_back(sampleTable(
        {{"Fruit", "Colour", "Season"}, {"Apple", "Red", "Autumn"}, {"Lemon", "Yellow", "Winter"}},
        {}));
    parts.blocks.push_back(scrivlet::paragraphNode());
    parts.blocks.push_back(
        sampleTable({{"Task", "Hours", "Done", "Due"},
                     {"Write the report", "12.5", "yes", "2024-03-01"},
                     {"Review", "1,250", "", "03/15/2024"},
                     {"Ship", "abc", "no", "2024-02-30"}},
                    {{"isDataGrid", true},
                     {"columnTypes", Json::array({"text", "number", "bool", "date"})},
                     {"sortColumn", 1},
                     {"align", "center"}}));
    parts.actions.emplace_back(QStringLiteral("Convert to datagrid"),
                               [](scrivlet::EditorState& state) {
                                   if (NodePtr table = targetTable(state))
                                       convertTableToDataGrid(state, table);
                               });
    parts.actions.emplace_back(QStringLiteral("Convert to plain table"),
                               [](scrivlet::EditorState& state) {
                                   if (NodePtr table = targetTable(state))
                                       convertDataGridToTable(state, table);
                               });
}

} // namespace varnel
