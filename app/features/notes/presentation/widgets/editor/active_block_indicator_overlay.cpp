/*
 * Keeps what is drawn over the editor in step with the document by storing block paths and turning
 * them into rectangles again whenever something moves. Selection changes, scrolling, resizes and
 * transactions refresh the active rectangle, pointer moves set the hovered one, and painting and
 * handle placement read the results. Signals from the handle drive the rest: a tap opens the block
 * menu, while a drag passes through start, update and end, sharing the dragged node, the last
 * pointer position and the preview rectangle. Document changes are made through transactions on
 * the editor state or the table conversion functions.
 */
#include "features/notes/presentation/widgets/editor/active_block_indicator_overlay.h"

#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/services/scrivlet_scroll_service.h"
#include "extensions/services/scrivlet_selection_service.h"
#include "features/notes/presentation/widgets/editor/block_drag_handle.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/positioned_list.h"
#include "service/desktop_selection_service.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

using scrivlet::Node;
using scrivlet::NodePtr;
using scrivlet::Path;

namespace {

// The extra height on each side of a block, so a block 30 high gets a band or hover bar 34 high.
constexpr double kBandOverhang = 2;
constexpr double kHoverBarWidth = 5;

/// The block's own drawing on a clear ground: a grab would paint the widget's palette window
/// behind it, a light grey in any theme, on which light text disappears.
QPixmap snapshotOf(QWidget& view)
{
    // The pixmap holds device pixels but is drawn in logical ones: a 300 by 40 view at ratio 2
    // needs 600 by 80 pixels, and without the ratio set on it the picture would be drawn at twice
    // the size.
    const qreal ratio = view.devicePixelRatioF();
    QPixmap pixmap(view.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    view.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

/// The dragged block as it looked when the drag started, fading out towards its bottom, with the
/// drag grip where the handle was.
class DragPreview : public QWidget
{
public:
    DragPreview(const QPixmap& block, QPoint gripAt, int blockLeft, QWidget* parent)
        : QWidget(parent), m_block(block), m_blockLeft(blockLeft)
    {
        setObjectName(QStringLiteral("blockDragPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The grip is a child widget, so it is painted after the block picture and stays outside
        // the fade applied in paintEvent.
        auto* grip = new BlockDragHandleFeedback(this);
        grip->move(gripAt);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        // The picture is composed in its own transparent pixmap because the fade multiplies the
        // alpha of whatever is already there. Applied straight to the widget it would also act on
        // what lies behind the preview.
        QPixmap faded(size());
        faded.fill(Qt::transparent);
        {
            QPainter p(&faded);
            p.setRenderHint(QPainter::Antialiasing);
            // Back to logical size: a picture 600 pixels wide at ratio 2 gives a box 300 wide. The
            // box starts at m_blockLeft because the preview also covers the strip where the grip
            // lies.
            const QRectF box(m_blockLeft, 0, m_block.width() / m_block.devicePixelRatio(),
                             m_block.height() / m_block.devicePixelRatio());
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            p.fillPath(path, AppColors::withOpacity(colors.surface, 0.8));
            p.drawPixmap(box.topLeft(), m_block);
            p.setPen(QPen(AppColors::withOpacity(colors.primary, 0.25), 1));
            p.drawPath(path);
            // DestinationIn keeps the pixels drawn so far and scales them by the alpha of the
            // gradient, so only the alpha of its black stops matters: 216 of 255 at the top, down
            // to 0 at the bottom.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, box.height());
            fade.setColorAt(0, QColor(0, 0, 0, int(0.85 * 255)));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(box, fade);
        }
        QPainter(this).drawPixmap(0, 0, faded);
    }

private:
    QPixmap m_block;
    int m_blockLeft;
};

/// The 2-px line where a drop lands, in window coordinates.
class DropLine : public QWidget
{
public:
    explicit DropLine(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("blockDropLine"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).primary);
    }
};

} // namespace

// The handle is made a child of the editor, not of this overlay, because letting mouse events
// through applies to a widget's children too and the handle could then never be pressed. The
// editor state and the scroll controller are held by reference and must outlive the overlay, whose
// destructor still uses them.
ActiveBlockIndicatorOverlay::ActiveBlockIndicatorOverlay(
    scrivlet::EditorState& editorState, scrivlet::EditorScrollController& scrollController,
    scrivlet::ScrivletEditor& editor, scrivlet::TimerSource& timers)
    : QWidget(&editor), m_editorState(editorState), m_scrollController(scrollController),
      m_editor(&editor), m_timers(timers), m_handle(new BlockDragHandle(timers, &editor))
{
    setObjectName(QStringLiteral("activeBlockIndicator"));
    // The painting layer lets every pointer event through; the hover comes from a filter on
    // the editor's list.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(editor.rect());
    editor.installEventFilter(this);
    // Without mouse tracking the viewport reports moves only while a button is held, and hovering
    // needs them without one.
    if (auto* list = editor.list()) {
        list->viewport()->setMouseTracking(true);
    }
    // Pointer moves reach the block views inside the list, not the list itself.
    qApp->installEventFilter(this);
    m_handle->hide();
    raise();

    m_selectionListener =
        m_editorState.selectionNotifier().addListener([this] { _onSelectionChanged(); });
    m_positionsListener =
        m_scrollController.itemPositionsListener().addListener([this] { _onScroll(); });
    m_transactionSubscription = connect(&m_editorState, &scrivlet::EditorState::transactionStream,
                                        this, [this] { _onContentChanged(); });
    // The path is resolved at the moment of the tap, so the menu gets the node that is active
    // then, and no menu opens if there is none.
    connect(m_handle, &BlockDragHandle::tapped, this, [this](QPointF at) {
        if (auto node = _getNodeForPath(m_activePath)) {
            runDetached(_showDragHandleMenu(std::move(node), at),
                        QStringLiteral("Block handle menu"));
        }
    });
    connect(m_handle, &BlockDragHandle::dragStarted, this,
            &ActiveBlockIndicatorOverlay::_onDragStarted);
    connect(m_handle, &BlockDragHandle::dragUpdated, this,
            &ActiveBlockIndicatorOverlay::_onDragUpdate);
    connect(m_handle, &BlockDragHandle::dragEnded, this, &ActiveBlockIndicatorOverlay::_onDragEnd);
    // Picks up a selection made before the listeners existed. The overlay is not visible yet, so
    // this records the path but no rectangle; a later resize, scroll, selection change or
    // transaction supplies that.
    _onSelectionChanged();
}

// The listeners capture this and must be removed before the object goes. The preview sits in an
// overlay host and the handle under the editor, so neither would go away with this widget. The
// handle pointer is a QPointer: if the editor has already deleted the handle, it is null and the
// delete does nothing.
ActiveBlockIndicatorOverlay::~ActiveBlockIndicatorOverlay()
{
    disconnect(m_transactionSubscription);
    m_editorState.selectionNotifier().removeListener(m_selectionListener);
    m_scrollController.itemPositionsListener().removeListener(m_positionsListener);
    if (m_preview) {
        if (auto* host = scrivlet::OverlayHost::find(m_preview)) {
            host->remove(m_preview);
        }
    }
    delete m_handle.data();
}

BlockDragHandle* ActiveBlockIndicatorOverlay::dragHandle() const
{
    return m_handle.data();
}

void ActiveBlockIndicatorOverlay::setAppearance(double margin, bool showBlockIndicator,
                                                bool showHoverIndicator)
{
    if (margin == m_margin && showBlockIndicator == m_showBlockIndicator &&
        showHoverIndicator == m_showHoverIndicator) {
        return;
    }
    m_margin = margin;
    m_showBlockIndicator = showBlockIndicator;
    m_showHoverIndicator = showHoverIndicator;
    // With the setting off _onPointerHover returns at once, so nothing else would replace a hover
    // left over from before.
    if (!m_showHoverIndicator) {
        m_hoverPath.reset();
        m_hoverRect.reset();
    }
    // The margin is part of each rectangle, so both are computed again. The separate update is
    // needed because _onScroll returns early when the rectangles are unchanged, as they are when
    // only a flag differs.
    _onScroll();
    update();
}

// ---- geometry ----

std::optional<QRectF> ActiveBlockIndicatorOverlay::_getRectForNode(const Node* node) const
{
    if (!node || !m_editor || !isVisible()) {
        return std::nullopt;
    }
    auto* view = scrivlet::EditorService::of(m_editorState).viewOf(node);
    if (!view || !view->isVisible()) {
        return std::nullopt;
    }
    const double top = view->mapTo(m_editor.data(), QPoint(0, 0)).y();
    return QRectF(QPointF(m_margin, top), QPointF(width() - m_margin, top + view->height()));
}

// An empty path gives a null node, which _getRectForNode turns into no rectangle, so callers can
// pass their optional paths on unchecked.
NodePtr ActiveBlockIndicatorOverlay::_getNodeForPath(const std::optional<Path>& path) const
{
    return path ? m_editorState.getNodeAtPath(*path) : nullptr;
}

std::optional<QRectF>
ActiveBlockIndicatorOverlay::rectForPath(const std::optional<Path>& path) const
{
    return _getRectForNode(_getNodeForPath(path).get());
}

// Climbs until the path has a single index: a selection in the node at [2, 0, 1] leads to the
// block at [2]. A null node comes back as null.
const Node* ActiveBlockIndicatorOverlay::_rootLevelNode(const Node* node)
{
    while (node && node->parent() && node->path().size() > 1) {
        node = node->parent();
    }
    return node;
}

// Looks at top-level blocks only, so a pointer over a nested block finds the block that contains
// it. The right and bottom edges are excluded: with blocks spanning y 100 to 130 and 130 to 160, a
// point at y 130 belongs to the second alone.
NodePtr ActiveBlockIndicatorOverlay::_hitTestBlock(const QPointF& position) const
{
    for (const auto& block : m_editorState.document().root()->children()) {
        const auto rect = _getRectForNode(block.get());
        if (rect && position.x() >= rect->left() && position.x() < rect->right() &&
            position.y() >= rect->top() && position.y() < rect->bottom()) {
            return block;
        }
    }
    return nullptr;
}

// The path is looked up again because the rectangle may be older than the document: after a
// transaction it is refreshed only once the next frame is done.
bool ActiveBlockIndicatorOverlay::drawsBand() const
{
    return m_showBlockIndicator && m_activeRect && _getNodeForPath(m_activePath);
}

// Bars are left out where the hovered block is the active one. This compares the rectangles alone,
// so it holds even when the band itself is switched off.
bool ActiveBlockIndicatorOverlay::drawsHoverBars() const
{
    return m_showHoverIndicator && m_hoverRect && m_hoverRect != m_activeRect;
}

// ---- following the editor ----

void ActiveBlockIndicatorOverlay::_onSelectionChanged()
{
    const auto selection = m_editorState.selection();
    const NodePtr start = selection ? m_editorState.getNodeAtPath(selection->start.path) : nullptr;
    const Node* top = _rootLevelNode(start.get());
    // The path is stored even when the rectangle stays the same, since the tap menu and the drag
    // work from the path.
    m_activePath = top ? std::optional(top->path()) : std::nullopt;
    const auto rect = rectForPath(m_activePath);
    if (rect != m_activeRect) {
        m_activeRect = rect;
        placeHandle();
        update();
    }
}

void ActiveBlockIndicatorOverlay::_onContentChanged()
{
    if (!isVisible() || !m_activePath || !m_editor) {
        return;
    }
    QPointer<ActiveBlockIndicatorOverlay> self(this);
    // The block views take their new size only when the next frame has been laid out, so measuring
    // now would give the old height. The overlay may be destroyed or hidden in the meantime, hence
    // the guarded pointer and the repeated checks.
    m_editor->scheduleAfterNextFrame([self] {
        if (!self || !self->isVisible() || !self->m_activePath) {
            return;
        }
        const auto rect = self->rectForPath(self->m_activePath);
        if (rect != self->m_activeRect) {
            self->m_activeRect = rect;
            self->placeHandle();
            self->update();
        }
    });
}

// Measures both stored paths again and does nothing if neither rectangle moved. Resizes and
// appearance changes use it too, not just scrolling.
void ActiveBlockIndicatorOverlay::_onScroll()
{
    const auto active = rectForPath(m_activePath);
    const auto hover = rectForPath(m_hoverPath);
    if (active == m_activeRect && hover == m_hoverRect) {
        return;
    }
    m_activeRect = active;
    m_hoverRect = hover;
    placeHandle();
    update();
}

// Takes a point in the editor's coordinates, which are also the overlay's because it covers the
// editor exactly. The hover is cleared when the pointer lies over no block, such as in the margin.
void ActiveBlockIndicatorOverlay::_onPointerHover(const QPointF& position)
{
    if (!m_showHoverIndicator) {
        return;
    }
    const NodePtr block = _hitTestBlock(position);
    if (!block && !m_hoverPath) {
        return;
    }
    m_hoverPath = block ? std::optional(block->path()) : std::nullopt;
    m_hoverRect = block ? _getRectForNode(block.get()) : std::nullopt;
    update();
}

void ActiveBlockIndicatorOverlay::_onPointerExit()
{
    if (m_hoverRect || m_hoverPath) {
        m_hoverRect.reset();
        m_hoverPath.reset();
        update();
    }
}

// Shows the handle whenever there is an active block with a rectangle, whatever the two appearance
// settings say.
void ActiveBlockIndicatorOverlay::placeHandle()
{
    if (!m_handle) {
        return;
    }
    if (!m_activeRect || !_getNodeForPath(m_activePath)) {
        m_handle->hide();
        return;
    }
    // Centred on the part of the band that is in view, so that the grip stays beside a block
    // scrolled partly out.
    const double bandTop = m_activeRect->top() - kBandOverhang;
    const double bandHeight = m_activeRect->height() + 2 * kBandOverhang;
    // Both values are offsets within the band. For a band at y -32 with height 104 in an overlay
    // 600 high, the visible part runs from 32 to 104; its middle, 68, lies at y 36 in the editor,
    // where the handle is centred.
    const double visibleTop = std::clamp(-bandTop, 0.0, bandHeight);
    const double visibleBottom = std::clamp(height() - bandTop, 0.0, bandHeight);
    const double gripTop = (visibleTop + visibleBottom) / 2 - BlockDragHandle::kSize / 2.0;
    m_handle->move(4, int(std::lround(bandTop + gripTop)));
    m_handle->show();
    // The constructor raises the overlay above the handle, so the handle has to be brought back to
    // the front.
    m_handle->raise();
}

// Only observes, so events go on to their receivers. The editor's own events arrive twice, once
// through the application's filter and once through the editor's, so the handling here must stand
// being repeated.
bool ActiveBlockIndicatorOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here, those of the editor's children too while the
    // editor itself is half destroyed: the editor is known as this overlay's parent, and read as
    // an editor only for a pointer move, which no teardown sends.
    const bool onEditor = watched == parent();
    if (onEditor && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _onScroll();
    } else if (onEditor && event->type() == QEvent::Leave) {
        _onPointerExit();
    } else if (event->type() == QEvent::MouseMove && m_editor && watched->isWidgetType()) {
        // Windows that are not widgets receive mouse moves as well, which is why the widget type
        // is tested before this cast.
        auto* widget = static_cast<QWidget*>(watched);
        // Moves over the handle are skipped, so the hover stays as it was while the pointer is on
        // the grip.
        if (widget != m_handle.data() && m_editor->isAncestorOf(widget)) {
            const auto* move = static_cast<QMouseEvent*>(event);
            _onPointerHover(QPointF(widget->mapTo(m_editor.data(), move->position().toPoint())));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ActiveBlockIndicatorOverlay::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    if (drawsBand()) {
        painter.fillRect(QRectF(0, m_activeRect->top() - kBandOverhang, width(),
                                m_activeRect->height() + 2 * kBandOverhang),
                         colors.blockIndicatorActive());
    }
    if (drawsHoverBars()) {
        const double top = m_hoverRect->top() - kBandOverhang;
        const double h = m_hoverRect->height() + 2 * kBandOverhang;
        painter.fillRect(QRectF(0, top, kHoverBarWidth, h), colors.blockIndicatorHover());
        painter.fillRect(QRectF(width() - kHoverBarWidth, top, kHoverBarWidth, h),
                         colors.blockIndicatorHover());
    }
}

// ---- dragging ----

bool ActiveBlockIndicatorOverlay::_shouldIgnoreDrop(const Node& dragged, const Path& destination)
{
    const Path path = dragged.path();
    return path.equals(destination) || path.isAncestorOf(destination);
}

// The upper half of the target means top and the lower half bottom; the first 44 pixels from its
// left edge mean left. For a block at (100, 200) sized 500 by 40, the point (130, 230) gives
// bottom and left, and (200, 230) gives bottom and center.
std::optional<ActiveBlockIndicatorOverlay::DropPosition>
ActiveBlockIndicatorOverlay::_getDragPosition(const NodePtr& target, const QPointF& windowPos) const
{
    auto* view = target ? scrivlet::EditorService::of(m_editorState).viewOf(target.get()) : nullptr;
    if (!view || !view->isVisible()) {
        return std::nullopt;
    }
    const QRectF rect(QPointF(view->mapTo(view->window(), QPoint(0, 0))), QSizeF(view->size()));
    if (!rect.contains(windowPos)) {
        return std::nullopt;
    }
    return DropPosition{
        windowPos.y() < rect.center().y() ? VerticalPosition::top : VerticalPosition::bottom,
        windowPos.x() < rect.left() + kNestingThreshold ? HorizontalPosition::left
                                                        : HorizontalPosition::center,
        rect};
}

void ActiveBlockIndicatorOverlay::_onDragStarted()
{
    const NodePtr node = _getNodeForPath(m_activePath);
    if (!node || !m_editor) {
        return;
    }
    auto& selection = m_editor->selectionService();
    selection.removeDropTarget();
    // Setting this node is what makes _onDragUpdate act; until then, and again after the drop,
    // updates are ignored.
    m_draggedNode = node;
    if (m_handle) {
        m_handle->setDragging(true);
    }
    update();
    // The preview lies over the block at the start, the grip where the handle was.
    auto* view = scrivlet::EditorService::of(m_editorState).viewOf(node.get());
    // All positions from here on are in window coordinates, the same as those the handle sends. A
    // node without a view gives an empty picture and a block of zero width, leaving just the grip.
    const QPoint handleAt = m_handle->mapTo(window(), QPoint(0, 0));
    const QPixmap block = view ? snapshotOf(*view) : QPixmap();
    const QRect blockRect = view ? QRect(view->mapTo(window(), QPoint(0, 0)), view->size())
                                 : QRect(handleAt, QSize(0, BlockDragHandle::kSize));
    // Covers handle and block together, starting at the handle's left edge. With the handle at y
    // 110 and the block at y 100 the area starts at 100, and the grip lies 10 down inside it.
    const QRect area(QPoint(handleAt.x(), std::min(handleAt.y(), blockRect.top())),
                     QPoint(std::max(blockRect.right(), handleAt.x() + BlockDragHandle::kSize),
                            std::max(blockRect.bottom(), handleAt.y() + BlockDragHandle::kSize)));
    auto* preview =
        new DragPreview(block, handleAt - area.topLeft(), blockRect.left() - area.left(), nullptr);
    preview->setGeometry(area);
    // The step from the handle's centre to the preview's corner, added to the pointer on each
    // move. With the centre at (54, 114) and the corner at (40, 100) it is (-14, -14), so a
    // pointer at (200, 300) puts the corner at (186, 286).
    m_previewOffset =
        QPointF(area.topLeft()) - QPointF(m_handle->mapTo(window(), m_handle->rect().center()));
    scrivlet::OverlayHost::Options options;
    options.dismissible = false;
    options.modal = false;
    // The entry is placed from the rectangle the drag moves, never from the preview's own
    // geometry, which is relative to its entry once laid out.
    m_previewRect = std::make_shared<QRect>(area);
    scrivlet::OverlayHost::of(this)->insert(
        preview, [where = m_previewRect](const QSize&, QWidget*) { return *where; }, options);
    m_preview = preview;
}

void ActiveBlockIndicatorOverlay::_onDragUpdate(const QPointF& windowPos)
{
    if (!m_draggedNode || !m_editor) {
        return;
    }
    // Left of the content counts as just inside it, so a drop there never nests.
    const double contentLeft = mapTo(window(), QPoint(0, 0)).x() + m_margin;
    // With the content starting at x 240, a pointer at x 210 is treated as x 241. The drop target
    // and the final drop use this point, while the preview and the auto scroll follow the real
    // pointer.
    const QPointF clamped =
        windowPos.x() < contentLeft ? QPointF(contentLeft + 1, windowPos.y()) : windowPos;
    m_lastDragPosition = clamped;
    if (m_preview && m_previewRect) {
        // Moving the rectangle alone changes nothing on screen; the host has to lay the entry out
        // again to read it.
        m_previewRect->moveTopLeft((windowPos + m_previewOffset).toPoint());
        if (auto* host = scrivlet::OverlayHost::find(m_preview)) {
            host->relayout(m_preview);
        }
    }
    QPointer<ActiveBlockIndicatorOverlay> self(this);
    m_editor->selectionService().renderDropTargetForOffset(
        clamped, [self](const scrivlet::DragAreaBuilderData& data) -> QWidget* {
            return self ? self->_buildDropArea(data.targetNode, data.dragOffset) : nullptr;
        });
    if (auto* scroll = m_editor->service().scrollService()) {
        scroll->startAutoScroll(windowPos);
    }
}

// Builds the line for the block under the pointer, or returns null when that block is the dragged
// one, lies inside it, or does not contain the point. The line has no parent when it is handed
// back.
QWidget* ActiveBlockIndicatorOverlay::_buildDropArea(const NodePtr& target,
                                                     const QPointF& windowPos)
{
    if (!target || !m_draggedNode || _shouldIgnoreDrop(*m_draggedNode, target->path())) {
        return nullptr;
    }
    const auto position = _getDragPosition(target, windowPos);
    if (!position) {
        return nullptr;
    }
    auto* line = new DropLine;
    const double y = position->vertical == VerticalPosition::top ? position->rect.top()
                                                                 : position->rect.bottom();
    // The line straddles the edge: for a block ending at y 130 it covers 129 to 131.
    line->setGeometry(QRectF(position->rect.left(), y - 1, position->rect.width(), 2).toRect());
    return line;
}

void ActiveBlockIndicatorOverlay::_onDragEnd()
{
    if (!m_editor) {
        return;
    }
    auto& selection = m_editor->selectionService();
    selection.removeDropTarget();
    // Nothing else stops it: the scroll would run on after the drop.
    if (auto* scroll = m_editor->service().scrollService()) {
        scroll->stopAutoScroll();
    }
    if (m_preview) {
        if (auto* host = scrivlet::OverlayHost::find(m_preview)) {
            host->remove(m_preview);
        }
    }
    // The drag state is cleared before the move is made, so the overlay is already idle when the
    // transaction changes the document.
    const NodePtr dragged = std::exchange(m_draggedNode, nullptr);
    if (m_handle) {
        m_handle->setDragging(false);
    }
    update();
    // A hold released without any movement has no last position and moves nothing.
    if (!m_lastDragPosition || !dragged) {
        return;
    }
    const QPointF at = *std::exchange(m_lastDragPosition, std::nullopt);
    const auto data = selection.getDropTargetRenderData(at);
    const std::optional<Path> target =
        data && data->cursorNode ? std::optional(data->cursorNode->path()) : std::nullopt;
    _moveNodeToNewPosition(dragged, target, at);
}

void ActiveBlockIndicatorOverlay::_moveNodeToNewPosition(const NodePtr& dragged,
                                                         const std::optional<Path>& target,
                                                         const QPointF& windowPos)
{
    const NodePtr targetNode = _getNodeForPath(target);
    const auto position = targetNode ? _getDragPosition(targetNode, windowPos) : std::nullopt;
    if (!position) {
        return;
    }
    // For a target at [3], the top half gives [3], the bottom half near the left edge gives [4],
    // and the rest of the bottom half gives [3, 0], the first child of the target.
    const Path destination = position->vertical == VerticalPosition::top        ? *target
                             : position->horizontal == HorizontalPosition::left ? target->next()
                                                                                : target->child(0);
    // The test is repeated on the final destination because it can differ from the target:
    // dragging [2] to just below [1] gives [2], the block's own place, and no transaction is made.
    if (_shouldIgnoreDrop(*dragged, destination)) {
        return;
    }
    auto transaction = m_editorState.transaction();
    transaction.moveNode(destination, dragged);
    (void)m_editorState.apply(transaction);
}

// ---- the menu ----

QString ActiveBlockIndicatorOverlay::blockTypeLabel(const Node& node)
{
    return blockMenuLabel(node);
}

// The node and the position are taken by value because they must survive while the coroutine waits
// for the menu. Holding the node pointer also keeps the block alive if the document drops it
// meanwhile.
QCoro::Task<void> ActiveBlockIndicatorOverlay::_showDragHandleMenu(NodePtr node, QPointF windowPos)
{
    QPointer<ActiveBlockIndicatorOverlay> self(this);
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(MenuHeader{blockTypeLabel(*node), {}});
    if (node->type() == scrivlet::BlockTypes::table) {
        const bool grid = tableNodeIsDataGrid(*node);
        options.entries.push_back(
            MenuAction<QString>{.value = QStringLiteral("convert_table_kind"),
                                .icon = grid ? AppIcons::tableChart : AppIcons::gridOn,
                                .label = grid ? QStringLiteral("Convert to plain table")
                                              : QStringLiteral("Convert to datagrid")});
        options.entries.push_back(MenuDivider{});
    }
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("duplicate"),
                                                  .icon = AppIcons::contentCopy,
                                                  .label = QStringLiteral("Duplicate")});
    options.entries.push_back(MenuDivider{});
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("delete"),
                                                  .icon = AppIcons::deleteOutline,
                                                  .label = QStringLiteral("Delete"),
                                                  .color = AppColorsContext::colors(this).error});
    std::optional<QString> chosen;
    {
        // The scope lasts across the wait and ends once the menu has answered, before any change
        // is applied.
        const KeepEditorFocusScope keepFocus;
        const QPointF global = QPointF(window()->mapToGlobal(windowPos.toPoint()));
        chosen =
            co_await showContextMenu<QString>(this, menuAnchorAt(this, global), std::move(options));
    }
    // The overlay may have been destroyed while the menu was open, so no member may be read before
    // this check. An empty choice changes nothing.
    if (!self || !chosen) {
        co_return;
    }
    auto& state = m_editorState;
    if (*chosen == u"convert_table_kind") {
        // The kind is read again, not remembered from when the menu was built, since the table may
        // have been converted in between.
        if (tableNodeIsDataGrid(*node)) {
            convertDataGridToTable(state, node);
        } else {
            convertTableToDataGrid(state, node);
        }
    } else if (*chosen == u"duplicate") {
        auto transaction = state.transaction();
        // The copy goes right after the original, at the place the block has now: a block at [2]
        // is duplicated to [3].
        transaction.insertNode(node->path().next(), node->copyWith(), false);
        (void)state.apply(transaction);
    } else if (*chosen == u"delete") {
        auto transaction = state.transaction();
        transaction.deleteNode(node);
        (void)state.apply(transaction);
    }
}

} // namespace varnel
