#pragma once

#include "scrivlet/core/node.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace scrivlet {

class BlockComponentWidget;
class TableColBorder;
class TableView;

// One column of the table: (for column 0) the table's left border, the column's cells between
// horizontal rules, and the column's resizable right border. Hovering it shows its handle. It
// schedules a row measurement on every build and whenever a cell or its first block changes.
class TableCol : public QWidget
{
    Q_OBJECT

public:
    TableCol(TableView* table, int col);
    ~TableCol() override;

    void rebuild();
    // Lays the cells out at the column's width in rows of the given heights (grown to fit);
    // returns the column's width.
    int layoutCells(std::vector<int>& rowHeights);
    void placeCells(const std::vector<int>& rowHeights, int height);
    [[nodiscard]] int col() const { return m_col; }
    [[nodiscard]] BlockComponentWidget* cellView(int row) const;
    [[nodiscard]] TableColBorder* resizableBorder() const { return m_border; }
    [[nodiscard]] bool hovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void listenTo(const NodePtr& node, int row);

    TableView* m_table;
    int m_col;
    std::vector<QPointer<BlockComponentWidget>> m_cells;
    TableColBorder* m_fixedBorder = nullptr;
    TableColBorder* m_border;
    // Node id to (node, listener id); removed with the column.
    QHash<QString, std::pair<std::weak_ptr<Node>, int>> m_listeners;
    int m_cellWidth = 0;
    bool m_hovered = false;
};

} // namespace scrivlet
