#pragma once

#include "core/transaction.h"
#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/whole_block_selectable.h"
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

/// One table cell: its blocks in a column with 8 px sides.
class VarnelTableCellWidget : public scrivlet::BlockComponentWidget
{
    Q_OBJECT
public:
    using BlockComponentWidget::BlockComponentWidget;

protected:
    int layoutContent(int) override { return 0; }
    [[nodiscard]] bool showsChildren() const override { return true; }
    [[nodiscard]] QMargins childIndent() const override { return {8, 0, 8, 0}; }
};

/// Puts the application's table builders in place of any "table" and "table/cell" builders of
/// `builders` (appending them when there are none).
void registerVarnelTableBuilders(scrivlet::BlockComponentBuilderMap& builders);

} // namespace varnel
