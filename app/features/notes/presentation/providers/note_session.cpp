#include "features/notes/presentation/providers/note_session.h"

#include "core/app_state.h"
#include "core/crypto/wiped_bytes.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/event_loop_yield.h"
#include "core/utils/exceptions.h"
#include "core/utils/timer_wait.h"
#include "core/vault_environment.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_save_events.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/pending_note_saves.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/share/data/note_share_updater.h"
#include "features/sync/data/sync_service.h"
#include "infra/pure/timer_source.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/document.h"
#include "scrivlet/core/json.h"

#include <QDebug>

namespace varnel {

using scrivlet::EditorState;
using scrivlet::Selection;
using scrivlet::SelectionUpdateReason;

namespace {

constexpr int kLoadWaitMs = 50;
constexpr int kAutoSaveDelayMs = 1000;

/// The document of a note's stored content when the stored-document reader takes the text as
/// it stands; none when it refuses it. The reader builds what Document::fromJson builds from the
/// parsed text, without the parsed JSON in between. It refuses a few texts the longer way
/// accepts (a member given twice whose first value is of the wrong kind: the parsed JSON keeps
/// only the last), so a refusal is no verdict on the note.
std::optional<scrivlet::Document> readStoredContent(const QByteArray& text)
{
    try {
        return scrivlet::Document::fromJsonText(text);
    } catch (...) {
        return std::nullopt;
    }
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

} // namespace

// ---- the automatic share update: one at a time, the newest waiting ----

class NoteSession::AutoShare : public std::enable_shared_from_this<AutoShare>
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
        const auto updated =
            co_await attempt([&] { return updater->autoUpdateShare(std::move(note)); });
        m_running = false;
        auto next = std::exchange(m_pending, std::nullopt);
        if (next) {
            trigger(std::move(*next));
        }
        updated.rethrowIfFailed();
    }

    ProviderContainer& m_container;
    bool m_running = false;
    std::optional<NoteEntity> m_pending;
};

// ---- construction and disposal ----

NoteSession::NoteSession(ProviderContainer& container, scrivlet::TimerSource& timers,
                         std::optional<QString> noteId, QObject* parent)
    : QObject(parent), m_container(container), m_timers(timers),
      m_noteRepository(container.read(noteRepositoryProvider)), m_saveStatusNotifier(container),
      m_sync(container.read(noteSyncBridgeProvider)),
      m_autoShare(std::make_shared<AutoShare>(container)),
      m_pendingSaves(container.read(pendingNoteSavesProvider)), m_noteId(std::move(noteId))
{
    // Connected first, so that whoever listens reads the conflict as it now stands.
    connect(this, &NoteSession::changed, this, &NoteSession::updateConflictView);
    connect(this, &NoteSession::conflictChanged, this, &NoteSession::updateConflictView);
    connect(m_sync.get(), &NoteSyncBridge::noteConflictStateChanged, this,
            &NoteSession::onConflictStateChanged);
    connect(m_sync.get(), &NoteSyncBridge::serverConflictNoteChanged, this,
            [this](const QString& noteId) {
                if (noteId == m_noteId) {
                    Q_EMIT conflictChanged();
                }
            });
    m_workspaceWatch = ProviderSubscription(&container.get(workspaceProvider), this,
                                            [this] { onWorkspaceChanged(); });
    m_lastRefreshCounter = Workspace(container).state().refreshCounter;
    // The tab's title as it stands is no rename: only a change of it is (a tab kept from before
    // a pull may name the note as it was, and the load reads it as it is).
    m_lastOpenTitle = openTitleOf(Workspace(container).state());
    m_saveBeforeLock = m_pendingSaves->addFlusher([this] { saveBeforeLock(); });
}

NoteSession::~NoteSession()
{
    m_pendingSaves->removeFlusher(m_saveBeforeLock);
    cancelAutoSave();
    disconnect(m_transactionSubscription);
    if (!m_isReadOnly && m_noteId && (m_hasUnsavedContent || m_hasUnsavedTitle)) {
        // The save takes the document and the title before anything below is torn down.
        m_pendingSaves->track(_saveNote(false), QStringLiteral("Save on close"));
    }
    dropEditorState();
    // The loaded document JSON and title are zero-filled before they are freed (a save still
    // running holds its own copy, which it lets go of in turn).
    for (auto* note : {&m_note, &m_localNote, &m_conflict.server.note}) {
        if (*note) {
            wipeLastCopy((*note)->contentJson);
            wipeLastCopy((*note)->title);
        }
    }
}

void NoteSession::start()
{
    updateConflictView();
    runDetached(_loadNote(), QStringLiteral("Note load"));
}

void NoteSession::dropEditorState()
{
    if (m_isEditorReady) {
        removeSelectionListeners();
    }
    Q_EMIT editorStateAboutToChange();
    if (m_editorState) {
        m_editorState->dispose();
    }
    m_editorState.reset();
}

// ---- switching ----

void NoteSession::setNoteId(std::optional<QString> noteId)
{
    if (noteId == m_noteId) {
        return;
    }
    if (m_noteId) {
        m_pendingSaves->track(_saveNote(false), QStringLiteral("Save on switch"));
    }
    m_noteId = std::move(noteId);
    m_lastConflictState.reset();
    m_lastOpenTitle.reset();
    m_titleAfterLoad.reset();
    m_lastOpenTitle = openTitleOf(Workspace(m_container).state());
    runDetached(_loadNote(), QStringLiteral("Note load"));
}

// ---- loading ----

QCoro::Task<void> NoteSession::_loadNote()
{
    QPointer<NoteSession> self(this);
    if (!m_noteId) {
        m_note.reset();
        m_localNote.reset();
        m_displayedSignature.reset();
        Q_EMIT changed();
        co_return;
    }
    m_isLoading = true;
    m_loadFailed = false;
    m_hasUnsavedContent = false;
    Q_EMIT changed();
    co_await waitOn(m_timers, kLoadWaitMs);
    if (!self || !self->m_noteId) {
        co_return;
    }
    const QString id = *m_noteId;
    const auto load = [&]() -> QCoro::Task<void> {
        auto reading = readNote(self, m_noteRepository, id);
        auto note = co_await std::move(reading);
        if (!self || !note) {
            co_return;
        }
        if (!*note) {
            auto following = showKeptCopy(id);
            const bool followed = co_await std::move(following);
            if (!self || followed) {
                co_return;
            }
        }
        auto applying = _applyLoadedNote(std::move(*note), QStringLiteral("repo:") + id, true);
        co_await std::move(applying);
    };
    const auto loaded = co_await attempt(load);
    if (loaded.failed() && self && self->m_noteId == id) {
        showLoadFailure(id, loaded.failure());
    }
}

void NoteSession::showLoadFailure(const QString& noteId, const std::exception_ptr& failure)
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
    dropEditorState();
    m_isEditorReady = false;
    // Nothing below the pane may still read the editor state that went.
    Q_EMIT loadFailedChanged();
    m_note.reset();
    m_localNote.reset();
    // What is shown is the stored note, failed: no reload until something else is to be shown.
    m_displayedSignature = QStringLiteral("repo:") + noteId;
    m_hasUnsavedContent = false;
    m_hasUnsavedTitle = false;
    m_isLoading = false;
    m_loadFailed = true;
    Q_EMIT changed();
}

QCoro::Task<std::optional<std::optional<NoteEntity>>>
NoteSession::readNote(QPointer<NoteSession> self, std::shared_ptr<NoteRepository> repository,
                      QString id)
{
    auto read = co_await attempt([&] { return repository->getNoteById(id); });
    if (!read.failed()) {
        co_return std::move(read).value();
    }
    auto locking = lockIfVaultLocked(self, read.failure(), true);
    co_await std::move(locking);
    co_return std::nullopt;
}

QCoro::Task<void> NoteSession::_applyLoadedNote(std::optional<NoteEntity> note, QString signature,
                                                bool fromRepository,
                                                std::optional<quint64> editsAtRead)
{
    QPointer<NoteSession> self(this);
    // The document is built before anything of the session changes, so that a failure, or a
    // save during the yields, never pairs one note's entity with another note's document.
    std::optional<scrivlet::Document> document;
    if (!note) {
        document.emplace(scrivlet::Document::blank(true));
    } else {
        co_await yieldToEventLoop();
        if (!self) {
            co_return;
        }
        const QByteArray text = note->contentJson.toUtf8();
        // A sound document is read in one pass, straight from the text. Only one the direct
        // reader refuses takes the long way, JSON first and the document next, which reads it
        // the same way and reports what is wrong with it as it always has.
        document = readStoredContent(text);
        scrivlet::Json json;
        if (!document) {
            json = scrivlet::Json::parse(text.begin(), text.end(), nullptr, false);
            if (json.is_discarded() || !json.is_object()) {
                throw FormatException(QStringLiteral("The note's content is not a JSON object"));
            }
        }
        co_await yieldToEventLoop();
        if (!self) {
            co_return;
        }
        if (!document) {
            document.emplace(scrivlet::Document::fromJson(std::move(json)));
        }
    }
    if (editsAtRead && m_editCount != *editsAtRead) {
        co_return;
    }

    if (fromRepository) {
        m_localNote = note;
    }
    m_note = note;
    if (note) {
        Q_EMIT titleReplaced(note->title);
    }
    dropEditorState();
    m_editorState = std::make_unique<EditorState>(std::move(*document), &m_timers);
    Q_EMIT editorStateChanged();
    m_isEditorReady = true;
    m_loadFailed = false;
    m_displayedSignature = signature;
    // Each transaction is told before and after it applies; the content changed once.
    m_transactionSubscription = connect(m_editorState.get(), &EditorState::transactionStream, this,
                                        [this](scrivlet::TransactionTime time) {
                                            if (time == scrivlet::TransactionTime::after) {
                                                _onContentChanged();
                                            }
                                        });
    addSelectionListeners();
    Q_EMIT loaded();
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
    if (const auto title = std::exchange(m_titleAfterLoad, std::nullopt);
        title && m_note && m_note->id == m_noteId && *title != m_note->title &&
        title == m_lastOpenTitle && !m_hasUnsavedTitle && !m_hasUnsavedContent) {
        m_note = m_note->copyWith({.title = *title});
        Q_EMIT titleReplaced(*title);
    }
    Q_EMIT changed();
    if (std::exchange(m_refreshAfterLoad, false) && !m_hasUnsavedContent && !m_hasUnsavedTitle) {
        runDetached(_refreshNoteIfChanged(), QStringLiteral("Note refresh after a load"));
    }
}

// ---- change tracking and saving ----

void NoteSession::_onContentChanged()
{
    if (m_isReadOnly) {
        return;
    }
    ++m_editCount;
    _markAsEdited();
    _scheduleAutoSave();
}

void NoteSession::_markAsEdited()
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

void NoteSession::cancelAutoSave()
{
    if (m_autoSaveTimer != 0) {
        m_timers.cancelTimer(m_autoSaveTimer);
        m_autoSaveTimer = 0;
    }
}

void NoteSession::_scheduleAutoSave()
{
    cancelAutoSave();
    QPointer<NoteSession> self(this);
    m_autoSaveTimer = m_timers.startTimer(kAutoSaveDelayMs, [self] {
        if (!self) {
            return;
        }
        self->m_autoSaveTimer = 0;
        self->m_pendingSaves->track(self->_saveNote(true), QStringLiteral("Auto-save"));
    });
}

void NoteSession::saveBeforeLock()
{
    // A running save is awaited by the lock, which then asks again for what it did not take.
    if (m_isSaving || m_isReadOnly || !m_noteId || !(m_hasUnsavedContent || m_hasUnsavedTitle)) {
        return;
    }
    cancelAutoSave();
    m_pendingSaves->track(_saveNote(false), QStringLiteral("Save before lock"));
}

QCoro::Task<void> NoteSession::_saveNote(bool updateUi)
{
    if (m_isSaving) {
        co_return;
    }
    if (!m_noteId || !m_note || !m_isEditorReady || m_isReadOnly) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    m_isSaving = true;
    m_renamedWhileSaving.reset();
    // Everything the save needs is taken now: after the first await the session may hold
    // another note, or be gone.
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
    if (updateUi) {
        saveStatus.updateStatus(id, SaveStatus::saving);
    }
    const auto copyTitle = conflictCopyTitles();
    const auto store = [&]() -> QCoro::Task<void> {
        auto updating = repository->saveEditedNote(toStore, readUpdatedAt, copyTitle);
        const EditedNoteSave save = co_await std::move(updating);
        const NoteEntity& saved = save.note;
        if (save.dropped) {
            // The note was deleted here: what was typed into it goes with it.
            qWarning().noquote() << QStringLiteral("An edit of a note deleted on this device was "
                                                   "not stored: ") +
                                        id;
            saveStatus.updateStatus(id, SaveStatus::saved);
            if (self && self->m_noteId == id) {
                self->m_hasUnsavedContent = false;
                self->m_hasUnsavedTitle = false;
            }
        }
        if (save.conflicted) {
            qWarning().noquote() << QStringLiteral("An edit met another device's version of the "
                                                   "note and was kept in conflict: ") +
                                        saved.id;
            // The tree's mark and the count follow at once, not at the next pass.
            sync->reportConflictRaised();
        }
        if (save.keptFor && self && self->m_noteId == id) {
            // Another device deleted the note: the pane goes on with the note that keeps the
            // edit, editor and all, so that nothing typed meanwhile is lost.
            saveStatus.updateStatus(id, SaveStatus::saved);
            self->followKeptCopy(id, saved);
        }
        const bool showsIt = self && !save.dropped && self->m_noteId == saved.id;
        // A rename elsewhere that came while the store was writing may have been stored before
        // this save's row: the session, the tab and the tree keep the rename, and the save that
        // follows stores it again.
        const auto renamedSince = showsIt && !save.keptFor
                                      ? std::exchange(self->m_renamedWhileSaving, std::nullopt)
                                      : std::nullopt;
        const NoteEntity stored = renamedSince ? saved.copyWith({.title = *renamedSince}) : saved;
        // Edits made while the store was writing are not in this save: they stay unsaved and
        // get a save of their own (the request their timer made meanwhile was dropped).
        const bool editedSince =
            showsIt && (self->m_editCount != editsCaptured || renamedSince.has_value());
        if (showsIt) {
            self->m_note = stored;
            if (save.conflicted) {
                // The conflict view's local side is what was just stored.
                self->m_localNote = stored;
            }
        }
        saveStatus.updateStatus(saved.id, editedSince ? SaveStatus::edited : SaveStatus::saved);
        if (updateUi && self) {
            Workspace(container).updateOpenNote(stored);
            Q_EMIT self->saved();
            const auto events = container.read(noteSaveEventsProvider);
            Q_EMIT events->noteSaved(stored);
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
        if (!save.dropped) {
            sync->triggerPush();
            autoShare->trigger(saved);
        }
    };
    const auto outcome = co_await attempt(store);
    if (self) {
        self->m_isSaving = false;
        if (std::exchange(self->m_reconcileAfterSave, false)) {
            self->scheduleReconcile();
        }
    }
    if (!outcome.failed()) {
        co_return;
    }
    auto locking = lockIfVaultLocked(self, outcome.failure());
    const bool locked = co_await std::move(locking);
    if (locked) {
        co_return;
    }
    saveStatus.updateStatus(id, SaveStatus::edited);
    if (self && self->m_noteId == id) {
        self->m_hasUnsavedContent = true;
    }
    std::rethrow_exception(outcome.failure());
}

QCoro::Task<bool> NoteSession::lockIfVaultLocked(QPointer<NoteSession> self,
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

QCoro::Task<void> NoteSession::_handleClosedDatabase()
{
    const auto appState = m_container.read(appStateProvider);
    auto locking = appState->lock();
    co_await std::move(locking);
}

QString NoteSession::titleOrUntitled(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled note") : title;
}

NoteEntity NoteSession::noteToStore() const
{
    Q_ASSERT(m_note && m_editorState);
    return m_note->copyWith(
        {.title = titleOrUntitled(m_titleText),
         .contentJson = QString::fromUtf8(m_editorState->document().toJsonText())});
}

QString NoteSession::documentJson() const
{
    return m_editorState ? QString::fromStdString(m_editorState->document().toJson().dump(2))
                         : QString();
}

// ---- selection listeners ----

void NoteSession::addSelectionListeners()
{
    auto& notifier = m_editorState->selectionNotifier();
    m_snapListener = notifier.addListener([this] { _snapSelectionOutOfNoteLink(); });
    m_shiftClickListener = notifier.addListener([this] { _onShiftClickSelectionChanged(); });
}

void NoteSession::removeSelectionListeners()
{
    if (!m_editorState) {
        return;
    }
    auto& notifier = m_editorState->selectionNotifier();
    notifier.removeListener(m_snapListener);
    notifier.removeListener(m_shiftClickListener);
}

void NoteSession::_snapSelectionOutOfNoteLink()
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

void NoteSession::_handleEditorPointerDown(bool shift)
{
    if (!m_editorState) {
        return;
    }
    const auto& selection = m_editorState->selection();
    if (!shift) {
        m_shiftClickAnchor.reset();
    } else if (selection && !selection->isCollapsed()) {
        m_shiftClickAnchor = selection->start;
    }
}

void NoteSession::_onShiftClickSelectionChanged()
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

// ---- outside changes ----

void NoteSession::onWorkspaceChanged()
{
    const WorkspaceData& workspace = Workspace(m_container).state();
    const std::optional<QString> openTitle = openTitleOf(workspace);
    if (openTitle != m_lastOpenTitle) {
        m_lastOpenTitle = openTitle;
        if (openTitle && m_isLoading) {
            // A rename stored while the load ran may have come after its read: the title is
            // taken once the load ends, or the pane would keep the old one.
            m_titleAfterLoad = openTitle;
        } else if (openTitle) {
            takeRenameFromElsewhere(*openTitle);
        }
    }
    const int counter = workspace.refreshCounter;
    const auto previous = std::exchange(m_lastRefreshCounter, counter);
    // A refresh during edits, a save or a load is dropped: the session's own copy is newer, or
    // the load reads the store anyway.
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
    Q_EMIT changed();
}

std::optional<QString> NoteSession::openTitleOf(const WorkspaceData& workspace) const
{
    std::optional<QString> title;
    for (const auto& open : workspace.openNotes) {
        if (open.id == m_noteId) {
            title = open.title;
        }
    }
    return title;
}

void NoteSession::takeRenameFromElsewhere(const QString& title)
{
    // A title being typed in the pane is the newer one: its save stores it over the rename.
    // Unsaved content is no reason to keep the old title: the content's save writes the title
    // too, and would put the old one back.
    if (m_hasUnsavedTitle) {
        return;
    }
    if (titleOrUntitled(m_titleText) != title) {
        Q_EMIT titleReplaced(title);
    }
    if (!m_note || m_note->id != m_noteId || m_note->title == title) {
        return;
    }
    m_note = m_note->copyWith({.title = title});
    if (m_isSaving) {
        // The running save read the title before the rename and may store it after it: its
        // end keeps this title and saves again.
        m_renamedWhileSaving = title;
    }
}

void NoteSession::onConflictStateChanged(const QString& noteId)
{
    if (noteId != m_noteId) {
        return;
    }
    const auto state = m_sync->noteConflictState(noteId);
    const auto previous = std::exchange(m_lastConflictState, state);
    if ((!previous || *previous == ConflictState::none) && state == ConflictState::blocked) {
        runDetached(_captureUnsavedEditsIntoConflict(noteId),
                    QStringLiteral("Capture of unsaved edits"));
    }
    Q_EMIT conflictChanged();
}

QCoro::Task<void> NoteSession::_refreshNoteIfChanged()
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    const QString id = *m_noteId;
    // A read can come back after keys typed since, and after their save: what it gives is
    // older than the editor then, and is dropped (the save meets any change as a conflict).
    const quint64 editsAtRead = m_editCount;
    auto reading = readNote(self, m_noteRepository, id);
    const auto read = co_await std::move(reading);
    if (!self || !read || *read == m_note || m_noteId != id || m_editCount != editsAtRead) {
        co_return;
    }
    // What was typed while the store answered is newer than what it read: its save meets the
    // change (as a conflict, or in the note that keeps a deleted note's text).
    if (m_hasUnsavedContent || m_hasUnsavedTitle || m_isSaving || m_isSavingTitle) {
        co_return;
    }
    if (!*read) {
        auto following = showKeptCopy(id);
        const bool followed = co_await std::move(following);
        // Another refresh may have moved the pane to the copy meanwhile.
        if (!self || followed || m_noteId != id || m_editCount != editsAtRead) {
            co_return;
        }
    }
    const std::optional<NoteEntity>& note = *read;
    if (!note || !m_note || note->contentJson != m_note->contentJson) {
        auto applying = _applyLoadedNote(note, QStringLiteral("repo:") + id, true, editsAtRead);
        co_await std::move(applying);
        co_return;
    }
    if (note->title != m_note->title) {
        m_note = note;
        Q_EMIT titleReplaced(note->title);
        Q_EMIT changed();
        co_return;
    }
    m_note = note;
}

std::function<QString(QString)> NoteSession::conflictCopyTitles() const
{
    const qint64 now = m_container.read(vaultEnvironmentProvider).now();
    return [now](QString title) {
        return SyncService::conflictCopyTitle(title, QDateTime::fromMSecsSinceEpoch(now));
    };
}

void NoteSession::followKeptCopy(const QString& deletedId, const NoteEntity& copy)
{
    m_noteId = copy.id;
    m_note = copy;
    m_localNote = copy;
    m_displayedSignature = QStringLiteral("repo:") + copy.id;
    m_lastConflictState.reset();
    m_lastOpenTitle = copy.title;
    m_titleText = copy.title;
    Q_EMIT titleReplaced(copy.title);
    if (!m_saveStatusNotifier.state().contains(copy.id)) {
        m_saveStatusNotifier.updateStatus(copy.id, SaveStatus::saved);
    }
    // The tab and the tree row of the deleted note become the copy's.
    Workspace(m_container).replaceOpenNote(deletedId, copy);
    Workspace(m_container).signalRowsChanged(RefreshScope{.noteIds = {deletedId, copy.id}});
    Q_EMIT changed();
}

QCoro::Task<bool> NoteSession::showKeptCopy(QString deletedId)
{
    const auto copyId = m_noteRepository->keptCopyOf(deletedId);
    if (!copyId) {
        co_return false;
    }
    QPointer<NoteSession> self(this);
    const quint64 editsAtRead = m_editCount;
    auto reading = readNote(self, m_noteRepository, *copyId);
    const auto read = co_await std::move(reading);
    if (!self || !read || !*read || m_noteId != deletedId) {
        co_return false;
    }
    if (m_isEditorReady && !m_isLoading && m_editCount != editsAtRead) {
        // Keys typed meanwhile are newer than the copy: they stay, and their save goes into it.
        co_return true;
    }
    const NoteEntity& copy = **read;
    if (m_isEditorReady && m_note && !m_isLoading && !m_hasUnsavedContent && !m_hasUnsavedTitle &&
        m_note->contentJson == copy.contentJson) {
        // The copy holds what the editor shows: it stays, and so does what is typed into it.
        followKeptCopy(deletedId, copy);
        co_return true;
    }
    m_noteId = copy.id;
    Workspace(m_container).replaceOpenNote(deletedId, copy);
    auto applying = _applyLoadedNote(copy, QStringLiteral("repo:") + copy.id, true);
    co_await std::move(applying);
    co_return true;
}

QCoro::Task<void> NoteSession::_captureUnsavedEditsIntoConflict(QString noteId)
{
    if (!m_isEditorReady || m_noteId != noteId || !(m_hasUnsavedContent || m_hasUnsavedTitle) ||
        !m_note || m_isLoading) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    const NoteEntity toStore = noteToStore();
    const auto stored =
        co_await attempt([&] { return storeAsLocalCopy(self, m_noteRepository, toStore); });
    if (stored.failed()) {
        auto locking = lockIfVaultLocked(self, stored.failure(), true);
        co_await std::move(locking);
        co_return;
    }
    if (stored.value()) {
        self->m_hasUnsavedContent = false;
        self->m_hasUnsavedTitle = false;
        self->cancelAutoSave();
    }
}

QCoro::Task<bool> NoteSession::storeAsLocalCopy(QPointer<NoteSession> self,
                                                std::shared_ptr<NoteRepository> repository,
                                                NoteEntity toStore)
{
    auto updating = repository->updateNote(toStore);
    const NoteEntity saved = co_await std::move(updating);
    if (!self || self->m_noteId != saved.id) {
        co_return false;
    }
    self->m_note = saved;
    self->m_localNote = saved;
    co_return true;
}

// ---- the conflict view ----

std::optional<NoteEntity> NoteSession::copyToShow(ConflictState state, ConflictSide side,
                                                  const ServerConflictNote& server) const
{
    if (side == ConflictSide::local) {
        return m_localNote ? m_localNote : m_note;
    }
    if (state == ConflictState::none || server.isLoading) {
        return std::nullopt;
    }
    return server.note;
}

QString NoteSession::displaySignatureFor(const std::optional<QString>& noteId, ConflictSide side,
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

std::optional<ConflictSide> NoteSession::conflictSideOf(const std::optional<QString>& signature)
{
    if (!signature || !signature->startsWith(QStringLiteral("conflict:"))) {
        return std::nullopt;
    }
    return signature->section(QLatin1Char(':'), 1, 1) == QLatin1String("server")
               ? ConflictSide::server
               : ConflictSide::local;
}

void NoteSession::updateConflictView()
{
    ConflictInputs inputs;
    inputs.state = m_noteId ? m_sync->noteConflictState(*m_noteId).value_or(ConflictState::none)
                            : ConflictState::none;
    const WorkspaceData& workspace = Workspace(m_container).state();
    inputs.side = workspace.activeConflictSide;
    const ConflictView view = conflictViewFor(inputs.state, inputs.side);
    if (m_noteId && view.inConflict) {
        inputs.server = m_sync->serverConflictNote(*m_noteId);
    }
    if (std::exchange(m_isReadOnly, view.readOnly) != view.readOnly) {
        Q_EMIT readOnlyChanged(view.readOnly);
    }
    const auto copy = copyToShow(inputs.state, inputs.side, inputs.server);
    m_conflict = std::move(inputs);
    _syncDisplayedNoteIfNeeded(view.inConflict, copy, workspace);
}

void NoteSession::_syncDisplayedNoteIfNeeded(bool inConflict, const std::optional<NoteEntity>& copy,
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
        Q_EMIT leavingConflictSide(*side);
    }
    m_pendingSignature = signature;
    scheduleReconcile();
}

void NoteSession::scheduleReconcile()
{
    QPointer<NoteSession> self(this);
    m_timers.startTimer(0, [self] {
        if (self) {
            runDetached(self->reconcileDisplayedNote(), QStringLiteral("Conflict view reload"));
        }
    });
}

QCoro::Task<void> NoteSession::reconcileDisplayedNote()
{
    m_pendingSignature.reset();
    if (!m_noteId || m_isLoading) {
        co_return;
    }
    // A content save in flight may store the edits in conflict and make them the local copy
    // while this reload yields; the reload would then put the older copy back. It runs again
    // once the save has ended, from what the save stored.
    if (m_isSaving) {
        m_reconcileAfterSave = true;
        co_return;
    }
    QPointer<NoteSession> self(this);
    const QString id = *m_noteId;
    const WorkspaceData workspace = Workspace(m_container).state();
    const ConflictState state = m_sync->noteConflictState(id).value_or(ConflictState::none);
    const bool inConflict = conflictViewFor(state, workspace.activeConflictSide).inConflict;
    const ServerConflictNote server =
        inConflict ? m_sync->serverConflictNote(id) : ServerConflictNote{};
    const ConflictSide side = workspace.activeConflictSide;
    auto copy = copyToShow(state, side, server);
    QString signature = displaySignatureFor(m_noteId, side, copy, inConflict);
    if (signature == m_displayedSignature) {
        co_return;
    }
    // Out of conflict the pane shows what the store holds: after a resolution that is the text
    // chosen (Keep Both stores the server's), which the local copy kept here is not.
    if (!copy || !inConflict) {
        auto loading = _loadNote();
        co_await std::move(loading);
        co_return;
    }
    if ((m_hasUnsavedContent || m_hasUnsavedTitle) && m_note && !m_isSaving && m_isEditorReady) {
        const NoteEntity toStore = noteToStore();
        const auto stored =
            co_await attempt([&] { return storeAsLocalCopy(self, m_noteRepository, toStore); });
        if (!self) {
            co_return;
        }
        if (stored.failed()) {
            // The edits stay unsaved and shown; the next build tries again.
            auto locking = lockIfVaultLocked(self, stored.failure());
            const bool locked = co_await std::move(locking);
            if (locked) {
                co_return;
            }
            qWarning().noquote() << QStringLiteral("Saving edits before the conflict view "
                                                   "reload failed: ") +
                                        errorText(stored.failure());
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
        signature = displaySignatureFor(m_noteId, side, copy, inConflict);
    }
    m_isLoading = true;
    Q_EMIT changed();
    auto applying = _applyLoadedNote(copy, signature, side == ConflictSide::local);
    co_await std::move(applying);
}

QCoro::Task<void> NoteSession::_resolveConflict(NoteConflictResolution resolution)
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    const QString id = *m_noteId;
    ProviderContainer& container = m_container;
    const auto sync = container.read(noteSyncBridgeProvider);
    const auto resolve = [&]() -> QCoro::Task<void> {
        auto resolving = sync->resolveNoteConflict(id, resolution);
        co_await std::move(resolving);
        if (self) {
            sync->invalidateServerConflictNote(id);
            Workspace(container).closeConflictNote();
            Workspace(container).signalRefresh();
            auto refreshing = sync->refreshConflicts();
            co_await std::move(refreshing);
            if (self) {
                Q_EMIT self->conflictResolved();
            }
        }
    };
    const auto resolved = co_await attempt(resolve);
    if (resolved.failed() && self) {
        Q_EMIT self->resolveFailed(QStringLiteral("Failed to resolve conflict: ") +
                                   errorDisplayText(resolved.failure()));
    }
}

QCoro::Task<void> NoteSession::_setConflictDeferred()
{
    return setConflictState(ConflictState::deferred);
}

QCoro::Task<void> NoteSession::_setConflictBlocked()
{
    return setConflictState(ConflictState::blocked);
}

QCoro::Task<void> NoteSession::setConflictState(ConflictState state)
{
    if (!m_noteId) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    const QString id = *m_noteId;
    ProviderContainer& container = m_container;
    const auto repository = m_noteRepository;
    const auto sync = m_sync;
    const auto stored = co_await attempt(
        [&] { return repository->setNoteConflictState(id, storedConflictState(state)); });
    if (stored.failed()) {
        auto locking = lockIfVaultLocked(self, stored.failure(), true);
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

// ---- title ----

void NoteSession::setTitleText(const QString& text)
{
    m_titleText = text;
}

void NoteSession::_onTitleChanged()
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

void NoteSession::onTitleFocusChanged(bool focused)
{
    // The header fills the field while it has the focus; the session saves what was typed.
    if (!focused && m_hasUnsavedTitle) {
        m_pendingSaves->track(_saveTitle(), QStringLiteral("Title save"));
    }
}

QCoro::Task<void> NoteSession::_saveTitle()
{
    if (m_isSavingTitle || m_isSaving || !m_noteId || !m_note || m_isReadOnly) {
        co_return;
    }
    QPointer<NoteSession> self(this);
    m_isSavingTitle = true;
    const QString title = titleOrUntitled(m_titleText);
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
        if (save.dropped) {
            // The note's row is gone: a save of the whole note keeps the title with the text
            // (in the note that keeps them, when another device deleted it).
            if (self) {
                self->m_isSavingTitle = false;
                if (self->m_noteId == renamed.id) {
                    self->cancelAutoSave();
                    self->m_pendingSaves->track(self->_saveNote(true),
                                                QStringLiteral("Save of a deleted note's title"));
                }
            }
            co_return;
        }
        if (save.conflicted) {
            sync->reportConflictRaised();
        }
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

} // namespace varnel
