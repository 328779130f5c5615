#pragma once

#include <QColor>
#include <QWidget>

namespace scrivlet {

class TableView;

// A vertical border of the table. The resizable one (a column's right edge) turns the hover
// colour under the pointer and while dragged; a horizontal drag resizes the column live, outside
// the history, and its release commits the final width in one transaction.
class TableColBorder : public QWidget
{
    Q_OBJECT

public:
    TableColBorder(TableView* table, int col, bool resizable, QWidget* parent);

    [[nodiscard]] bool resizable() const { return m_resizable; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TableView* m_table;
    int m_col;
    bool m_resizable;
    bool m_hovered = false;
    bool m_dragging = false;
    qreal m_lastX = 0;
    double m_widthBeforeDrag = 0;
};

} // namespace scrivlet
