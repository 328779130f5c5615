#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/conflict_state.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/providers/workspace_data.h"
#include "features/sync/data/note_sync_bridge.h"
#include "scrivlet/core/position.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace scrivlet {
class EditorState;
class TimerSource;
} // namespace scrivlet

namespace varnel {

class NoteRepository;
class PendingNoteSaves;

/// The life of the note open in an editor pane, without its widgets: loads the note into an
/// editor state of its own, tracks edits, saves the document one second after the last change
/// and the title when asked, asks for a push and the share update after each save, follows
/// renames, refreshes and conflicts from outside, captures unsaved edits into a conflict, takes
/// the conflict steps and applies the read-only rule. A store access that finds the vault locked
/// locks it. The pane builds its widgets from what this reports.
class NoteSession : public QObject
{
    Q_OBJECT
public:
    /// What a build of the pane reads of the conflict.
    struct ConflictInputs {
        ConflictState state = ConflictState::none;
        ServerConflictNote server;
        ConflictSide side = ConflictSide::local;
    };

    NoteSession(ProviderContainer& container, scrivlet::TimerSource& timers,
                std::optional<QString> noteId, QObject* parent = nullptr);
    /// Unsaved edits are saved (the save takes the document and the title first), then the
    /// editor state is disposed and the loaded text wiped.
    ~NoteSession() override;

    /// The first load; once the pane listens.
    void start();
    /// Another note: the previous note's edits are saved first; the loading state stays until
    /// the new note is loaded.
    void setNoteId(std::optional<QString> noteId);

    const std::optional<QString>& noteId() const { return m_noteId; }
    const std::optional<NoteEntity>& note() const { return m_note; }
    const std::optional<NoteEntity>& localNote() const { return m_localNote; }
    scrivlet::EditorState* editorState() const { return m_editorState.get(); }
    scrivlet::TimerSource& timers() const { return m_timers; }
    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }
    bool isEditorReady() const { return m_isEditorReady; }
    bool isReadOnly() const { return m_isReadOnly; }
    bool isSaving() const { return m_isSaving; }
    bool hasUnsavedContent() const { return m_hasUnsavedContent; }
    bool hasUnsavedTitle() const { return m_hasUnsavedTitle; }
    const std::optional<QString>& displayedSignature() const { return m_displayedSignature; }
    /// The title field's text, as the pane last reported it.
    const QString& titleText() const { return m_titleText; }

    /// The working note with the title text ("Untitled note" when empty) and the document's
    /// stored JSON, as a save stores it. Only while a note is loaded.
    [[nodiscard]] NoteEntity noteToStore() const;
    /// The two-space-indented JSON of the document.
    QString documentJson() const;
    /// The title a note is stored and shown under: "Untitled note" for an empty one.
    [[nodiscard]] static QString titleOrUntitled(const QString& title);

    /// "repo:" and the note id; in conflict "conflict:", the side, the id, the copy's update
    /// time in ms and its content length in UTF-16 units.
    [[nodiscard]] static QString displaySignatureFor(const std::optional<QString>& noteId,
                                                     ConflictSide side,
                                                     const std::optional<NoteEntity>& copy,
                                                     bool inConflict);
    /// The side named by a "conflict:" signature; none for any other.
    [[nodiscard]] static std::optional<ConflictSide>
    conflictSideOf(const std::optional<QString>& signature);

    /// The conflict as it stands, recomputed whenever one of its inputs changes (the note, its
    /// conflict state, the server copy, the side shown, the end of a load).
    ConflictInputs readConflict() const { return m_conflict; }

    // The title field.
    /// The field's text, whatever changed it.
    void setTitleText(const QString& text);
    /// A title edit by the user.
    void _onTitleChanged();
    /// The field lost or took the focus: a title typed meanwhile is saved.
    void onTitleFocusChanged(bool focused);

    // The pointer listener around the editor view.
    void _handleEditorPointerDown(bool shift);

    // The conflict header's steps.
    QCoro::Task<void> _resolveConflict(NoteConflictResolution resolution);
    QCoro::Task<void> _setConflictDeferred();
    QCoro::Task<void> _setConflictBlocked();

Q_SIGNALS:
    /// Something the pane shows changed: it builds again.
    void changed();
    /// The editor state is about to go: views built on it are to go first.
    void editorStateAboutToChange();
    /// A new editor state is in place.
    void editorStateChanged();
    /// A note or another copy of it is shown (the editor state and the signature are new).
    void loaded();
    /// The note could not be opened; no editor state is left.
    void loadFailedChanged();
    /// The title field is to show this text (a load, a rename elsewhere, a refresh).
    void titleReplaced(const QString& title);
    /// A content save that updates the interface stored the note.
    void saved();
    /// The conflict state or the server copy changed.
    void conflictChanged();
    void readOnlyChanged(bool readOnly);
    /// The copy of this side is about to be replaced by another copy.
    void leavingConflictSide(varnel::ConflictSide side);
    /// A resolution succeeded; the note is out of conflict.
    void conflictResolved();
    /// A resolution failed, with the message to show.
    void resolveFailed(const QString& message);

private:
    class AutoShare;

    // Loading and saving.
    QCoro::Task<void> _loadNote();
    /// Shows `note` in a new editor state. With `editsAtRead`, the edit count when `note` was
    /// read: an edit made since (during the yields) wins, and nothing is replaced.
    QCoro::Task<void> _applyLoadedNote(std::optional<NoteEntity> note, QString signature,
                                       bool fromRepository,
                                       std::optional<quint64> editsAtRead = std::nullopt);
    /// The stored note (none when it does not exist); none at all when the read failed, after a
    /// failure that found the vault locked has locked it. Any other failure is passed on.
    static QCoro::Task<std::optional<std::optional<NoteEntity>>>
    readNote(QPointer<NoteSession> self, std::shared_ptr<NoteRepository> repository, QString id);
    void showLoadFailure(const QString& noteId, const std::exception_ptr& failure);
    void dropEditorState();
    void _onContentChanged();
    void _markAsEdited();
    void _scheduleAutoSave();
    void cancelAutoSave();
    QCoro::Task<void> _saveNote(bool updateUi = true);
    /// What the pane has not saved yet is saved now: the vault is locking.
    void saveBeforeLock();
    QCoro::Task<void> _handleClosedDatabase();
    /// A failed store access that found the vault locked (the database closed, the master key
    /// gone) locks it while the session is there, and reports nothing: true then. Any other
    /// failure gives false, or is passed on with `passOnOthers`.
    static QCoro::Task<bool> lockIfVaultLocked(QPointer<NoteSession> self,
                                               std::exception_ptr failure,
                                               bool passOnOthers = false);
    QCoro::Task<void> _saveTitle();

    // Selection listeners.
    void addSelectionListeners();
    void removeSelectionListeners();
    void _snapSelectionOutOfNoteLink();
    void _onShiftClickSelectionChanged();

    // Outside changes and conflicts.
    void onWorkspaceChanged();
    void onConflictStateChanged(const QString& noteId);
    /// The title of this note's tab; none while it has no tab.
    std::optional<QString> openTitleOf(const WorkspaceData& workspace) const;
    /// A rename stored elsewhere (the tree) reaches the title field and the working note.
    void takeRenameFromElsewhere(const QString& title);
    /// The conflict again from its inputs: the read-only rule follows from it and, when another
    /// copy is to be shown, its reload after the frame.
    void updateConflictView();
    std::optional<NoteEntity> copyToShow(ConflictState state, ConflictSide side,
                                         const ServerConflictNote& server) const;
    void scheduleReconcile();
    void _syncDisplayedNoteIfNeeded(bool inConflict, const std::optional<NoteEntity>& copy,
                                    const WorkspaceData& workspace);
    QCoro::Task<void> reconcileDisplayedNote();
    QCoro::Task<void> _refreshNoteIfChanged();
    QCoro::Task<void> _captureUnsavedEditsIntoConflict(QString noteId);
    /// Stores `toStore` (the edits as they stand); what is stored becomes the working note and
    /// the local copy while the session still shows that note: true then.
    static QCoro::Task<bool> storeAsLocalCopy(QPointer<NoteSession> self,
                                              std::shared_ptr<NoteRepository> repository,
                                              NoteEntity toStore);
    QCoro::Task<void> setConflictState(ConflictState state);

    // A note another device deleted under the editor.
    /// The titles of the notes that keep the edits of deleted notes, stamped now.
    std::function<QString(QString)> conflictCopyTitles() const;
    /// Goes on with `copy`, the note that keeps the deleted note's text, without a reload: the
    /// editor state and what is typed into it stay.
    void followKeptCopy(const QString& deletedId, const NoteEntity& copy);
    /// When the note that keeps a deleted note's text exists, shows it (in place when it holds
    /// what the editor shows) and gives true. True as well when keys were typed while the copy
    /// was read: the editor stays, and the next save takes them into the copy.
    QCoro::Task<bool> showKeptCopy(QString deletedId);

    ProviderContainer& m_container;
    scrivlet::TimerSource& m_timers;
    std::shared_ptr<NoteRepository> m_noteRepository;
    SaveStatusNotifier m_saveStatusNotifier;
    std::shared_ptr<NoteSyncBridge> m_sync;
    std::shared_ptr<AutoShare> m_autoShare;
    std::shared_ptr<PendingNoteSaves> m_pendingSaves;
    int m_saveBeforeLock = 0;

    std::optional<QString> m_noteId;
    std::optional<NoteEntity> m_note;
    std::optional<NoteEntity> m_localNote;
    std::unique_ptr<scrivlet::EditorState> m_editorState;
    QString m_titleText;
    bool m_isLoading = false;
    /// A refresh came while a load ran: it is applied once the load ends.
    bool m_refreshAfterLoad = false;
    bool m_loadFailed = false;
    bool m_isEditorReady = false;
    bool m_hasUnsavedContent = false;
    bool m_hasUnsavedTitle = false;
    bool m_isSaving = false;
    bool m_isSavingTitle = false;
    /// A reload of the displayed copy came while a content save ran: it runs once the save ends.
    bool m_reconcileAfterSave = false;
    bool m_isReadOnly = false;
    /// Counts content and title edits, so that a save knows whether the note changed under it.
    quint64 m_editCount = 0;
    quint64 m_autoSaveTimer = 0;
    QMetaObject::Connection m_transactionSubscription;
    int m_snapListener = 0;
    int m_shiftClickListener = 0;
    bool m_isSnappingSelection = false;
    std::optional<scrivlet::Position> m_shiftClickAnchor;
    bool m_isExtendingSelection = false;

    std::optional<QString> m_displayedSignature;
    std::optional<QString> m_pendingSignature;
    std::optional<QString> m_lastOpenTitle;
    /// The open tab's title changed while a load ran: it is applied once the load ends.
    std::optional<QString> m_titleAfterLoad;
    /// A rename from elsewhere came while a content save ran: its end keeps this title.
    std::optional<QString> m_renamedWhileSaving;
    std::optional<int> m_lastRefreshCounter;
    std::optional<ConflictState> m_lastConflictState;
    ConflictInputs m_conflict;

    ProviderSubscription m_workspaceWatch;
};

} // namespace varnel
