/*
 * Shows one table node as an editable grid and writes the user's changes back as transactions.
 * syncCells matches row and cell views to the node's children, layoutContent measures and places
 * them, and placeLayers sets the handles and drop lines from the active cell and the drag state.
 * Selection changes set the active row and column, which decide where the handles stand and what
 * their menus and drags act on. Cell positions are attributes, so adding, deleting or moving a
 * line renumbers the cells after it in the same transaction. Column widths stay in the widget
 * while a resize runs and reach the cells at its end.
 */
#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"

#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_formatting.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_menus.h"
#include "features/notes/presentation/widgets/editor/table/table_handle.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/table/table_children_order.h"

#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"
#include "service/editor_service.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <functional>

namespace varnel {

namespace {

using scrivlet::NodeList;
using scrivlet::NodePtr;
using K = scrivlet::TableCellBlockKeys;

Q_LOGGING_CATEGORY(lcTable, "varnel.editor.table")

/// A strip that takes every tap on it, painted or not.
class TapMargin : public QWidget
{
public:
    TapMargin(const QString& name, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(name);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // The release must still lie inside the strip, so pulling the pointer off it before
        // letting go cancels the tap.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

/// The 3 px line over the row a dragged row would land before or after.
class DropLineLayer : public QWidget
{
public:
    DropLineLayer(const QString& name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // In the layer's own coordinates. Setting it repaints nothing, so placeLayers calls update
    // after it. The row layer is offset within the stack, which is why rowDropLine translates the
    // line; the column layer starts at the body's origin and needs no translation.
    QRect line;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(line, AppColorsContext::colors(this).primary);
    }
};

/// The resize strip at a column's right edge. It takes the presses over it (the rest of the
/// column lets them through to the cells); a horizontal drag reports the pointer's global x.
class ResizeStrip : public QWidget
{
public:
    // A drag calls started once, then moved for each step, then ended. The strip calls these
    // without testing them, and an empty std::function throws when called, so all four must be
    // set.
    struct Callbacks {
        std::function<void(double startX)> started;
        std::function<void(double globalX)> moved;
        std::function<void()> ended;
        std::function<void()> doubleClicked;
    };
    ResizeStrip(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_on(std::move(callbacks))
    {
        setObjectName(QStringLiteral("tableColumnResizeStrip"));
        setCursor(Qt::SplitHCursor);
    }
    void setActive(bool active)
    {
        if (active != m_active) {
            m_active = active;
            update();
        }
    }
    [[nodiscard]] bool active() const { return m_active; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The strip paints nothing until it is active. The 3 px line is centred in it: a strip 9
        // px wide would have it from x = 3 to 6.
        if (m_active)
            QPainter(this).fillRect(QRectF((width() - 3) / 2.0, 0, 3, height()),
                                    AppColorsContext::colors(this).primary);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressed = event->button() == Qt::LeftButton;
        m_pressX = event->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        const double x = event->globalPosition().x();
        // A drag begins with the first move that changes the global x. A plain click, or a purely
        // vertical move, therefore calls neither started nor ended and stores no width. Once the
        // drag runs, a return to the starting x is reported like other moves.
        if (!m_pressed || (!m_dragging && x == m_pressX))
            return;
        // started gets the place of the press and not the present one, so the first delta already
        // covers the distance moved: a press at 300 and a first move to 304 give a delta of 4.
        if (!std::exchange(m_dragging, true))
            m_on.started(m_pressX);
        m_on.moved(x);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressed = false;
        if (std::exchange(m_dragging, false))
            m_on.ended();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        // Qt sends this event in place of the second press. With m_pressed false, moves made
        // before the button goes up start no resize, and the release that follows finds no drag to
        // end.
        m_pressed = false;
        if (event->button() == Qt::LeftButton)
            m_on.doubleClicked();
    }

private:
    Callbacks m_on;
    bool m_active = false;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
};

// Shows a layer that holds one handle: the layer lets every press outside the handle through to
// what lies below it (the tap margins).
void showHandleIn(QWidget* layer, QWidget* handle, QPoint at)
{
    handle->move(at);
    handle->show();
    // A widget's mask also limits where it gets mouse events, which is what leaves the rest of the
    // layer open to the pointer. Both rectangles are in the layer's coordinates.
    layer->setMask(QRegion(handle->geometry()) & QRegion(layer->rect()));
    layer->show();
}

} // namespace

// Holds the cell views of one row. Its geometry also serves as the row's hit area for drops and as
// the measure for the row handle and the row drop line.
class VarnelTableBlockWidget::RowView : public QWidget
{
public:
    explicit RowView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tableRow"));
    }
};

VarnelTableBlockWidget::VarnelTableBlockWidget(NodePtr node, scrivlet::EditorService* service,
                                               scrivlet::BlockComponentConfiguration configuration)
    : BlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_stack(new QWidget(this)), m_scroll(new QScrollArea(m_stack)),
      m_scrollBar(new QScrollBar(Qt::Horizontal, m_stack)), m_body(new QWidget)
{
    m_stack->setObjectName(QStringLiteral("tableStack"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A click inside the table (a checkbox, a display, a handle) must not give the area the
    // keyboard focus: the editor would lose it, and its selection with it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    // layoutContent sizes the body itself, and the area must not stretch or shrink it to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setObjectName(QStringLiteral("tableBody"));
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // setWidget turns it on

    // The area's own (hidden) horizontal bar is the scroll controller; the visible bar in the
    // space below the table and the column handle follow it.
    QScrollBar* controller = m_scroll->horizontalScrollBar();
    m_scrollBar->setObjectName(QStringLiteral("tableScrollBar"));
    m_scrollBar->hide();
    connect(controller, &QScrollBar::rangeChanged, m_scrollBar, [this](int min, int max) {
        m_scrollBar->setRange(min, max);
        m_scrollBar->setPageStep(m_scroll->horizontalScrollBar()->pageStep());
        m_scrollBar->setVisible(max > min);
    });
    // The two bars set each other. This does not loop, because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(controller, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, controller, &QScrollBar::setValue);
    // The column handle lies outside the scroll area, so it has to be placed again at each scroll
    // step. The column drop line is a child of the body and scrolls with it.
    connect(controller, &QScrollBar::valueChanged, this, [this] { placeLayers(); });

    // Later siblings lie above earlier ones in Qt, so the margins are made before the handle
    // layers: a handle then gets the press where the two overlap.
    m_topMargin = new TapMargin(
        QStringLiteral("tableTopTapMargin"), [this] { _selectTableBlock(); }, m_stack);
    m_leftMargin = new TapMargin(
        QStringLiteral("tableLeftTapMargin"), [this] { _selectTableBlock(); }, m_stack);
    m_colHandleLayer = new QWidget(m_stack);
    m_colHandleLayer->setObjectName(QStringLiteral("tableColumnHandleLayer"));
    m_colHandleLayer->hide();
    m_rowHandleLayer = new QWidget(m_stack);
    m_rowHandleLayer->setObjectName(QStringLiteral("tableRowHandleLayer"));
    m_rowHandleLayer->hide();
    m_rowDropLayer = new DropLineLayer(QStringLiteral("tableRowDropLine"), m_stack);
    m_colDropLayer = new DropLineLayer(QStringLiteral("tableColumnDropLine"), m_body);
    m_colDropLayer->hide();
    m_rowDropLayer->hide();

    _loadColumnWidths();
    // Without a service there is no editor state to listen to and nothing to build cells with, so
    // the table stays without rows. The destructor tests the same condition before it removes the
    // listener.
    if (this->service()) {
        // The active cell is derived at the next selection change, not at once.
        m_selectionListener =
            editorState().selectionNotifier().addListener([this] { _onSelectionChanged(); });
        syncCells();
    }
}

VarnelTableBlockWidget::~VarnelTableBlockWidget()
{
    // The feedback box sits in the overlay host and not under this widget, so a table destroyed in
    // mid-drag has to take it away itself.
    if (m_feedback)
        if (auto* host = scrivlet::OverlayHost::find(this))
            host->remove(m_feedback);
    // The nodes and the editor state can outlive this widget, and the callbacks registered with
    // them capture it.
    for (const auto& [cell, id] : m_cellListeners)
        cell->removeListener(id);
    if (service())
        editorState().selectionNotifier().removeListener(m_selectionListener);
}

bool VarnelTableBlockWidget::inDocument() const
{
    return service() && scrivlet::isInDocument(*node(), editorState());
}

int VarnelTableBlockWidget::_colsLen() const
{
    // A node that gives no column count counts as having none, and the loops over the columns then
    // do nothing.
    return tableColsLen(*node()).value_or(0);
}

int VarnelTableBlockWidget::_rowsLen() const
{
    return tableRowsLen(*node()).value_or(0);
}

double VarnelTableBlockWidget::_colDefaultWidth() const
{
    return tableColDefaultWidth(*node());
}

bool VarnelTableBlockWidget::_isDataGrid() const
{
    return tableNodeIsDataGrid(*node());
}

std::vector<QString> VarnelTableBlockWidget::_columnTypes() const
{
    return tableColumnTypes(*node());
}

NodePtr VarnelTableBlockWidget::_cellAt(int col, int row) const
{
    return tableCellAt(*node(), col, row);
}

NodeList VarnelTableBlockWidget::_cellsInColumn(int col) const
{
    return tableCellsInColumn(*node(), col);
}

NodeList VarnelTableBlockWidget::_cellsInRow(int row) const
{
    return tableCellsInRow(*node(), row);
}

void VarnelTableBlockWidget::_loadColumnWidths()
{
    m_columnWidths = loadColumnWidths(*node());
}

double VarnelTableBlockWidget::_effectiveWidth(int col) const
{
    // A column without a loaded width takes the default. This also deals with negative columns, so
    // the -1 that m_resizingCol holds when no resize runs can match nothing below.
    if (col < 0 || col >= int(m_columnWidths.size()))
        return _colDefaultWidth();
    const double width = m_columnWidths[std::size_t(col)];
    // The delta is added to the width held from before the drag: 160 with a delta of 25 shows as
    // 185, while a pull far to the left stops at the minimum.
    if (col == m_resizingCol)
        return std::max(kMinimumColumnWidth, width + m_resizeDelta);
    return width;
}

void VarnelTableBlockWidget::setMenuOpen(bool open)
{
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    placeLayers();
}

void VarnelTableBlockWidget::setRowDrag(std::optional<int> draggingRow,
                                        std::optional<int> dropTarget)
{
    m_draggingRow = draggingRow;
    m_rowDropTarget = dropTarget;
    placeLayers();
}

void VarnelTableBlockWidget::setColumnDrag(std::optional<int> draggingCol,
                                           std::optional<int> dropTarget)
{
    m_draggingCol = draggingCol;
    m_colDropTarget = dropTarget;
    placeLayers();
}

void VarnelTableBlockWidget::setColumnResize(int col, double startX, double delta)
{
    m_resizingCol = col;
    m_resizeStartX = startX;
    m_resizeDelta = delta;
    // A column of -1 matches no strip, so the call that ends a resize turns them all inactive. The
    // delta is kept apart from m_columnWidths, which keeps the starting width as the base for each
    // move.
    for (std::size_t c = 0; c < m_resizeStrips.size(); ++c)
        if (auto* strip = static_cast<ResizeStrip*>(m_resizeStrips[c].data()))
            strip->setActive(int(c) == col);
    markNeedsLayout();
}

void VarnelTableBlockWidget::_onSelectionChanged()
{
    // An open menu freezes the active cell: the selection changes that come with the menu must not
    // hide the handle it belongs to. showLineMenu lifts the freeze before it puts the selection
    // back.
    if (m_menuOpen || !service())
        return;
    const scrivlet::EditorState& state = editorState();
    // A table that left the document (a node being replaced) has no active cell.
    const TableSelectionState derived =
        inDocument() ? tableSelectionState(state.document(), node()->path(), state.selection())
                     : TableSelectionState{};
    // The listener runs at each selection change in the editor, wherever it happens, so layers and
    // tint are touched only when something about this table differs.
    const bool changed = derived.col != m_activeCol || derived.row != m_activeRow ||
                         derived.tableSelected != m_tableSelected;
    m_activeCol = derived.col;
    m_activeRow = derived.row;
    m_tableSelected = derived.tableSelected;
    if (changed) {
        placeLayers();
        update();
    }
}

void VarnelTableBlockWidget::_setTableSelected(bool value)
{
    if (value == m_tableSelected)
        return;
    m_tableSelected = value;
    update();
}

void VarnelTableBlockWidget::_clearActive()
{
    // -1 stands for no active column or row, and placeLayers hides the handle of either that is
    // missing.
    if (m_activeCol == -1 && m_activeRow == -1)
        return;
    m_activeCol = -1;
    m_activeRow = -1;
    placeLayers();
}

void VarnelTableBlockWidget::_selectTableBlock()
{
    // The handles go first, then the block as a whole is selected, from offset 0 to 1 on the
    // table's own path. The tint is not set here: m_tableSelected is derived from the selection in
    // _onSelectionChanged.
    _clearActive();
    if (!inDocument())
        return;
    editorState().updateSelectionWithReason(scrivlet::Selection::single(node()->path(), 0, 1));
}

// Makes the row handle on first use and reuses it for whichever row is active later. The
// connections are made only once, so the tap reads m_activeRow when it comes instead of capturing
// the row given here.
TableHandle* VarnelTableBlockWidget::_addRowMenuButton(int row)
{
    if (!m_rowHandle) {
        m_rowHandle =
            new TableHandle(AppIcons::moreVert, true, editorState().timers(), m_rowHandleLayer);
        connect(m_rowHandle, &TableHandle::tapped, this, [this](QPoint at) {
            Q_EMIT rowMenuRequested(m_activeRow, at);
            runDetached(_showAddRowMenu(at), QStringLiteral("table row menu"));
        });
        connectDrag(m_rowHandle, true);
    }
    // The data grid's header row only opens its menu.
    m_rowHandle->setDraggable(!(row == 0 && _isDataGrid()));
    // m_draggingRow is optional, and an empty optional equals no row, so the highlight shows only
    // while this very row is dragged.
    m_rowHandle->setHighlighted(m_draggingRow == row);
    return m_rowHandle;
}

// Works like the row handle: one object, connected once, with the column read at the tap. There is
// no header column, so draggable keeps its default of true.
TableHandle* VarnelTableBlockWidget::_addColumnMenuButton(int col)
{
    if (!m_colHandle) {
        m_colHandle =
            new TableHandle(AppIcons::moreHoriz, false, editorState().timers(), m_colHandleLayer);
        connect(m_colHandle, &TableHandle::tapped, this, [this](QPoint at) {
            Q_EMIT columnMenuRequested(m_activeCol, at);
            runDetached(_showAddColumnMenu(at), QStringLiteral("table column menu"));
        });
        connectDrag(m_colHandle, false);
    }
    m_colHandle->setHighlighted(m_draggingCol == col);
    return m_colHandle;
}

QWidget* VarnelTableBlockWidget::rowView(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)] : nullptr;
}

scrivlet::BlockComponentWidget* VarnelTableBlockWidget::cellView(int col, int row) const
{
    // The views lie row by row: with 3 columns, column 1 of row 2 is entry 2 * 3 + 1 = 7. m_cols
    // is the count from the last syncCells and not the node's present one, so the index always
    // fits the array. An empty slot gives null as well.
    if (col < 0 || col >= m_cols || row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_cellViews[std::size_t(row * m_cols + col)].data();
}

TableHandle* VarnelTableBlockWidget::rowHandle() const
{
    // The handle object is kept when its layer is hidden, so the layer's visibility decides
    // whether there is a handle to give.
    return m_rowHandleLayer->isVisible() ? m_rowHandle.data() : nullptr;
}

TableHandle* VarnelTableBlockWidget::columnHandle() const
{
    return m_colHandleLayer->isVisible() ? m_colHandle.data() : nullptr;
}

std::optional<QRect> VarnelTableBlockWidget::rowDropLine() const
{
    if (m_rowDropLayer->isHidden())
        return std::nullopt;
    return static_cast<DropLineLayer*>(m_rowDropLayer)->line.translated(m_rowDropLayer->pos());
}

void VarnelTableBlockWidget::rebuildContent()
{
    // A resize in progress keeps the widths it shows until it is committed.
    if (m_resizingCol == -1)
        _loadColumnWidths();
    syncCells();
}

// Brings the views in line with the node. Rows are made anew when their number changes, an
// existing cell view is reused wherever its cell now stands, missing views are built, and those
// whose cell is gone are deleted. m_cellViews and m_cols change together near the end, since
// cellView needs both to find an entry.
void VarnelTableBlockWidget::syncCells()
{
    if (!service())
        return;
    const int cols = _colsLen();
    const int rows = _rowsLen();
    if (int(m_rows.size()) != rows) {
        // A new row count gives every row a new view; the cell views move over below.
        for (const auto& view : m_cellViews) {
            // Deleting a widget deletes its children, so the cell views must leave the old rows
            // before those go. Under the body they are still recognised below as this table's own.
            if (view)
                view->setParent(m_body);
        }
        for (RowView* row : m_rows) {
            // deleteLater acts only when control is back in the event loop, so the old row is
            // hidden at once to keep it from showing beside the new ones.
            row->hide();
            row->deleteLater();
        }
        m_rows.clear();
        for (int r = 0; r < rows; ++r) {
            auto* row = new RowView(m_body);
            row->show();
            m_rows.push_back(row);
        }
    }
    // The first cell of each position, found in one pass.
    QHash<std::pair<int, int>, NodePtr> byPosition;
    for (const auto& child : node()->children()) {
        const auto col = cellColPosition(*child, cols);
        const auto row = cellRowPosition(*child, rows);
        // When two children claim the same position the first one wins, and the later one gets no
        // place in the grid. A child that gives no column or no row is passed over.
        if (col && row && !byPosition.contains({*col, *row}))
            byPosition.insert({*col, *row}, child);
    }
    std::vector<QPointer<scrivlet::BlockComponentWidget>> next(std::size_t(cols * rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const NodePtr cell = byPosition.value({c, r});
            if (!cell)
                continue; // an empty slot of zero height
            // A cell that already has a view keeps it, even when its position has changed; only a
            // cell without one gets a new view.
            scrivlet::BlockComponentWidget* view = service()->viewOf(cell.get());
            if (!view)
                view = service()->rendererService().build(cell, service());
            if (view->parentWidget() != m_rows[std::size_t(r)]) {
                view->setParent(m_rows[std::size_t(r)]);
                view->markNeedsLayout();
            }
            // setParent leaves a widget hidden, so a view that was moved has to be shown again.
            view->show();
            next[std::size_t(r * cols + c)] = view;
        }
    }
    for (const auto& old : m_cellViews) {
        if (!old || std::find(next.begin(), next.end(), old) != next.end())
            continue;
        // Only views still under the body or one of the rows are deleted. One that has been given
        // another parent since is no longer this table's to delete.
        if (old->parentWidget() == m_body ||
            std::find(m_rows.begin(), m_rows.end(), old->parentWidget()) != m_rows.end()) {
            // Its cell is gone; a handler of it may still be running.
            old->hide();
            old->deleteLater();
        }
    }
    m_cellViews = std::move(next);
    m_cols = cols;
    // One resize strip per column, over the rows.
    while (int(m_resizeStrips.size()) > cols) {
        if (QWidget* strip = m_resizeStrips.back())
            strip->deleteLater(); // it may be the one being dragged
        m_resizeStrips.pop_back();
    }
    // A strip is bound to its column index and not to a cell, so strips are added and removed at
    // the end only, and those that stay keep their meaning.
    while (int(m_resizeStrips.size()) < cols)
        m_resizeStrips.emplace_back(_buildResizeHandle(int(m_resizeStrips.size())));
    listenToCells();
}

void VarnelTableBlockWidget::listenToCells()
{
    // The listeners are renewed at each sync because the children may have changed. Each entry
    // keeps the cell beside its id, so a cell that has left the table can still be unregistered. A
    // change reported by one cell marks the whole table dirty, as positions and widths are stored
    // in the cells and shape the whole grid.
    for (const auto& [cell, id] : m_cellListeners)
        cell->removeListener(id);
    m_cellListeners.clear();
    m_cellListeners.reserve(node()->children().size());
    for (const auto& cell : node()->children())
        m_cellListeners.emplace_back(cell, cell->addListener([this] { markDirty(); }));
}

// Measures and places the grid and gives the total height with the padding. Each row takes two
// passes over its cells: the first measures them at their column's width, the second gives them
// all the height of the tallest. placeLayers comes last, because it reads the row, body and stack
// geometry set here.
int VarnelTableBlockWidget::layoutContent(int width)
{
    const QMargins padding = configuration().padding(*node());
    const int available = std::max(0, width - padding.left() - padding.right());
    const int rows = int(m_rows.size());

    // Column edges at whole pixels, rounded from the running sum of the shown widths.
    std::vector<int> xs(std::size_t(m_cols) + 1, 0);
    double x = 0;
    for (int c = 0; c < m_cols; ++c) {
        x += _effectiveWidth(c);
        // Rounding the sum and not each width keeps the error from adding up: three columns of
        // 100.4 end at 100, 201 and 301, where widths rounded one by one would end at 300.
        xs[std::size_t(c) + 1] = int(std::lround(x));
    }
    // Each row is as tall as its tallest cell, snapped to whole device pixels; its edges are
    // placed from the running sum of the snapped heights.
    const double ratio = devicePixelRatioF();
    double y = 0;
    int top = 0;
    for (int r = 0; r < rows; ++r) {
        int natural = 0;
        for (int c = 0; c < m_cols; ++c) {
            if (auto* view = cellView(c, r))
                natural = std::max(
                    natural, view->layoutForWidth(xs[std::size_t(c) + 1] - xs[std::size_t(c)]));
        }
        y += pixelSnapHeight(natural, ratio);
        // The bottom edge goes up to a whole pixel and becomes the next row's top, so rows meet
        // without a gap. The small subtraction absorbs floating-point noise: a sum of 80.0000001
        // gives 80 and not 81, while 80.5 still gives 81.
        const int bottom = int(std::ceil(y - 1e-6));
        const int height = bottom - top;
        for (int c = 0; c < m_cols; ++c) {
            if (auto* view = cellView(c, r))
                view->setGeometry(xs[std::size_t(c)], 0,
                                  xs[std::size_t(c) + 1] - xs[std::size_t(c)], height);
        }
        m_rows[std::size_t(r)]->setGeometry(0, top, xs.back(), height);
        top = bottom;
    }
    const int bodyWidth = xs.back();
    const int bodyHeight = top;
    m_body->resize(bodyWidth, bodyHeight);
    for (int c = 0; c < int(m_resizeStrips.size()) && c < m_cols; ++c) {
        if (QWidget* strip = m_resizeStrips[std::size_t(c)]) {
            // The strip straddles the column's right edge. It is raised at each layout because row
            // views made after it would otherwise lie above it and take its presses.
            strip->setGeometry(xs[std::size_t(c) + 1] - kResizeStrip / 2, 0, kResizeStrip,
                               bodyHeight);
            strip->raise();
        }
    }

    // The stack is no wider than the space there is: with 400 available and a body of 480 it gets
    // 400, and the rest is reached by scrolling.
    const int stackWidth = std::min(available, bodyWidth + 2 * kInset);
    const int stackHeight = kInset + bodyHeight + kScrollbarSpace;
    const QString align =
        node()->attributesRef().string(VarnelTableKeys::align, QStringLiteral("left"));
    int left = padding.left();
    // An alignment other than center or right counts as left. The shift cannot be negative, since
    // the stack is never wider than the available space.
    if (align == u"center")
        left += (available - stackWidth) / 2;
    else if (align == u"right")
        left += available - stackWidth;
    m_stack->setGeometry(left, padding.top(), stackWidth, stackHeight);
    const int areaWidth = std::max(0, stackWidth - 2 * kInset);
    m_scroll->setGeometry(kInset, kInset, areaWidth, bodyHeight);
    m_scrollBar->setGeometry(kInset, kInset + bodyHeight, areaWidth, kScrollbarSpace);
    m_topMargin->setGeometry(0, 0, stackWidth, kInset);
    // Starts below the top margin, so that the two strips meet in the corner without overlapping.
    m_leftMargin->setGeometry(0, kInset, kInset, stackHeight - kInset);
    m_laidOut = true;
    placeLayers();
    return padding.top() + stackHeight + padding.bottom();
}

// Works from the present state alone, so it can be called again after a change of the active cell,
// a drag step, a scroll or a layout. A layer whose condition fails is hidden. Until the first
// layout there is no geometry to go by, so all layers stay hidden.
void VarnelTableBlockWidget::placeLayers()
{
    const QSize stack = m_stack->size();
    if (m_activeCol >= 0 && m_laidOut) {
        m_colHandleLayer->setGeometry(kInset, 0, std::max(0, stack.width() - kInset), kHandleStrip);
        // The handle does not scroll with the body, so the scroll offset is taken off the column's
        // place. Scrolled by 50, with two columns of 160 before the active one, left is 320 - 50 =
        // 270; in a column of 160 the 22 px box then starts at 270 + 69 = 339.
        double left = -m_scroll->horizontalScrollBar()->value();
        for (int i = 0; i < m_activeCol; ++i)
            left += _effectiveWidth(i);
        const double width = _effectiveWidth(m_activeCol);
        TableHandle* handle = _addColumnMenuButton(m_activeCol);
        const QSize box = TableHandle::boxSize(false);
        showHandleIn(m_colHandleLayer, handle,
                     QPoint(int(std::lround(left + (width - box.width()) / 2)),
                            (kHandleStrip - box.height()) / 2));
    } else {
        m_colHandleLayer->hide();
    }

    // rowView gives null for -1 and for a row past the last one, and both cases hide the handle.
    QWidget* activeRow = rowView(m_activeRow);
    if (activeRow && m_laidOut) {
        m_rowHandleLayer->setGeometry(0, kInset, kHandleStrip,
                                      std::max(0, stack.height() - kInset));
        // mapTo gives the row's place in the stack. The layer itself starts kInset further down,
        // so that much is taken off to get the layer's coordinates.
        const QRect row(activeRow->mapTo(m_stack, QPoint(0, 0)) - QPoint(0, kInset),
                        activeRow->size());
        TableHandle* handle = _addRowMenuButton(m_activeRow);
        const QSize box = TableHandle::boxSize(true);
        showHandleIn(m_rowHandleLayer, handle,
                     QPoint((kHandleStrip - box.width()) / 2,
                            row.top() + (row.height() - box.height()) / 2));
    } else {
        m_rowHandleLayer->hide();
    }

    QWidget* target = m_rowDropTarget ? rowView(*m_rowDropTarget) : nullptr;
    if (target && m_draggingRow && m_laidOut) {
        auto* layer = static_cast<DropLineLayer*>(m_rowDropLayer);
        layer->setGeometry(kInset, kInset, std::max(0, stack.width() - 2 * kInset),
                           std::max(0, stack.height() - kInset));
        const QRect row(target->mapTo(m_stack, QPoint(0, 0)) - QPoint(kInset, kInset),
                        target->size());
        // Above the target when the row moves up, below it when it moves down.
        const int edge = *m_draggingRow > *m_rowDropTarget ? row.top() : row.bottom() + 1;
        // Three pixels centred on the edge: an edge at 80 gives y = 79, 80 and 81. The width is
        // the layer's and not the row's, so the line spans the visible part of the table however
        // far the body is scrolled.
        layer->line = QRect(0, edge - 1, layer->width(), 3);
        layer->raise();
        layer->show();
        layer->update();
    } else {
        m_rowDropLayer->hide();
    }

    // The target was found at an earlier pointer move and the number of columns may have dropped
    // since, so it is checked against m_cols once more.
    if (m_colDropTarget && m_draggingCol && *m_colDropTarget < m_cols && m_laidOut) {
        auto* layer = static_cast<DropLineLayer*>(m_colDropLayer);
        layer->setGeometry(QRect(QPoint(0, 0), m_body->size()));
        double left = 0;
        for (int i = 0; i < *m_colDropTarget; ++i)
            left += _effectiveWidth(i);
        // Right of the target when the column moves right, left of it otherwise.
        const double edge =
            *m_draggingCol < *m_colDropTarget ? left + _effectiveWidth(*m_colDropTarget) : left;
        // Body coordinates, with no scroll offset to take off, as this layer is a child of the
        // body and covers it from its origin.
        layer->line = QRect(int(std::lround(edge)) - 1, 0, 3, m_body->height());
        layer->raise();
        layer->show();
        layer->update();
    } else {
        m_colDropLayer->hide();
    }
}

std::optional<QRect> VarnelTableBlockWidget::columnDropLine() const
{
    if (m_colDropLayer->isHidden())
        return std::nullopt;
    return static_cast<DropLineLayer*>(m_colDropLayer)->line;
}

void VarnelTableBlockWidget::paintEvent(QPaintEvent*)
{
    // The tint belongs to the table's own painting, so it lies below the child widgets and shows
    // where they leave the ground unpainted.
    if (!m_tableSelected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(m_stack->geometry()), 4, 4);
    painter.fillPath(box, AppColorsContext::colors(this).editorSelection);
}

// Runs `record` on those of the cells that are still in the document and applies what it recorded
// as one transaction. The check is needed because the cells were gathered before a menu that may
// have stayed open while the document changed. The keeper is made before the apply, so that it
// takes the selection as it was.
void VarnelTableBlockWidget::applyToCells(
    const NodeList& cells,
    const std::function<void(scrivlet::Transaction&, const NodeList&)>& record)
{
    if (!service())
        return;
    scrivlet::EditorState& state = editorState();
    NodeList live;
    for (const auto& cell : cells) {
        if (scrivlet::isInDocument(*cell, state))
            live.push_back(cell);
    }
    if (live.empty())
        return;
    scrivlet::SelectionKeeper keeper(state);
    scrivlet::Transaction transaction = state.transaction();
    record(transaction, live);
    // Nothing recorded means nothing to apply, and the selection is then left untouched too.
    if (transaction.operations().empty())
        return;
    state.apply(transaction, {}, false, false);
    keeper.restoreOrKeepInDocument();
}

QCoro::Task<std::optional<QString>> VarnelTableBlockWidget::_showStyleSubmenu(QPoint globalPos)
{
    return showStyleSubmenu(QPointer<QWidget>(this), globalPos);
}

void VarnelTableBlockWidget::_applyStyleCommand(const NodeList& cells, const QString& command)
{
    applyToCells(cells, [&command](scrivlet::Transaction& t, const NodeList& live) {
        applyStyleCommand(t, live, command);
    });
}

void VarnelTableBlockWidget::_clearStyleToCells(const NodeList& cells)
{
    applyToCells(
        cells, [](scrivlet::Transaction& t, const NodeList& live) { clearStyleToCells(t, live); });
}

QCoro::Task<std::pair<bool, std::optional<QColor>>>
VarnelTableBlockWidget::_showColorPickerMenu(QPoint globalPos, bool opaque)
{
    return showColorPickerMenu(QPointer<QWidget>(this), globalPos, opaque);
}

QCoro::Task<void> VarnelTableBlockWidget::_pickAndSetBgColor(QPoint globalPos, NodeList cells,
                                                             std::string attributeKey)
{
    // The table may be destroyed while the menu is open, so after the co_await only `self` is
    // used. The cells and the key are parameters by value for the same reason: a reference could
    // dangle by the time the coroutine goes on.
    QPointer<VarnelTableBlockWidget> self(this);
    const auto picked = co_await showColorPickerMenu(QPointer<QWidget>(this), globalPos, false);
    // A pair whose first is false ends here. With a true first and no colour the method goes on
    // and passes an empty value to setCellsAttribute.
    if (!self || !picked.first)
        co_return;
    const std::optional<QString> stored =
        picked.second ? std::optional(HexColor::toAlphaHex(*picked.second)) : std::nullopt;
    self->applyToCells(cells, [&](scrivlet::Transaction& t, const NodeList& live) {
        setCellsAttribute(t, live, attributeKey, stored);
    });
}

// Looks the table up again by path, since the document may hold another node object there than the
// one this view was made for. Adding, deleting and moving lines start from this node. It gives
// null without a service, or when something other than a table stands at the path.
NodePtr VarnelTableBlockWidget::liveTable() const
{
    if (!service())
        return nullptr;
    NodePtr live = editorState().getNodeAtPath(node()->path());
    return live && live->type() == scrivlet::BlockTypes::table ? live : nullptr;
}

// Applies a change in the number of rows or columns. Afterwards the selection may point at cells
// that are gone, so it is brought back into the document before the active cell is derived from
// it. It needs a service, which its callers have made sure of by getting a node from liveTable.
void VarnelTableBlockWidget::applyStructural(scrivlet::Transaction& transaction)
{
    scrivlet::EditorState& state = editorState();
    state.apply(transaction, {}, false, false);
    state.keepSelectionInDocument();
    _onSelectionChanged();
}

QCoro::Task<void> VarnelTableBlockWidget::_showAddRowMenu(QPoint globalPos)
{
    return showLineMenu(true, globalPos);
}

QCoro::Task<void> VarnelTableBlockWidget::_showAddColumnMenu(QPoint globalPos)
{
    return showLineMenu(false, globalPos);
}

// Shows the menu of the active row or column and carries out the choice. The index is read once,
// before the menu opens, so a later change of the active cell cannot turn the command to another
// line. The view and the editor state may both be gone after a co_await, which is why both are
// held by QPointer.
QCoro::Task<void> VarnelTableBlockWidget::showLineMenu(bool row, QPoint globalPos)
{
    const int index = row ? m_activeRow : m_activeCol;
    if (index < 0 || !service())
        co_return;
    QPointer<VarnelTableBlockWidget> self(this);
    QPointer<scrivlet::EditorState> state(&editorState());
    const bool headerRow = row && index == 0 && _isDataGrid();
    const QColor danger = AppColorsContext::colors(this).error;
    const auto action = [](const char* value, AppIcon icon, QString label,
                           std::optional<QColor> color = std::nullopt) {
        return MenuAction<QString>{.value = QString::fromLatin1(value),
                                   .icon = icon,
                                   .label = std::move(label),
                                   .color = color};
    };
    ContextMenuOptions<QString> options;
    auto& entries = options.entries;
    if (row) {
        // Labels count from 1 and count the header too: the first row below a data grid's header
        // is index 1 and reads "Row 2".
        entries.push_back(MenuHeader{headerRow ? QStringLiteral("Header row")
                                               : QStringLiteral("Row %1").arg(index + 1),
                                     {}});
        // The header row is offered neither this nor the deletion further down. _addRowAt and
        // _deleteRowAt keep the same rule on their own.
        if (!headerRow)
            entries.push_back(action("insert_before", AppIcons::arrowUpward,
                                     QStringLiteral("Insert row before")));
        entries.push_back(
            action("insert_after", AppIcons::arrowDownward, QStringLiteral("Insert row after")));
    } else {
        entries.push_back(MenuHeader{QStringLiteral("Column %1").arg(index + 1), {}});
        entries.push_back(
            action("insert_before", AppIcons::arrowBack, QStringLiteral("Insert column before")));
        entries.push_back(
            action("insert_after", AppIcons::arrowForward, QStringLiteral("Insert column after")));
    }
    entries.push_back(MenuDivider{});
    entries.push_back(
        action("set_bg", AppIcons::formatPaint, QStringLiteral("Set background\u2026")));
    entries.push_back(
        action("set_text_style", AppIcons::textFields, QStringLiteral("Set formatting...")));
    entries.push_back(
        action("clear_text_style", AppIcons::formatClear, QStringLiteral("Clear formatting")));
    if (!headerRow) {
        entries.push_back(MenuDivider{});
        entries.push_back(
            action("delete", AppIcons::deleteOutline,
                   row ? QStringLiteral("Delete row") : QStringLiteral("Delete column"), danger));
    }

    const scrivlet::RelativeRect anchor = menuAnchorAt(this, globalPos);
    const std::optional<scrivlet::Selection> remembered = state->selection();
    setMenuOpen(true);
    std::optional<QString> chosen;
    try {
        // Ends with the try block, so it lasts until the menu has closed or failed and does not
        // reach the code after it.
        KeepEditorFocusScope keepFocus;
        chosen = co_await showContextMenu<QString>(this, anchor, std::move(options));
    } catch (const std::exception& error) {
        // Shown as a dismissal: the view and the selection come back as they were.
        qCWarning(lcTable) << "The table's" << (row ? "row" : "column")
                           << "menu failed:" << error.what();
    }
    // This comes before the selection is put back: while m_menuOpen is set, _onSelectionChanged
    // returns early and the restored selection would not update the active cell.
    if (self)
        self->setMenuOpen(false);
    // Does not depend on `self`: the selection belongs to the editor and is restored even when
    // this table was destroyed while its menu was open.
    if (state && remembered)
        state->updateSelectionWithReason(state->existingSelection(remembered));
    if (!self || !chosen)
        co_return;

    // Gathers the cells when a command runs and not before the menu, so the command acts on what
    // stands in the line at that moment. It goes through `self`, so it may be called only after
    // `self` has been checked.
    const auto cells = [&] { return row ? self->_cellsInRow(index) : self->_cellsInColumn(index); };
    if (*chosen == u"set_text_style") {
        const std::optional<QString> command = co_await self->_showStyleSubmenu(globalPos);
        // The submenu is a second suspension, so the view has to be checked again before the cells
        // are gathered.
        if (self && command)
            self->_applyStyleCommand(cells(), *command);
    } else if (*chosen == u"clear_text_style") {
        self->_clearStyleToCells(cells());
    } else if (*chosen == u"set_bg") {
        co_await self->_pickAndSetBgColor(globalPos, cells(),
                                          row ? K::rowBackgroundColor : K::colBackgroundColor);
    } else if (*chosen == u"delete") {
        row ? self->_deleteRowAt(index) : self->_deleteColumnAt(index);
    } else {
        // Only the two inserts are left here. Before takes the line's own index and after the next
        // one: for index 2 the new line becomes 2 or 3.
        const int at = *chosen == u"insert_after" ? index + 1 : index;
        row ? self->_addRowAt(at) : self->_addColumnAt(at);
    }
}

namespace {

// A new cell: one paragraph with an empty text.
NodePtr newCell(int col, int row, double width)
{
    NodeList blocks{scrivlet::paragraphNode()};
    return scrivlet::Node::create(
        QString(scrivlet::BlockTypes::tableCell),
        scrivlet::Attributes{{K::colPosition, col}, {K::rowPosition, row}, {K::width, width}},
        std::move(blocks));
}

scrivlet::Json typesJson(const std::vector<QString>& types)
{
    scrivlet::Json list = scrivlet::Json::array();
    for (const QString& type : types)
        list.push_back(type.toStdString());
    return list;
}

} // namespace

// Puts a row of new cells at `row` and moves that row and those below it down by one. The position
// updates are recorded at the cells' present paths, so they must come before the insertion. With 3
// columns and a new row 1, children 0 to 2 stay, insertAt ends at 3, the old row 1 becomes row 2,
// and the three new cells go in as children 3 to 5.
void VarnelTableBlockWidget::_addRowAt(int row)
{
    const NodePtr live = liveTable();
    if (!live)
        return;
    if (_isDataGrid() && row == 0)
        row = 1; // nothing goes above the header row
    const int cols = _colsLen();
    const int rows = _rowsLen();
    scrivlet::Transaction transaction = editorState().transaction();
    CellUpdates updates;
    int insertAt = 0;
    const NodeList& children = live->children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int at = cellRowOrZero(*children[i]);
        if (at >= row)
            updates.insert(children[i].get(), std::make_shared<scrivlet::Attributes>(
                                                  scrivlet::Attributes{{K::rowPosition, at + 1}}));
        else
            insertAt = int(i) + 1;
    }
    recordCellUpdates(transaction, live, updates);
    NodeList cells;
    // Each cell stores a width of its own, so the new ones take over the width the widget holds
    // for their column.
    for (int c = 0; c < cols; ++c)
        cells.push_back(newCell(c, row,
                                c < int(m_columnWidths.size()) ? m_columnWidths[std::size_t(c)]
                                                               : _colDefaultWidth()));
    transaction.insertNodes(live->path().child(insertAt), cells);
    transaction.updateNode(live, {{"rowsLen", rows + 1}});
    applyStructural(transaction);
}

void VarnelTableBlockWidget::_deleteRowAt(int row)
{
    const NodePtr live = liveTable();
    if (!live)
        return;
    const int rows = _rowsLen();
    // A table keeps at least one row. A data grid keeps its header and at least one row below it,
    // so with 2 rows it already refuses.
    if (rows <= 1 || (_isDataGrid() && (row == 0 || rows <= 2)))
        return;
    scrivlet::Transaction transaction = editorState().transaction();
    CellUpdates updates;
    NodeList removed;
    for (const auto& child : live->children()) {
        const int at = cellRowOrZero(*child);
        if (at == row)
            removed.push_back(child);
        else if (at > row)
            updates.insert(child.get(), std::make_shared<scrivlet::Attributes>(
                                            scrivlet::Attributes{{K::rowPosition, at - 1}}));
    }
    recordCellUpdates(transaction, live, updates);
    // From the last cell back, so that no deletion shifts the place of a cell still to be deleted.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        transaction.deleteNode(*it);
    transaction.updateNode(live, {{"rowsLen", rows - 1}});
    // The row under the handle is going, so the handle is hidden before the change;
    // applyStructural then derives the active cell anew from the selection that is left.
    if (row == m_activeRow)
        _clearActive();
    applyStructural(transaction);
}

void VarnelTableBlockWidget::_addColumnAt(int col)
{
    const NodePtr live = liveTable();
    if (!live)
        return;
    const int cols = _colsLen();
    const int rows = _rowsLen();
    const double width = tableColDefaultWidth(*live);
    scrivlet::Transaction transaction = editorState().transaction();
    CellUpdates updates;
    // Where each row's new cell goes, from the positions before this change: after the last
    // child above the row or left of the column in it.
    std::vector<int> insertAt(std::size_t(std::max(rows, 0)), 0);
    const NodeList& children = live->children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int r = cellRowOrZero(*children[i]);
        const int c = cellColOrZero(*children[i]);
        if (c >= col)
            updates.insert(children[i].get(), std::make_shared<scrivlet::Attributes>(
                                                  scrivlet::Attributes{{K::colPosition, c + 1}}));
        // In a 2 × 2 table with a new column 1, row 0 gets place 1 (after its first cell) and row
        // 1 gets place 3 (after both cells of row 0 and its own first). The child's index is only
        // ever raised, so the last child that qualifies decides.
        for (int target = 0; target < rows; ++target)
            if (r < target || (r == target && c < col))
                insertAt[std::size_t(target)] = int(i) + 1;
    }
    recordCellUpdates(transaction, live, updates);
    // The bottom row first, so that no insertion moves the place of a later one.
    for (int r = rows - 1; r >= 0; --r)
        transaction.insertNode(live->path().child(insertAt[std::size_t(r)]),
                               newCell(col, r, width));
    scrivlet::Attributes table{{"colsLen", cols + 1}};
    if (_isDataGrid()) {
        std::vector<QString> types = _columnTypes();
        // The new column starts as text. The clamp keeps the insertion inside the list even when
        // it holds fewer types than the table has columns.
        types.insert(types.begin() + std::clamp(col, 0, int(types.size())), QStringLiteral("text"));
        table.set(VarnelTableKeys::columnTypes, typesJson(types));
        // The sorted column is stored by index, so it moves along when the new column lands on it
        // or to its left: sorted by 1 with an insertion at 1, it becomes 2.
        if (const auto sorted = dataGridSortColumn(*live); sorted && *sorted >= col)
            table.set(VarnelTableKeys::sortColumn, *sorted + 1);
    }
    transaction.updateNode(live, table);
    applyStructural(transaction);
}

// Takes out the column's cells and moves those to its right one to the left. As in _deleteRowAt,
// the updates are recorded first, while the cells' paths still hold, and the deletions run from
// the back. The last remaining column cannot be deleted.
void VarnelTableBlockWidget::_deleteColumnAt(int col)
{
    const NodePtr live = liveTable();
    if (!live)
        return;
    const int cols = _colsLen();
    if (cols <= 1)
        return;
    scrivlet::Transaction transaction = editorState().transaction();
    CellUpdates updates;
    NodeList removed;
    for (const auto& child : live->children()) {
        const int at = cellColOrZero(*child);
        if (at == col)
            removed.push_back(child);
        else if (at > col)
            updates.insert(child.get(), std::make_shared<scrivlet::Attributes>(
                                            scrivlet::Attributes{{K::colPosition, at - 1}}));
    }
    recordCellUpdates(transaction, live, updates);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        transaction.deleteNode(*it);
    scrivlet::Attributes table{{"colsLen", cols - 1}};
    if (_isDataGrid()) {
        std::vector<QString> types = _columnTypes();
        // The list of types may be shorter than the table, and erasing past its end would be
        // undefined behaviour.
        if (col >= 0 && col < int(types.size()))
            types.erase(types.begin() + col);
        table.set(VarnelTableKeys::columnTypes, typesJson(types));
        // Deleting the sorted column sets both sort attributes to null. One further right moves
        // along instead: sorted by 2 with column 0 deleted, it becomes 1.
        if (const auto sorted = dataGridSortColumn(*live); sorted && *sorted == col) {
            table.set(VarnelTableKeys::sortColumn, nullptr);
            table.set(VarnelTableKeys::sortAscending, nullptr);
        } else if (sorted && *sorted > col) {
            table.set(VarnelTableKeys::sortColumn, *sorted - 1);
        }
    }
    transaction.updateNode(live, table);
    if (col == m_activeCol)
        _clearActive();
    applyStructural(transaction);
}

QWidget* VarnelTableBlockWidget::_buildResizeHandle(int col)
{
    ResizeStrip::Callbacks on;
    on.started = [this, col](double startX) { setColumnResize(col, startX, 0); };
    // Each move is measured from the start of the drag and not from the previous move, so rounding
    // or skipped events cannot add up.
    on.moved = [this, col](double x) { setColumnResize(col, m_resizeStartX, x - m_resizeStartX); };
    on.ended = [this, col] {
        // The order matters. _effectiveWidth includes the delta only while the resize is on, so
        // the width is read first. While m_resizingCol is still set, a rebuild caused by the
        // commit does not reload the widths. The last call clears the resize, after the final
        // width has been put into the list.
        const double width = _effectiveWidth(col);
        _commitColumnResize(col, width);
        if (col < int(m_columnWidths.size()))
            m_columnWidths[std::size_t(col)] = width;
        setColumnResize(-1, 0, 0);
    };
    on.doubleClicked = [this, col] { _autoResizeColumn(col); };
    auto* strip = new ResizeStrip(std::move(on), m_body);
    strip->show();
    return strip;
}

QWidget* VarnelTableBlockWidget::resizeStrip(int col) const
{
    return col >= 0 && col < int(m_resizeStrips.size()) ? m_resizeStrips[std::size_t(col)].data()
                                                        : nullptr;
}

// Writes the width into every cell of the column, since a column has no node of its own. When no
// cell stands in it, nothing is applied.
void VarnelTableBlockWidget::_commitColumnResize(int col, double width)
{
    if (!inDocument())
        return;
    CellUpdates updates;
    const auto attributes =
        std::make_shared<scrivlet::Attributes>(scrivlet::Attributes{{K::width, width}});
    for (const auto& cell : node()->children())
        if (cellColIn(*node(), *cell) == col)
            updates.insert(cell.get(), attributes);
    if (updates.isEmpty())
        return;
    scrivlet::EditorState& state = editorState();
    scrivlet::Transaction transaction = state.transaction();
    recordCellUpdates(transaction, node(), updates);
    // The default options: the selection becomes the transaction's after-selection, which is
    // none, so the active cell and its handles go.
    state.apply(transaction);
}

void VarnelTableBlockWidget::_autoResizeColumn(int col)
{
    const NodeList cells = _cellsInColumn(col);
    if (cells.empty() || !service())
        return;
    // Cells whose view is missing or of another kind are not measured. When none can be measured,
    // the column shrinks to this minimum.
    double best = kMinimumColumnWidth;
    for (const auto& cell : cells) {
        auto* view = qobject_cast<VarnelTableCellWidget*>(service()->viewOf(cell.get()));
        if (!view)
            continue; // not built
        // The content box and the cell's sides (8 + 8), and a little air.
        best = std::max(best, view->contentNaturalWidth() + 16 + 4);
    }
    // Content 100 px wide asks for 120 with the sides and the air added above; content wider than
    // the limit allows stops at kMaximumFitWidth.
    best = std::clamp(best, kMinimumColumnWidth, kMaximumFitWidth);
    _commitColumnResize(col, best);
    if (col < int(m_columnWidths.size()))
        m_columnWidths[std::size_t(col)] = best;
    markNeedsLayout();
}

// The row flag is fixed when the handle is made, while the index is read in beginDrag. Moves and
// the end need no flag, because m_draggingRow and m_draggingCol tell which kind of drag is on.
void VarnelTableBlockWidget::connectDrag(TableHandle* handle, bool row)
{
    connect(handle, &TableHandle::dragStarted, this,
            [this, row](QPoint at, QPoint grab) { beginDrag(row, at, grab); });
    connect(handle, &TableHandle::dragMoved, this, [this](QPoint at) { moveDrag(at); });
    connect(handle, &TableHandle::dragEnded, this, [this](QPoint at) { endDrag(at); });
}

void VarnelTableBlockWidget::beginDrag(bool row, QPoint globalPos, QPoint grabOffset)
{
    const int index = row ? m_activeRow : m_activeCol;
    // Returning here leaves both dragged indexes empty, so the moveDrag and endDrag calls that
    // follow from the handle change nothing in the table.
    if (index < 0 || (row && index == 0 && _isDataGrid()))
        return;
    // Held for the whole drag; endDrag releases it.
    m_dragFocus.emplace();
    if (row)
        setRowDrag(index, std::nullopt);
    else
        setColumnDrag(index, std::nullopt);
    auto* feedback = new TableHandleFeedback(row ? AppIcons::moreVert : AppIcons::moreHoriz, row);
    feedback->setObjectName(QStringLiteral("tableHandleFeedback"));
    m_feedback = feedback;
    m_feedbackGrab = grabOffset;
    scrivlet::OverlayHost::Options options;
    options.dismissible = false;
    options.modal = false;
    QPointer<VarnelTableBlockWidget> self(this);
    scrivlet::OverlayHost* host = scrivlet::OverlayHost::of(this);
    host->insert(
        feedback,
        [self, host](const QSize&, QWidget* content) {
            // placeFeedback stores the new place in m_feedbackAt and asks the host for a relayout,
            // which is how the box follows the pointer. The callback is held by the host, so it
            // must reckon with the table being gone.
            const QPoint at = self ? self->m_feedbackAt : QPoint();
            return QRect(host->mapFromGlobal(at), content->size());
        },
        options);
    placeFeedback(globalPos);
}

void VarnelTableBlockWidget::placeFeedback(QPoint globalPos)
{
    if (!m_feedback)
        return;
    // Taking off the grab offset keeps the pointer over the spot that was pressed: grabbed at (5,
    // 10), with the pointer now at (205, 310), the box has its corner at (200, 300).
    m_feedbackAt = globalPos - m_feedbackGrab;
    if (auto* host = scrivlet::OverlayHost::find(this))
        host->relayout(m_feedback);
}

// Gives the row or column under the pointer that would take the drop. There is none for data from
// another table, for the dragged line itself, for a data grid's header row, or outside the body.
// Rows are found by the geometry of their views, columns by adding up the widths on display.
std::optional<int> VarnelTableBlockWidget::dropTargetAt(const DragData& data,
                                                        QPoint globalPos) const
{
    if (data.tableId != node()->id() || !m_laidOut)
        return std::nullopt;
    // The body moves when the area scrolls, so mapping into it already accounts for the scroll
    // offset.
    const QPoint inBody = m_body->mapFromGlobal(globalPos);
    if (data.row) {
        if (!m_draggingRow)
            return std::nullopt;
        for (int r = 0; r < int(m_rows.size()); ++r) {
            if (!m_rows[std::size_t(r)]->geometry().contains(inBody))
                continue;
            if ((r == 0 && _isDataGrid()) || r == data.index)
                return std::nullopt;
            return r;
        }
        return std::nullopt;
    }
    if (!m_draggingCol || inBody.y() < 0 || inBody.y() >= m_body->height())
        return std::nullopt;
    double left = 0;
    for (int c = 0; c < m_cols; ++c) {
        const double right = left + _effectiveWidth(c);
        // The left edge counts as inside and the right one does not: with two columns of 160, x =
        // 160 belongs to column 1 alone.
        if (inBody.x() >= left && inBody.x() < right)
            return c == data.index ? std::nullopt : std::optional(c);
        left = right;
    }
    return std::nullopt;
}

// Moves the feedback box and works out the drop target again. It also serves endDrag, so it must
// cope with a drag that never began; it then finds no dragged index and returns.
void VarnelTableBlockWidget::moveDrag(QPoint globalPos)
{
    placeFeedback(globalPos);
    const bool row = bool(m_draggingRow);
    const std::optional<int> dragged = row ? m_draggingRow : m_draggingCol;
    if (!dragged)
        return;
    // The table under the pointer decides; another table refuses what this one carries.
    const DragData data{node()->id(), *dragged, row};
    std::optional<int> target;
    // The pointer may be over another table in the window. The search stops at the first visible
    // one under it, and only an answer from this table counts, so over another table the target
    // becomes empty.
    const auto tables = window()->findChildren<VarnelTableBlockWidget*>();
    for (VarnelTableBlockWidget* table : tables) {
        if (table->isVisible() && table->rect().contains(table->mapFromGlobal(globalPos))) {
            const auto accepted = table->dropTargetAt(data, globalPos);
            if (table == this)
                target = accepted;
            break;
        }
    }
    // Layers are placed again only when the target changes, not at each pointer step.
    if (row && target != m_rowDropTarget)
        setRowDrag(m_draggingRow, target);
    else if (!row && target != m_colDropTarget)
        setColumnDrag(m_draggingCol, target);
}

void VarnelTableBlockWidget::endDrag(QPoint globalPos)
{
    // The button may go up at a place no move event has reported, so the target is worked out once
    // more from the release point.
    moveDrag(globalPos);
    const bool row = bool(m_draggingRow);
    const std::optional<int> from = row ? m_draggingRow : m_draggingCol;
    const std::optional<int> to = row ? m_rowDropTarget : m_colDropTarget;
    QPointer<VarnelTableBlockWidget> self(this);
    if (from && to) {
        if (row)
            _reorderRow(*from, *to);
        else
            _reorderCol(*from, *to);
    }
    // Applying the reorder can lead to this view being replaced and destroyed. Its destructor has
    // then already removed the feedback box, and no member may be touched any more.
    if (!self)
        return;
    if (m_feedback)
        scrivlet::OverlayHost::of(this)->remove(m_feedback);
    m_feedback = nullptr;
    setRowDrag(std::nullopt, std::nullopt);
    setColumnDrag(std::nullopt, std::nullopt);
    m_dragFocus.reset();
}

void VarnelTableBlockWidget::_reorderRow(int from, int to)
{
    if (from == to || !liveTable())
        return;
    CellUpdates updates;
    for (const auto& child : liveTable()->children()) {
        const int at = cellRowOrZero(*child);
        // A child whose row stays the same gets no update, which keeps the transaction to the
        // cells that really move.
        if (const int moved = movedIndex(at, from, to); moved != at)
            updates.insert(child.get(), std::make_shared<scrivlet::Attributes>(
                                            scrivlet::Attributes{{K::rowPosition, moved}}));
    }
    if (from == m_activeRow) {
        // The handle goes along with the dragged row at once. After the change _onSelectionChanged
        // derives the active row again from the selection.
        m_activeRow = to;
        placeLayers();
    }
    _sortChildrenPhysically(updates);
    _onSelectionChanged();
}

// Does for columns what _reorderRow does for rows, and also moves what is kept per column outside
// the cells: a data grid's types and sorted column, and the widget's own list of widths.
void VarnelTableBlockWidget::_reorderCol(int from, int to)
{
    const NodePtr live = liveTable();
    if (from == to || !live)
        return;
    CellUpdates updates;
    for (const auto& child : live->children()) {
        const int at = cellColOrZero(*child);
        if (const int moved = movedIndex(at, from, to); moved != at)
            updates.insert(child.get(), std::make_shared<scrivlet::Attributes>(
                                            scrivlet::Attributes{{K::colPosition, moved}}));
    }
    std::optional<scrivlet::Attributes> table;
    if (_isDataGrid()) {
        std::vector<QString> types = _columnTypes();
        if (from >= 0 && from < int(types.size()) && to >= 0 && to < int(types.size())) {
            const QString moved = types[std::size_t(from)];
            // `to` is the index after the move, so it is used unchanged once the entry is out:
            // moving 0 to 2 in [a, b, c] gives [b, c] and then [b, c, a].
            types.erase(types.begin() + from);
            types.insert(types.begin() + to, moved);
        }
        const auto sorted = dataGridSortColumn(*live);
        table = scrivlet::Attributes{{VarnelTableKeys::columnTypes, typesJson(types)},
                                     {VarnelTableKeys::sortColumn,
                                      sorted ? scrivlet::Json(movedIndex(int(*sorted), from, to))
                                             : scrivlet::Json(nullptr)}};
    }
    if (from >= 0 && from < int(m_columnWidths.size()) && to >= 0 &&
        to < int(m_columnWidths.size())) {
        // The list moves in step with the cells, so the layout asked for below already uses the
        // new order and need not wait for the widths to be loaded again.
        const double width = m_columnWidths[std::size_t(from)];
        m_columnWidths.erase(m_columnWidths.begin() + from);
        m_columnWidths.insert(m_columnWidths.begin() + to, width);
    }
    if (from == m_activeCol)
        m_activeCol = to;
    placeLayers();
    markNeedsLayout();
    _sortChildrenPhysically(updates, std::move(table));
    _onSelectionChanged();
}

// Applies the new positions, the order of the children and the table's own attributes as one
// transaction, so a single undo takes back the whole move.
void VarnelTableBlockWidget::_sortChildrenPhysically(
    const CellUpdates& updates, std::optional<scrivlet::Attributes> tableUpdate)
{
    const NodePtr live = liveTable();
    if (!live)
        return;
    scrivlet::EditorState& state = editorState();
    scrivlet::SelectionKeeper keeper(state);
    scrivlet::Transaction transaction = state.transaction();
    // Recorded first, as it needs a transaction in which no node has been moved yet. The update of
    // the table's own attributes does not depend on the order of its children and can follow.
    recordRowMajorOrder(transaction, live, updates);
    if (tableUpdate)
        transaction.updateNode(live, *tableUpdate);
    if (transaction.operations().empty())
        return;
    state.apply(transaction, {}, false, false);
    // The cells moved, the selection follows its content.
    keeper.restoreOrKeepInDocument();
}

// A table is selected only as a whole, so the selection is not looked at and the answer is one
// rectangle, the stack's box. With `shift` it stands at its place in this widget, without it at
// the origin. Before the first layout the widget's own size is used instead.
std::vector<QRectF> VarnelTableBlockWidget::getRectsInSelection(const scrivlet::Selection&,
                                                                bool shift) const
{
    if (!m_laidOut)
        return {QRectF(QPointF(), QSizeF(size()))};
    const QRectF box(m_stack->geometry());
    return {shift ? box : QRectF(QPointF(), box.size())};
}

std::optional<QRectF>
VarnelTableBlockWidget::getCursorRectInPosition(const scrivlet::Position& position,
                                                bool shift) const
{
    // Both branches of getRectsInSelection give exactly one rectangle, so front() has something to
    // return.
    return getRectsInSelection(scrivlet::Selection::collapsed(position), shift).front();
}

QPointF VarnelTableBlockWidget::localToGlobal(const QPointF& point, bool shift) const
{
    // The counterpart of the shift in getRectsInSelection: a point that was not shifted is
    // relative to the stack, so the stack's position is added here. The result is in the window's
    // coordinates, not the screen's.
    const QPointF inView = shift ? point : point + QPointF(m_stack->pos());
    return QPointF(mapTo(window(), QPoint(0, 0))) + inView;
}

QRectF VarnelTableBlockWidget::getBlockRect(bool shift) const
{
    return getRectsInSelection(scrivlet::Selection::collapsed(start()), shift).front();
}

scrivlet::BlockComponentConfiguration VarnelTableBlockComponentBuilder::tableConfiguration()
{
    // QMargins takes left, top, right, bottom, so this keeps 4 px free on the right; layoutContent
    // takes it off the width it may use.
    return scrivlet::BlockComponentConfiguration::standard().copyWith(
        [](const scrivlet::Node&) { return QMargins(0, 0, 4, 0); });
}

bool VarnelTableBlockComponentBuilder::validate(const scrivlet::Node& node) const
{
    return isValidVarnelTable(node);
}

scrivlet::BlockComponentWidget*
VarnelTableBlockComponentBuilder::build(const scrivlet::BlockComponentContext& context)
{
    return new VarnelTableBlockWidget(context.node, context.service, configuration);
}

bool VarnelTableCellBlockComponentBuilder::validate(const scrivlet::Node& node) const
{
    return isValidVarnelTableCell(node);
}

scrivlet::BlockComponentWidget*
VarnelTableCellBlockComponentBuilder::build(const scrivlet::BlockComponentContext& context)
{
    return new VarnelTableCellWidget(context.node, context.service, configuration);
}

// Sets the builders for tables and table cells. A type already in the map has its builder replaced
// where it stands, which keeps the order of the entries and avoids a second one for the same type;
// a new type goes to the end. Calling it twice therefore adds nothing further.
void registerVarnelTableBuilders(scrivlet::BlockComponentBuilderMap& builders)
{
    const auto put = [&builders](const QString& type,
                                 std::shared_ptr<scrivlet::BlockComponentBuilder> builder) {
        for (auto& [key, value] : builders) {
            if (key == type) {
                value = std::move(builder);
                return;
            }
        }
        builders.emplace_back(type, std::move(builder));
    };
    put(QString(scrivlet::BlockTypes::table), std::make_shared<VarnelTableBlockComponentBuilder>());
    put(QString(scrivlet::BlockTypes::tableCell),
        std::make_shared<VarnelTableCellBlockComponentBuilder>());
}

} // namespace varnel
