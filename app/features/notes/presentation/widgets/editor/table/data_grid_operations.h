#pragma once

#include "features/notes/presentation/widgets/editor/table/data_grid_values.h"

#include "scrivlet/core/node.h"
#include "scrivlet/core/path.h"

#include <QDate>
#include <QString>

#include <vector>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// Changes of a table as a whole data grid. Each reads the table afresh, builds one transaction
// and applies it without moving the selection (the editor applies synchronously, so each has
// finished when it returns). A path or node that leads nowhere, a table in the wrong state or an
// index out of range changes nothing.

/// A plain table becomes a data grid: a new empty header row on top, every column "text".
void convertTableToDataGrid(scrivlet::EditorState& editorState, const scrivlet::NodePtr& table);
/// A data grid becomes a plain table: a still-blank header row is dropped, checkbox columns end
/// as "1" and "0", the grid attributes go.
void convertDataGridToTable(scrivlet::EditorState& editorState, const scrivlet::NodePtr& table);
/// Sets the type of one column and writes the canonical text of its data cells.
void setDataGridColumnType(scrivlet::EditorState& editorState, const scrivlet::Path& tablePath,
                           int column, const QString& type);
/// Orders the data rows by one column (a stable sort) and records the sort on the table.
void sortDataGridRowsByColumn(scrivlet::EditorState& editorState, const scrivlet::Path& tablePath,
                              int column, bool ascending);

/// The pieces of the sort.
struct DataGridSort {
    /// One data row's key, read once: its class and value under the column type.
    struct Entry {
        enum class Kind : quint8 { blank, value, unparsable };
        int row = 0;
        Kind kind = Kind::blank;
        bool checked = false; // a checkbox column's key
        bool nan = false;
        // A number as the exact pair (nearest double, remainder), a date as its day number:
        // compared as a pair they give the numeric and calendar order.
        double high = 0;
        double low = 0;
        QString folded; // a text column's key, trimmed and lower-cased
    };
    [[nodiscard]] static Entry entry(const QString& key, int row, const QString& columnType);
    /// The ascending order of two keys, negated for descending except that unparsable numbers
    /// and dates always come last. Negative, zero or positive.
    [[nodiscard]] static int compare(const Entry& a, const Entry& b, const QString& columnType,
                                     bool ascending);
    /// Sorts entries of one column stably by `compare`.
    static void sortEntries(std::vector<Entry>& entries, const QString& columnType, bool ascending);
    /// The first child at (column, row), or null.
    [[nodiscard]] static scrivlet::NodePtr cellAt(const scrivlet::Node& table, int column, int row);
    /// The data rows 1 to rowsLen − 1 in sorted order (old row numbers).
    [[nodiscard]] static std::vector<int> order(const scrivlet::Node& table, int column,
                                                bool ascending);
};

} // namespace varnel
