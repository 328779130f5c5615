#pragma once

#include "core/providers/editor_settings.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/note_session.h"
#include "features/notes/presentation/providers/workspace_data.h"
#include "features/notes/presentation/widgets/editor/panel_hooks.h"
#include "features/notes/presentation/widgets/editor/paste_format_chip.h"
#include "features/sync/data/note_sync_bridge.h"
#include "render/editor_style.h"
#include "service/block_component_renderer.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QStackedLayout;

namespace scrivlet {
class EditorScrollController;
class EditorState;
class ScrivletEditor;
class TimerSource;
} // namespace scrivlet

namespace varnel {

class EditorToolbar;
class ActiveBlockIndicatorOverlay;
class DocumentSearchBar;
class EditorStatusBar;
class EditorWithScrollbar;
class NoteConflictHeader;
class ConflictSideSwitch;
class NoteDebugView;
class NoteEditorPanelHooks;
class NoteTitleHeader;
class PasteFormatChipHost;

/// The editor pane of one note: shows what its `NoteSession` holds (the note, its title or
/// conflict header, the editor or its JSON) and the slots the toolbar, find bar, paste chip and
/// status bar go into. The session loads, saves and follows the note.
class NoteEditorPanel : public QWidget, public NoteEditorPanelHost
{
    Q_OBJECT
public:
    /// What the pane shows.
    enum class View { empty, loading, notFound, loadError, editor };
    /// How long a load runs before the pane shows the decrypting view. Until then it keeps what
    /// it showed before (or the frame `takeOverFrom` gave it), so that a quick load does not
    /// flash.
    static constexpr int kDecryptingViewDelayMs = 150;

    NoteEditorPanel(ProviderContainer& container, std::optional<QString> noteId,
                    bool compact = false, QWidget* parent = nullptr);
    ~NoteEditorPanel() override;

    /// The pane rebuilt for another note: the previous note's edits are saved first, and the
    /// loading view stays until the new note is loaded.
    void setNoteId(std::optional<QString> noteId);
    const std::optional<QString>& noteId() const { return m_session->noteId(); }
    /// The pane takes the place of `previous`, the pane of the note shown before it: while the
    /// first load is within the delay, `previous`'s last frame stays on screen, and when
    /// `previous` was already showing the decrypting view, this pane goes on showing it.
    void takeOverFrom(NoteEditorPanel& previous);
    /// The decrypting view is on screen: a load has run past the delay.
    bool showsDecryptingView() const;

    /// The note's life behind the pane.
    NoteSession& session() const { return *m_session; }
    View view() const { return m_view; }
    const std::optional<NoteEntity>& note() const { return m_session->note(); }
    const std::optional<NoteEntity>& localNote() const { return m_session->localNote(); }
    /// None also while the pane is being torn down.
    scrivlet::EditorState* editorState() const
    {
        return m_session ? m_session->editorState() : nullptr;
    }
    scrivlet::EditorScrollController* scrollController() const { return m_scrollController.get(); }
    scrivlet::ScrivletEditor* editor() const;
    EditorWithScrollbar* scrollbar() const;
    /// The formatting toolbar; null until an editor is mounted.
    EditorToolbar* toolbar() const;
    NoteTitleHeader* titleHeader() const { return m_titleHeader; }
    QLineEdit* titleField() const;
    /// Null until the note is first shown in conflict.
    NoteConflictHeader* conflictHeader() const { return m_conflictHeader; }
    ConflictSideSwitch* sideSwitch() const { return m_sideSwitch; }
    /// Null until the debug view is first shown.
    NoteDebugView* debugView() const { return m_debugView; }
    /// The top shadow shows that the editor is scrolled away from its top.
    bool isTopShadowShown() const;
    EditorStatusBar* statusBar() const { return m_statusBar; }
    /// The find bar while it is shown, else null.
    DocumentSearchBar* searchBar() const;
    /// The active block band, hover bars and drag handle over the editor.
    ActiveBlockIndicatorOverlay* blockIndicator() const;

    bool isReadOnly() const { return m_session->isReadOnly(); }
    bool isSaving() const { return m_session->isSaving(); }
    bool hasUnsavedContent() const { return m_session->hasUnsavedContent(); }
    bool hasUnsavedTitle() const { return m_session->hasUnsavedTitle(); }
    const std::optional<QString>& displayedSignature() const
    {
        return m_session->displayedSignature();
    }
    double scale() const { return m_scale; }
    const scrivlet::BlockComponentBuilderMap& blockComponentBuilders() const
    {
        return m_blockComponentBuilders;
    }
    const scrivlet::EditorStyle& editorStyle() const { return m_editorStyle; }
    bool showsDebugView() const { return m_showDebugView; }
    /// The find bar's open flag and the query it opens with.
    bool showsDocumentSearch() const { return m_showDocumentSearch; }
    const std::optional<QString>& documentSearchQuery() const { return m_documentSearchQuery; }
    /// How the last rich paste was read, while its chip is shown.
    const std::optional<PasteFormatData>& pasteFormat() const;
    /// The chip of `pasteFormat`; a chip fading out is no longer it.
    PasteFormatChip* pasteFormatChip() const;
    /// The status bar's debug toggle: the JSON view in place of the editor, or back.
    void toggleDebugView();
    /// Puts the keyboard focus in the note once it is shown: in its editor, or in its title
    /// while that is empty.
    void focusWhenLoaded();
    /// The working note with the title field's text ("Untitled note" when empty) and the
    /// document's stored JSON, as a save stores it. Only while a note is loaded.
    [[nodiscard]] NoteEntity noteToStore() const { return m_session->noteToStore(); }
    /// The two-space-indented JSON of the document.
    QString documentJson() const { return m_session->documentJson(); }

    /// "repo:" and the note id; in conflict "conflict:", the side, the id, the copy's update
    /// time in ms and its content length in UTF-16 units.
    [[nodiscard]] static QString displaySignatureFor(const std::optional<QString>& noteId,
                                                     ConflictSide side,
                                                     const std::optional<NoteEntity>& copy,
                                                     bool inConflict)
    {
        return NoteSession::displaySignatureFor(noteId, side, copy, inConflict);
    }
    /// The side named by a "conflict:" signature; none for any other.
    [[nodiscard]] static std::optional<ConflictSide>
    conflictSideOf(const std::optional<QString>& signature)
    {
        return NoteSession::conflictSideOf(signature);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class EditorArea;
    class HeldFrame;

    // What the pane's hooks reach.
    ProviderContainer& container() const override { return m_container; }
    scrivlet::TimerSource& timers() const override { return *m_timers; }
    NoteEditorPanelHooks& hooks() const override;
    void _openDocumentSearch() override;
    void _showPasteFormatChip(QString format, std::optional<QString> html,
                              QString plainText) override;

    /// Marks the pane as painting every pixel of itself while its background is opaque.
    void updateOpaquePainting();
    /// The session's editor state goes: the views built on it go first.
    void dropEditor();
    /// A new editor state: its scroll controller and block builders.
    void adoptEditorState();
    void _restoreConflictScrollOffsetIfNeeded();
    void restorePendingScrollOffset();
    void _closeConflictView();
    void closePage();
    void _focusEditorFromTitle();
    void applyRequestedFocus();

    // Layout.
    void scheduleRebuild();
    void build();
    void showView(View view);
    /// A load began: `frame` stays on screen until the delay has passed.
    void holdFrame(QPixmap frame);
    void showDecryptingView();
    void buildColumn(ConflictState conflictState, const ServerConflictNote& server,
                     ConflictSide side, double scale, double margin);
    // The conflict header and the debug view are made when first shown.
    void ensureConflictHeader();
    void ensureDebugView();
    void mountEditorView();
    void updateTopShadow();
    void _copyJsonToClipboard();
    void _closeDocumentSearch();
    /// The find bar follows the find flag, and starts afresh for a new editor state.
    void updateSearchBar();

    ProviderContainer& m_container;
    const bool m_compact;
    scrivlet::TimerSource* m_timers;
    /// Outlives the editor views whose shortcut lists call it.
    std::unique_ptr<NoteEditorPanelHooks> m_hooks;
    std::unique_ptr<NoteSession> m_session;
    std::unique_ptr<scrivlet::EditorScrollController> m_scrollController;
    scrivlet::EditorStyle m_editorStyle;
    /// What the style was built from.
    AppColors m_themeColors;
    double m_styleScale = 0;
    double m_styleMargin = -1;
    scrivlet::BlockComponentBuilderMap m_blockComponentBuilders;
    double m_scale = 1;
    int m_shadowListener = 0;

    QMap<ConflictSide, double> m_conflictScrollOffsets;
    std::optional<std::pair<ConflictSide, double>> m_pendingScrollRestore;

    bool m_showDebugView = false;
    bool m_showDocumentSearch = false;
    std::optional<QString> m_documentSearchQuery;

    std::unique_ptr<PasteFormatChipHost> m_chipHost;

    View m_view = View::empty;
    bool m_rebuildScheduled = false;
    bool m_focusWhenLoaded = false;
    QStackedLayout* m_stack;
    QWidget* m_emptyView;
    QWidget* m_loadingView = nullptr;
    HeldFrame* m_heldFrame = nullptr;
    quint64 m_decryptingTimer = 0;
    QWidget* m_notFoundView;
    /// "This note could not be opened.": the note's row or document did not open.
    QWidget* m_loadErrorView;
    QWidget* m_column;
    QWidget* m_toolbarSlot;
    QPointer<EditorToolbar> m_toolbar;
    NoteTitleHeader* m_titleHeader;
    NoteConflictHeader* m_conflictHeader = nullptr;
    EditorArea* m_editorArea;
    QWidget* m_compactStrip;
    QWidget* m_editorHost;
    QPointer<EditorWithScrollbar> m_scrollbar;
    QPointer<scrivlet::ScrivletEditor> m_editorView;
    const scrivlet::EditorState* m_editorViewState = nullptr;
    QString m_editorViewKey;
    NoteDebugView* m_debugView = nullptr;
    EditorStatusBar* m_statusBar;
    QPointer<DocumentSearchBar> m_searchBar;
    QPointer<ActiveBlockIndicatorOverlay> m_indicator;
    ConflictSideSwitch* m_sideSwitch;

    ProviderSubscription m_settingsWatch;
    ProviderSubscription m_titlesWatch;
};

} // namespace varnel
