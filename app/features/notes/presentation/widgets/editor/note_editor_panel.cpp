#include "features/notes/presentation/widgets/editor/note_editor_panel.h"

#include "core/app_state.h"
#include "core/crypto/wiped_bytes.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/utils/event_loop_yield.h"
#include "core/utils/exceptions.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/page_stack.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/text_transforms.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/slash/selection_menu_item.h"
#include "features/auth/presentation/widgets/auth_dialogs.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/pending_note_saves.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/active_block_indicator_overlay.h"
#include "features/notes/presentation/widgets/editor/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/document_search_bar.h"
#include "features/notes/presentation/widgets/editor/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/editor_status_bar.h"
#include "features/notes/presentation/widgets/editor/editor_timers.h"
#include "features/notes/presentation/widgets/editor/editor_with_scrollbar.h"
#include "features/notes/presentation/widgets/editor/image/online_image_dialog.h"
#include "features/notes/presentation/widgets/editor/link_decorator.h"
#include "features/notes/presentation/widgets/editor/note_conflict_header.h"
#include "features/notes/presentation/widgets/editor/note_debug_view.h"
#include "features/notes/presentation/widgets/editor/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/note_title_header.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker_views.h"
#include "features/share/data/note_share_updater.h"
#include "list_and_overlay/overlay_host.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace varnel {

using scrivlet::EditorState;
using scrivlet::Selection;
using scrivlet::SelectionUpdateReason;

namespace {

constexpr int kLoadWaitMs = 50;
constexpr int kAutoSaveDelayMs = 1000;
constexpr int kHeaderHeight = 10;
constexpr int kSideSwitchLift = 54;
constexpr int kChipSlotLift = 56;
constexpr int kChipLifetimeMs = 5000;
constexpr int kChipFadeMs = 350;

/// A column layout without margins or spacing.
QVBoxLayout* flatColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

/// An empty, hidden place that a later piece of the pane fills.
QWidget* emptySlot(const QString& name, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    slot->hide();
    return slot;
}

QString titleOrUntitled(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled note") : title;
}

/// A failure that means the vault is locked: the database closed, or the master key gone.
bool meansLockedVault(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseConnectionClosedException&) {
        return true;
    } catch (const StateError& e) {
        return e.message().contains(QStringLiteral("Master key not available"));
    } catch (...) {
        return false;
    }
}

/// The 10-px band at the top of the editor area that shows the editor has scrolled.
class TopShadow : public QWidget
{
public:
    explicit TopShadow(QWidget* parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("topShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade->setDuration(200);
        QObject::connect(m_fade, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) {
                             m_opacity = value.toDouble();
                             update();
                         });
    }
    bool isShown() const { return m_shown; }
    void setShown(bool shown)
    {
        if (shown == m_shown) {
            return;
        }
        m_shown = shown;
        m_fade->stop();
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(shown ? 1.0 : 0.0);
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0) {
            return;
        }
        const bool dark = AppColorsContext::theme(this).brightness == Brightness::dark;
        const QColor base = dark ? AppColors::withOpacity(Qt::white, 0.08)
                                 : AppColors::withOpacity(Qt::black, 0.12);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, base);
        gradient.setColorAt(1, AppColors::withOpacity(base, 0));
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), gradient);
    }

private:
    QVariantAnimation* m_fade;
    double m_opacity = 0;
    bool m_shown = false;
};

/// The foot of the editor column. The status bar goes here once it exists; until then it holds
/// the status bar's debug toggle alone.
/// The 4-px strip above the editor in compact mode: a tap puts the caret at the start.
class CaretStrip : public QWidget
{
public:
    CaretStrip(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("compactCaretStrip"));
        setFixedHeight(4);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_onTap(); }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ---- the automatic share update: one at a time, the newest waiting ----

class NoteEditorPanel::AutoShare : public std::enable_shared_from_this<AutoShare>
{
public:
    explicit AutoShare(ProviderContainer& container) : m_container(container) {}

    /// `_triggerAutoShareIfNeeded`.
    void trigger(NoteEntity note)
    {
        if (m_running) {
            m_pending = std::move(note);
            return;
        }
        m_running = true;
        runDetached(run(std::move(note)), QStringLiteral("Automatic share update"));
    }

private:
    /// `_runAutoShareUpdate`.
    QCoro::Task<void> run(NoteEntity note)
    {
        const auto keepAlive = shared_from_this();
        const auto updater = m_container.read(noteShareUpdaterProvider);
        std::exception_ptr failure;
        try {
            auto updating = updater->autoUpdateShare(std::move(note));
            co_await std::move(updating);
        } catch (...) {
            failure = std::current_exception();
        }
        m_running = false;
        auto next = std::exchange(m_pending, std::nullopt);
        if (next) {
            trigger(std::move(*next));
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    ProviderContainer& m_container;
    bool m_running = false;
    std::optional<NoteEntity> m_pending;
};

// ---- what the note's shortcut lists and paste ask of the pane ----

/// The pane's answers to its command and character lists. The find bar, the link menus and the
/// colour grid belong to other parts of the pane; until each exists its handler does the least:
/// the colour commands decline, the link menu opens nothing, and a pasted note link or picture
/// goes through the editor's standard paste.
class NoteEditorPanel::PanelHooks final : public DetachedNoteEditorPanelHooks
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
            m_panel._openDocumentSearch();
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
        if (auto* state = m_panel.m_editorState.get()) {
            pasteNoteLink(*state, noteId);
        }
        co_return;
    }

    QCoro::Task<void> _handleImagePaste(QByteArray imageBytes) override
    {
        QPointer<NoteEditorPanel> panel(&m_panel);
        auto* state = m_panel.m_editorState.get();
        const auto remembered = state ? state->selection() : std::nullopt;
        try {
            const QByteArray png = _encodeImageToPng(imageBytes);
            const auto repository = m_panel.m_container.read(imageRepositoryProvider);
            if (!repository) {
                throw std::runtime_error("No image store");
            }
            const QString id = co_await repository->storeImage(png);
            if (!panel || panel->m_editorState.get() != state || !state) {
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
                    4000, {}, *panel->m_timers);
            }
        }
    }

    QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request) override
    {
        return varnel::showNewLinkMenu(std::move(request), m_panel.m_container);
    }

    void _showPasteFormatChip(QString format, std::optional<QString> html,
                              QString plainText) override
    {
        m_panel._showPasteFormatChip(std::move(format), std::move(html), std::move(plainText));
    }

    void _showSlashMenu() override
    {
        auto* state = m_panel.m_editorState.get();
        if (!state) {
            return;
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
        auto* state = m_panel.m_editorState.get();
        if (!state) {
            return;
        }
        state->updateSelectionWithReason(selection, scrivlet::SelectionUpdateReason::uiEvent);
        QPointer<NoteEditorPanel> panel(&m_panel);
        state->scheduleAfterNextFrame([this, panel, selection, callback, retries] {
            if (!panel || !panel->m_editorState) {
                return;
            }
            const auto rects = scrivlet::selectionRectsOf(*panel->m_editorState);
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
        auto* state = m_panel.m_editorState.get();
        if (!state || !state->selection()) {
            return;
        }
        _showAtSelectionCursor(*state->selection(), [this, isNoteLink, node, offset,
                                                     deleteLength](scrivlet::RelativeRect, bool,
                                                                   QRectF caret) {
            NewLinkMenuRequest request;
            request.context = m_panel.m_editorView;
            request.editorState = m_panel.m_editorState.get();
            request.node = node;
            request.offset = offset;
            request.isNoteLink = isNoteLink;
            QWidget* view = m_panel.m_editorView;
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
        auto* state = m_panel.m_editorState.get();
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
        auto* state = panel ? panel->m_editorState.get() : nullptr;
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
                    if (panel && panel->m_editorState.get() == state) {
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
            co_await showContextMenu<int>(scrivlet::OverlayHost::of(panel->m_editorView), position,
                                          std::move(options));
        }
        if (panel && panel->m_editorState.get() == state) {
            state->updateSelectionWithReason(remembered, scrivlet::SelectionUpdateReason::uiEvent);
        }
    }

    /// The emoji popup after "::": at the caret; a pick replaces the two colons, and a popup
    /// closed without one puts the caret back.
    void _showEmojiPickerAtCursor(scrivlet::NodePtr node, int offset)
    {
        auto* state = m_panel.m_editorState.get();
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
        auto* state = m_panel.m_editorState.get();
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
        auto* state = panel ? panel->m_editorState.get() : nullptr;
        if (!state) {
            co_return;
        }
        ContextMenuOptions<int> options;
        options.searchable = false;
        options.items = {[panel, state, target](ContextMenuPanel* menu) -> QWidget* {
            QPointer<ContextMenuPanel> popup(menu);
            return EmojiPickerMenuItem::builder([panel, state, target, popup](const Emoji& emoji) {
                if (panel && panel->m_editorState.get() == state) {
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
            picked =
                co_await showContextMenu<int>(panel->m_editorView, position, std::move(options));
        }
        // After a pick the caret stands after the emoji; only a dismissal puts it back.
        if (!picked && target.restoreIfDismissed && target.selection && panel &&
            panel->m_editorState.get() == state) {
            state->updateSelectionWithReason(*target.selection,
                                             scrivlet::SelectionUpdateReason::uiEvent);
        }
    }

    /// The slash menu's emoji entry: the popup 4 below the caret, inserting at the caret.
    static void showSlashEmojiPicker(QPointer<NoteEditorPanel> panel)
    {
        auto* state = panel ? panel->m_editorState.get() : nullptr;
        const auto rects = state ? scrivlet::selectionRectsOf(*state) : std::vector<QRectF>{};
        const auto position =
            rects.empty() ? std::nullopt : panel->m_hooks->popupPosition(rects.front(), 4);
        if (position) {
            runDetached(showEmojiMenu(panel, *position, {state->selection()}),
                        QStringLiteral("Emoji popup"));
        }
    }

    /// The insets of a popup whose top-left corner is `gap` below the bottom-left of `caret`
    /// (window coordinates), against the window's overlay; none outside a window.
    std::optional<scrivlet::RelativeRect> popupPosition(const QRectF& caret, double gap) const
    {
        QWidget* view = m_panel.m_editorView;
        auto* host = view ? scrivlet::OverlayHost::of(view) : nullptr;
        if (!host) {
            return std::nullopt;
        }
        const QPointF origin = host->mapTo(host->window(), QPoint(0, 0));
        const QRectF box = caret.translated(-origin);
        return scrivlet::RelativeRect{box.left(), box.bottom() + gap, host->width() - box.right(),
                                      host->height() - (box.bottom() + gap)};
    }

    static QCoro::Task<void> showSlashMenu(QPointer<NoteEditorPanel> panel)
    {
        auto* state = panel ? panel->m_editorState.get() : nullptr;
        const auto selection = state ? state->selection() : std::nullopt;
        if (!selection || !selection->isCollapsed()) {
            co_return;
        }
        const auto rects = scrivlet::selectionRectsOf(*state);
        const auto position =
            rects.empty() ? std::nullopt : panel->m_hooks->popupPosition(rects.front(), 4);
        if (!position) {
            co_return;
        }
        const auto block = state->getNodeAtPath(selection->end.path);
        const bool inCell = block && tableCellOf(block);
        ContextMenuOptions<QString> options;
        options.entries = slashMenuEntries(inCell);
        const auto chosen = co_await showContextMenu<QString>(
            scrivlet::OverlayHost::of(panel->m_editorView), *position, std::move(options));
        if (!panel || !panel->m_editorState || panel->m_editorState.get() != state) {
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
        auto& hooks = *panel->m_hooks;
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
        auto* state = panel ? panel->m_editorState.get() : nullptr;
        if (!state) {
            co_return;
        }
        const auto remembered = state->selection();
        std::optional<QString> address;
        {
            KeepEditorFocusScope keepFocus;
            try {
                const auto repository = panel->m_container.read(imageRepositoryProvider);
                if (local) {
                    if (!repository) {
                        throw std::runtime_error("No image store");
                    }
                    address = co_await varnel::pickAndStoreLocalImage(*repository);
                } else {
                    address = co_await varnel::showOnlineImageDialog(panel, repository.get(),
                                                                     *panel->m_timers);
                }
            } catch (const std::exception& failure) {
                if (panel) {
                    showTransientMessage(panel,
                                         QStringLiteral("Failed to insert image: ") +
                                             errorDisplayText(failure),
                                         4000, {}, *panel->m_timers);
                }
                co_return;
            }
        }
        if (!address || address->isEmpty() || !panel || panel->m_editorState.get() != state) {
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
        return varnel::showOnlineImageDialog(context, imageRepository, *m_panel.m_timers);
    }

private:
    NoteEditorPanel& m_panel;
};

// ---- the editor area: editor column, chip slot, side switch, top shadow, find bar slot ----

class NoteEditorPanel::EditorArea : public QWidget
{
public:
    explicit EditorArea(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("editorArea"));
        column = new QWidget(this);
        column->setObjectName(QStringLiteral("editorColumn"));
        flatColumn(column);
        chipSlot = new QWidget(this);
        chipSlot->setObjectName(QStringLiteral("pasteChipSlot"));
        shadow = new TopShadow(this);
        // The find bar is placed here (8 from the top, 16 from the right) once it exists.
        findBarSlot = emptySlot(QStringLiteral("findBarSlot"), this);
        auto* slotLayout = new QHBoxLayout(findBarSlot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
    }

    void place(QWidget* sideSwitch)
    {
        column->setGeometry(rect());
        // The chips of the slot, centred over the column with their bottom edges aligned.
        int chipHeight = 0;
        for (auto* chip : chipSlot->findChildren<PasteFormatChip*>(Qt::FindDirectChildrenOnly))
            chipHeight = std::max(chipHeight, chip->sizeHint().height());
        chipSlot->setGeometry(0, height() - kChipSlotLift - chipHeight, width(), chipHeight);
        for (auto* chip : chipSlot->findChildren<PasteFormatChip*>(Qt::FindDirectChildrenOnly)) {
            const QSize size = chip->sizeHint();
            chip->setGeometry((width() - size.width()) / 2, chipHeight - size.height(),
                              size.width(), size.height());
        }
        chipSlot->setVisible(chipHeight > 0);
        chipSlot->raise();
        if (sideSwitch) {
            const QSize size = sideSwitch->sizeHint();
            sideSwitch->setGeometry((width() - size.width()) / 2,
                                    height() - kSideSwitchLift - size.height(), size.width(),
                                    size.height());
            sideSwitch->raise();
        }
        shadow->setGeometry(0, 0, width(), 10);
        shadow->raise();
        const QSize bar = findBarSlot->sizeHint().expandedTo(QSize(0, 0));
        findBarSlot->setGeometry(width() - 16 - bar.width(), 8, bar.width(), bar.height());
        findBarSlot->raise();
    }

    QWidget* column;
    QWidget* chipSlot;
    TopShadow* shadow;
    QWidget* findBarSlot;
    QPointer<QWidget> sideSwitch;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(sideSwitch);
    }
};

// ---- construction and disposal ----

NoteEditorPanel::NoteEditorPanel(ProviderContainer& container, std::optional<QString> noteId,
                                 std::function<void()> onSaved, bool compact, QWidget* parent)
    : QWidget(parent), m_container(container), m_onSaved(std::move(onSaved)), m_compact(compact),
      m_timers(container.read(editorTimerSourceProvider)),
      m_noteRepository(container.read(noteRepositoryProvider)), m_saveStatusNotifier(container),
      m_sync(container.read(noteSyncBridgeProvider)),
      m_autoShare(std::make_shared<AutoShare>(container)),
      m_pendingSaves(container.read(pendingNoteSavesProvider)),
      m_hooks(std::make_unique<PanelHooks>(*this))
{
    setObjectName(QStringLiteral("noteEditorPanel"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* empty = new ThemedLabel(QStringLiteral("Select a note to edit"), 14, 400,
                                  ColorRoles::textMuted(), this);
    empty->setAlignment(Qt::AlignCenter);
    m_emptyView = empty;
    auto* notFound =
        new ThemedLabel(QStringLiteral("Note not found"), 14, 400, ColorRoles::textPrimary(), this);
    notFound->setAlignment(Qt::AlignCenter);
    m_notFoundView = notFound;
    auto* loadError = new ThemedLabel(QStringLiteral("This note could not be opened."), 14, 400,
                                      ColorRoles::textPrimary(), this);
    loadError->setObjectName(QStringLiteral("noteLoadError"));
    loadError->setAlignment(Qt::AlignCenter);
    m_loadErrorView = loadError;

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("paneColumn"));
    auto* column = flatColumn(m_column);
    // The formatting toolbar: hidden while the debug view is shown, and while the pane is
    // read-only unless the conflict is deferred.
    m_toolbarSlot = emptySlot(QStringLiteral("toolbarSlot"), m_column);
    flatColumn(m_toolbarSlot);
    m_titleHeader = new NoteTitleHeader(m_column);
    m_editorArea = new EditorArea(m_column);
    column->addWidget(m_toolbarSlot);
    column->addWidget(m_titleHeader);
    column->addWidget(m_editorArea, 1);

    auto* editorColumn = static_cast<QVBoxLayout*>(m_editorArea->column->layout());
    m_compactStrip = new CaretStrip(
        [this] {
            if (m_editorState) {
                m_editorState->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                                         SelectionUpdateReason::uiEvent);
            }
        },
        m_editorArea->column);
    m_compactStrip->setVisible(m_compact);
    m_editorHost = new QWidget(m_editorArea->column);
    m_editorHost->setObjectName(QStringLiteral("editorHost"));
    auto* host = new QStackedLayout(m_editorHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_statusBar = new EditorStatusBar(
        container, *m_timers, [this] { toggleDebugView(); }, m_editorArea->column);
    editorColumn->addWidget(m_compactStrip);
    editorColumn->addWidget(m_editorHost, 1);
    editorColumn->addWidget(m_statusBar);

    m_sideSwitch = new ConflictSideSwitch(m_editorArea);
    m_sideSwitch->hide();
    m_editorArea->sideSwitch = m_sideSwitch;

    m_stack->addWidget(m_emptyView);
    m_stack->addWidget(m_notFoundView);
    m_stack->addWidget(m_loadErrorView);
    m_stack->addWidget(m_column);

    connect(m_titleHeader->field(), &QLineEdit::textEdited, this,
            &NoteEditorPanel::_onTitleChanged);
    connect(m_titleHeader, &NoteTitleHeader::tabPressed, this,
            &NoteEditorPanel::_focusEditorFromTitle);
    connect(m_titleHeader->field(), &QLineEdit::returnPressed, this,
            &NoteEditorPanel::_focusEditorFromTitle);
    connect(m_titleHeader, &NoteTitleHeader::focusChanged, this,
            &NoteEditorPanel::onTitleFocusChanged);
    connect(m_titleHeader, &NoteTitleHeader::backClicked, this, &NoteEditorPanel::closePage);
    connect(m_sideSwitch, &ConflictSideSwitch::sideChosen, this,
            [this](ConflictSide side) { Workspace(m_container).setConflictSide(side); });
    connect(m_sync.get(), &NoteSyncBridge::noteConflictStateChanged, this,
            &NoteEditorPanel::onConflictStateChanged);
    connect(m_sync.get(), &NoteSyncBridge::serverConflictNoteChanged, this,
            [this](const QString& noteId) {
                if (noteId == m_noteId) {
                    scheduleRebuild();
                }
            });
    m_workspaceWatch = ProviderSubscription(&container.get(workspaceProvider), this,
                                            [this] { onWorkspaceChanged(); });
    m_settingsWatch = ProviderSubscription(&container.get(editorSettingsProvider), this,
                                           [this] { scheduleRebuild(); });
    // The note-link chips show the titles of the cache: a change redraws them.
    m_titlesWatch = ProviderSubscription(&container.get(noteTitleCacheProvider), this, [this] {
        if (m_editorView) {
            m_editorView->setEditorStyle(m_editorStyle);
        }
    });
    m_lastRefreshCounter = Workspace(container).state().refreshCounter;
    m_saveBeforeLock = m_pendingSaves->addFlusher([this] { saveBeforeLock(); });

    m_noteId = std::move(noteId);
    showView(m_noteId ? View::loading : View::empty);
    runDetached(_loadNote(), QStringLiteral("Note load"));
    scheduleRebuild();
}

NoteEditorPanel::~NoteEditorPanel()
{
    m_pendingSaves->removeFlusher(m_saveBeforeLock);
    cancelAutoSave();
    _pauseChipTimer();
    disconnect(m_transactionSubscription);
    if (!m_isReadOnly && m_noteId && (m_hasUnsavedContent || m_hasUnsavedTitle)) {
        // The save takes the document and the title before anything below is torn down.
        m_pendingSaves->track(_saveNote(false), QStringLiteral("Save on close"));
    }
    dropEditor();
    // The loaded document JSON and title are zero-filled before they are freed (a save still
    // running holds its own copy, which it lets go of in turn).
    for (auto* note : {&m_note, &m_localNote}) {
        if (*note) {
            wipeLastCopy((*note)->contentJson);
            wipeLastCopy((*note)->title);
        }
    }
}

void NoteEditorPanel::dropEditor()
{
    if (m_isEditorReady) {
        removeSelectionListeners();
    }
    // The find bar's service holds the state.
    delete m_searchBar.data();
    delete m_scrollbar.data();
    m_editorViewState = nullptr;
    m_editorViewKey.clear();
    m_shadowListener = 0;
    delete m_toolbar.data();
    if (m_editorState) {
        m_editorState->dispose();
    }
    m_scrollController.reset();
    m_editorState.reset();
}

scrivlet::ScrivletEditor* NoteEditorPanel::editor() const
{
    return m_editorView.data();
}

EditorToolbar* NoteEditorPanel::toolbar() const
{
    return m_toolbar.data();
}

ActiveBlockIndicatorOverlay* NoteEditorPanel::blockIndicator() const
{
    return m_indicator.data();
}

DocumentSearchBar* NoteEditorPanel::searchBar() const
{
    return m_searchBar.data();
}

EditorWithScrollbar* NoteEditorPanel::scrollbar() const
{
    return m_scrollbar.data();
}

QLineEdit* NoteEditorPanel::titleField() const
{
    return m_titleHeader->field();
}

bool NoteEditorPanel::isTopShadowShown() const
{
    return m_editorArea->shadow->isShown();
}

// ---- switching ----

void NoteEditorPanel::setNoteId(std::optional<QString> noteId)
{
    if (noteId == m_noteId) {
        return;
    }
    if (m_noteId) {
        m_pendingSaves->track(_saveNote(false), QStringLiteral("Save on switch"));
    }
    m_noteId = std::move(noteId);
    m_conflictScrollOffsets.clear();
    m_showDocumentSearch = false;
    m_documentSearchQuery.reset();
    m_lastConflictState.reset();
    m_lastOpenTitle.reset();
    for (const auto& open : Workspace(m_container).state().openNotes) {
        if (open.id == m_noteId) {
            m_lastOpenTitle = open.title;
        }
    }
    runDetached(_loadNote(), QStringLiteral("Note load"));
}

// ---- loading ----

QCoro::Task<void> NoteEditorPanel::_loadNote()
{
    QPointer<NoteEditorPanel> self(this);
    if (!m_noteId) {
        m_note.reset();
        m_localNote.reset();
        m_displayedSignature.reset();
        scheduleRebuild();
        co_return;
    }
    m_isLoading = true;
    m_loadFailed = false;
    m_hasUnsavedContent = false;
    scheduleRebuild();
    co_await waitOn(*m_timers, kLoadWaitMs);
    if (!self || !self->m_noteId) {
        co_return;
    }
    const QString id = *m_noteId;
    std::exception_ptr failure;
    try {
        auto reading = readNote(self, m_noteRepository, id);
        auto note = co_await std::move(reading);
        if (!self || !note) {
            co_return;
        }
        auto applying = _applyLoadedNote(std::move(*note), QStringLiteral("repo:") + id, true);
        co_await std::move(applying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && self->m_noteId == id) {
        showLoadFailure(id, failure);
    }
}

void NoteEditorPanel::showLoadFailure(const QString& noteId, const std::exception_ptr& failure)
{
    // A row or document that does not open: the pane says so and keeps no editor, so nothing
    // can be saved over the stored note.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Note %1 could not be opened:").arg(noteId)
                             << errorText(e);
    }
    disconnect(m_transactionSubscription);
    dropEditor();
    m_isEditorReady = false;
    // Nothing below the pane may still read the editor state that went.
    m_statusBar->setInputs(std::nullopt, nullptr, false, m_showDebugView);
    m_note.reset();
    m_localNote.reset();
    // What is shown is the stored note, failed: no reload until something else is to be shown.
    m_displayedSignature = QStringLiteral("repo:") + noteId;
    m_hasUnsavedContent = false;
    m_hasUnsavedTitle = false;
    m_isLoading = false;
    m_loadFailed = true;
    scheduleRebuild();
}

QCoro::Task<std::optional<std::optional<NoteEntity>>>
NoteEditorPanel::readNote(QPointer<NoteEditorPanel> self,
                          std::shared_ptr<NoteRepository> repository, QString id)
{
    std::exception_ptr failure;
    try {
        auto reading = repository->getNoteById(id);
        co_return co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    auto locking = lockIfVaultLocked(self, failure, true);
    co_await std::move(locking);
    co_return std::nullopt;
}

QCoro::Task<void> NoteEditorPanel::_applyLoadedNote(std::optional<NoteEntity> note,
                                                    QString signature, bool fromRepository)
{
    QPointer<NoteEditorPanel> self(this);
    // The document is built before anything of the pane changes, so that a failure, or a save
    // during the yields, never pairs one note's entity with another note's document.
    std::optional<scrivlet::Document> document;
    if (!note) {
        document.emplace(scrivlet::Document::blank(true));
    } else {
        co_await yieldToEventLoop();
        if (!self) {
            co_return;
        }
        const QByteArray text = note->contentJson.toUtf8();
        scrivlet::Json json = scrivlet::Json::parse(text.begin(), text.end(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            throw FormatException(QStringLiteral("The note's content is not a JSON object"));
        }
        co_await yieldToEventLoop();
        if (!self) {
            co_return;
        }
        document.emplace(scrivlet::Document::fromJson(std::move(json)));
    }

    if (fromRepository) {
        m_localNote = note;
    }
    m_note = note;
    if (note) {
        m_titleHeader->field()->setText(note->title);
    }
    dropEditor();
    m_editorState = std::make_unique<EditorState>(std::move(*document), m_timers);
    m_scrollController = std::make_unique<scrivlet::EditorScrollController>(*m_editorState);
    m_scale = m_container.read(editorSettingsProvider).fontZoom / 100;
    m_blockComponentBuilders = NoteEditorAssembly::getBlockComponentBuilders(
        *m_editorState, m_scale, m_container.read(imageRepositoryProvider));
    m_isEditorReady = true;
    m_loadFailed = false;
    m_displayedSignature = signature;
    m_transactionSubscription = connect(m_editorState.get(), &EditorState::transactionStream, this,
                                        [this] { _onContentChanged(); });
    addSelectionListeners();
    _restoreConflictScrollOffsetIfNeeded();
    if (m_isReadOnly) {
        m_hasUnsavedContent = false;
        m_hasUnsavedTitle = false;
        if (m_noteId) {
            m_saveStatusNotifier.updateStatus(*m_noteId, SaveStatus::saved);
        }
    } else if (m_noteId && !m_saveStatusNotifier.state().contains(*m_noteId)) {
        m_saveStatusNotifier.updateStatus(*m_noteId, SaveStatus::saved);
    }
    m_isLoading = false;
    scheduleRebuild();
    if (std::exchange(m_refreshAfterLoad, false) && !m_hasUnsavedContent && !m_hasUnsavedTitle) {
        runDetached(_refreshNoteIfChanged(), QStringLiteral("Note refresh after a load"));
    }
}

void NoteEditorPanel::addSelectionListeners()
{
    auto& notifier = m_editorState->selectionNotifier();
    m_snapListener = notifier.addListener([this] { _snapSelectionOutOfNoteLink(); });
    m_shiftClickListener = notifier.addListener([this] { _onShiftClickSelectionChanged(); });
}

void NoteEditorPanel::removeSelectionListeners()
{
    if (!m_editorState) {
        return;
    }
    auto& notifier = m_editorState->selectionNotifier();
    notifier.removeListener(m_snapListener);
    notifier.removeListener(m_shiftClickListener);
}

// ---- change tracking and saving ----

void NoteEditorPanel::_onContentChanged()
{
    if (m_isReadOnly) {
        return;
    }
    ++m_editCount;
    _markAsEdited();
    _scheduleAutoSave();
}

void NoteEditorPanel::_markAsEdited()
{
    if (!m_noteId) {
        return;
    }
    // Every change is unsaved, also one made while the title or the content is being saved:
    // the flag is what a disposal, a refresh and a title save ask before they act.
    m_hasUnsavedContent = true;
    const auto& states = m_saveStatusNotifier.state();
    const auto it = states.constFind(*m_noteId);
    if (it == states.constEnd() || it->status == SaveStatus::saved) {
        m_saveStatusNotifier.updateStatus(*m_noteId, SaveStatus::edited);
    }
}

void NoteEditorPanel::cancelAutoSave()
{
    if (m_autoSaveTimer != 0) {
        m_timers->cancelTimer(m_autoSaveTimer);
        m_autoSaveTimer = 0;
    }
}

void NoteEditorPanel::_scheduleAutoSave()
{
    cancelAutoSave();
    QPointer<NoteEditorPanel> self(this);
    m_autoSaveTimer = m_timers->startTimer(kAutoSaveDelayMs, [self] {
        if (!self) {
            return;
        }
        self->m_autoSaveTimer = 0;
        self->m_pendingSaves->track(self->_saveNote(true), QStringLiteral("Auto-save"));
    });
}

void NoteEditorPanel::saveBeforeLock()
{
    // A running save is awaited by the lock, which then asks again for what it did not take.
    if (m_isSaving || m_isReadOnly || !m_noteId || !(m_hasUnsavedContent || m_hasUnsavedTitle)) {
        return;
    }
    cancelAutoSave();
    m_pendingSaves->track(_saveNote(false), QStringLiteral("Save before lock"));
}

QCoro::Task<void> NoteEditorPanel::_saveNote(bool updateUi)
{
    if (m_isSaving) {
        co_return;
    }
    if (!m_noteId || !m_note || !m_isEditorReady || m_isReadOnly) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    m_isSaving = true;
    // Everything the save needs is taken now: after the first await the pane may show another
    // note, or be gone.
    const NoteEntity toStore = noteToStore();
    const QString id = toStore.id;
    // The stored version this editing began on: one that a pull replaced meanwhile makes the
    // save a conflict instead of silently overwriting the other device's text.
    const QDateTime readUpdatedAt = m_note->updatedAt.value_or(QDateTime());
    const quint64 editsCaptured = m_editCount;
    const auto repository = m_noteRepository;
    auto saveStatus = m_saveStatusNotifier;
    const auto sync = m_sync;
    const auto autoShare = m_autoShare;
    ProviderContainer& container = m_container;
    const auto onSaved = m_onSaved;
    if (updateUi) {
        saveStatus.updateStatus(id, SaveStatus::saving);
    }
    std::exception_ptr failure;
    try {
        auto updating = repository->saveEditedNote(toStore, readUpdatedAt);
        const EditedNoteSave save = co_await std::move(updating);
        const NoteEntity& saved = save.note;
        if (save.conflicted) {
            qWarning().noquote() << QStringLiteral("An edit met another device's version of the "
                                                   "note and was kept in conflict: ") +
                                        saved.id;
        }
        const bool showsIt = self && self->m_noteId == saved.id;
        // Edits made while the store was writing are not in this save: they stay unsaved and
        // get a save of their own (the request their timer made meanwhile was dropped).
        const bool editedSince = showsIt && self->m_editCount != editsCaptured;
        if (showsIt) {
            self->m_note = saved;
            if (save.conflicted) {
                // The conflict view's local side is what was just stored.
                self->m_localNote = saved;
            }
        }
        saveStatus.updateStatus(saved.id, editedSince ? SaveStatus::edited : SaveStatus::saved);
        if (updateUi && self) {
            Workspace(container).updateOpenNote(saved);
            self->scheduleRebuild();
            if (onSaved) {
                onSaved();
            }
        }
        if (editedSince) {
            self->m_hasUnsavedContent = true;
            if (self->m_autoSaveTimer == 0) {
                self->_scheduleAutoSave();
            }
        } else if (showsIt) {
            self->m_hasUnsavedContent = false;
            self->m_hasUnsavedTitle = false;
        }
        sync->triggerPush();
        autoShare->trigger(saved);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_isSaving = false;
    }
    if (!failure) {
        co_return;
    }
    auto locking = lockIfVaultLocked(self, failure);
    const bool locked = co_await std::move(locking);
    if (locked) {
        co_return;
    }
    saveStatus.updateStatus(id, SaveStatus::edited);
    if (self && self->m_noteId == id) {
        self->m_hasUnsavedContent = true;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> NoteEditorPanel::lockIfVaultLocked(QPointer<NoteEditorPanel> self,
                                                     std::exception_ptr failure, bool passOnOthers)
{
    if (!meansLockedVault(failure)) {
        if (passOnOthers) {
            std::rethrow_exception(failure);
        }
        co_return false;
    }
    if (self) {
        auto locking = self->_handleClosedDatabase();
        co_await std::move(locking);
    }
    co_return true;
}

QCoro::Task<void> NoteEditorPanel::_handleClosedDatabase()
{
    const auto appState = m_container.read(appStateProvider);
    auto locking = appState->lock();
    co_await std::move(locking);
}

// ---- selection listeners ----

void NoteEditorPanel::_snapSelectionOutOfNoteLink()
{
    if (m_isSnappingSelection || !m_editorState) {
        return;
    }
    const auto selection = m_editorState->selection();
    if (!selection || !selection->isCollapsed()) {
        return;
    }
    const auto node = m_editorState->getNodeAtPath(selection->start.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta) {
        return;
    }
    const qint64 offset = selection->start.offset;
    qint64 begin = 0;
    for (const auto& op : *delta) {
        const qint64 end = begin + scrivlet::textOperationLength(op);
        const auto attributes = scrivlet::textOperationAttributes(op);
        if (attributes && begin < offset && offset < end &&
            attributes->string("href").startsWith(QStringLiteral("varnel://note/"))) {
            const qint64 target = end - offset < offset - begin ? end : begin;
            m_isSnappingSelection = true;
            m_editorState->updateSelectionWithReason(
                Selection::collapsed({selection->start.path, int(target)}),
                SelectionUpdateReason::uiEvent);
            m_isSnappingSelection = false;
            return;
        }
        begin = end;
    }
}

void NoteEditorPanel::_handleEditorPointerDown(Qt::KeyboardModifiers modifiers)
{
    if (!m_editorState) {
        return;
    }
    const auto& selection = m_editorState->selection();
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        m_shiftClickAnchor.reset();
    } else if (selection && !selection->isCollapsed()) {
        m_shiftClickAnchor = selection->start;
    }
}

void NoteEditorPanel::_onShiftClickSelectionChanged()
{
    if (m_isExtendingSelection || !m_shiftClickAnchor || !m_editorState) {
        return;
    }
    const scrivlet::Position anchor = *std::exchange(m_shiftClickAnchor, std::nullopt);
    const auto selection = m_editorState->selection();
    if (!selection || selection->start == anchor) {
        return;
    }
    m_isExtendingSelection = true;
    m_editorState->updateSelectionWithReason(Selection{anchor, selection->end},
                                             SelectionUpdateReason::uiEvent);
    m_isExtendingSelection = false;
}

bool NoteEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_editorView && m_editorView->list() && watched == m_editorView->list()->viewport() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        _handleEditorPointerDown(static_cast<QMouseEvent*>(event)->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

// ---- outside changes ----

void NoteEditorPanel::onWorkspaceChanged()
{
    const WorkspaceData& workspace = Workspace(m_container).state();
    std::optional<QString> openTitle;
    for (const auto& open : workspace.openNotes) {
        if (open.id == m_noteId) {
            openTitle = open.title;
        }
    }
    if (openTitle != m_lastOpenTitle) {
        m_lastOpenTitle = openTitle;
        if (openTitle && *openTitle != m_titleHeader->field()->text() && !m_hasUnsavedContent &&
            !m_isLoading) {
            m_titleHeader->field()->setText(*openTitle);
            if (m_note && m_note->id == m_noteId) {
                m_note = m_note->copyWith({.title = *openTitle});
            }
        }
    }
    const int counter = workspace.refreshCounter;
    const auto previous = std::exchange(m_lastRefreshCounter, counter);
    // A refresh during edits, a save or a load is dropped: the pane's own copy is newer, or the
    // load reads the store anyway.
    // A pull that wrote other rows leaves this note as it is.
    const bool concernsThisNote = !workspace.refreshScope ||
                                  (m_noteId && workspace.refreshScope->noteIds.contains(*m_noteId));
    if (previous && *previous != counter && m_noteId && concernsThisNote && !m_hasUnsavedContent &&
        !m_hasUnsavedTitle && !m_isSaving && !m_isSavingTitle) {
        if (m_isLoading) {
            // The load may have read the store before the change: look again once it ends.
            m_refreshAfterLoad = true;
        } else {
            runDetached(_refreshNoteIfChanged(), QStringLiteral("Note refresh"));
        }
    }
    scheduleRebuild();
}

void NoteEditorPanel::onConflictStateChanged(const QString& noteId)
{
    if (noteId != m_noteId) {
        return;
    }
    const auto state = m_sync->noteConflictState(noteId);
    const auto previous = std::exchange(m_lastConflictState, state);
    if ((!previous || *previous == 0) && state == 1) {
        runDetached(_captureUnsavedEditsIntoConflict(noteId),
                    QStringLiteral("Capture of unsaved edits"));
    }
    scheduleRebuild();
}

QCoro::Task<void> NoteEditorPanel::_refreshNoteIfChanged()
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    const QString id = *m_noteId;
    auto reading = readNote(self, m_noteRepository, id);
    const auto read = co_await std::move(reading);
    if (!self || !read || *read == m_note) {
        co_return;
    }
    const std::optional<NoteEntity>& note = *read;
    if (!note || !m_note || note->contentJson != m_note->contentJson) {
        auto applying = _applyLoadedNote(note, QStringLiteral("repo:") + id, true);
        co_await std::move(applying);
        co_return;
    }
    if (note->title != m_note->title) {
        m_note = note;
        m_titleHeader->field()->setText(note->title);
        scheduleRebuild();
        co_return;
    }
    m_note = note;
}

QCoro::Task<void> NoteEditorPanel::_captureUnsavedEditsIntoConflict(QString noteId)
{
    if (!m_isEditorReady || m_noteId != noteId || !(m_hasUnsavedContent || m_hasUnsavedTitle) ||
        !m_note || m_isLoading) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    const NoteEntity toStore = noteToStore();
    const auto repository = m_noteRepository;
    std::exception_ptr failure;
    try {
        auto updating = repository->updateNote(toStore);
        const NoteEntity saved = co_await std::move(updating);
        if (self && self->m_noteId == saved.id) {
            self->m_note = saved;
            self->m_localNote = saved;
            self->m_hasUnsavedContent = false;
            self->m_hasUnsavedTitle = false;
            self->cancelAutoSave();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto locking = lockIfVaultLocked(self, failure, true);
        co_await std::move(locking);
    }
}

std::optional<NoteEntity> NoteEditorPanel::copyToShow(std::int64_t state, ConflictSide side,
                                                      const ServerConflictNote& server) const
{
    if (side == ConflictSide::local) {
        return m_localNote ? m_localNote : m_note;
    }
    if (state == 0 || server.isLoading) {
        return std::nullopt;
    }
    return server.note;
}

QString NoteEditorPanel::displaySignatureFor(const std::optional<QString>& noteId,
                                             ConflictSide side,
                                             const std::optional<NoteEntity>& copy, bool inConflict)
{
    const QString id = noteId.value_or(QStringLiteral("none"));
    if (!inConflict || !copy) {
        return QStringLiteral("repo:") + id;
    }
    const qint64 updatedAt = copy->updatedAt ? copy->updatedAt->toMSecsSinceEpoch() : 0;
    return QStringLiteral("conflict:%1:%2:%3:%4")
        .arg(conflictSideName(side), id, QString::number(updatedAt),
             QString::number(copy->contentJson.size()));
}

std::optional<ConflictSide> NoteEditorPanel::conflictSideOf(const std::optional<QString>& signature)
{
    if (!signature || !signature->startsWith(QStringLiteral("conflict:"))) {
        return std::nullopt;
    }
    return signature->section(QLatin1Char(':'), 1, 1) == QLatin1String("server")
               ? ConflictSide::server
               : ConflictSide::local;
}

void NoteEditorPanel::_syncDisplayedNoteIfNeeded(bool inConflict,
                                                 const std::optional<NoteEntity>& copy,
                                                 const WorkspaceData& workspace)
{
    // Until a load ends, the working note may still be the previous note's: nothing to show yet.
    if (m_isLoading) {
        return;
    }
    const QString signature =
        displaySignatureFor(m_noteId, workspace.activeConflictSide, copy, inConflict);
    if (signature == m_displayedSignature || signature == m_pendingSignature) {
        return;
    }
    if (const auto side = conflictSideOf(m_displayedSignature); side && m_isEditorReady) {
        m_conflictScrollOffsets[*side] = m_scrollController->offsetNotifier().value();
    }
    m_pendingSignature = signature;
    QPointer<NoteEditorPanel> self(this);
    m_timers->startTimer(0, [self] {
        if (self) {
            runDetached(self->reconcileDisplayedNote(), QStringLiteral("Conflict view reload"));
        }
    });
}

QCoro::Task<void> NoteEditorPanel::reconcileDisplayedNote()
{
    m_pendingSignature.reset();
    if (!m_noteId || m_isLoading) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    const QString id = *m_noteId;
    const WorkspaceData workspace = Workspace(m_container).state();
    const std::int64_t state = m_sync->noteConflictState(id).value_or(0);
    const ServerConflictNote server =
        state != 0 ? m_sync->serverConflictNote(id) : ServerConflictNote{};
    const ConflictSide side = workspace.activeConflictSide;
    auto copy = copyToShow(state, side, server);
    QString signature = displaySignatureFor(m_noteId, side, copy, state != 0);
    if (signature == m_displayedSignature) {
        co_return;
    }
    // Out of conflict the pane shows what the store holds: after a resolution that is the text
    // chosen (Keep Both stores the server's), which the local copy kept here is not.
    if (!copy || state == 0) {
        auto loading = _loadNote();
        co_await std::move(loading);
        co_return;
    }
    if ((m_hasUnsavedContent || m_hasUnsavedTitle) && m_note && !m_isSaving && m_isEditorReady) {
        const NoteEntity toStore = noteToStore();
        const auto repository = m_noteRepository;
        std::exception_ptr failure;
        try {
            auto updating = repository->updateNote(toStore);
            const NoteEntity saved = co_await std::move(updating);
            if (self && self->m_noteId == saved.id) {
                self->m_note = saved;
                self->m_localNote = saved;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            // The edits stay unsaved and shown; the next build tries again.
            auto locking = lockIfVaultLocked(self, failure);
            const bool locked = co_await std::move(locking);
            if (locked) {
                co_return;
            }
            qWarning().noquote() << QStringLiteral("Saving edits before the conflict view "
                                                   "reload failed: ") +
                                        errorText(failure);
            co_return;
        }
        if (m_noteId == toStore.id) {
            m_hasUnsavedContent = false;
            m_hasUnsavedTitle = false;
            m_saveStatusNotifier.updateStatus(toStore.id, SaveStatus::saved);
        }
    }
    if (side == ConflictSide::local) {
        // The local copy chosen above may predate what this save (or a capture meanwhile)
        // stored: show the newest, or the older one would become the local copy again.
        copy = copyToShow(state, side, server);
        signature = displaySignatureFor(m_noteId, side, copy, state != 0);
    }
    m_isLoading = true;
    scheduleRebuild();
    auto applying = _applyLoadedNote(copy, signature, side == ConflictSide::local);
    co_await std::move(applying);
}

void NoteEditorPanel::_restoreConflictScrollOffsetIfNeeded()
{
    m_pendingScrollRestore.reset();
    const auto side = conflictSideOf(m_displayedSignature);
    if (!side) {
        return;
    }
    const double offset = m_conflictScrollOffsets.value(*side, 0);
    if (offset > 0) {
        // The jump waits for the first frame of the editor view built for this copy.
        m_pendingScrollRestore = std::make_pair(*side, offset);
    }
}

void NoteEditorPanel::restorePendingScrollOffset()
{
    const auto pending = std::exchange(m_pendingScrollRestore, std::nullopt);
    if (!pending || !m_editorView) {
        return;
    }
    QPointer<NoteEditorPanel> self(this);
    m_editorView->scheduleAfterNextFrame([self, pending] {
        if (!self || conflictSideOf(self->m_displayedSignature) != pending->first ||
            !self->m_scrollController) {
            return;
        }
        if (auto* list = self->m_scrollController->list()) {
            list->setScrollOffset(pending->second);
        }
    });
}

QCoro::Task<void> NoteEditorPanel::_resolveConflict(NoteConflictResolution resolution)
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    const QString id = *m_noteId;
    ProviderContainer& container = m_container;
    const auto sync = container.read(noteSyncBridgeProvider);
    std::exception_ptr failure;
    try {
        auto resolving = sync->resolveNoteConflict(id, resolution);
        co_await std::move(resolving);
        if (self) {
            sync->invalidateServerConflictNote(id);
            Workspace(container).closeConflictNote();
            Workspace(container).signalRefresh();
            auto refreshing = sync->refreshConflicts();
            co_await std::move(refreshing);
            if (self && self->m_compact) {
                self->closePage();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        showTransientMessage(self, QStringLiteral("Failed to resolve conflict: ") +
                                       errorDisplayText(failure));
    }
}

QCoro::Task<void> NoteEditorPanel::setConflictState(std::int64_t state)
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    const QString id = *m_noteId;
    ProviderContainer& container = m_container;
    const auto repository = m_noteRepository;
    const auto sync = m_sync;
    std::exception_ptr failure;
    try {
        auto storing = repository->setNoteConflictState(id, state);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto locking = lockIfVaultLocked(self, failure, true);
        co_await std::move(locking);
        co_return;
    }
    if (!self) {
        co_return;
    }
    Workspace(container).setConflictSide(ConflictSide::local);
    Workspace(container).signalRefresh();
    auto refreshing = sync->refreshConflicts();
    co_await std::move(refreshing);
}

void NoteEditorPanel::_closeConflictView()
{
    Workspace(m_container).closeConflictNote();
    if (m_compact) {
        closePage();
    }
}

void NoteEditorPanel::closePage()
{
    if (auto* pages = PageStack::of(this); pages && pages->canPop()) {
        pages->pop();
    }
}

// ---- title ----

void NoteEditorPanel::_onTitleChanged()
{
    if (m_isReadOnly) {
        return;
    }
    m_hasUnsavedTitle = true;
    ++m_editCount;
    if (m_noteId) {
        m_saveStatusNotifier.updateStatus(*m_noteId, SaveStatus::edited);
    }
}

void NoteEditorPanel::_focusEditorFromTitle()
{
    m_titleHeader->field()->clearFocus();
    if (!m_editorState) {
        return;
    }
    if (m_editorView) {
        m_editorView->setFocus(Qt::OtherFocusReason);
    }
    m_editorState->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                             SelectionUpdateReason::uiEvent);
}

void NoteEditorPanel::onTitleFocusChanged(bool focused)
{
    // The header fills the field while it has the focus; the pane saves what was typed.
    if (!focused && m_hasUnsavedTitle) {
        m_pendingSaves->track(_saveTitle(), QStringLiteral("Title save"));
    }
}

QCoro::Task<void> NoteEditorPanel::_saveTitle()
{
    if (m_isSavingTitle || m_isSaving || !m_noteId || !m_note || m_isReadOnly) {
        co_return;
    }
    QPointer<NoteEditorPanel> self(this);
    m_isSavingTitle = true;
    const QString title = titleOrUntitled(m_titleHeader->field()->text());
    const NoteEntity note = *m_note;
    const auto repository = m_noteRepository;
    auto saveStatus = m_saveStatusNotifier;
    const auto sync = m_sync;
    const auto autoShare = m_autoShare;
    ProviderContainer& container = m_container;
    std::exception_ptr failure;
    try {
        // As a content save: a title typed over a version pulled since is kept in conflict.
        auto renaming = repository->renameEditedNote(note, title);
        const EditedNoteSave save = co_await std::move(renaming);
        const NoteEntity& renamed = save.note;
        if (self && self->m_noteId == renamed.id) {
            self->m_note = renamed;
            self->m_hasUnsavedTitle = false;
            if (!self->m_hasUnsavedContent) {
                saveStatus.updateStatus(renamed.id, SaveStatus::saved);
            }
        }
        if (self) {
            NoteTitleCache(container).set(renamed.id, title);
            Workspace(container).updateOpenNote(renamed);
        }
        sync->triggerPush();
        autoShare->trigger(renamed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_isSavingTitle = false;
    }
    if (failure) {
        auto locking = lockIfVaultLocked(self, failure, true);
        co_await std::move(locking);
    }
}

// ---- layout ----

void NoteEditorPanel::scheduleRebuild()
{
    if (m_rebuildScheduled) {
        return;
    }
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &NoteEditorPanel::build, Qt::QueuedConnection);
}

void NoteEditorPanel::showView(View view)
{
    m_view = view;
    switch (view) {
    case View::empty:
        m_stack->setCurrentWidget(m_emptyView);
        break;
    case View::loading:
        if (!m_loadingView) {
            m_loadingView = new DecryptingView(QStringLiteral("Securely Loading"), this);
            m_stack->addWidget(m_loadingView);
        }
        m_stack->setCurrentWidget(m_loadingView);
        break;
    case View::notFound:
        m_stack->setCurrentWidget(m_notFoundView);
        break;
    case View::loadError:
        m_stack->setCurrentWidget(m_loadErrorView);
        break;
    case View::editor:
        m_stack->setCurrentWidget(m_column);
        break;
    }
    if (view != View::loading && m_loadingView) {
        // The animation runs only while it is shown.
        m_stack->removeWidget(m_loadingView);
        m_loadingView->deleteLater();
        m_loadingView = nullptr;
    }
}

void NoteEditorPanel::build()
{
    m_rebuildScheduled = false;
    // What the conflict view needs, read on every build.
    const std::int64_t conflictState =
        m_noteId ? m_sync->noteConflictState(*m_noteId).value_or(0) : 0;
    const ServerConflictNote server = m_noteId && conflictState != 0
                                          ? m_sync->serverConflictNote(*m_noteId)
                                          : ServerConflictNote{};
    const WorkspaceData& workspace = Workspace(m_container).state();
    const ConflictSide side = workspace.activeConflictSide;
    m_isReadOnly = conflictState == 1 || (conflictState == 2 && side == ConflictSide::server);
    _syncDisplayedNoteIfNeeded(conflictState != 0, copyToShow(conflictState, side, server),
                               workspace);

    const EditorSettings& settings = m_container.read(editorSettingsProvider);
    const double scale = settings.fontZoom / 100;
    const double margin = settings.effectiveMargin(window()->width());
    if (AppColorsContext::hasTheme(this)) {
        const AppColors& colors = AppColorsContext::colors(this);
        const bool themeChanged = colors != m_themeColors;
        if (themeChanged || scale != m_styleScale || margin != m_styleMargin) {
            m_themeColors = colors;
            m_styleScale = scale;
            m_styleMargin = margin;
            m_editorStyle = NoteEditorAssembly::buildEditorStyle(scale, margin, colors);
            QPointer<NoteEditorPanel> self(this);
            m_editorStyle.textSpanDecoratorForAttribute = linkDecoratorForAttribute(
                {.context = this,
                 .container = &m_container,
                 .timers = m_timers,
                 .editorState = [self] { return self ? self->m_editorState.get() : nullptr; },
                 .accent = colors.primary,
                 .muted = colors.textMuted});
            if (m_editorView) {
                m_editorView->setEditorStyle(m_editorStyle);
            }
        }
        if (themeChanged && m_debugView) {
            m_debugView->restyle();
        }
    }

    if (!m_noteId) {
        showView(View::empty);
        return;
    }
    if (m_loadFailed && !m_isLoading) {
        showView(View::loadError);
        return;
    }
    if (m_isLoading || !m_isEditorReady) {
        showView(View::loading);
        return;
    }
    if (scale != m_scale) {
        m_scale = scale;
        m_blockComponentBuilders = NoteEditorAssembly::getBlockComponentBuilders(
            *m_editorState, m_scale, m_container.read(imageRepositoryProvider));
    }
    if (!m_note) {
        showView(View::notFound);
        return;
    }
    buildColumn(conflictState, server, side, scale, margin);
    showView(View::editor);
}

void NoteEditorPanel::buildColumn(std::int64_t conflictState, const ServerConflictNote& server,
                                  ConflictSide side, double scale, double margin)
{
    m_toolbarSlot->setVisible(!m_showDebugView && (!m_isReadOnly || conflictState == 2));
    if (conflictState != 0) {
        m_titleHeader->hide();
        ensureConflictHeader();
        m_conflictHeader->setData(
            {.state = conflictState,
             .title = m_note ? titleOrUntitled(m_note->title) : titleOrUntitled({}),
             .serverPresent = server.note.has_value(),
             .serverLoading = server.isLoading,
             .side = side,
             .compact = m_compact,
             .scale = scale});
        m_conflictHeader->show();
    } else {
        if (m_conflictHeader) {
            m_conflictHeader->hide();
        }
        m_titleHeader->setAppearance(m_compact, scale, margin);
        m_titleHeader->setReadOnly(m_isReadOnly);
        m_titleHeader->show();
    }

    const QString key = NoteEditorAssembly::editorKey(m_scale);
    if (!m_editorView || m_editorViewState != m_editorState.get() || m_editorViewKey != key) {
        mountEditorView();
    } else if (m_editorView->editorState().editable() == m_isReadOnly) {
        m_editorView->setEditable(!m_isReadOnly);
    }
    auto* host = static_cast<QStackedLayout*>(m_editorHost->layout());
    if (m_showDebugView) {
        ensureDebugView();
        m_debugView->setJson(documentJson());
        host->setCurrentWidget(m_debugView);
    } else if (m_scrollbar) {
        host->setCurrentWidget(m_scrollbar);
    }
    m_statusBar->setInputs(m_note, m_editorState.get(), m_isEditorReady, m_showDebugView);
    if (m_indicator) {
        const EditorSettings& settings = m_container.read(editorSettingsProvider);
        m_indicator->setAppearance(margin, settings.showBlockIndicator,
                                   settings.showHoverIndicator);
    }
    updateSearchBar();

    const bool showSwitch = conflictState == 1;
    m_sideSwitch->setVisible(showSwitch);
    m_editorArea->sideSwitch = showSwitch ? m_sideSwitch : nullptr;
    if (showSwitch) {
        m_sideSwitch->setSide(side);
    }
    m_editorArea->place(m_editorArea->sideSwitch);
    updateTopShadow();
}

void NoteEditorPanel::ensureConflictHeader()
{
    if (m_conflictHeader) {
        return;
    }
    m_conflictHeader = new NoteConflictHeader(m_column);
    static_cast<QVBoxLayout*>(m_column->layout())->insertWidget(2, m_conflictHeader);
    connect(m_conflictHeader, &NoteConflictHeader::backClicked, this,
            &NoteEditorPanel::_closeConflictView);
    connect(m_conflictHeader, &NoteConflictHeader::resolve, this,
            [this](NoteConflictResolution resolution) {
                runDetached(_resolveConflict(resolution), QStringLiteral("Conflict resolution"));
            });
    connect(m_conflictHeader, &NoteConflictHeader::resolveLater, this,
            [this] { runDetached(setConflictState(2), QStringLiteral("Resolve later")); });
    connect(m_conflictHeader, &NoteConflictHeader::resolveConflict, this,
            [this] { runDetached(setConflictState(1), QStringLiteral("Resolve conflict")); });
}

void NoteEditorPanel::ensureDebugView()
{
    if (m_debugView) {
        return;
    }
    m_debugView = new NoteDebugView(m_editorHost);
    static_cast<QStackedLayout*>(m_editorHost->layout())->addWidget(m_debugView);
    connect(m_debugView, &NoteDebugView::copyRequested, this,
            &NoteEditorPanel::_copyJsonToClipboard);
}

void NoteEditorPanel::mountEditorView()
{
    delete m_scrollbar.data();
    scrivlet::ScrivletEditor::Options options;
    options.editorStyle = m_editorStyle;
    options.blockComponentBuilders = m_blockComponentBuilders;
    options.editable = !m_isReadOnly;
    options.timers = m_timers;
    options.commandShortcutEvents = NoteEditorAssembly::commandShortcutEvents(*m_hooks);
    options.characterShortcutEvents = NoteEditorAssembly::characterShortcutEvents(*m_hooks);
    options.editorScrollController = m_scrollController.get();
    if (!m_compact) {
        auto* header = new QWidget;
        header->setObjectName(QStringLiteral("editorHeader"));
        header->setFixedHeight(kHeaderHeight);
        options.header = header;
    }
    // The renderer belongs to the editor state, and a view keeps the one it finds there: a view
    // built for a new zoom brings the builders of that zoom.
    auto renderer = std::make_shared<scrivlet::BlockComponentRenderer>();
    renderer->registerAll(m_blockComponentBuilders);
    scrivlet::EditorService::of(*m_editorState).setRendererService(std::move(renderer));

    auto* editor = new scrivlet::ScrivletEditor(*m_editorState, std::move(options));
    if (!m_toolbar || &m_toolbar->editorState() != m_editorState.get()) {
        delete m_toolbar.data();
        auto* hooks = m_hooks.get();
        m_toolbar = new EditorToolbar(
            *m_editorState, [hooks](QPointF at) { hooks->_showEmojiPicker(at); },
            m_container.read(imageRepositoryProvider).get(), *m_hooks, m_toolbarSlot);
        m_toolbarSlot->layout()->addWidget(m_toolbar);
        // The pane has no transient message yet; the failure goes to the log.
        connect(m_toolbar, &EditorToolbar::transientMessage, this,
                [](const QString& message) { qWarning().noquote() << message; });
    }
    m_editorViewKey = NoteEditorAssembly::editorKey(m_scale);
    editor->setObjectName(m_editorViewKey);
    m_editorView = editor;
    m_editorViewState = m_editorState.get();
    auto* wrapper = new EditorWithScrollbar(*m_editorState, *m_scrollController, *m_timers, editor,
                                            m_compact ? 0 : 1, m_editorHost);
    m_scrollbar = wrapper;
    static_cast<QStackedLayout*>(m_editorHost->layout())->addWidget(wrapper);
    m_indicator =
        new ActiveBlockIndicatorOverlay(*m_editorState, *m_scrollController, *editor, *m_timers);
    if (editor->list()) {
        // Installed after the editor's own filter, so it sees each press first.
        editor->list()->viewport()->installEventFilter(this);
    }
    restorePendingScrollOffset();
    QPointer<NoteEditorPanel> self(this);
    auto& positions = m_scrollController->itemPositionsListener();
    positions.removeListener(m_shadowListener);
    m_shadowListener = positions.addListener([self] {
        if (self) {
            self->updateTopShadow();
        }
    });
}

void NoteEditorPanel::updateTopShadow()
{
    bool shown = false;
    if (m_scrollController && m_editorView && !m_showDebugView) {
        const auto& positions = m_scrollController->itemPositionsListener().value();
        shown = !positions.empty() &&
                std::none_of(positions.begin(), positions.end(),
                             [](const auto& p) { return p.index == 0 && p.itemLeadingEdge >= 0; });
    }
    static_cast<TopShadow*>(m_editorArea->shadow)->setShown(shown);
}

void NoteEditorPanel::toggleDebugView()
{
    m_showDebugView = !m_showDebugView;
    scheduleRebuild();
}

NoteEntity NoteEditorPanel::noteToStore() const
{
    Q_ASSERT(m_note && m_editorState);
    return m_note->copyWith(
        {.title = titleOrUntitled(m_titleHeader->field()->text()),
         .contentJson = QString::fromUtf8(m_editorState->document().toJsonText())});
}

QString NoteEditorPanel::documentJson() const
{
    return m_editorState ? QString::fromStdString(m_editorState->document().toJson().dump(2))
                         : QString();
}

void NoteEditorPanel::_copyJsonToClipboard()
{
    QApplication::clipboard()->setText(documentJson());
    showTransientMessage(this, QStringLiteral("JSON copied to clipboard"), 1000);
}

void NoteEditorPanel::_openDocumentSearch()
{
    if (!m_editorState) {
        return;
    }
    if (auto query = _currentSelectionText(*m_editorState); query && !query->isEmpty()) {
        m_documentSearchQuery = std::move(query);
    }
    m_showDocumentSearch = true;
    scheduleRebuild();
}

void NoteEditorPanel::updateSearchBar()
{
    const bool shown = m_showDocumentSearch && m_editorState && !m_showDebugView;
    if (m_searchBar && (!shown || m_searchBar->editorState() != m_editorState.get())) {
        delete m_searchBar.data();
    }
    if (shown && !m_searchBar) {
        m_searchBar = new DocumentSearchBar(
            *m_editorState, *m_timers, [this] { _closeDocumentSearch(); }, m_documentSearchQuery,
            m_editorArea->findBarSlot);
        m_editorArea->findBarSlot->layout()->addWidget(m_searchBar);
    }
    m_editorArea->findBarSlot->setVisible(shown);
}

void NoteEditorPanel::_closeDocumentSearch()
{
    if (!m_showDocumentSearch) {
        return;
    }
    m_showDocumentSearch = false;
    m_documentSearchQuery.reset();
    scheduleRebuild();
}

// ---- the paste-format chip ----

void NoteEditorPanel::_showPasteFormatChip(QString format, std::optional<QString> html,
                                           QString plainText)
{
    _pauseChipTimer();
    m_pasteFormat = PasteFormatData{std::move(format), std::move(html), std::move(plainText)};
    // A new chip starts unhovered and closed, even when it appears under the pointer.
    m_chipHovered = false;
    m_chipListOpen = false;
    showChipFor(m_pasteFormat);
    _resumeChipTimer();
}

void NoteEditorPanel::_resumeChipTimer()
{
    if (m_chipHovered || m_chipListOpen) {
        return;
    }
    _pauseChipTimer();
    QPointer<NoteEditorPanel> self(this);
    m_chipTimer = m_timers->startTimer(kChipLifetimeMs, [self] {
        if (self) {
            self->m_chipTimer = 0;
            self->_dismissPasteFormatChip();
        }
    });
}

void NoteEditorPanel::_pauseChipTimer()
{
    if (m_chipTimer != 0) {
        m_timers->cancelTimer(m_chipTimer);
        m_chipTimer = 0;
    }
}

void NoteEditorPanel::_dismissPasteFormatChip()
{
    _pauseChipTimer();
    m_chipHovered = false;
    m_chipListOpen = false;
    m_pasteFormat.reset();
    showChipFor(std::nullopt);
}

void NoteEditorPanel::showChipFor(const std::optional<PasteFormatData>& data)
{
    const auto fade = [](QWidget* chip, double from, double to) {
        auto* effect = new QGraphicsOpacityEffect(chip);
        effect->setOpacity(from);
        chip->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", chip);
        animation->setDuration(kChipFadeMs);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return animation;
    };
    if (PasteFormatChip* old = m_pasteChip) {
        m_pasteChip = nullptr;
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(fade(old, 1, 0), &QAbstractAnimation::finished, old,
                         &QObject::deleteLater);
    }
    if (data) {
        QPointer<NoteEditorPanel> self(this);
        PasteFormatChip::Callbacks callbacks;
        callbacks.onReparse = [self, text = data->plainText](const QString& option) {
            if (self) {
                self->_reparseAs(option, text);
            }
        };
        callbacks.onDismiss = [self] {
            if (self) {
                self->_dismissPasteFormatChip();
            }
        };
        callbacks.onListOpenChanged = [self](bool open) {
            if (!self) {
                return;
            }
            self->m_chipListOpen = open;
            if (open) {
                self->_pauseChipTimer();
            } else {
                self->_resumeChipTimer();
            }
            self->m_editorArea->place(self->m_editorArea->sideSwitch);
        };
        callbacks.onHoverChanged = [self](bool hovered) {
            if (!self) {
                return;
            }
            self->m_chipHovered = hovered;
            if (hovered) {
                self->_pauseChipTimer();
            } else {
                self->_resumeChipTimer();
            }
        };
        m_pasteChip = new PasteFormatChip(data->format, pasteFormatChipOptions(data->format),
                                          std::move(callbacks), *m_timers, m_editorArea->chipSlot);
        m_pasteChip->show();
        fade(m_pasteChip, 0, 1);
    }
    m_editorArea->place(m_editorArea->sideSwitch);
}

void NoteEditorPanel::_reparseAs(const QString& option, const QString& plainText)
{
    auto* state = m_editorState.get();
    if (!state) {
        return;
    }
    state->undoManager().undo();
    if (m_editorState.get() != state) {
        return;
    }
    if (option == u"Markdown") {
        pasteMarkdown(*state, plainText);
    } else if (option == u"Plain text") {
        scrivlet::NodeList paragraphs;
        for (QString line : plainText.split(QLatin1Char('\n'))) {
            line.remove(QLatin1Char('\r'));
            paragraphs.push_back(scrivlet::paragraphNode({.text = line}));
        }
        if (paragraphs.size() == 1) {
            scrivlet::EditorCopyPaste::pasteSingleLineNode(*state, paragraphs.front());
        } else {
            scrivlet::EditorCopyPaste::pasteMultiLineNodes(*state, paragraphs);
        }
    }
}

void NoteEditorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

void NoteEditorPanel::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    // A theme change repaints every widget of the window: the editor style follows from here.
    if (colors != m_themeColors) {
        scheduleRebuild();
    }
    QPainter painter(this);
    painter.fillRect(rect(), colors.editorBackground);
}

} // namespace varnel
