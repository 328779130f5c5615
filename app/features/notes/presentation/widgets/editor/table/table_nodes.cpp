/*
 * Builds the node trees of new tables: a grid of cells with one paragraph each, and a data grid
 * that adds its own attributes to such a grid. Both default tables go through newTableNode, so
 * they share its sizes and cell layout.
 */
#include "features/notes/presentation/widgets/editor/table/table_nodes.h"

#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"

namespace varnel {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;

scrivlet::NodePtr newTableNode(int colsLen, int rowsLen)
{
    NodeList cells;
    // Rows are the outer loop, so the children come out row by row: with 3 columns, the cell at
    // row 1, column 0 is child 3.
    for (int row = 0; row < rowsLen; ++row) {
        for (int column = 0; column < colsLen; ++column)
            cells.push_back(Node::create(QString(scrivlet::BlockTypes::tableCell),
                                         Attributes{{"rowPosition", row}, {"colPosition", column}},
                                         {scrivlet::paragraphNode()}));
    }
    return Node::create(QString(scrivlet::BlockTypes::table),
                        Attributes{{"colsLen", colsLen},
                                   {"rowsLen", rowsLen},
                                   {"colDefaultWidth", 160.0},
                                   {"rowDefaultHeight", 40.0},
                                   {"colMinimumWidth", 40.0},
                                   {"borderWidth", 2.0}},
                        std::move(cells));
}

NodePtr _buildDefaultTableNode()
{
    return newTableNode(3, 3);
}

NodePtr _buildDefaultDataGridNode()
{
    NodePtr table = newTableNode(3, 4);
    Attributes attributes = table->attributes();
    attributes.set("isDataGrid", true);
    // One entry per column: the three types match the 3 columns asked for above.
    attributes.set("columnTypes", Json::array({"text", "text", "text"}));
    return table->copyWith(std::nullopt, attributes);
}

} // namespace varnel
