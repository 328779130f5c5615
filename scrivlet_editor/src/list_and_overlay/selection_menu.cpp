/*
 * Turns the selection's first rectangle into a popup position and runs the popup's life from
 * there. showNow() measures, picks the corner to hang the popup from, builds the widget through
 * the overlay entry, then registers a selection listener and an editor popup. dismiss() re-enables
 * the editor's services, calls close() to drop those handles and sends the selection out again.
 * Callbacks that may run late hold a weak pointer to m_alive and do nothing once the menu is gone;
 * the selection listener holds a bare `this` and relies on close() to remove it.
 */
#include "list_and_overlay/selection_menu.h"

#include "editor_state/editor_state.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"
#include "list_and_overlay/selection_menu_widget.h"
#include "service/editor_service.h"

namespace scrivlet {

// Each block contributes its own part: a selection from offset 3 in block A to offset 2 in block C
// gives A from 3 to its end, the whole of B, and C up to 2. A collapsed selection gives the cursor
// rectangle instead. Blocks without a selectable are skipped, so the result can be empty.
std::vector<QRectF> selectionRectsInWindow(EditorState& editorState, const Selection& selection)
{
    std::vector<QRectF> rects;
    EditorService& service = EditorService::of(editorState);
    const Selection normalized = selection.normalized();
    for (const auto& node : editorState.getNodesInSelection(normalized)) {
        SelectableMixin* selectable = service.selectableOf(node.get());
        if (!selectable)
            continue;
        if (normalized.isCollapsed()) {
            if (const auto rect = selectable->getCursorRectInPosition(normalized.start))
                rects.push_back(selectable->transformRectToGlobal(*rect));
            continue;
        }
        const Path path = node->path();
        const Position start =
            path == normalized.start.path ? normalized.start : selectable->start();
        const Position end = path == normalized.end.path ? normalized.end : selectable->end();
        for (const QRectF& rect : selectable->getRectsInSelection(Selection{start, end}))
            rects.push_back(selectable->transformRectToGlobal(rect));
    }
    return rects;
}

SelectionMenu::SelectionMenu(QWidget* context, EditorState& editorState,
                             std::vector<SelectionMenuItem> selectionMenuItems,
                             bool deleteSlashByDefault)
    : m_context(context), m_editorState(editorState), m_items(std::move(selectionMenuItems)),
      m_deleteSlashByDefault(deleteSlashByDefault)
{}

SelectionMenu::~SelectionMenu()
{
    // The selection listener captures `this`, so it has to be removed before the members go.
    close();
}

void SelectionMenu::show()
{
    // The menu may be destroyed before the frame comes; the weak pointer turns the scheduled call
    // into a no-op then.
    std::weak_ptr<int> alive = m_alive;
    m_editorState.scheduleAfterNextFrame([this, alive] {
        if (!alive.expired())
            showNow();
    });
}

QRectF SelectionMenu::editorBox() const
{
    return boxInWindow(editorWidgetOf(m_editorState));
}

std::optional<QRectF> SelectionMenu::firstSelectionRect() const
{
    const auto selection = m_editorState.selection();
    if (!selection)
        return std::nullopt;
    const auto rects = selectionRectsInWindow(m_editorState, *selection);
    if (rects.empty())
        return std::nullopt;
    return rects.front();
}

void SelectionMenu::showNow()
{
    // Any earlier popup goes first, so a second call leaves one popup, not two. If no rectangle or
    // anchor is found below, nothing is shown and the services stay as they are.
    dismiss();
    const auto rect = firstSelectionRect();
    // m_context becomes null when its block view is deleted; the editor's widget anchors the popup
    // then.
    QWidget* anchor = m_context ? m_context.data() : editorWidgetOf(m_editorState);
    if (!rect || !anchor)
        return;
    calculateSelectionMenuOffset(*rect);

    // The position counts in an editor-sized stack; the overlay covers the window.
    const OverlayPosition position =
        editorToWindowPosition(getPosition(), editorBox(), anchor->window()->size());

    // Set before the build, because the widget takes its own copy of m_items and would miss a
    // later change.
    for (auto& item : m_items) {
        item.deleteSlash = m_deleteSlashByDefault;
        std::weak_ptr<int> alive = m_alive;
        item.onExecute = [this, alive] {
            if (!alive.expired())
                dismiss();
        };
    }
    std::weak_ptr<int> alive = m_alive;
    QPointer<SelectionMenuWidget> created;
    m_entry.emplace(
        position,
        [this, alive, &created]() -> QWidget* {
            auto* widget = new SelectionMenuWidget(
                m_items, m_editorState, this,
                [this, alive] {
                    if (!alive.expired())
                        dismiss();
                },
                [this, alive] {
                    if (!alive.expired())
                        m_ignoreNextChange = true;
                },
                m_deleteSlashByDefault);
            created = widget;
            return widget;
        },
        true,
        [this, alive] {
            if (!alive.expired())
                dismiss();
        });
    m_entry->build(anchor);

    EditorServices* services = editorServicesOf(m_editorState);
    if (services && services->keyboardService())
        services->keyboardService()->disable();
    if (services && services->scrollService())
        services->scrollService()->disable();
    if (created)
        created->setFocus(Qt::PopupFocusReason);
    // Added only after the popup is built and focused, so a selection change during those steps
    // doesn't close it.
    m_selectionListener =
        m_editorState.selectionNotifier().addListener([this] { onSelectionChanged(); });
    // The menu goes with its editor: when the view unmounts or the state is disposed it closes
    // without handing anything back to them.
    m_popupId = EditorService::of(m_editorState).addPopup(widget(), [this, alive] {
        if (!alive.expired())
            close();
    });
}

// A cleared selection neither closes the popup nor uses up m_ignoreNextChange. The flag covers one
// change: the popup sets it just before its own edit, and the next change after that closes the
// menu again.
void SelectionMenu::onSelectionChanged()
{
    if (!m_editorState.selection())
        return;
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
        return;
    }
    dismiss();
}

void SelectionMenu::dismiss()
{
    // Read before close(), which resets the entry and the listener id that this and `listened`
    // depend on. With nothing shown and no listener both are false, so a repeated dismiss() has no
    // effect.
    const bool shown = isShown();
    EditorServices* services = editorServicesOf(m_editorState);
    if (shown && services) {
        if (services->keyboardService())
            services->keyboardService()->enable();
        if (services->scrollService())
            services->scrollService()->enable();
    }
    const bool listened = m_selectionListener != 0;
    // The listener is gone before the update below, so that update can't come back through
    // onSelectionChanged().
    close();
    // Listeners run again so the caret and the toolbar refresh.
    if (listened)
        m_editorState.updateSelectionWithReason(m_editorState.selection(),
                                                m_editorState.selectionUpdateReason());
}

// Each handle is tested and then cleared, so calling this again, or after a showNow() that stopped
// early, does nothing.
void SelectionMenu::close()
{
    if (m_popupId) {
        EditorService::of(m_editorState).removePopup(m_popupId);
        m_popupId = 0;
    }
    if (m_entry) {
        m_entry->remove();
        m_entry.reset();
    }
    if (m_selectionListener) {
        m_editorState.selectionNotifier().removeListener(m_selectionListener);
        m_selectionListener = 0;
    }
}

bool SelectionMenu::isShown() const
{
    return m_entry && m_entry->isShown();
}

SelectionMenuWidget* SelectionMenu::widget() const
{
    return m_entry ? qobject_cast<SelectionMenuWidget*>(m_entry->content()) : nullptr;
}

// `offset` is read as distances from the edges `alignment` names: with bottomRight, x counts from
// the right edge and y from the bottom one.
OverlayPosition SelectionMenu::getPosition() const
{
    OverlayPosition position;
    switch (alignment) {
    case Alignment::topLeft:
        position.left = offset.x();
        position.top = offset.y();
        break;
    case Alignment::bottomLeft:
        position.left = offset.x();
        position.bottom = offset.y();
        break;
    case Alignment::topRight:
        position.right = offset.x();
        position.top = offset.y();
        break;
    case Alignment::bottomRight:
        position.right = offset.x();
        position.bottom = offset.y();
        break;
    }
    return position;
}

void SelectionMenu::calculateSelectionMenuOffset(const QRectF& rect)
{
    const QRectF box = editorBox();
    const QPointF corner = box.topLeft();
    const qreal editorBottom = corner.y() + box.height();
    alignment = Alignment::topLeft;
    offset = QPointF(rect.right(), rect.bottom() + 10);
    // Too little room below hangs the popup above the caret, measured from the editor's bottom.
    // With that bottom at 650 and a caret from 500 to 520, 530 + 300 passes 650, so the bottom
    // distance is 650 - 490 = 160.
    if (offset.y() + menuHeight >= editorBottom) {
        alignment = Alignment::bottomLeft;
        offset = QPointF(rect.right(), editorBottom - (rect.top() - 10));
    }
    // Switches to the right edge only if more than a menu's width lies left of the caret. For an
    // editor from x 100 to 900 and a caret at 750, 1050 passes 900 and 650 exceeds 300, so x
    // becomes 800 - 750 + 100 = 150, the distance from the right edge.
    if (offset.x() + menuWidth >= corner.x() + box.width() && offset.x() - corner.x() > menuWidth) {
        alignment = alignment == Alignment::topLeft ? Alignment::topRight : Alignment::bottomRight;
        offset.setX(box.width() - offset.x() + corner.x());
    }
}

} // namespace scrivlet
