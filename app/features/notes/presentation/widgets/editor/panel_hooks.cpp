#include "features/notes/presentation/widgets/editor/panel_hooks.h"

#include "core/storage/image_repository.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/themed_widgets.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/text_transforms.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/slash/selection_menu_item.h"
#include "features/notes/presentation/widgets/editor/blocks/insert_after_selection.h"
#include "features/notes/presentation/widgets/editor/image/online_image_dialog.h"
#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/link_decorator.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/popup_key_hold.h"
#include "features/notes/presentation/widgets/editor/table/table_nodes.h"
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker_views.h"
#include "list_and_overlay/overlay_host.h"

#include <QPointer>

namespace varnel {

/// The pane's answers to its command and character lists. The find bar, the link menus and the
/// colour grid belong to other parts of the pane; until each exists its handler does the least:
/// the colour commands decline, the link menu opens nothing, and a pasted note link or picture
/// goes through the editor's standard paste.
class PanelHooks final : public DetachedNoteEditorPanelHooks
{
public:
    explicit PanelHooks(NoteEditorPanel& panel) : m_panel(panel) {}

    scrivlet::KeyEventResult runPanelCommand(NoteEditorPanelCommand command,
                                             scrivlet::EditorState& editorState) override
    {
        using Command = NoteEditorPanelCommand;
        const auto handledIf = [](bool handled) {
            return handled ? scrivlet::KeyEventResult::handled : scrivlet::KeyEventResult::ignored;
        };
        switch (command) {
        case Command::find:
            host()._openDocumentSearch();
            return scrivlet::KeyEventResult::handled;
        case Command::skipLinkRight:
        case Command::skipLinkLeft:
            return handledIf(
                _handleArrowNavigation(editorState, command == Command::skipLinkRight));
        case Command::tableCellArrowDown:
        case Command::tableCellArrowUp:
            return handledIf(
                _handleTableVerticalArrow(editorState, command == Command::tableCellArrowUp));
        case Command::insertTable:
            return handledIf(
                insertBlockAfterSelectionEnd(editorState, _buildDefaultTableNode(), {0, 0}));
        case Command::insertNoteLink:
        case Command::insertUrlLink: {
            const auto& selection = editorState.selection();
            const auto node = selection ? editorState.getNodeAtPath(selection->end.path) : nullptr;
            if (!node) {
                return scrivlet::KeyEventResult::ignored;
            }
            _showNewLinkMenuAtCursor(command == Command::insertNoteLink, node,
                                     selection->end.offset);
            return scrivlet::KeyEventResult::handled;
        }
        case Command::textColorPicker:
            return _showColorPickerAtCursor(QStringLiteral("font_color"));
        case Command::highlightColorPicker:
            return _showColorPickerAtCursor(QStringLiteral("bg_color"));
        }
        return scrivlet::KeyEventResult::ignored;
    }

    bool handleSpaceTrigger(scrivlet::EditorState& editorState) override
    {
        const SpaceTrigger trigger = spaceTriggerAt(editorState);
        if (trigger == SpaceTrigger::none) {
            return false;
        }
        const auto& selection = *editorState.selection();
        const auto block = editorState.getNodeAtPath(selection.end.path);
        if (trigger == SpaceTrigger::emoji) {
            _showEmojiPickerAtCursor(block, selection.end.offset);
        } else {
            _showNewLinkMenuAtCursor(trigger == SpaceTrigger::noteLink, block, selection.end.offset,
                                     1);
        }
        return true;
    }

    QCoro::Task<void> _handleNoteLinkPaste(QString noteId) override
    {
        if (auto* state = m_panel.editorState()) {
            pasteNoteLink(*state, noteId);
        }
        co_return;
    }

    QCoro::Task<void> _handleImagePaste(QByteArray imageBytes) override
    {
        QPointer<NoteEditorPanel> panel(&m_panel);
        auto* state = m_panel.editorState();
        const auto remembered = state ? state->selection() : std::nullopt;
        try {
            const QByteArray png = _encodeImageToPng(imageBytes);
            const auto repository = host().container().read(imageRepositoryProvider);
            if (!repository) {
                throw std::runtime_error("No image store");
            }
            const QString id = co_await repository->storeImage(png);
            if (!panel || panel->editorState() != state || !state) {
                co_return;
            }
            const auto selection = remembered ? remembered : state->selection();
            if (!selection) {
                co_return;
            }
            insertImageAtSelection(*state, *selection, QStringLiteral("varnel://image/") + id);
        } catch (const std::exception& failure) {
            if (panel) {
                showTransientMessage(
                    panel, QStringLiteral("Failed to paste image: ") + errorDisplayText(failure),
                    4000, {}, hostOf(panel).timers());
            }
        }
    }

    QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request) override
    {
        return varnel::showNewLinkMenu(std::move(request), host().container());
    }

    void _showPasteFormatChip(QString format, std::optional<QString> html,
                              QString plainText) override
    {
        host()._showPasteFormatChip(std::move(format), std::move(html), std::move(plainText));
    }

    void _showSlashMenu() override
    {
        auto* state = m_panel.editorState();
        if (!state) {
            return;
        }
        // What is typed before the menu is there belongs to its search, not to the note.
        releaseSlashKeys();
        if (m_panel.editor()) {
            m_slashKeys = new PopupKeyHold(m_panel.editor());
        }
        // The caret's rectangle is known once the typed "/" has been laid out.
        QPointer<NoteEditorPanel> panel(&m_panel);
        state->scheduleAfterNextFrame([panel] {
            if (panel) {
                runDetached(showSlashMenu(panel), QStringLiteral("Slash menu"));
            }
        });
    }

    /// Places a popup at the caret of `selection` once the editor has laid it out, trying
    /// `retries` more frames when the caret has no rectangle yet.
    void _showAtSelectionCursor(scrivlet::Selection selection,
                                std::function<void(scrivlet::RelativeRect, bool, QRectF)> callback,
                                int retries = 1)
    {
        auto* state = m_panel.editorState();
        if (!state) {
            return;
        }
        state->updateSelectionWithReason(selection, scrivlet::SelectionUpdateReason::uiEvent);
        QPointer<NoteEditorPanel> panel(&m_panel);
        state->scheduleAfterNextFrame([this, panel, selection, callback, retries] {
            if (!panel || !panel->editorState()) {
                return;
            }
            const auto rects = scrivlet::selectionRectsOf(*panel->editorState());
            if (rects.empty()) {
                if (retries > 0) {
                    _showAtSelectionCursor(selection, callback, retries - 1);
                }
                return;
            }
            if (const auto position = popupPosition(rects.front(), 0)) {
                callback(*position, false, rects.front());
            }
        });
    }

    void _showNewLinkMenuAtCursor(bool isNoteLink, scrivlet::NodePtr node, int offset,
                                  int deleteLength = 0)
    {
        auto* state = m_panel.editorState();
        if (!state || !state->selection()) {
            return;
        }
        _showAtSelectionCursor(*state->selection(), [this, isNoteLink, node, offset,
                                                     deleteLength](scrivlet::RelativeRect, bool,
                                                                   QRectF caret) {
            NewLinkMenuRequest request;
            request.context = m_panel.editor();
            request.editorState = m_panel.editorState();
            request.node = node;
            request.offset = offset;
            request.isNoteLink = isNoteLink;
            QWidget* view = m_panel.editor();
            request.anchor =
                view ? QPointF(view->window()->mapToGlobal(QPointF(caret.left(), caret.bottom())))
                     : QPointF();
            request.deleteLength = deleteLength;
            runDetached(showNewLinkMenu(std::move(request)), QStringLiteral("Link menu"));
        });
    }

    /// The colour grid at the caret for `key`: picking sets the selection's colour (none removes
    /// it), and the selection is put back however the menu closes.
    scrivlet::KeyEventResult _showColorPickerAtCursor(const QString& key)
    {
        auto* state = m_panel.editorState();
        if (!state || !state->selection()) {
            return scrivlet::KeyEventResult::ignored;
        }
        const scrivlet::Selection remembered = *state->selection();
        QPointer<NoteEditorPanel> panel(&m_panel);
        _showAtSelectionCursor(
            remembered, [panel, key, remembered](scrivlet::RelativeRect position, bool, QRectF) {
                runDetached(showColorPicker(panel, key, remembered, position),
                            QStringLiteral("Colour picker"));
            });
        return scrivlet::KeyEventResult::handled;
    }

    static QCoro::Task<void> showColorPicker(QPointer<NoteEditorPanel> panel, QString key,
                                             scrivlet::Selection remembered,
                                             scrivlet::RelativeRect position)
    {
        auto* state = panel ? panel->editorState() : nullptr;
        if (!state) {
            co_return;
        }
        const auto current = _getSelectionColor(*state, remembered, key);
        const bool isTextColor = key == u"font_color";
        ContextMenuOptions<int> options;
        options.searchable = false;
        options.items = {[panel, state, key, remembered, current,
                          isTextColor](ContextMenuPanel* menu) -> QWidget* {
            QPointer<ContextMenuPanel> grid(menu);
            return ColorGridMenuItem::builder(
                [panel, state, key, remembered, grid](const std::optional<QColor>& color) {
                    if (panel && panel->editorState() == state) {
                        scrivlet::formatDelta(
                            *state, remembered,
                            scrivlet::Attributes{
                                {key.toStdString(),
                                 color ? scrivlet::Json(toAlphaHex(*color).toStdString())
                                       : scrivlet::Json()}});
                        state->updateSelectionWithReason(remembered,
                                                         scrivlet::SelectionUpdateReason::uiEvent);
                    }
                    if (grid) {
                        grid->closeMenu(std::any(0));
                    }
                },
                current, isTextColor)(menu);
        }};
        {
            KeepEditorFocusScope keepFocus;
            co_await showContextMenu<int>(scrivlet::OverlayHost::of(panel->editor()), position,
                                          std::move(options));
        }
        if (panel && panel->editorState() == state) {
            state->updateSelectionWithReason(remembered, scrivlet::SelectionUpdateReason::uiEvent);
        }
    }

    /// The emoji popup after "::": at the caret; a pick replaces the two colons, and a popup
    /// closed without one puts the caret back.
    void _showEmojiPickerAtCursor(scrivlet::NodePtr node, int offset)
    {
        auto* state = m_panel.editorState();
        if (!state || !state->selection()) {
            return;
        }
        const auto remembered = *state->selection();
        QPointer<NoteEditorPanel> panel(&m_panel);
        _showAtSelectionCursor(remembered, [panel, remembered, node,
                                            offset](scrivlet::RelativeRect position, bool, QRectF) {
            if (panel) {
                runDetached(
                    showEmojiMenu(panel, position,
                                  {remembered, node, offset, 2, /*restoreIfDismissed=*/true}),
                    QStringLiteral("Emoji popup"));
            }
        });
    }

    /// The toolbar's emoji button: the popup directly under `globalPosition`.
    void _showEmojiPicker(QPointF globalPosition) override
    {
        auto* state = m_panel.editorState();
        QWidget* window = m_panel.window();
        if (!state || !window) {
            return;
        }
        const QPointF at = window->mapFromGlobal(globalPosition);
        if (const auto position = popupPosition(QRectF(at, QSizeF(0, 0)), 0)) {
            runDetached(
                showEmojiMenu(QPointer<NoteEditorPanel>(&m_panel), *position, {state->selection()}),
                QStringLiteral("Emoji popup"));
        }
    }

    /// Where a picked emoji goes (`_onEmojiSelected`'s arguments).
    struct EmojiTarget {
        std::optional<scrivlet::Selection> selection;
        scrivlet::NodePtr node = nullptr;
        std::optional<int> offset;
        int deleteLength = 0;
        bool restoreIfDismissed = false;
    };

    static QCoro::Task<void> showEmojiMenu(QPointer<NoteEditorPanel> panel,
                                           scrivlet::RelativeRect position, EmojiTarget target)
    {
        auto* state = panel ? panel->editorState() : nullptr;
        if (!state) {
            co_return;
        }
        ContextMenuOptions<int> options;
        options.searchable = false;
        options.items = {[panel, state, target](ContextMenuPanel* menu) -> QWidget* {
            QPointer<ContextMenuPanel> popup(menu);
            return EmojiPickerMenuItem::builder([panel, state, target, popup](const Emoji& emoji) {
                if (panel && panel->editorState() == state) {
                    _onEmojiSelected(*state, emoji.emoji, target.selection, target.node,
                                     target.offset, target.deleteLength);
                    if (popup) {
                        popup->closeMenu(std::any(0));
                    }
                }
            })(menu);
        }};
        std::optional<int> picked;
        {
            KeepEditorFocusScope keepFocus;
            picked = co_await showContextMenu<int>(panel->editor(), position, std::move(options));
        }
        // After a pick the caret stands after the emoji; only a dismissal puts it back.
        if (!picked && target.restoreIfDismissed && target.selection && panel &&
            panel->editorState() == state) {
            state->updateSelectionWithReason(*target.selection,
                                             scrivlet::SelectionUpdateReason::uiEvent);
        }
    }

    /// The slash menu's emoji entry: the popup 4 below the caret, inserting at the caret.
    static void showSlashEmojiPicker(QPointer<NoteEditorPanel> panel)
    {
        auto* state = panel ? panel->editorState() : nullptr;
        const auto rects = state ? scrivlet::selectionRectsOf(*state) : std::vector<QRectF>{};
        const auto position =
            rects.empty() ? std::nullopt : hooksOf(panel).popupPosition(rects.front(), 4);
        if (position) {
            runDetached(showEmojiMenu(panel, *position, {state->selection()}),
                        QStringLiteral("Emoji popup"));
        }
    }

    /// The insets of a popup whose top-left corner is `gap` below the bottom-left of `caret`
    /// (window coordinates), against the window's overlay; none outside a window.
    std::optional<scrivlet::RelativeRect> popupPosition(const QRectF& caret, double gap) const
    {
        QWidget* view = m_panel.editor();
        auto* host = view ? scrivlet::OverlayHost::of(view) : nullptr;
        if (!host) {
            return std::nullopt;
        }
        const QPointF origin = host->mapTo(host->window(), QPoint(0, 0));
        const QRectF box = caret.translated(-origin);
        return scrivlet::RelativeRect{box.left(), box.bottom() + gap, host->width() - box.right(),
                                      host->height() - (box.bottom() + gap)};
    }

    /// Types the keys held for the slash menu into the note: no menu took them.
    void releaseSlashKeys()
    {
        if (m_slashKeys) {
            m_slashKeys->release();
        }
    }

    static QCoro::Task<void> showSlashMenu(QPointer<NoteEditorPanel> panel)
    {
        // However this ends, keys still held for the menu (it never opened, or closed before it
        // took the focus) are typed into the note, after the selection is back.
        struct ReleaseKeys {
            QPointer<NoteEditorPanel> panel;
            ~ReleaseKeys()
            {
                if (panel) {
                    hooksOf(panel).releaseSlashKeys();
                }
            }
        } releaseKeys{panel};
        auto* state = panel ? panel->editorState() : nullptr;
        const auto selection = state ? state->selection() : std::nullopt;
        if (!selection || !selection->isCollapsed()) {
            co_return;
        }
        const auto rects = scrivlet::selectionRectsOf(*state);
        const auto position =
            rects.empty() ? std::nullopt : hooksOf(panel).popupPosition(rects.front(), 4);
        if (!position) {
            co_return;
        }
        const auto block = state->getNodeAtPath(selection->end.path);
        const bool inCell = block && tableCellOf(block);
        ContextMenuOptions<QString> options;
        options.entries = slashMenuEntries(inCell);
        const auto chosen = co_await showContextMenu<QString>(
            scrivlet::OverlayHost::of(panel->editor()), *position, std::move(options));
        if (!panel || !panel->editorState() || panel->editorState() != state) {
            co_return;
        }
        if (!chosen) {
            state->updateSelectionWithReason(selection, scrivlet::SelectionUpdateReason::uiEvent);
            co_return;
        }
        _deleteSlashAndRestore(*state, *selection);
        if (runSlashBlockAction(*state, *chosen)) {
            co_return;
        }
        auto& hooks = hooksOf(panel);
        const auto caret = state->selection();
        const auto caretBlock = caret ? state->getNodeAtPath(caret->end.path) : nullptr;
        if ((*chosen == u"link_url" || *chosen == u"link_note") && caretBlock) {
            hooks._showNewLinkMenuAtCursor(*chosen == u"link_note", caretBlock, caret->end.offset);
        } else if (*chosen == u"emoji") {
            showSlashEmojiPicker(panel);
        } else if (*chosen == u"image_online" || *chosen == u"image_local") {
            runDetached(_insertImage(panel, *chosen == u"image_local"),
                        QStringLiteral("Insert image"));
        }
    }

    /// A picture from a file or the web goes in place of the caret's block, which moves down.
    static QCoro::Task<void> _insertImage(QPointer<NoteEditorPanel> panel, bool local)
    {
        auto* state = panel ? panel->editorState() : nullptr;
        if (!state) {
            co_return;
        }
        const auto remembered = state->selection();
        std::optional<QString> address;
        {
            KeepEditorFocusScope keepFocus;
            try {
                const auto repository = hostOf(panel).container().read(imageRepositoryProvider);
                if (local) {
                    if (!repository) {
                        throw std::runtime_error("No image store");
                    }
                    address = co_await varnel::pickAndStoreLocalImage(*repository);
                } else {
                    address = co_await varnel::showOnlineImageDialog(panel, repository.get(),
                                                                     hostOf(panel).timers());
                }
            } catch (const std::exception& failure) {
                if (panel) {
                    showTransientMessage(panel,
                                         QStringLiteral("Failed to insert image: ") +
                                             errorDisplayText(failure),
                                         4000, {}, hostOf(panel).timers());
                }
                co_return;
            }
        }
        if (!address || address->isEmpty() || !panel || panel->editorState() != state) {
            co_return;
        }
        const auto selection = remembered ? remembered : state->selection();
        if (selection) {
            insertImageAtSelection(*state, *selection, *address);
        }
    }

    QCoro::Task<std::optional<QString>>
    pickAndStoreLocalImage(ImageRepository& imageRepository) override
    {
        return varnel::pickAndStoreLocalImage(imageRepository);
    }
    QCoro::Task<std::optional<QString>> pickLocalImageFile() override
    {
        return varnel::pickLocalImageFile();
    }
    QCoro::Task<std::optional<QString>>
    showOnlineImageDialog(QWidget* context, ImageRepository* imageRepository) override
    {
        return varnel::showOnlineImageDialog(context, imageRepository, host().timers());
    }

private:
    // The pane's own parts, reached through what it offers its hooks.
    static NoteEditorPanelHost& hostOf(const QPointer<NoteEditorPanel>& panel) { return *panel; }
    NoteEditorPanelHost& host() const { return m_panel; }

    static PanelHooks& hooksOf(const QPointer<NoteEditorPanel>& panel)
    {
        return static_cast<PanelHooks&>(hostOf(panel).hooks());
    }

    NoteEditorPanel& m_panel;
    QPointer<PopupKeyHold> m_slashKeys;
};

std::unique_ptr<NoteEditorPanelHooks> makePanelHooks(NoteEditorPanel& panel)
{
    return std::make_unique<PanelHooks>(panel);
}

} // namespace varnel
