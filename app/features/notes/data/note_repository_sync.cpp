// The sync, conflict and import half of NoteRepository.
#include "features/notes/data/note_repository.h"

#include "core/storage/note_search_text.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "features/notes/data/blob_plaintext.h"
#include "features/notes/domain/entity_json.h"
#include "features/notes/domain/note_references.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;
namespace ej = entity_json;

// A missing time is written as JSON null, not left out, so a sealed blob has the same members
// whatever the note holds. One second after the epoch gives 1000.
Json millisOrNull(const std::optional<QDateTime>& time)
{
    return time ? Json(time->toMSecsSinceEpoch()) : Json(nullptr);
}

// `spec` chooses only the zone the time is expressed in; the instant is the same either way. Zero
// is a real time, the epoch itself, and only an empty optional gives none.
std::optional<QDateTime> fromMillis(const std::optional<std::int64_t>& ms,
                                    Qt::TimeSpec spec = Qt::LocalTime)
{
    return ms ? std::optional(QDateTime::fromMSecsSinceEpoch(*ms, spec)) : std::nullopt;
}

} // namespace

// Conflicted rows are dropped before anything is decrypted, so a conflicted note that does not
// open cannot fail the push list. A kept row that does not open still fails the whole call.
QCoro::Task<std::vector<PendingNoteRecord>> NoteRepository::getPendingNotesForSync()
{
    // A strong reference held across the suspensions: the caller may drop the repository while the
    // database answers, and the members used after each `co_await` would go with it.
    const auto keepAlive = weak_from_this().lock();
    const auto rows = co_await m_db->getPendingNotes();
    const QStringList conflicted = co_await m_db->getPendingNoteConflictIds();
    const QSet<QString> excluded(conflicted.begin(), conflicted.end());
    std::vector<Note> kept;
    for (const Note& row : rows) {
        if (!excluded.contains(row.id)) {
            kept.push_back(row);
        }
    }
    // `kept` is passed as a copy because its blobs are still needed below. Pairing by index relies
    // on `decryptNotes` giving the notes in row order.
    const auto notes = co_await decryptNotes(kept);
    std::vector<PendingNoteRecord> records;
    records.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The blobs are those of the row as read, not sealed again from the note, so that the push
        // can compare them with what the row holds then.
        records.push_back({notes[i], kept[i].lastSyncedServerUpdatedAt, kept[i].encryptedTitle,
                           kept[i].encryptedContent});
    }
    co_return records;
}

QCoro::Task<std::vector<PendingFolderRecord>> NoteRepository::getPendingFoldersForSync()
{
    const auto keepAlive = weak_from_this().lock();
    const auto rows = co_await m_db->getPendingFolders();
    const QStringList conflicted = co_await m_db->getPendingFolderConflictIds();
    const QSet<QString> excluded(conflicted.begin(), conflicted.end());
    std::vector<PendingFolderRecord> records;
    // Read once for all rows and only after both database reads, so a vault locked meanwhile
    // raises here. With no pending folder the key is not touched, and the empty list is given even
    // while locked.
    const WipedBytes keyBytes = rows.empty() ? WipedBytes() : _key().read();
    for (const Folder& row : rows) {
        if (!excluded.contains(row.id)) {
            records.push_back(
                {_decryptFolder(row, keyBytes), row.lastSyncedServerUpdatedAt, row.encryptedName});
        }
    }
    co_return records;
}

// Neither the sync status nor the conflict state is looked at: a synced or conflicted note gets a
// record too, unlike in `getPendingNotesForSync`.
QCoro::Task<std::optional<PendingNoteRecord>> NoteRepository::getNoteSyncRecord(QString noteId)
{
    const auto keepAlive = weak_from_this().lock();
    auto row = co_await m_db->getNoteById(noteId);
    if (!row) {
        co_return std::nullopt;
    }
    // The blobs are copied out first, since the row is moved into `_decryptNote` on the next line
    // and cannot be read after that.
    PendingNoteRecord record{
        {}, row->lastSyncedServerUpdatedAt, row->encryptedTitle, row->encryptedContent};
    record.note = co_await _decryptNote(std::move(*row));
    co_return record;
}

QCoro::Task<std::optional<PendingFolderRecord>>
NoteRepository::getFolderSyncRecord(QString folderId)
{
    const auto keepAlive = weak_from_this().lock();
    const auto row = co_await m_db->getFolderById(folderId);
    if (!row) {
        co_return std::nullopt;
    }
    co_return PendingFolderRecord{_decryptFolder(*row, _key().read()),
                                  row->lastSyncedServerUpdatedAt, row->encryptedName};
}

QCoro::Task<std::vector<PendingNoteTombstone>> NoteRepository::getPendingTombstones()
{
    auto rows = co_await m_db->getPendingTombstones();
    co_return rows;
}

QCoro::Task<std::vector<PendingFolderTombstone>> NoteRepository::getPendingFolderTombstones()
{
    auto rows = co_await m_db->getPendingFolderTombstones();
    co_return rows;
}

// The bytes are a copy that does not follow the live key: they still work after the vault locks,
// so a long batch has to check for a lock itself.
WipedBytes NoteRepository::batchKey() const
{
    return _key().read();
}

QByteArray NoteRepository::sealNoteBlob(const NoteEntity& note, const WipedBytes& key) const
{
    Json json = Json::object();
    json["title"] = note.title.toStdString();
    json["contentJson"] = note.contentJson.toStdString();
    json["folderId"] = ej::textOrNull(note.folderId);
    json["isPinned"] = note.isPinned;
    json["createdAt"] = millisOrNull(note.createdAt);
    json["updatedAt"] = millisOrNull(note.updatedAt);
    // The note id is not a member of the JSON but is authenticated with it: a blob presented under
    // another note's id fails to decrypt instead of opening as that note.
    return m_crypto->encryptWithAadSync(ej::compactUtf8(json), key, note.id.toUtf8());
}

// The folder's own id binds the blob as a note's id does. No update time is written, so a folder
// opened from a blob brings none with it.
QByteArray NoteRepository::sealFolderBlob(const FolderEntity& folder, const WipedBytes& key) const
{
    Json json = Json::object();
    json["name"] = folder.name.toStdString();
    json["parentId"] = ej::textOrNull(folder.parentId);
    json["sortOrder"] = folder.sortOrder;
    json["createdAt"] = millisOrNull(folder.createdAt);
    return m_crypto->encryptWithAadSync(ej::compactUtf8(json), key, folder.id.toUtf8());
}

// The note comes back with an empty `contentJson` and its document in `content`, which is the form
// `applyPulledNotes` looks for first. Moving `blob` in lets its memory go early; a caller that
// keeps its own copy keeps the memory too.
PulledNote NoteRepository::openPulledNoteBlob(const QString& noteId, std::int64_t serverUpdatedAt,
                                              QByteArray blob, const WipedBytes& key) const
{
    QByteArray plaintext = m_crypto->decryptWithAadSync(blob, key, noteId.toUtf8());
    // A blob handed over goes before its fields are read: a large note is not held three times.
    blob = QByteArray();
    NoteBlobFields fields = readNoteBlob(plaintext);
    // The fields have to own their bytes, because the plaintext they were read from is released
    // before they are used.
    plaintext = QByteArray();
    // What a string of the document would hold: its leading byte-order mark is no text.
    if (fields.contentJson.startsWith("\xef\xbb\xbf")) {
        // Exactly one mark is removed: EF BB BF EF BB BF 7B becomes EF BB BF 7B, and the mark that
        // remains belongs to the text. `openNoteBlob` counts on this when it decodes.
        fields.contentJson.remove(0, 3);
    }
    NoteEntity note;
    note.id = noteId;
    note.title = std::move(fields.title);
    note.folderId = std::move(fields.folderId);
    note.isPinned = fields.isPinned;
    // In UTC: a time that only goes to its column is not converted to the local zone and back.
    note.createdAt = fromMillis(fields.createdAt, Qt::UTC);
    note.updatedAt = fromMillis(fields.updatedAt, Qt::UTC);
    return {noteId, serverUpdatedAt, std::move(note), std::move(fields.contentJson)};
}

NoteEntity NoteRepository::openNoteBlob(const QString& noteId, QByteArray blob,
                                        const WipedBytes& key) const
{
    // The server time of 0 is a filler: only the note and its document are taken from the result.
    // The note is set whenever the call returns, so it is dereferenced without a test.
    PulledNote opened = openPulledNoteBlob(noteId, 0, std::move(blob), key);
    NoteEntity& note = *opened.note;
    // Its mark is gone already: a second one is text.
    QStringDecoder keepingMarks(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    note.contentJson = keepingMarks(opened.content);
    // The note as the views show it: its times in local time.
    note.createdAt = note.createdAt ? std::optional(note.createdAt->toLocalTime()) : std::nullopt;
    note.updatedAt = note.updatedAt ? std::optional(note.updatedAt->toLocalTime()) : std::nullopt;
    // `note` is a reference into `opened`, not a local object, so without the move the whole
    // document would be copied.
    return std::move(note);
}

FolderEntity NoteRepository::openFolderBlob(const QString& folderId, const QByteArray& blob,
                                            const WipedBytes& key) const
{
    FolderBlobFields fields =
        parseFolderBlob(m_crypto->decryptWithAadSync(blob, key, folderId.toUtf8()));
    FolderEntity folder;
    folder.id = folderId;
    folder.name = std::move(fields.name);
    folder.parentId = std::move(fields.parentId);
    folder.sortOrder = int(fields.sortOrder);
    folder.createdAt = fromMillis(fields.createdAt);
    return folder;
}

// Reads the key for this one blob; a batch takes `batchKey` and calls `sealNoteBlob` directly.
// While locked, the error is raised when the task is awaited, not at the call.
QCoro::Task<QByteArray> NoteRepository::createSyncBlob(NoteEntity note)
{
    co_return sealNoteBlob(note, _key().read());
}

QCoro::Task<QByteArray> NoteRepository::createSyncBlobForFolder(FolderEntity folder)
{
    co_return sealFolderBlob(folder, _key().read());
}

QCoro::Task<NoteEntity> NoteRepository::decryptSyncBlob(QString noteId, QByteArray blob)
{
    co_return openNoteBlob(noteId, blob, _key().read());
}

QCoro::Task<FolderEntity> NoteRepository::decryptFolderSyncBlob(QString folderId, QByteArray blob)
{
    co_return openFolderBlob(folderId, blob, _key().read());
}

// The row is sealed before the first await, so a locked vault fails before anything is written.
// The index follows the database: if indexing fails, the note is already stored.
QCoro::Task<void> NoteRepository::importSyncNote(NoteEntity note, std::int64_t serverUpdatedAt)
{
    const auto keepAlive = weak_from_this().lock();
    const NotesCompanion row = noteCompanion(note, QStringLiteral("synced"));
    co_await m_db->upsertSyncedNote(row, serverUpdatedAt);
    co_await indexAndLink(note);
}

QCoro::Task<void> NoteRepository::importSyncFolder(FolderEntity folder,
                                                   std::int64_t serverUpdatedAt)
{
    const auto keepAlive = weak_from_this().lock();
    const FoldersCompanion row = folderCompanion(folder, QStringLiteral("synced"));
    co_await m_db->upsertSyncedFolder(row, serverUpdatedAt);
}

// Works in three steps: seal every row and prepare its index entry, let the database decide which
// rows to store, then index only those. A pending local edit that was kept must not have its index
// entry replaced by the server's text.
QCoro::Task<void> NoteRepository::applyPulledNotes(std::vector<PulledNote> changes)
{
    const auto keepAlive = weak_from_this().lock();
    std::vector<PulledNoteWrite> writes;
    writes.reserve(changes.size());
    QHash<QString, SearchCacheDatabase::IndexedNote> indexById;
    // One read of the key seals the whole batch.
    const WipedBytes keyBytes = changes.empty() ? WipedBytes() : _key().read();
    for (PulledNote& change : changes) {
        std::optional<NotesCompanion> row;
        // Without a note the row stays empty, which tells the database to mark a conflict, and no
        // index entry is prepared.
        if (change.note) {
            // The document is sealed and indexed from one UTF-8 copy, the one a pull opened it
            // as: while a group is stored it is held as its sealed row and its search text.
            NoteEntity& note = *change.note;
            QByteArray content = std::move(change.content);
            // Empty bytes mean the caller left the document in `contentJson`, as a note not opened
            // by `openPulledNoteBlob` does.
            if (content.isEmpty()) {
                content = note.contentJson.toUtf8();
                content.squeeze(); // the conversion takes room for three bytes a character
            }
            note.contentJson = QString();
            row = noteCompanion(note, content, QStringLiteral("synced"), keyBytes);
            // Links and search text are taken now, while the plain document is at hand; it is
            // released at the end of this pass. If an id comes twice, the later entry replaces the
            // earlier one.
            indexById.insert(change.id,
                             {note.id, note.title, QString(),
                              extractNoteLinks(QByteArrayView(content)), noteSearchText(content)});
        }
        writes.push_back({change.id, std::move(row), change.serverUpdatedAt});
    }
    changes.clear();
    const QStringList stored = co_await m_db->applyPulledNotes(std::move(writes));
    std::vector<SearchCacheDatabase::IndexedNote> indexed;
    indexed.reserve(std::size_t(stored.size()));
    for (const QString& id : stored) {
        // An unknown id would give a blank entry here, so the database must name only ids whose
        // change carried a note.
        indexed.push_back(indexById.value(id));
    }
    indexById.clear();
    co_await m_search->indexNotes(std::move(indexed));
}

// Folders have no index entry or links, so nothing is left to do after the database write. A
// change without a folder only marks the conflict.
QCoro::Task<void> NoteRepository::applyPulledFolders(std::vector<PulledFolder> changes)
{
    const auto keepAlive = weak_from_this().lock();
    std::vector<PulledFolderWrite> writes;
    writes.reserve(changes.size());
    for (const PulledFolder& change : changes) {
        std::optional<FoldersCompanion> row;
        if (change.folder) {
            row = folderCompanion(*change.folder, QStringLiteral("synced"));
        }
        writes.push_back({change.id, std::move(row), change.serverUpdatedAt});
    }
    co_await m_db->applyPulledFolders(std::move(writes));
}

QCoro::Task<QStringList> NoteRepository::applyPushOutcome(PushOutcomeWrite outcome)
{
    auto savedAgain = co_await m_db->applyPushOutcome(std::move(outcome));
    co_return savedAgain;
}

// Only an id and a time are passed, no version. Where the note may have been saved again since the
// push read it, `applyPushOutcome` carries the blobs to compare.
QCoro::Task<void> NoteRepository::markNoteSynced(QString noteId, std::int64_t serverUpdatedAt)
{
    co_await m_db->markNoteSynced(noteId, serverUpdatedAt);
}

QCoro::Task<void> NoteRepository::markFolderSynced(QString folderId, std::int64_t serverUpdatedAt)
{
    co_await m_db->markFolderSynced(folderId, serverUpdatedAt);
}

QCoro::Task<void> NoteRepository::setNoteConflictState(QString noteId, std::int64_t state)
{
    co_await m_db->markNoteConflictState(noteId, state);
}

QCoro::Task<void> NoteRepository::setFolderConflictState(QString folderId, std::int64_t state)
{
    co_await m_db->markFolderConflictState(folderId, state);
}

QCoro::Task<QStringList> NoteRepository::getConflictedNoteIds()
{
    auto ids = co_await m_db->getPendingNoteConflictIds();
    co_return ids;
}

QCoro::Task<QStringList> NoteRepository::getConflictedFolderIds()
{
    auto ids = co_await m_db->getPendingFolderConflictIds();
    co_return ids;
}

// One read gives both lists as of the same moment; two separate calls could have a change fall
// between them.
QCoro::Task<PendingConflicts> NoteRepository::getConflictedIds()
{
    auto conflicts = co_await m_db->getPendingConflicts();
    co_return conflicts;
}

QCoro::Task<std::int64_t> NoteRepository::getPendingConflictCount()
{
    const auto count = co_await m_db->getPendingConflictCount();
    co_return count;
}

WatchStream<std::optional<std::int64_t>>
NoteRepository::watchNoteConflictState(QString noteId) const
{
    return m_db->watchNoteConflictState(noteId);
}

// The row is saved first: if that fails, index and links are left as they were.
QCoro::Task<void> NoteRepository::importNote(NoteEntity note)
{
    const auto keepAlive = weak_from_this().lock();
    co_await _saveNote(note);
    co_await indexAndLink(note);
}

// The group is given the two connections but no key: notes reach it already sealed by
// `sealImportedNote`.
std::unique_ptr<NoteImportGroup> NoteRepository::startImportGroup() const
{
    return std::make_unique<NoteImportGroup>(m_db->connection(), m_search->connection());
}

// Shared so that several workers can seal with one copy of the key; the bytes are wiped when the
// last owner lets go.
std::shared_ptr<const WipedBytes> NoteRepository::importKey() const
{
    return std::make_shared<const WipedBytes>(_key().read());
}

// Uses only its arguments and the crypto service, never the live key, so it does not notice a lock
// by itself.
NoteImportGroup::Note NoteRepository::sealImportedNote(const NoteEntity& note, QByteArray content,
                                                       const WipedBytes& key) const
{
    const QByteArray id = note.id.toUtf8();
    NotesCompanion row;
    row.id = note.id;
    row.encryptedTitle = m_crypto->encryptWithAadSync(note.title.toUtf8(), key, id);
    row.encryptedContent = m_crypto->encryptWithAadSync(content, key, id);
    row.folderId = note.folderId;
    row.isPinned = note.isPinned;
    // The clock only for a missing time: reading it costs a look at the time zone each time.
    row.createdAt = note.createdAt ? *note.createdAt : nowMs();
    row.updatedAt = note.updatedAt ? *note.updatedAt : nowMs();
    row.syncStatus = QStringLiteral("pending");
    NoteImportGroup::Note sealed;
    // Counts the plain and the sealed document, both of which the group holds: 1000 bytes sealed
    // into 1030 count as 2030. The title is not counted.
    sealed.bytes = std::size_t(content.size() + row.encryptedContent->size());
    sealed.row = row.toColumns();
    NotesTable::info().verify(sealed.row, true);
    sealed.index.docId = note.id;
    sealed.index.title = note.title;
    sealed.index.linkTargets = extractNoteLinks(QByteArrayView(content));
    // Moved last, because the sealing, the size and the links above all read `content`.
    sealed.index.content = std::move(content);
    return sealed;
}

QCoro::Task<void> NoteRepository::importFolder(FolderEntity folder)
{
    const auto keepAlive = weak_from_this().lock();
    co_await _saveFolder(folder);
}

QCoro::Task<NoteEntity> NoteRepository::duplicateNoteForConflict(NoteEntity note, QString title)
{
    const auto keepAlive = weak_from_this().lock();
    // The new id comes before the sealing, so the copy's blobs are bound to it and not to the
    // original's. Document, folder, pin and creation time carry over, and the original's row is
    // not touched.
    const NoteEntity copy = note.copyWith({.id = m_uuid(), .title = title, .updatedAt = nowMs()});
    co_await importNote(copy);
    co_return copy;
}

} // namespace varnel
