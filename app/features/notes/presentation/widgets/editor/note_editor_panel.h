#pragma once

#include "core/position.h"
#include "core/providers/editor_settings.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/providers/workspace_data.h"
#include "features/notes/presentation/widgets/editor/paste_format_chip.h"
#include "features/sync/data/note_sync_bridge.h"
#include "render/editor_style.h"
#include "service/block_component_renderer.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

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
class NoteRepository;
class NoteTitleHeader;
class PendingNoteSaves;

/// The editor pane of one note: loads the note into an editor state of its own, saves the
/// document one second after the last change, asks for a push and the share update after each
/// save, follows renames, refreshes and conflicts from outside, and shows the note, its title or
/// conflict header, the editor or its JSON, and the slots the toolbar, find bar, paste chip and
/// status bar go into. A store access that finds the vault locked locks it.
class NoteEditorPanel : public QWidget
{
    Q_OBJECT
public:
    /// What the pane shows.
    enum class View { empty, loading, notFound, loadError, editor };

    NoteEditorPanel(ProviderContainer& container, std::optional<QString> noteId,
                    std::function<void()> onSaved = {}, bool compact = false,
                    QWidget* parent = nullptr);
    ~NoteEditorPanel() override;

    /// The pane rebuilt for another note: the previous note's edits are saved first, and the
    /// loading view stays until the new note is loaded.
    void setNoteId(std::optional<QString> noteId);
    const std::optional<QString>& noteId() const { return m_noteId; }

    View view() const { return m_view; }
    const std::optional<NoteEntity>& note() const { return m_note; }
    const std::optional<NoteEntity>& localNote() const { return m_localNote; }
    scrivlet::EditorState* editorState() const { return m_editorState.get(); }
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

    bool isReadOnly() const { return m_isReadOnly; }
    bool isSaving() const { return m_isSaving; }
    bool hasUnsavedContent() const { return m_hasUnsavedContent; }
    bool hasUnsavedTitle() const { return m_hasUnsavedTitle; }
    const std::optional<QString>& displayedSignature() const { return m_displayedSignature; }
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
    const std::optional<PasteFormatData>& pasteFormat() const { return m_pasteFormat; }
    /// The chip of `pasteFormat`; a chip fading out is no longer it.
    PasteFormatChip* pasteFormatChip() const { return m_pasteChip; }
    /// The status bar's debug toggle: the JSON view in place of the editor, or back.
    void toggleDebugView();
    /// The working note with the title field's text ("Untitled note" when empty) and the
    /// document's stored JSON, as a save stores it. Only while a note is loaded.
    [[nodiscard]] NoteEntity noteToStore() const;
    /// The two-space-indented JSON of the document.
    QString documentJson() const;

    /// "repo:" and the note id; in conflict "conflict:", the side, the id, the copy's update
    /// time in ms and its content length in UTF-16 units.
    [[nodiscard]] static QString displaySignatureFor(const std::optional<QString>& noteId,
                                                     ConflictSide side,
                                                     const std::optional<NoteEntity>& copy,
                                                     bool inConflict);
    /// The side named by a "conflict:" signature; none for any other.
    [[nodiscard]] static std::optional<ConflictSide>
    conflictSideOf(const std::optional<QString>& signature);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class AutoShare;
    class EditorArea;
    class PanelHooks;

    // Loading and saving.
    QCoro::Task<void> _loadNote();
    QCoro::Task<void> _applyLoadedNote(std::optional<NoteEntity> note, QString signature,
                                       bool fromRepository);
    /// The stored note (none when it does not exist); none at all when the read failed, after a
    /// failure that found the vault locked has locked it. Any other failure is passed on.
    static QCoro::Task<std::optional<std::optional<NoteEntity>>>
    readNote(QPointer<NoteEditorPanel> self, std::shared_ptr<NoteRepository> repository,
             QString id);
    void _onContentChanged();
    void _markAsEdited();
    void _scheduleAutoSave();
    void cancelAutoSave();
    QCoro::Task<void> _saveNote(bool updateUi = true);
    /// What the pane has not saved yet is saved now: the vault is locking.
    void saveBeforeLock();
    QCoro::Task<void> _handleClosedDatabase();
    /// A failed store access that found the vault locked (the database closed, the master key
    /// gone) locks it while the pane is there, and reports nothing: true then. Any other failure
    /// gives false, or is passed on with `passOnOthers`.
    static QCoro::Task<bool> lockIfVaultLocked(QPointer<NoteEditorPanel> self,
                                               std::exception_ptr failure,
                                               bool passOnOthers = false);
    void _snapSelectionOutOfNoteLink();
    void _onShiftClickSelectionChanged();
    void _handleEditorPointerDown(Qt::KeyboardModifiers modifiers);
    void addSelectionListeners();
    void removeSelectionListeners();
    void showLoadFailure(const QString& noteId, const std::exception_ptr& failure);
    void dropEditor();

    // Outside changes and conflicts.
    void onWorkspaceChanged();
    void onConflictStateChanged(const QString& noteId);
    std::optional<NoteEntity> copyToShow(std::int64_t state, ConflictSide side,
                                         const ServerConflictNote& server) const;
    void _syncDisplayedNoteIfNeeded(bool inConflict, const std::optional<NoteEntity>& copy,
                                    const WorkspaceData& workspace);
    QCoro::Task<void> reconcileDisplayedNote();
    void _restoreConflictScrollOffsetIfNeeded();
    void restorePendingScrollOffset();
    QCoro::Task<void> _refreshNoteIfChanged();
    QCoro::Task<void> _captureUnsavedEditsIntoConflict(QString noteId);
    QCoro::Task<void> _resolveConflict(NoteConflictResolution resolution);
    QCoro::Task<void> setConflictState(std::int64_t state);
    void _closeConflictView();
    void closePage();

    // Title.
    void _onTitleChanged();
    void _focusEditorFromTitle();
    void onTitleFocusChanged(bool focused);
    QCoro::Task<void> _saveTitle();

    // Layout.
    void scheduleRebuild();
    void build();
    void showView(View view);
    void buildColumn(std::int64_t conflictState, const ServerConflictNote& server,
                     ConflictSide side, double scale, double margin);
    // The conflict header and the debug view are made when first shown.
    void ensureConflictHeader();
    void ensureDebugView();
    void mountEditorView();
    void updateTopShadow();
    void _copyJsonToClipboard();
    void _openDocumentSearch();
    void _closeDocumentSearch();
    /// The find bar follows the find flag, and starts afresh for a new editor state.
    void updateSearchBar();

    // The paste-format chip.
    void _showPasteFormatChip(QString format, std::optional<QString> html, QString plainText);
    void _resumeChipTimer();
    void _pauseChipTimer();
    void _dismissPasteFormatChip();
    void _reparseAs(const QString& option, const QString& plainText);
    /// Replaces the shown chip by one for `m_pasteFormat` (none: no chip), cross-fading.
    void showChipFor(const std::optional<PasteFormatData>& data);

    ProviderContainer& m_container;
    std::function<void()> m_onSaved;
    const bool m_compact;
    scrivlet::TimerSource* m_timers;
    std::shared_ptr<NoteRepository> m_noteRepository;
    SaveStatusNotifier m_saveStatusNotifier;
    std::shared_ptr<NoteSyncBridge> m_sync;
    std::shared_ptr<AutoShare> m_autoShare;
    std::shared_ptr<PendingNoteSaves> m_pendingSaves;
    int m_saveBeforeLock = 0;
    /// Outlives the editor views whose shortcut lists call it.
    std::unique_ptr<PanelHooks> m_hooks;

    std::optional<QString> m_noteId;
    std::optional<NoteEntity> m_note;
    std::optional<NoteEntity> m_localNote;
    std::unique_ptr<scrivlet::EditorState> m_editorState;
    std::unique_ptr<scrivlet::EditorScrollController> m_scrollController;
    scrivlet::EditorStyle m_editorStyle;
    /// What the style was built from.
    AppColors m_themeColors;
    double m_styleScale = 0;
    double m_styleMargin = -1;
    scrivlet::BlockComponentBuilderMap m_blockComponentBuilders;
    double m_scale = 1;
    bool m_isLoading = false;
    /// A refresh came while a load ran: it is applied once the load ends.
    bool m_refreshAfterLoad = false;
    bool m_isEditorReady = false;
    bool m_hasUnsavedContent = false;
    bool m_hasUnsavedTitle = false;
    bool m_isSaving = false;
    bool m_isSavingTitle = false;
    bool m_isReadOnly = false;
    /// Counts content and title edits, so that a save knows whether the pane changed under it.
    quint64 m_editCount = 0;
    quint64 m_autoSaveTimer = 0;
    QMetaObject::Connection m_transactionSubscription;
    int m_snapListener = 0;
    int m_shiftClickListener = 0;
    int m_shadowListener = 0;
    bool m_isSnappingSelection = false;
    std::optional<scrivlet::Position> m_shiftClickAnchor;
    bool m_isExtendingSelection = false;

    std::optional<QString> m_displayedSignature;
    std::optional<QString> m_pendingSignature;
    QMap<ConflictSide, double> m_conflictScrollOffsets;
    std::optional<std::pair<ConflictSide, double>> m_pendingScrollRestore;
    std::optional<QString> m_lastOpenTitle;
    std::optional<int> m_lastRefreshCounter;
    std::optional<std::int64_t> m_lastConflictState;

    bool m_showDebugView = false;
    bool m_showDocumentSearch = false;
    std::optional<QString> m_documentSearchQuery;

    std::optional<PasteFormatData> m_pasteFormat;
    quint64 m_chipTimer = 0;
    bool m_chipHovered = false;
    bool m_chipListOpen = false;
    QPointer<PasteFormatChip> m_pasteChip;

    View m_view = View::empty;
    bool m_rebuildScheduled = false;
    QStackedLayout* m_stack;
    QWidget* m_emptyView;
    QWidget* m_loadingView = nullptr;
    QWidget* m_notFoundView;
    /// "This note could not be opened.": the note's row or document did not open.
    QWidget* m_loadErrorView;
    bool m_loadFailed = false;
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

    ProviderSubscription m_workspaceWatch;
    ProviderSubscription m_settingsWatch;
    ProviderSubscription m_titlesWatch;
};

} // namespace varnel
