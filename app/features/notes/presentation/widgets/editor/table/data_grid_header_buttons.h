#pragma once

#include "scrivlet/core/node.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace scrivlet {
class EditorState;
}

namespace varnel {

class DelayedToolTip;

/// The small boxed buttons at the two ends of a data grid's header cell. Both read the table
/// node when they paint and act on the live document when tapped.
class DataGridHeaderButton : public QWidget
{
    Q_OBJECT
public:
    /// 12 px icon, 3.5 px inner spacing, 2 px border.
    static constexpr int kSize = 23;

    DataGridHeaderButton(scrivlet::EditorState& editorState, scrivlet::NodePtr table, int column,
                         QWidget* parent);
    ~DataGridHeaderButton() override;

    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] const DelayedToolTip& toolTipTimer() const { return *m_toolTip; }

protected:
    [[nodiscard]] virtual QString toolTipText() const = 0;
    virtual void activated(QPoint globalPos) = 0;
    // The box and its border; the subclasses draw their icons inside.
    void paintBox(QPainter& painter) const;
    [[nodiscard]] QRectF iconRect() const;
    // The table, when it is still in the editor's document.
    [[nodiscard]] scrivlet::NodePtr liveTable() const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QPointer<scrivlet::EditorState> m_state;
    scrivlet::NodePtr m_table;
    int m_column;

private:
    void onTableChanged();

    DelayedToolTip* m_toolTip;
    int m_listener = 0;
    bool m_hovered = false;
    bool m_pressed = false;
};

/// Shows the column's type; a tap opens the type menu ("Column type": Text, Number, Checkbox,
/// Date) at the pointer and sets the chosen type.
class HeaderTypeButton final : public DataGridHeaderButton
{
    Q_OBJECT
public:
    HeaderTypeButton(scrivlet::EditorState& editorState, scrivlet::NodePtr table, int column,
                     QWidget* parent = nullptr);

    /// The type menu at a global position; completes once it has closed and its choice is
    /// applied.
    QCoro::Task<void> openTypeMenu(QPoint globalPos);

protected:
    [[nodiscard]] QString toolTipText() const override;
    void activated(QPoint globalPos) override;
    void paintEvent(QPaintEvent* event) override;
};

/// Two sort triangles, the one of the grid's sort direction in the success colour when the
/// grid is sorted by this column; a tap sorts ascending, or flips the direction of this
/// column's sort.
class HeaderSortButton final : public DataGridHeaderButton
{
    Q_OBJECT
public:
    HeaderSortButton(scrivlet::EditorState& editorState, scrivlet::NodePtr table, int column,
                     QWidget* parent = nullptr);

protected:
    [[nodiscard]] QString toolTipText() const override;
    void activated(QPoint globalPos) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sorted by this column: the direction; otherwise none.
    [[nodiscard]] std::optional<bool> sortedAscending() const;
};

} // namespace varnel
