#pragma once

#include "extensions/table/table_direction.h"
#include "scrivlet/core/node.h"

namespace scrivlet {

class EditorState;

// Structure and colour changes of a "table" node by row or by column, each made of transactions
// applied without moving the selection. Cells are found by their positions, never by their
// order. A selection left inside a removed cell is moved to a neighbouring cell (or to the block
// that takes the table's place).
struct TableActions {
    // Inserts a row (column) at `index`; `index` equal to the count appends.
    static void add(const NodePtr& tableNode, int index, EditorState& editorState,
                    TableDirection direction);
    // Removes the row (column); the last one takes the whole table with it. (`delete` in C++
    // needs the underscore.)
    static void delete_(const NodePtr& tableNode, int index, EditorState& editorState,
                        TableDirection direction);
    // Inserts a copy of the row (column) right after it.
    static void duplicate(const NodePtr& tableNode, int index, EditorState& editorState,
                          TableDirection direction);
    // Puts an empty paragraph in front of the content of every cell of the row (column).
    static void clear(const NodePtr& tableNode, int index, EditorState& editorState,
                      TableDirection direction);
    // Writes "rowBackgroundColor" ("colBackgroundColor") on every cell of the row (column).
    static void setBgColor(const NodePtr& tableNode, int index, EditorState& editorState,
                           const QString& color, TableDirection direction);
};

} // namespace scrivlet
