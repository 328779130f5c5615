/*
 * Mounts an editor view on an editor state and keeps the two in step through a merged layout pass.
 * The constructor wires up the renderer, page, list, scroll, selection and keyboard services in
 * dependency order, and the destructor unhooks them from the shared state and service. Changes to
 * views, selection or size only record what is needed and call schedulePass; runLayoutPass later
 * rebuilds, lays out and places the caret. Mouse events reach the selection service through a
 * filter on the list's viewport, while key and input method events go to the keyboard service.
 */
#include "editor/editor_component/scrivlet_editor.h"

#include "editor/registries/standard_registries.h"

#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/page_block_component.h"
#include "editor_state/editor_state.h"
#include "extensions/services/selectable_mixin.h"
#include "infra/pure/timer_source.h"
#include "list_and_overlay/editor_popups.h"
#include "list_and_overlay/positioned_list.h"
#include "service/desktop_keyboard_service.h"
#include "service/desktop_selection_service.h"
#include "service/editor_service.h"
#include "service/key_event_translation.h"
#include "service/scroll_controller.h"
#include "service/scroll_service.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace scrivlet {

namespace {

// Called from the constructor's initializer list on m_options, because the options argument has
// been moved from by then. m_options must therefore stay declared before m_caret.
TimerSource& timersOf(const ScrivletEditor::Options& options)
{
    return options.timers ? *options.timers : TimerSource::system();
}

} // namespace

ScrivletEditor::ScrivletEditor(EditorState& editorState, Options options, QWidget* parent)
    : QWidget(parent), m_state(&editorState), m_service(&EditorService::of(editorState)),
      m_options(std::move(options)), m_caret(timersOf(m_options))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Only an absent list is replaced by a copy of the standard one; an empty list from the caller
    // is kept and means no commands.
    if (!m_options.commandShortcutEvents) {
        m_options.commandShortcutEvents = standardCommandShortcutEvents();
    }
    if (!m_options.characterShortcutEvents)
        m_options.characterShortcutEvents = standardCharacterShortcutEvents();
    m_state->setEditable(m_options.editable);
    m_state->showHeader = m_options.header != nullptr;
    m_state->showFooter = false;
    m_state->autoScrollEdgeOffset = 220;
    m_state->setDocumentRules({});
    m_service->setEditorStyle(m_options.editorStyle);
    const BlockComponentBuilderMap& builders = m_options.blockComponentBuilders.empty()
                                                   ? standardBlockComponentBuilderMap()
                                                   : m_options.blockComponentBuilders;
    // A renderer already on the service is kept, and the builders chosen above are then not
    // registered with it; they still decide the verbatim types below.
    if (!m_service->hasRendererService()) {
        auto renderer = std::make_shared<BlockComponentRenderer>();
        renderer->registerAll(builders);
        m_service->setRendererService(std::move(renderer));
    }
    // Cleared first so that the set reflects this editor's builders alone.
    m_state->verbatimBlockTypes.clear();
    for (const auto& [type, builder] : builders) {
        if (builder && builder->takesTypedTextVerbatim())
            m_state->verbatimBlockTypes.insert(type);
    }
    m_service->setHost(this);
    // The state may hold this function longer than the editor lives; the guarded pointer then
    // drops the callback instead of reaching a deleted widget.
    m_state->setAfterNextFrameScheduler(
        [self = QPointer<ScrivletEditor>(this)](std::function<void()> callback) {
            if (self)
                self->scheduleAfterNextFrame(std::move(callback));
        });

    m_scrollController = m_options.editorScrollController;
    if (!m_scrollController) {
        m_ownScrollController = std::make_unique<EditorScrollController>(*m_state);
        m_scrollController = m_ownScrollController.get();
    }
    m_page =
        m_service->rendererService().build(m_state->document().root(), m_service, m_options.header);
    m_page->setParent(this);
    m_page->setAutoFillBackground(false);
    m_page->setGeometry(rect());
    m_page->show();
    // Another component type may be registered for the root. There is then no list, m_list stays
    // null, and later uses check for that.
    if (auto* page = qobject_cast<PageBlockComponent*>(m_page.data())) {
        m_list = page->mountList(*m_scrollController, m_options.timers);
        m_list->setLayoutRequest([this] { schedulePass(); });
        m_list->viewport()->installEventFilter(this);
        // A move without a button stops at the block view under the pointer, which tracks no
        // moves; hover events reach every hovered ancestor, so the runs that show hover follow
        // them.
        m_list->viewport()->setAttribute(Qt::WA_Hover);
        // Focus given to the list lands on the editor, which has the key and input method
        // handlers.
        m_list->setFocusProxy(this);
    }
    m_scrollService = std::make_unique<ScrollServiceWidget>(*m_state, *m_scrollController);
    m_selection = std::make_unique<DesktopSelectionService>(
        *m_state, *m_service, *m_scrollController, this, m_options.timers);
    if (auto* page = qobject_cast<PageBlockComponent*>(m_page.data())) {
        // A tap on the header never places the caret.
        QPointer<QWidget> header = page->header();
        m_selection->registerGestureInterceptor(
            {QStringLiteral("scrivlet_editor_header"), [header](const QPointF& global) {
                 if (!header || !header->isVisible())
                     return true;
                 const QPoint topLeft = header->mapTo(header->window(), QPoint(0, 0));
                 return !QRectF(QPointF(topLeft), QSizeF(header->size())).contains(global);
             }});
    }
    m_service->setSelectionService(m_selection.get());
    m_service->setScrollService(m_scrollService.get());

    m_selectionListener =
        m_state->selectionNotifier().addListener([this] { onSelectionChanged(); });
    // The keyboard service gets pointers into m_options, so both lists must be filled by now and
    // must stay in place while it lives.
    m_keyboard = new DesktopKeyboardService(*m_state, this, &*m_options.commandShortcutEvents,
                                            &*m_options.characterShortcutEvents);
    m_service->setKeyboardService(m_keyboard);
    installEditorPopups();
    // Seeds what onSelectionChanged repaints as the old highlight on the first change.
    m_lastSelection = m_state->selection();
    m_lastSelectionPainted = selectionPainted();
    schedulePass();
}

ScrivletEditor::~ScrivletEditor()
{
    // The popups over this editor go first, while everything they were opened from still stands.
    m_service->closePopups();
    m_state->selectionNotifier().removeListener(m_selectionListener);
    // Here and below, a slot on the service is cleared only if it still holds this editor's
    // object, so another editor that has since taken the slot keeps its own.
    if (m_service->keyboardService() == m_keyboard)
        m_service->setKeyboardService(nullptr);
    delete m_keyboard;
    m_keyboard = nullptr;
    m_state->setAfterNextFrameScheduler({});
    if (m_service->host() == this)
        m_service->setHost(nullptr);
    if (m_service->hasSelectionService() && &m_service->selectionService() == m_selection.get())
        m_service->setSelectionService(nullptr);
    if (m_service->scrollService() == m_scrollService.get())
        m_service->setScrollService(nullptr);
    if (m_list) {
        // The viewport's own destruction sends it events; the list is no longer one by then.
        m_list->viewport()->removeEventFilter(this);
        // The controller's handles may belong to the caller and outlive the list, so the list lets
        // go of them before it is deleted with the page.
        m_list->detach();
    }
    // The block views go with the page; they unregister themselves.
    delete m_page.data();
    m_selection.reset();
    m_scrollService.reset();
    // A caller's controller lives on and must not keep an auto scroller tied to the list, which is
    // gone by now.
    if (m_scrollController->autoScroller())
        m_scrollController->updateAutoScroller(nullptr, nullptr);
}

void ScrivletEditor::setEditorStyle(EditorStyle style)
{
    // Copied before the next line moves the style away.
    m_options.editorStyle = style;
    m_service->setEditorStyle(std::move(style));
    // Every view reads the style: rebuild them all.
    std::function<void(BlockComponentWidget*)> markAll = [&](BlockComponentWidget* view) {
        markDirty(view);
        for (auto* child : view->childViews())
            markAll(child);
    };
    if (auto* page = qobject_cast<PageBlockComponent*>(m_page.data())) {
        // Starts from the blocks that have widgets now and goes down through their child views;
        // blocks outside the built range have nothing to rebuild.
        for (auto* view : page->itemViews())
            markAll(view);
    }
    update();
}

void ScrivletEditor::setEditable(bool editable)
{
    m_options.editable = editable;
    m_state->setEditable(editable);
}

void ScrivletEditor::markDirty(BlockComponentWidget* view)
{
    // The same view may be added many times, or be deleted before the pass; runLayoutPass skips
    // both cases.
    m_dirty.emplace_back(view);
    schedulePass();
}

void ScrivletEditor::markNeedsLayout()
{
    schedulePass();
}

void ScrivletEditor::scheduleAfterNextFrame(std::function<void()> callback)
{
    m_afterFrame.push_back(std::move(callback));
    schedulePass();
}

// However many requests come in before the pass runs, one call is queued. It runs from the event
// loop, after the current change is complete, and Qt drops it if the editor is destroyed first.
void ScrivletEditor::schedulePass()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ScrivletEditor::runLayoutPass, Qt::QueuedConnection);
}

void ScrivletEditor::flushLayout()
{
    // The call already queued still arrives later, finds m_scheduled false and returns, unless new
    // work was requested in between.
    if (m_scheduled)
        runLayoutPass();
}

void ScrivletEditor::runLayoutPass()
{
    if (!m_scheduled || !m_page)
        return;
    m_scheduled = false;
    // 1. Rebuild the dirty views; a rebuild may dirty others (numbering, direction).
    m_lastRebuildCount = 0;
    // Each round takes the views dirtied by the one before. The limit of eight keeps views that go
    // on dirtying each other from holding the event loop.
    for (int round = 0; round < 8 && !m_dirty.empty(); ++round) {
        // Moved out because a rebuild may add to m_dirty while the loop below runs.
        auto dirty = std::move(m_dirty);
        m_dirty.clear();
        // Duplicates are dropped per round only: a view dirtied again by a later rebuild is
        // rebuilt, and counted, once more in the next round.
        QSet<BlockComponentWidget*> seen;
        for (const auto& view : dirty) {
            // The pointer is null when the view was deleted after it was marked, possibly by an
            // earlier rebuild in this same round.
            if (!view || seen.contains(view.data()))
                continue;
            seen.insert(view.data());
            view->rebuild();
            ++m_lastRebuildCount;
        }
    }
    // 2. Lay the list out: only the blocks near the view are built and measured.
    if (m_page->geometry() != rect())
        m_page->setGeometry(rect());
    if (m_list) {
        m_list->setGeometry(m_page->rect());
        m_list->layoutItems();
    }
    // 3. Place the caret.
    updateCaret(m_caretRestart);
    m_caretRestart = false;
    ++m_passCount;
    // Requests made during the steps above have set the flag again; clearing it turns their queued
    // call into a no-op. Requests from afterLayout handlers or the callbacks below come later and
    // get a pass of their own.
    m_scheduled = false;
    Q_EMIT afterLayout();
    // 4. After the frame.
    auto callbacks = std::move(m_afterFrame);
    // Emptied before the calls, so a callback queued by one of them waits for the next pass.
    m_afterFrame.clear();
    for (auto& callback : callbacks)
        callback();
}

void ScrivletEditor::repaintSelection(const std::optional<Selection>& selection)
{
    if (!selection)
        return;
    // Selected nodes outside the built range have no view and so nothing to repaint.
    for (const auto& node : m_state->getNodesInSelection(*selection))
        if (auto* view = m_service->viewOf(node.get()))
            view->update();
}

bool ScrivletEditor::selectionPainted() const
{
    // A block selection counts even when collapsed, since it shows on the block rather than as a
    // caret.
    const auto& selection = m_state->selection();
    return selection &&
           (!selection->isCollapsed() || m_state->selectionType() == SelectionType::block);
}

void ScrivletEditor::onSelectionChanged()
{
    // A caret alone is repainted by the caret where it was and where it goes; the blocks of a
    // highlight are repainted whole.
    if (m_lastSelectionPainted)
        repaintSelection(m_lastSelection);
    // Stored only after the old highlight was repainted. The flag is kept beside the selection
    // because the selection type, on which it depends, may differ by the next change.
    m_lastSelection = m_state->selection();
    m_lastSelectionPainted = selectionPainted();
    if (m_lastSelectionPainted)
        repaintSelection(m_lastSelection);
    // Makes the next pass place the caret again even if its view and rectangle are unchanged.
    m_caretRestart = true;
    schedulePass();
}

// The caret shows only for a collapsed selection that is not a block selection, in a node whose
// view offers a cursor rectangle. In other cases it is cleared, for example when the block has no
// widget because it is far from the view.
void ScrivletEditor::updateCaret(bool restart)
{
    const auto& selection = m_state->selection();
    if (!selection || !selection->isCollapsed() ||
        m_state->selectionType() == SelectionType::block) {
        m_caret.clear();
        return;
    }
    const NodePtr node = m_state->getNodeAtPath(selection->start.path);
    BlockComponentWidget* view = node ? m_service->viewOf(node.get()) : nullptr;
    SelectableMixin* selectable = view ? view->selectable() : nullptr;
    const auto rect =
        selectable ? selectable->getCursorRectInPosition(selection->start, true) : std::nullopt;
    if (!rect) {
        m_caret.clear();
        return;
    }
    // A rectangle can only have come from selectable, so it is not null here. An unchanged caret
    // is left alone, so passes caused by other work do not place it again.
    if (restart || m_caret.view() != view || m_caret.rect() != *rect)
        m_caret.place(view, *rect, selectable->caretBlinks());
}

void ScrivletEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
    if (m_selection)
        m_selection->didChangeMetrics();
    schedulePass();
}

void ScrivletEditor::paintEvent(QPaintEvent*)
{
    const QColor background = m_service->editorStyle().backgroundColor;
    if (background.alpha() > 0) {
        QPainter painter(this);
        painter.fillRect(rect(), background);
    }
}

bool ScrivletEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->viewport() && m_selection) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Presses land on the viewport, not on the editor, so focus is taken here before the
            // selection service sees the press.
            setFocus(Qt::MouseFocusReason);
            [[fallthrough]];
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (m_selection->handleMouseEvent(static_cast<QMouseEvent*>(event)))
                return true;
            break;
        case QEvent::HoverMove:
            m_selection->pointerHovered(static_cast<QHoverEvent*>(event)->globalPosition());
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            m_selection->pointerLeft();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ScrivletEditor::event(QEvent* event)
{
    // Qt sends ShortcutOverride before it fires a matching shortcut, which gives the keyboard
    // service the chance to claim the key for the editor.
    if (event->type() == QEvent::ShortcutOverride && m_keyboard &&
        m_keyboard->shortcutOverride(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::event(event);
}

void ScrivletEditor::keyPressEvent(QKeyEvent* event)
{
    // A key the service does not take goes to QWidget, which ignores it so that it can travel on
    // to the parent.
    if (m_keyboard && m_keyboard->keyPress(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ScrivletEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // m_keyboard is null until late in the constructor and again during destruction, so the event
    // handlers check it before each use.
    if (m_keyboard)
        m_keyboard->inputMethodEvent(event);
}

QVariant ScrivletEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return m_keyboard ? m_keyboard->inputMethodQuery(query) : QVariant();
}

void ScrivletEditor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_keyboard)
        m_keyboard->focusIn();
}

void ScrivletEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_keyboard)
        m_keyboard->focusOut();
}

// Tab and Shift+Tab are the editor's (indent and outdent), never focus moves.
bool ScrivletEditor::focusNextPrevChild(bool)
{
    return false;
}

} // namespace scrivlet
