/*
 * Opens the link menu over an editor and carries out what is chosen in it. showLinkMenu() reads
 * the present link, works out a window position from the first selection rectangle, and hands a
 * builder to a full-screen overlay entry. The callbacks are filled in between creating that entry
 * and building it, because the menu copies them when it is made. Those that edit hold the editor
 * state through a guarded pointer, so a menu that outlives the state does not touch it.
 */
#include "list_and_overlay/link_menu_opener.h"

#include "editor_state/editor_state.h"
#include "extensions/command/text_transforms.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/url_utils.h"
#include "list_and_overlay/link_menu.h"
#include "list_and_overlay/selection_menu.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"
#include "service/editor_service.h"

#include <QLineEdit>
#include <QPointer>

namespace scrivlet {

namespace {

constexpr qreal menuExtent = 300;

} // namespace

OverlayPosition linkMenuPosition(const QRectF& rect, const QRectF& editorBox,
                                 const QSize& windowSize)
{
    OverlayPosition position;
    const QPointF centre = rect.center();
    // With the editor's right edge at 800 and a window 1000 wide, a rectangle centred at x 600
    // lies past 800 - 300 = 500; if its left is 580, right becomes 1000 - 580 - 5 = 415, which
    // puts the menu's right edge at x 585.
    if (centre.x() > editorBox.right() - menuExtent)
        position.right = windowSize.width() - rect.left() - 5;
    else
        position.left = rect.left();
    if (centre.y() > editorBox.bottom() - menuExtent)
        position.bottom = windowSize.height() - rect.top() - 5;
    else
        position.top = rect.bottom() + 5;
    return position;
}

bool showLinkMenu(EditorState& editorState, const Selection& selection, bool isHref)
{
    const std::optional<QString> linkText =
        isHref
            ? getDeltaAttributeValueInSelection(editorState, ScrivletRichTextKeys::href, selection)
            : std::nullopt;
    QWidget* editor = editorWidgetOf(editorState);
    if (!editor || !editorState.getNodeAtPath(selection.end.path))
        return false;
    const auto rects = selectionRectsInWindow(editorState, selection);
    // A selection over several lines is anchored at its first rectangle. With none, the null
    // rectangle gives left 0 and top 5 in an editor box reaching past 300 both ways.
    const QRectF rect = rects.empty() ? QRectF() : rects.front();
    const OverlayPosition position =
        linkMenuPosition(rect, boxInWindow(editor), editor->window()->size());

    // The entry keeps the builder, the builder the callbacks: they close the popup through a
    // remover, which holds nothing of it.
    auto callbacks = std::make_shared<LinkMenu::Callbacks>();
    FullScreenOverlayEntry entry(position, [linkText, callbacks, editor]() -> QWidget* {
        return new LinkMenu(linkText, *callbacks, editor);
    });
    // Must come before build(), which reads the owner and the focus flag.
    entry.belongTo(editorState, true);
    const auto close = entry.remover();
    QPointer<EditorState> state(&editorState);
    callbacks->onSubmitted = [state, selection, close](const QString& text) {
        // Text that is no link leaves the menu open for correction.
        if (!state || !isUri(text))
            return;
        Attributes link;
        link.set(ScrivletRichTextKeys::href, Json(text.toStdString()));
        formatDelta(*state, selection, link);
        close();
    };
    callbacks->onOpenLink = [linkText] { (void)editorLaunchUrl()(linkText); };
    callbacks->onCopyLink = [linkText, close] {
        (void)ScrivletClipboard::setData(linkText);
        close();
    };
    // Over the selection itself, so a selection across blocks loses exactly its own links.
    callbacks->onRemoveLink = [state, selection, close] {
        if (state)
            removeLinkInSelection(*state, selection);
        close();
    };
    callbacks->onDismiss = close;
    entry.build(editor);
    if (auto* menu = qobject_cast<LinkMenu*>(entry.content()))
        menu->field()->setFocus(Qt::PopupFocusReason);
    return true;
}

void removeLinkInSelection(EditorState& editorState, const Selection& selection)
{
    Attributes unlink;
    unlink.set(ScrivletRichTextKeys::href, Json(nullptr));
    formatDelta(editorState, selection, unlink);
}

LinkMenu* currentLinkMenu(EditorState& editorState)
{
    for (QWidget* content : EditorService::of(editorState).popupContents()) {
        if (auto* menu = qobject_cast<LinkMenu*>(content))
            return menu;
    }
    return nullptr;
}

} // namespace scrivlet
