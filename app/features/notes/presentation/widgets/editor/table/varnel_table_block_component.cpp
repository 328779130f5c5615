#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"

#include "features/notes/presentation/widgets/editor/hex_color.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_formatting.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_menus.h"
#include "features/notes/presentation/widgets/editor/table/table_handle.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "core/theme/app_colors_context.h"
#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"
#include "service/editor_service.h"

#include <QHash>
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
    explicit DropLineLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tableRowDropLine"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QRect line;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(line, AppColorsContext::colors(this).primary);
    }
};

// Shows a layer that holds one handle: the layer lets every press outside the handle through to
// what lies below it (the tap margins).
void showHandleIn(QWidget* layer, QWidget* handle, QPoint at)
{
    handle->move(at);
    handle->show();
    layer->setMask(QRegion(handle->geometry()) & QRegion(layer->rect()));
    layer->show();
}

} // namespace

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
    connect(controller, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, controller, &QScrollBar::setValue);
    connect(controller, &QScrollBar::valueChanged, this, [this] { placeLayers(); });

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
    m_rowDropLayer = new DropLineLayer(m_stack);
    m_rowDropLayer->hide();

    _loadColumnWidths();
    if (this->service()) {
        // The active cell is derived at the next selection change, not at once.
        m_selectionListener =
            editorState().selectionNotifier().addListener([this] { _onSelectionChanged(); });
        syncCells();
    }
}

VarnelTableBlockWidget::~VarnelTableBlockWidget()
{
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
    if (col < 0 || col >= int(m_columnWidths.size()))
        return _colDefaultWidth();
    const double width = m_columnWidths[std::size_t(col)];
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
    markNeedsLayout();
}

void VarnelTableBlockWidget::_onSelectionChanged()
{
    if (m_menuOpen || !service())
        return;
    const scrivlet::EditorState& state = editorState();
    // A table that left the document (a node being replaced) has no active cell.
    const TableSelectionState derived =
        inDocument() ? tableSelectionState(state.document(), node()->path(), state.selection())
                     : TableSelectionState{};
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
    if (m_activeCol == -1 && m_activeRow == -1)
        return;
    m_activeCol = -1;
    m_activeRow = -1;
    placeLayers();
}

void VarnelTableBlockWidget::_selectTableBlock()
{
    _clearActive();
    if (!inDocument())
        return;
    editorState().updateSelectionWithReason(scrivlet::Selection::single(node()->path(), 0, 1));
}

TableHandle* VarnelTableBlockWidget::_addRowMenuButton(int row)
{
    if (!m_rowHandle) {
        m_rowHandle =
            new TableHandle(AppIcons::moreVert, true, editorState().timers(), m_rowHandleLayer);
        connect(m_rowHandle, &TableHandle::tapped, this,
                [this](QPoint at) { Q_EMIT rowMenuRequested(m_activeRow, at); });
    }
    m_rowHandle->setHighlighted(m_draggingRow == row);
    return m_rowHandle;
}

TableHandle* VarnelTableBlockWidget::_addColumnMenuButton(int col)
{
    if (!m_colHandle) {
        m_colHandle =
            new TableHandle(AppIcons::moreHoriz, false, editorState().timers(), m_colHandleLayer);
        connect(m_colHandle, &TableHandle::tapped, this,
                [this](QPoint at) { Q_EMIT columnMenuRequested(m_activeCol, at); });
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
    if (col < 0 || col >= m_cols || row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_cellViews[std::size_t(row * m_cols + col)].data();
}

TableHandle* VarnelTableBlockWidget::rowHandle() const
{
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

void VarnelTableBlockWidget::syncCells()
{
    if (!service())
        return;
    const int cols = _colsLen();
    const int rows = _rowsLen();
    if (int(m_rows.size()) != rows) {
        // A new row count gives every row a new view; the cell views move over below.
        for (const auto& view : m_cellViews) {
            if (view)
                view->setParent(m_body);
        }
        for (RowView* row : m_rows) {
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
        if (col && row && !byPosition.contains({*col, *row}))
            byPosition.insert({*col, *row}, child);
    }
    std::vector<QPointer<scrivlet::BlockComponentWidget>> next(std::size_t(cols * rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const NodePtr cell = byPosition.value({c, r});
            if (!cell)
                continue; // an empty slot of zero height
            scrivlet::BlockComponentWidget* view = service()->viewOf(cell.get());
            if (!view)
                view = service()->rendererService().build(cell, service());
            if (view->parentWidget() != m_rows[std::size_t(r)]) {
                view->setParent(m_rows[std::size_t(r)]);
                view->markNeedsLayout();
            }
            view->show();
            next[std::size_t(r * cols + c)] = view;
        }
    }
    for (const auto& old : m_cellViews) {
        if (!old || std::find(next.begin(), next.end(), old) != next.end())
            continue;
        if (old->parentWidget() == m_body ||
            std::find(m_rows.begin(), m_rows.end(), old->parentWidget()) != m_rows.end()) {
            // Its cell is gone; a handler of it may still be running.
            old->hide();
            old->deleteLater();
        }
    }
    m_cellViews = std::move(next);
    m_cols = cols;
    listenToCells();
}

void VarnelTableBlockWidget::listenToCells()
{
    for (const auto& [cell, id] : m_cellListeners)
        cell->removeListener(id);
    m_cellListeners.clear();
    m_cellListeners.reserve(node()->children().size());
    for (const auto& cell : node()->children())
        m_cellListeners.emplace_back(cell, cell->addListener([this] { markDirty(); }));
}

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

    const int stackWidth = std::min(available, bodyWidth + 2 * kInset);
    const int stackHeight = kInset + bodyHeight + kScrollbarSpace;
    const QString align =
        node()->attributesRef().string(VarnelTableKeys::align, QStringLiteral("left"));
    int left = padding.left();
    if (align == u"center")
        left += (available - stackWidth) / 2;
    else if (align == u"right")
        left += available - stackWidth;
    m_stack->setGeometry(left, padding.top(), stackWidth, stackHeight);
    const int areaWidth = std::max(0, stackWidth - 2 * kInset);
    m_scroll->setGeometry(kInset, kInset, areaWidth, bodyHeight);
    m_scrollBar->setGeometry(kInset, kInset + bodyHeight, areaWidth, kScrollbarSpace);
    m_topMargin->setGeometry(0, 0, stackWidth, kInset);
    m_leftMargin->setGeometry(0, kInset, kInset, stackHeight - kInset);
    m_laidOut = true;
    placeLayers();
    return padding.top() + stackHeight + padding.bottom();
}

void VarnelTableBlockWidget::placeLayers()
{
    const QSize stack = m_stack->size();
    if (m_activeCol >= 0 && m_laidOut) {
        m_colHandleLayer->setGeometry(kInset, 0, std::max(0, stack.width() - kInset), kHandleStrip);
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

    QWidget* activeRow = rowView(m_activeRow);
    if (activeRow && m_laidOut) {
        m_rowHandleLayer->setGeometry(0, kInset, kHandleStrip,
                                      std::max(0, stack.height() - kInset));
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
        layer->line = QRect(0, edge - 1, layer->width(), 3);
        layer->raise();
        layer->show();
        layer->update();
    } else {
        m_rowDropLayer->hide();
    }
}

void VarnelTableBlockWidget::paintEvent(QPaintEvent*)
{
    if (!m_tableSelected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(m_stack->geometry()), 4, 4);
    painter.fillPath(box, AppColorsContext::colors(this).editorSelection);
}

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
    QPointer<VarnelTableBlockWidget> self(this);
    const auto picked = co_await showColorPickerMenu(QPointer<QWidget>(this), globalPos, false);
    if (!self || !picked.first)
        co_return;
    const std::optional<QString> stored =
        picked.second ? std::optional(HexColor::toAlphaHex(*picked.second)) : std::nullopt;
    self->applyToCells(cells, [&](scrivlet::Transaction& t, const NodeList& live) {
        setCellsAttribute(t, live, attributeKey, stored);
    });
}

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
    return getRectsInSelection(scrivlet::Selection::collapsed(position), shift).front();
}

QPointF VarnelTableBlockWidget::localToGlobal(const QPointF& point, bool shift) const
{
    const QPointF inView = shift ? point : point + QPointF(m_stack->pos());
    return QPointF(mapTo(window(), QPoint(0, 0))) + inView;
}

QRectF VarnelTableBlockWidget::getBlockRect(bool shift) const
{
    return getRectsInSelection(scrivlet::Selection::collapsed(start()), shift).front();
}

scrivlet::BlockComponentConfiguration VarnelTableBlockComponentBuilder::tableConfiguration()
{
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
    put(QStringLiteral("table"), std::make_shared<VarnelTableBlockComponentBuilder>());
    put(QStringLiteral("table/cell"), std::make_shared<VarnelTableCellBlockComponentBuilder>());
}

} // namespace varnel
