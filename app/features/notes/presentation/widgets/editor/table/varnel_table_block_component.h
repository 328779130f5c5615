#pragma once

#include "features/notes/presentation/widgets/editor/table/table_children_order.h"

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/whole_block_selectable.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "scrivlet/core/transaction.h"
#include "service/block_component_renderer.h"

#include <QColor>
#include <QPointer>

#include <functional>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QScrollBar;

namespace varnel {

class TableHandle;

/// The application's "table" block: rows of cell views laid out by hand in a horizontally
/// scrolling area, inset 11 px in a layer stack that also holds the tap margins (a tap selects
/// the whole table), the handles of the active row and column and the row drop line. The active
/// cell follows the start of the editor selection.
class VarnelTableBlockWidget final : public scrivlet::BlockComponentWidget,
                                     public scrivlet::WholeBlockSelectable
{
    Q_OBJECT
public:
    static constexpr int kInset = 11;
    static constexpr int kHandleStrip = 22;
    static constexpr int kScrollbarSpace = 13;
    static constexpr double kMinimumColumnWidth = 40;
    static constexpr double kMaximumFitWidth = 800;
    static constexpr int kResizeStrip = 6;

    VarnelTableBlockWidget(scrivlet::NodePtr node, scrivlet::EditorService* service,
                           scrivlet::BlockComponentConfiguration configuration);
    ~VarnelTableBlockWidget() override;

    scrivlet::SelectableMixin* selectable() override { return this; }

    // The view's state. The row and column menus, resizing and drags set their fields through
    // the setters; each change shows at once.
    [[nodiscard]] int activeCol() const { return m_activeCol; }
    [[nodiscard]] int activeRow() const { return m_activeRow; }
    [[nodiscard]] bool menuOpen() const { return m_menuOpen; }
    [[nodiscard]] bool tableSelected() const { return m_tableSelected; }
    [[nodiscard]] const std::vector<double>& columnWidths() const { return m_columnWidths; }
    [[nodiscard]] int resizingCol() const { return m_resizingCol; }
    void setMenuOpen(bool open);
    void setRowDrag(std::optional<int> draggingRow, std::optional<int> dropTarget);
    void setColumnDrag(std::optional<int> draggingCol, std::optional<int> dropTarget);
    void setColumnResize(int col, double startX, double delta);

    // Reads of the table node.
    [[nodiscard]] int _colsLen() const;
    [[nodiscard]] int _rowsLen() const;
    [[nodiscard]] double _colDefaultWidth() const;
    [[nodiscard]] bool _isDataGrid() const;
    [[nodiscard]] std::vector<QString> _columnTypes() const;
    [[nodiscard]] scrivlet::NodePtr _cellAt(int col, int row) const;
    [[nodiscard]] scrivlet::NodeList _cellsInColumn(int col) const;
    [[nodiscard]] scrivlet::NodeList _cellsInRow(int row) const;

    void _loadColumnWidths();
    /// The shown width of a column: its loaded width, while resized its width plus the drag (at
    /// least 40); the table's default for any other index.
    [[nodiscard]] double _effectiveWidth(int col) const;
    void _onSelectionChanged();
    void _setTableSelected(bool value);
    void _clearActive();
    /// Clears the active cell and selects the table node as a whole (offsets 0 to 1).
    void _selectTableBlock();
    /// The handle of the active row (column), made on first use.
    TableHandle* _addRowMenuButton(int row);
    TableHandle* _addColumnMenuButton(int col);

    // The row and column menus (a tap on a handle opens them at the tap's global position;
    // they act on the active row or column) and the structural changes behind their entries.
    // Each change is one transaction on the live table node, applied without moving the
    // selection; a selection on a removed cell moves to an existing position.
    QCoro::Task<void> _showAddRowMenu(QPoint globalPos);
    QCoro::Task<void> _showAddColumnMenu(QPoint globalPos);
    void _addRowAt(int row);
    void _deleteRowAt(int row);
    void _addColumnAt(int col);
    void _deleteColumnAt(int col);

    // Column resizing: the strip at each column's right edge (6 px, centred on the boundary)
    // drags the column's width (at least 40), commits it to every cell of the column on release
    // and fits the column to its widest content on a double click.
    QWidget* _buildResizeHandle(int col);
    void _commitColumnResize(int col, double width);
    void _autoResizeColumn(int col);

    // Reordering: a handle held for 200 ms drags its row or column; a drop on another row or
    // column of this table moves it there. The position updates and the return of the cells to
    // row-major order are one transaction, so one undo restores the table.
    void _reorderRow(int from, int to);
    void _reorderCol(int from, int to);
    void _sortChildrenPhysically(const CellUpdates& updates = {},
                                 std::optional<scrivlet::Attributes> tableUpdate = std::nullopt);

    /// What a row or column drag carries: the table node's id and the index.
    struct DragData {
        QString tableId;
        int index = 0;
        bool row = true;
    };
    /// A drag over this table: the index of the row or column that takes it, or none (a drag
    /// of another table, the data grid's header row, the dragged index itself).
    [[nodiscard]] std::optional<int> dropTargetAt(const DragData& data, QPoint globalPos) const;
    [[nodiscard]] std::optional<int> draggingRow() const { return m_draggingRow; }
    [[nodiscard]] std::optional<int> rowDropTarget() const { return m_rowDropTarget; }
    [[nodiscard]] std::optional<int> draggingCol() const { return m_draggingCol; }
    [[nodiscard]] std::optional<int> colDropTarget() const { return m_colDropTarget; }
    /// The column drop line's rectangle in the body, when shown.
    [[nodiscard]] std::optional<QRect> columnDropLine() const;
    /// The resize strip of a column, in the body.
    [[nodiscard]] QWidget* resizeStrip(int col) const;
    /// What follows the pointer during a drag, in the overlay host; null otherwise.
    [[nodiscard]] QWidget* dragFeedback() const { return m_feedback; }

    // The formatting commands of a row's or a column's cells, each one transaction applied
    // without moving the selection. Cells no longer in the document are passed over.
    QCoro::Task<std::optional<QString>> _showStyleSubmenu(QPoint globalPos);
    void _applyStyleCommand(const scrivlet::NodeList& cells, const QString& command);
    void _clearStyleToCells(const scrivlet::NodeList& cells);
    QCoro::Task<void> _pickAndSetBgColor(QPoint globalPos, scrivlet::NodeList cells,
                                         std::string attributeKey);
    QCoro::Task<std::pair<bool, std::optional<QColor>>> _showColorPickerMenu(QPoint globalPos,
                                                                             bool opaque);

    // The parts of the view (tests, and the row and column work that builds on them).
    [[nodiscard]] QWidget* tableStack() const { return m_stack; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] QScrollBar* scrollBar() const { return m_scrollBar; }
    [[nodiscard]] QWidget* rowView(int row) const;
    [[nodiscard]] scrivlet::BlockComponentWidget* cellView(int col, int row) const;
    [[nodiscard]] QWidget* topTapMargin() const { return m_topMargin; }
    [[nodiscard]] QWidget* leftTapMargin() const { return m_leftMargin; }
    /// The handles while shown, else null.
    [[nodiscard]] TableHandle* rowHandle() const;
    [[nodiscard]] TableHandle* columnHandle() const;
    /// The row drop line's rectangle in the stack, when shown.
    [[nodiscard]] std::optional<QRect> rowDropLine() const;

    // SelectableMixin: the table is one unit, offsets 0 and 1; its box is the layer stack.
    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const scrivlet::Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const scrivlet::Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

Q_SIGNALS:
    /// A tap on the active row's (column's) handle, at its global position.
    void rowMenuRequested(int row, QPoint globalPos);
    void columnMenuRequested(int col, QPoint globalPos);

protected:
    [[nodiscard]] scrivlet::Path selectablePath() const override { return node()->path(); }
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class RowView;
    QCoro::Task<void> showLineMenu(bool row, QPoint globalPos);
    // The table node at this view's node's path in the editor's document, or null.
    [[nodiscard]] scrivlet::NodePtr liveTable() const;
    // Applies a structural change without moving the selection, then derives the active cell
    // again.
    void applyStructural(scrivlet::Transaction& transaction);
    void connectDrag(TableHandle* handle, bool row);
    void beginDrag(bool row, QPoint globalPos, QPoint grabOffset);
    void moveDrag(QPoint globalPos);
    void endDrag(QPoint globalPos);
    void placeFeedback(QPoint globalPos);
    void syncCells();
    void listenToCells();
    void placeLayers();
    void applyToCells(
        const scrivlet::NodeList& cells,
        const std::function<void(scrivlet::Transaction&, const scrivlet::NodeList&)>& record);
    [[nodiscard]] bool inDocument() const;

    QWidget* m_stack;
    QScrollArea* m_scroll;
    QScrollBar* m_scrollBar;
    QWidget* m_body;
    QWidget* m_topMargin;
    QWidget* m_leftMargin;
    QWidget* m_colHandleLayer;
    QWidget* m_rowHandleLayer;
    QWidget* m_rowDropLayer;
    QPointer<TableHandle> m_rowHandle;
    QPointer<TableHandle> m_colHandle;
    std::vector<RowView*> m_rows;
    // Slot (col, row) at index row × cols + col.
    std::vector<QPointer<scrivlet::BlockComponentWidget>> m_cellViews;
    int m_cols = 0;

    int m_activeCol = -1;
    int m_activeRow = -1;
    bool m_menuOpen = false;
    bool m_tableSelected = false;
    std::optional<int> m_draggingRow;
    std::optional<int> m_rowDropTarget;
    std::optional<int> m_draggingCol;
    std::optional<int> m_colDropTarget;
    std::vector<double> m_columnWidths;
    int m_resizingCol = -1;
    double m_resizeStartX = 0;
    double m_resizeDelta = 0;

    std::vector<QPointer<QWidget>> m_resizeStrips;
    QWidget* m_colDropLayer;
    QPointer<QWidget> m_feedback;
    QPoint m_feedbackGrab;
    QPoint m_feedbackAt; // global
    std::optional<scrivlet::KeepEditorFocusHold> m_dragFocus;

    int m_selectionListener = 0;
    // The cells' own changes (widths, positions, colours) reshape the table too.
    std::vector<std::pair<scrivlet::NodePtr, int>> m_cellListeners;
    bool m_laidOut = false;
};

/// Builds `VarnelTableBlockWidget` for a "table" node that passes the table rule.
class VarnelTableBlockComponentBuilder : public scrivlet::BlockComponentBuilder
{
public:
    explicit VarnelTableBlockComponentBuilder(
        scrivlet::BlockComponentConfiguration configuration = tableConfiguration())
        : BlockComponentBuilder(std::move(configuration))
    {}
    /// The note editor's configuration of the table block: padding 4 on the right only.
    [[nodiscard]] static scrivlet::BlockComponentConfiguration tableConfiguration();

    [[nodiscard]] bool validate(const scrivlet::Node& node) const override;
    scrivlet::BlockComponentWidget* build(const scrivlet::BlockComponentContext& context) override;
};

/// Builds the cell view for a "table/cell" node that passes the cell rule.
class VarnelTableCellBlockComponentBuilder : public scrivlet::BlockComponentBuilder
{
public:
    explicit VarnelTableCellBlockComponentBuilder(
        scrivlet::BlockComponentConfiguration configuration =
            scrivlet::BlockComponentConfiguration::standard())
        : BlockComponentBuilder(std::move(configuration))
    {}
    [[nodiscard]] bool validate(const scrivlet::Node& node) const override;
    scrivlet::BlockComponentWidget* build(const scrivlet::BlockComponentContext& context) override;
};

/// Puts the application's table builders in place of any "table" and "table/cell" builders of
/// `builders` (appending them when there are none).
void registerVarnelTableBuilders(scrivlet::BlockComponentBuilderMap& builders);

} // namespace varnel
