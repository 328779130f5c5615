#include "list_and_overlay/link_menu_opener.h"

#include "core/scrivlet_rich_text_keys.h"
#include "editor_state/editor_state.h"
#include "extensions/command/text_transforms.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/url_utils.h"
#include "list_and_overlay/link_menu.h"
#include "list_and_overlay/selection_menu.h"

#include <QLineEdit>
#include <QPointer>

namespace scrivlet {

namespace {

constexpr qreal menuExtent = 300;

QPointer<LinkMenu>& openMenu()
{
    static QPointer<LinkMenu> menu;
    return menu;
}

// One opening: closed exactly once, whichever way.
struct OpenLinkMenu {
    std::optional<FullScreenOverlayEntry> entry;
    bool closed = false;

    // A menu destroyed without closing (its window went) still lowers the counter.
    ~OpenLinkMenu()
    {
        if (!closed)
            keepEditorFocusNotifier().decrease();
    }

    void close(bool removeEntry)
    {
        if (closed)
            return;
        closed = true;
        keepEditorFocusNotifier().decrease();
        if (removeEntry && entry)
            entry->remove();
    }
};

} // namespace

OverlayPosition linkMenuPosition(const QRectF& rect, const QRectF& editorBox,
                                 const QSize& windowSize)
{
    OverlayPosition position;
    const QPointF centre = rect.center();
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
    const QRectF rect = rects.empty() ? QRectF() : rects.front();
    const OverlayPosition position =
        linkMenuPosition(rect, boxInWindow(editor), editor->window()->size());

    keepEditorFocusNotifier().increase();
    auto open = std::make_shared<OpenLinkMenu>();
    QPointer<EditorState> state(&editorState);
    std::weak_ptr<OpenLinkMenu> weak = open;
    LinkMenu::Callbacks callbacks;
    callbacks.onSubmitted = [state, selection, weak](const QString& text) {
        if (!state || !isUri(text))
            return;
        Attributes link;
        link.set(ScrivletRichTextKeys::href, Json(text.toStdString()));
        formatDelta(*state, selection, link);
        if (auto menu = weak.lock())
            menu->close(true);
    };
    callbacks.onOpenLink = [linkText] { (void)editorLaunchUrl()(linkText); };
    callbacks.onCopyLink = [linkText, weak] {
        (void)ScrivletClipboard::setData(linkText);
        if (auto menu = weak.lock())
            menu->close(true);
    };
    // Over the selection itself, so a selection across blocks loses exactly its own links.
    callbacks.onRemoveLink = [state, selection, weak] {
        if (state)
            removeLinkInSelection(*state, selection);
        if (auto menu = weak.lock())
            menu->close(true);
    };
    callbacks.onDismiss = [weak] {
        if (auto menu = weak.lock())
            menu->close(true);
    };
    open->entry.emplace(
        position,
        [linkText, callbacks, editor, weak]() -> QWidget* {
            auto* menu = new LinkMenu(linkText, callbacks, editor);
            menu->owner = weak.lock();
            openMenu() = menu;
            return menu;
        },
        true,
        [weak] {
            if (auto menu = weak.lock())
                menu->close(false);
        });
    open->entry->build(editor);
    if (LinkMenu* menu = openMenu())
        menu->field()->setFocus(Qt::PopupFocusReason);
    return true;
}

void removeLinkInSelection(EditorState& editorState, const Selection& selection)
{
    Attributes unlink;
    unlink.set(ScrivletRichTextKeys::href, Json(nullptr));
    formatDelta(editorState, selection, unlink);
}

LinkMenu* currentLinkMenu()
{
    return openMenu().data();
}

} // namespace scrivlet
