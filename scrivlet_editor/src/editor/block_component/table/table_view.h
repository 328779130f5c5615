#pragma once

#include "editor/block_component/table/table_style.h"
#include "extensions/table/table_node.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace scrivlet {

class EditorService;
class EditorState;
class TableActionButton;
class TableActionHandler;
class TableBlockComponentWidget;
class TableCol;

// The table drawn as columns of cells between borders, with the add-column strip on its right,
// the add-row strip below, and the row and column handles. Laid out as narrow as its content,
// inset 10 at the left and the top and 4 at the bottom.
class TableView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int leftInset = 10;
    static constexpr int topInset = 10;
    static constexpr int bottomInset = 4;
    static constexpr int stripSize = 28;

    TableView(TableBlockComponentWidget* block, TableStyle style);
    ~TableView() override;

    // Re-reads the table (its columns and their cells).
    void rebuild();
    // Places everything and returns the view's size.
    QSize layoutTable();

    [[nodiscard]] const TableNode& table() const { return m_table; }
    [[nodiscard]] const TableStyle& style() const { return m_style; }
    [[nodiscard]] EditorService* service() const;
    [[nodiscard]] EditorState& editorState() const;
    [[nodiscard]] TableBlockComponentWidget* block() const { return m_block; }

    [[nodiscard]] int columnCount() const { return int(m_cols.size()); }
    [[nodiscard]] TableCol* column(int col) const;
    [[nodiscard]] TableActionHandler* rowHandle(int row) const;
    [[nodiscard]] TableActionHandler* colHandle(int col) const;
    [[nodiscard]] TableActionButton* addColumnButton() const { return m_addCol; }
    [[nodiscard]] TableActionButton* addRowButton() const { return m_addRow; }
    // The table's height: its "colsHeight" when set, else the sum of its rows.
    [[nodiscard]] double bordersHeight() const;

    // The owners of the handles report their hover here.
    void setRowHovered(int row, bool hovered);
    void setColHovered(int col, bool hovered);
    // Measures the row after the next frame and writes its height where it changed.
    void scheduleRowMeasurement(int row);

private:
    void measureRow(int row);
    void syncHandles();

    TableBlockComponentWidget* m_block;
    TableStyle m_style;
    TableNode m_table;
    std::vector<TableCol*> m_cols;
    std::vector<TableActionHandler*> m_rowHandles;
    std::vector<TableActionHandler*> m_colHandles;
    TableActionButton* m_addCol;
    TableActionButton* m_addRow;
};

} // namespace scrivlet
