/*
 * Turns sealed note and folder rows into plain entities and back, and keeps three stores in step:
 * the notes database, the search cache and the images. Texts are encrypted with their row's id as
 * associated data. Saving a note seals it, stores the row, then updates its search index and
 * links. Some reads raise the failure of a row that does not open, while those built on `openRow`
 * mark the row as unreadable and go on. `m_keptCopies` ties a pulled deletion to a later save from
 * an open editor, so that the late edit lands in the copy already kept.
 */
#include "features/notes/data/note_repository.h"

#include "core/utils/async.h"
#include "core/utils/event_loop_yield.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "core/utils/time_functions.h"
#include "core/utils/uuid.h"
#include "features/notes/domain/note_references.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace varnel {

namespace {
// `pending` is the sync status the local saves give a row; `applyPulledTombstones` compares with
// it to find text that has to be kept as a copy.
Q_LOGGING_CATEGORY(lcNoteRepository, "varnel.notes")
const QString pending = QStringLiteral("pending");

/// Rows decrypted between two turns of the event loop while a list is summarised.
constexpr int kSummariesPerTurn = 500;
/// The fewest titles of the tree's listing one worker opens: below that, a thread costs more
/// than it saves.
constexpr std::size_t kListingTitlesPerShare = 4000;
/// Sealed bytes opened between two turns of the event loop while a list of notes is decrypted.
constexpr qsizetype kDecryptedBytesPerTurn = 256 * 1024;

// Writes one warning for a row that did not open. `failure` must hold an exception, and one not
// derived from `std::exception` is not caught here and leaves the function.
void logUnopenable(const char* what, const QString& id, const std::exception_ptr& failure)
{
    // An `exception_ptr` gives no access to what it holds, so it is thrown again to reach the
    // message.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // The three-argument `arg` fills the places in one pass, so a percent sign inside the id
        // or the error text is not taken for another placeholder.
        qCWarning(lcNoteRepository).noquote()
            << QStringLiteral("%1 %2 could not be opened: %3")
                   .arg(QString::fromUtf8(what), id, errorText(e));
    }
}

/// Runs `open` on one row: true when the row opened, false (logged with its id) when it does
/// not. A locked vault or a closed database still raises.
template <typename Open> bool openRow(const char* what, const QString& id, Open&& open)
{
    // `open` may have stopped halfway when this returns false, so a caller has to be able to live
    // with whatever it had set by then; the callers here assign or append as their last step.
    try {
        open();
        return true;
    } catch (...) {
        const auto failure = std::current_exception();
        // `isUnopenableRow` throws and catches the same exception inside itself. Once it has
        // returned, the one caught here is the current one again, and the bare `throw` passes it
        // on unchanged.
        if (!isUnopenableRow(failure)) {
            throw;
        }
        logUnopenable(what, id, failure);
        return false;
    }
}

} // namespace

// Sorts a failure by its type: the three caught first belong to the one row, so a list can go on
// without it, and anything else is left to stop the caller. The pointer must not be null, since
// rethrowing a null one is undefined.
bool isUnopenableRow(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DecryptionException&) {
        return true;
    } catch (const ArgumentError&) {
        return true; // "Ciphertext too short"
    } catch (const FormatException&) {
        return true; // not UTF-8
    } catch (...) {
        return false;
    }
}

// Gives the candidates that no counted note shows, in their order and with repeats: with `ids`
// {a}, the candidates a, b, b give b, b. An incomplete collection gives an empty list, so a caller
// that deletes by the result deletes nothing.
QStringList ImageReferences::unusedOf(const QStringList& candidates) const
{
    QStringList unused;
    if (!complete) {
        return unused;
    }
    for (const QString& id : candidates) {
        if (!ids.contains(id)) {
            unused << id;
        }
    }
    return unused;
}

// A generator that was not given is replaced by `newUuidV4`. An empty `masterKey` is accepted here
// and raises at the first use of the key, in `_key`.
NoteRepository::NoteRepository(std::shared_ptr<AppDatabase> db,
                               std::shared_ptr<SearchCacheDatabase> search,
                               std::shared_ptr<CryptoService> crypto,
                               std::shared_ptr<ImageRepository> images, MasterKeyGetter masterKey,
                               UuidGenerator uuid)
    : m_db(std::move(db)), m_search(std::move(search)), m_crypto(std::move(crypto)),
      m_images(std::move(images)), m_masterKey(std::move(masterKey)),
      m_uuid(uuid ? std::move(uuid) : UuidGenerator(&newUuidV4))
{}

// Asks the getter again at each call and keeps no reference, so a key that was replaced or
// disposed in between is noticed by the next caller. A disposed key still comes back from here; it
// is `read` that raises.
const SecureKey& NoteRepository::_key() const
{
    if (!m_masterKey) {
        throwMasterKeyUnavailable();
    }
    return m_masterKey();
}

// The id is bound to the blob as associated data: a blob opens only with the id it was sealed
// under. A note or folder given a new id therefore has to be sealed again, not have its blobs
// copied.
QByteArray NoteRepository::encryptText(const QString& text, const QString& id) const
{
    return m_crypto->encryptWithAadSync(text.toUtf8(), _key(), id.toUtf8());
}

// Opens one text with the live key. The guard wipes the decrypted bytes also when the strict
// decoding throws.
QString NoteRepository::decryptText(const QByteArray& blob, const QString& id) const
{
    QByteArray plain = m_crypto->decryptWithAadSync(blob, _key(), id.toUtf8());
    const auto wipe = qScopeGuard([&plain] { wipeByteArray(plain); });
    return decodeUtf8Strict(plain);
}

// The form for lists: the caller reads the key once and passes the bytes, which saves a key read
// per text.
QString NoteRepository::decryptText(const QByteArray& blob, const QString& id,
                                    const WipedBytes& keyBytes) const
{
    // `keyBytes` is a copy and would go on opening rows after a lock. Looking at the live key
    // before each text makes a long list stop at the next one.
    if (const SecureKey& live = _key(); live.isDisposed())
        (void)live.read(); // raises the disposed-key error a single read would
    QByteArray plain = m_crypto->decryptWithAadSync(blob, keyBytes, id.toUtf8());
    // Only the text form outlives the call; its UTF-8 twin does not linger in freed memory.
    const auto wipe = qScopeGuard([&plain] { wipeByteArray(plain); });
    return decodeUtf8Strict(plain);
}

// The form for a single note: it reads the key itself and seals the entity's own content.
NotesCompanion NoteRepository::noteCompanion(const NoteEntity& note,
                                             const QString& syncStatus) const
{
    return noteCompanion(note, note.contentJson.toUtf8(), syncStatus, _key().read());
}

// Seals what is in `content` and does not look at `note.contentJson`, so a caller that already has
// the UTF-8 bytes need not build a string from them. The two must agree if the entity is used
// further, for instance for the index.
NotesCompanion NoteRepository::noteCompanion(const NoteEntity& note, const QByteArray& content,
                                             const QString& syncStatus,
                                             const WipedBytes& keyBytes) const
{
    if (const SecureKey& live = _key(); live.isDisposed())
        (void)live.read(); // raises the disposed-key error a single read would
    NotesCompanion row;
    row.id = note.id;
    // Title and content are sealed under the same associated data, the note's id, which is what
    // `decryptedNote` and `openNoteRow` pass to open them.
    const QByteArray aad = note.id.toUtf8();
    row.encryptedTitle = m_crypto->encryptWithAadSync(note.title.toUtf8(), keyBytes, aad);
    row.encryptedContent = m_crypto->encryptWithAadSync(content, keyBytes, aad);
    row.folderId = note.folderId;
    row.isPinned = note.isPinned;
    // The clock only for a missing time: reading the local time costs a look at the time zone,
    // and a pull stores thousands of rows that all carry theirs.
    row.createdAt = note.createdAt ? *note.createdAt : nowMs();
    // When both times are missing the clock is read twice, so `updatedAt` can come out slightly
    // later than `createdAt`.
    row.updatedAt = note.updatedAt ? *note.updatedAt : nowMs();
    row.syncStatus = syncStatus;
    return row;
}

// The name is the one sealed field of a folder; parent, order and creation time are stored as they
// are. A missing creation time becomes the current time.
FoldersCompanion NoteRepository::folderCompanion(const FolderEntity& folder,
                                                 const QString& syncStatus) const
{
    FoldersCompanion row;
    row.id = folder.id;
    row.encryptedName = encryptText(folder.name, folder.id);
    row.parentId = folder.parentId;
    row.sortOrder = folder.sortOrder;
    row.createdAt = folder.createdAt ? *folder.createdAt : nowMs();
    row.syncStatus = syncStatus;
    return row;
}

// The row is sealed before the first suspension, so a lock that comes while the database is
// writing no longer matters to this save. The entity is taken by value because the coroutine may
// outlive the caller's own object.
QCoro::Task<void> NoteRepository::_saveNote(NoteEntity note)
{
    const NotesCompanion row = noteCompanion(note, pending);
    co_await m_db->upsertNote(row);
}

QCoro::Task<void> NoteRepository::_saveFolder(FolderEntity folder)
{
    const FoldersCompanion row = folderCompanion(folder, pending);
    co_await m_db->upsertFolder(row);
}

// Callers run this after the row is stored, so a failed save leaves no index entry behind.
// `updateNoteLinks` is called with an empty list too, which is how a note that lost its last link
// reaches it.
QCoro::Task<void> NoteRepository::indexAndLink(NoteEntity note)
{
    co_await m_search->indexNote(note.id, note.title, note.contentJson);
    const QStringList links = extractNoteLinks(note.contentJson);
    co_await m_search->updateNoteLinks(note.id, links);
}

// Opens title and content with a separate look at the live key for each. A lock during the turn
// between them therefore raises at the content, and no half-open note is returned.
QCoro::Task<NoteEntity> NoteRepository::_decryptNote(Note row)
{
    NoteEntity note;
    note.id = row.id;
    note.title = decryptText(row.encryptedTitle, row.id);
    // One turn of the event loop between title and content keeps long lists responsive.
    co_await yieldToEventLoop();
    note.contentJson = decryptText(row.encryptedContent, row.id);
    note.createdAt = row.createdAt;
    note.updatedAt = row.updatedAt;
    note.folderId = row.folderId;
    note.isPinned = row.isPinned;
    co_return note;
}

// The form of `_decryptNote` without a suspension, for loops that choose themselves when to yield.
// A failure in either text raises and gives no entity.
NoteEntity NoteRepository::decryptedNote(Note row, const WipedBytes& keyBytes) const
{
    NoteEntity note;
    note.id = row.id;
    note.title = decryptText(row.encryptedTitle, row.id, keyBytes);
    note.contentJson = decryptText(row.encryptedContent, row.id, keyBytes);
    note.createdAt = row.createdAt;
    note.updatedAt = row.updatedAt;
    note.folderId = row.folderId;
    note.isPinned = row.isPinned;
    return note;
}

QCoro::Task<NoteKeys> NoteRepository::getNoteKeysInListingOrder()
{
    // Holds the repository while the coroutine is suspended: its owner may let go of it before the
    // database answers. If no `shared_ptr` owns the object, the lock gives null and nothing is
    // held. The other coroutines that open with this line rely on the same.
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getNoteKeysInListingOrder();
    auto keys = co_await std::move(reading);
    co_return keys;
}

// Passes the rows on still sealed and asks for no key. `keys` is moved into the database call, so
// it is not usable after that.
QCoro::Task<NoteRowGroup> NoteRepository::getNoteGroup(NoteKeys keys, qsizetype from,
                                                       qsizetype byteBudget)
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getNoteGroup(std::move(keys), from, byteBudget);
    auto group = co_await std::move(reading);
    co_return group;
}

// Like `getNoteGroup`, with the place to go on from given as a rowid and not as an index into a
// list of keys.
QCoro::Task<StoredNoteGroup> NoteRepository::getStoredNoteGroup(qint64 afterRowid,
                                                                qsizetype byteBudget)
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getStoredNoteGroup(afterRowid, byteBudget);
    auto group = co_await std::move(reading);
    co_return group;
}

// Takes over the two plain texts and with them the duty to wipe them.
OpenedNoteText::OpenedNoteText(QByteArray title, QByteArray content)
    : m_title(std::move(title)), m_content(std::move(content))
{}

// Views made of these texts, such as those `textOf` returns, must not be used after this.
OpenedNoteText::~OpenedNoteText()
{
    wipeByteArray(m_title);
    wipeByteArray(m_content);
}

// Leaves out one leading byte order mark: the five bytes EF BB BF 7B 7D give a view of the last
// two, `{}`. Nothing is copied, so `plain` must outlive the result and stay unchanged.
QByteArrayView OpenedNoteText::textOf(const QByteArray& plain)
{
    constexpr QByteArrayView byteOrderMark = "\xEF\xBB\xBF";
    const QByteArrayView text(plain);
    return text.startsWith(byteOrderMark) ? text.sliced(byteOrderMark.size()) : text;
}

// Opens a row as UTF-8 bytes, with no `QString` made of the text. It works from the key bytes it
// is given and does not look at the live key, unlike `decryptText`, so a caller that has to stop
// at a lock checks for it itself.
OpenedNoteText NoteRepository::openNoteRow(const SealedNoteRow& row, const WipedBytes& key) const
{
    const QByteArray aad = row.id.toUtf8();
    const auto open = [&](const QByteArray& blob) {
        QByteArray plain = m_crypto->decryptWithAadSync(blob, key, aad);
        // Checked here because the bytes are handed on undecoded. They are wiped before the throw,
        // since no guard holds them yet, and the exception is of a type `isUnopenableRow` counts
        // as the row's own.
        if (!QByteArrayView(plain).isValidUtf8()) {
            wipeByteArray(plain);
            throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence"));
        }
        return plain;
    };
    QByteArray title = open(row.encryptedTitle);
    // Covers the time in which the title is open and the content is not: if the content fails, the
    // title is wiped on the way out.
    auto wipeTitle = qScopeGuard([&title] { wipeByteArray(title); });
    QByteArray content = open(row.encryptedContent);
    // From here `OpenedNoteText` does the wiping, so the guard must not clear the title before it
    // is moved.
    wipeTitle.dismiss();
    return OpenedNoteText(std::move(title), std::move(content));
}

// Raises when the name does not open; `getFolderSummaries` catches that per row, `getAllFolders`
// lets it end the list.
FolderEntity NoteRepository::_decryptFolder(const Folder& row, const WipedBytes& keyBytes) const
{
    FolderEntity folder;
    folder.id = row.id;
    folder.name = decryptText(row.encryptedName, row.id, keyBytes);
    folder.parentId = row.parentId;
    folder.sortOrder = int(row.sortOrder);
    folder.createdAt = row.createdAt;
    return folder;
}

// The strict list: a row that fails does not stop the loop, but afterwards the first failure is
// raised and no notes are returned. With three rows of which the second is damaged, the third is
// still opened before the error goes out. `summarise` is the form that keeps the good rows.
QCoro::Task<std::vector<NoteEntity>> NoteRepository::decryptNotes(std::vector<Note> rows)
{
    std::vector<NoteEntity> notes;
    notes.reserve(rows.size());
    if (rows.empty()) {
        co_return notes;
    }
    // One copy of the key serves the list; it is wiped when the list is done.
    const WipedBytes keyBytes = _key().read();
    std::exception_ptr firstError;
    // A turn of the event loop after every few hundred kilobytes keeps long lists responsive
    // without one turn per note.
    qsizetype sinceYield = 0;
    for (auto& row : rows) {
        // The sizes are added before the row is moved into `decryptedNote`, which takes its
        // contents.
        sinceYield += row.encryptedTitle.size() + row.encryptedContent.size();
        try {
            notes.push_back(decryptedNote(std::move(row), keyBytes));
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
        // The limit is 262144 bytes. With rows of 100000 sealed bytes the sum reaches 300000 at
        // the third, the loop yields and counts again from zero; the excess is not carried over.
        if (sinceYield >= kDecryptedBytesPerTurn) {
            sinceYield = 0;
            co_await yieldToEventLoop();
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    co_return notes;
}

// Opens titles only and leaves `contentJson` empty. A row whose title does not open stays in the
// list with an empty title and its id in `unreadable`, so the result has one entry per row. A lock
// still ends the whole call.
QCoro::Task<NoteSummaries> NoteRepository::summarise(std::vector<Note> rows)
{
    NoteSummaries out;
    out.notes.reserve(rows.size());
    if (rows.empty()) {
        co_return out;
    }
    // One copy of the key serves the list; the live key is still checked before each title.
    const auto keyBytes = std::make_shared<const WipedBytes>(_key().read());
    int sinceYield = 0;
    for (Note& row : rows) {
        NoteEntity note;
        // The id leaves the row here, so the steps below use `note.id` as associated data and for
        // the log.
        note.id = std::move(row.id);
        if (!openRow("Note", note.id,
                     [&] { note.title = decryptText(row.encryptedTitle, note.id, *keyBytes); })) {
            out.unreadable.insert(note.id);
        }
        note.createdAt = row.createdAt;
        note.updatedAt = row.updatedAt;
        note.folderId = std::move(row.folderId);
        note.isPinned = row.isPinned;
        out.notes.push_back(std::move(note));
        // With 1200 rows this yields after the 500th and the 1000th.
        if (++sinceYield == kSummariesPerTurn) {
            sinceYield = 0;
            co_await yieldToEventLoop();
        }
    }
    co_return out;
}

// Holds the repository for `summarise` as well, which has no hold of its own and yields between
// rows.
QCoro::Task<NoteSummaries> NoteRepository::getNoteSummaries()
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getNoteSummaries();
    auto rows = co_await std::move(reading);
    auto summaries = co_await summarise(std::move(rows));
    co_return summaries;
}

// Reads the listing in one go, then opens the titles in parallel and joins the shares before
// returning. Like `summarise` it keeps unreadable rows with an empty title; folder, pin and time
// are filled in for them too.
QCoro::Task<NoteListing> NoteRepository::getNoteListing()
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getNoteListing();
    NoteListingRows listed = co_await std::move(reading);
    // Rows, result and key bytes are shared with the jobs, which capture them and the crypto
    // service but not `this`. What a job reads and writes thus stays alive as long as the job
    // does.
    const auto rows = std::make_shared<const NoteListingRows>(std::move(listed));
    auto out = std::make_shared<NoteListing>();
    if (rows->empty()) {
        co_return std::move(*out);
    }
    // The titles open on worker threads, a share of the rows each, into their own places of
    // the list: the interface goes on drawing meanwhile. One copy of the key serves them all.
    // The rows' strings are made there too, not on the database's worker.
    const auto keyBytes = std::make_shared<const WipedBytes>(_key().read());
    // A share needs 4000 rows and there are no more shares than the ideal thread count. On four
    // threads, 3000 rows give 1 share and 12001 rows give 3.
    const std::size_t count = std::size_t(rows->size());
    // The list gets its full size before a job starts and must not be resized while one runs: the
    // jobs write through references into it. Their ranges do not overlap, so they need no lock.
    out->notes.resize(count);
    const std::size_t shares = std::clamp<std::size_t>(
        count / kListingTitlesPerShare, 1, std::size_t(std::max(1, QThread::idealThreadCount())));
    std::vector<QCoro::Task<QSet<QString>>> opening;
    opening.reserve(shares);
    for (std::size_t share = 0; share < shares; ++share) {
        // Multiplying before dividing leaves no gap and no overlap, as one share's end is computed
        // like the next one's start: 12001 rows in 3 shares give 0 to 4000, 4000 to 8000 and 8000
        // to 12001.
        const std::size_t from = count * share / shares;
        const std::size_t to = count * (share + 1) / shares;
        opening.push_back(runOnPool(QThreadPool::globalInstance(), [crypto = m_crypto, rows, out,
                                                                    keyBytes, from, to] {
            // A set per share: inserting into one common set from several threads would need a
            // lock. The sets are united after the awaits below.
            QSet<QString> unreadable;
            for (std::size_t i = from; i < to; ++i) {
                const auto row = qsizetype(i);
                NoteListing::Item& note = out->notes[i];
                // A view into the shared rows, used directly as the associated data; it is the
                // same UTF-8 form of the id that `noteCompanion` seals with.
                const QByteArrayView id = rows->idUtf8(row);
                note.id = QString::fromUtf8(id);
                if (!openRow("Note", note.id, [&] {
                        QByteArray plain =
                            crypto->decryptWithAadSync(rows->encryptedTitle(row), *keyBytes, id);
                        const auto wipe = qScopeGuard([&plain] { wipeByteArray(plain); });
                        note.title = decodeUtf8Strict(plain);
                    })) {
                    unreadable.insert(note.id);
                }
                note.folderId = rows->folderId(row);
                note.isPinned = rows->isPinned(row);
                // The rows hold seconds, the list milliseconds: 1700000000 becomes 1700000000000.
                note.updatedMs = rows->updatedAtSecs(row) * 1000;
            }
            return unreadable;
        }));
    }
    // Every share is awaited, also after one failed: none may still be writing into the list.
    std::exception_ptr failure;
    for (auto& share : opening) {
        try {
            const QSet<QString> unreadable = co_await std::move(share);
            out->unreadable.unite(unreadable);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Locked while the titles opened: nothing opened with the old key is handed on.
    if (const SecureKey& live = _key(); live.isDisposed()) {
        (void)live.read();
    }
    // The shares have finished, so the list can be moved out of the shared object without a copy.
    co_return std::move(*out);
}

// Uses the list's path for one note, so a title that does not open is reported in `unreadable` and
// not raised as in `getNoteById`.
QCoro::Task<NoteSummaries> NoteRepository::getNoteSummaryById(QString id)
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getNoteSummaries(id);
    auto rows = co_await std::move(reading);
    auto summaries = co_await summarise(std::move(rows));
    co_return summaries;
}

// A query of nothing but white space gives the whole list and does not reach the index. The
// trimmed text serves this test alone: the index gets the query as typed.
QCoro::Task<NoteSummaries> NoteRepository::searchNoteSummaries(QString query)
{
    const auto keepAlive = weak_from_this().lock();
    if (query.trimmed().isEmpty()) {
        auto all = co_await getNoteSummaries();
        co_return all;
    }
    auto searching = m_search->searchNoteIds(query);
    const QStringList ids = co_await std::move(searching);
    // The hits' rows in one pass; an index entry that outlived its note has none.
    auto reading = m_db->getNoteSummariesByIds(ids);
    std::vector<Note> rows = co_await std::move(reading);
    auto summaries = co_await summarise(std::move(rows));
    co_return summaries;
}

// Collects the image ids shown by the stored notes, which means opening the content of each one
// that stays. Notes in `leaving` are treated as already gone, so a caller can ask before it
// deletes them.
QCoro::Task<ImageReferences> NoteRepository::getImageReferences(QSet<QString> leaving)
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getAllNotes();
    auto rows = co_await std::move(reading);
    ImageReferences refs;
    if (rows.empty()) {
        co_return refs;
    }
    const WipedBytes keyBytes = _key().read();
    for (const Note& row : rows) {
        // Skipped before opening, so a leaving note that cannot be read does not make the answer
        // incomplete.
        if (leaving.contains(row.id)) {
            continue;
        }
        const bool opened = openRow("Note", row.id, [&] {
            const QString content = decryptText(row.encryptedContent, row.id, keyBytes);
            for (const QString& id : extractImageIds(content)) {
                refs.ids.insert(id);
            }
        });
        // What a row that does not open shows is unknown: no image can be proved unused.
        refs.complete = refs.complete && opened;
    }
    co_return refs;
}

// Notes.

QCoro::Task<NoteEntity> NoteRepository::createNote(QString title, QString contentJson,
                                                   std::optional<QString> folderId)
{
    const auto keepAlive = weak_from_this().lock();
    // One reading of the clock for both times, so a new note has equal creation and update times.
    const QDateTime now = nowMs();
    NoteEntity note;
    note.id = m_uuid();
    note.title = title;
    note.contentJson = contentJson;
    note.createdAt = now;
    note.updatedAt = now;
    note.folderId = folderId;
    note.isPinned = false;
    // The row goes first: if it fails, nothing is indexed. If the index fails, the call raises
    // although the note is already stored.
    co_await _saveNote(note);
    co_await indexAndLink(note);
    co_return note;
}

// Writes the whole entity with a new update time and no check of what the stored row was last;
// `saveEditedNote` is the form that passes the time it read. Callers should go on with the
// returned entity, since it carries the time now stored.
QCoro::Task<NoteEntity> NoteRepository::updateNote(NoteEntity note)
{
    const auto keepAlive = weak_from_this().lock();
    const NoteEntity stamped = note.copyWith({.updatedAt = nowMs()});
    co_await _saveNote(stamped);
    co_await indexAndLink(stamped);
    co_return stamped;
}

// A missing note gives `nullopt`, while one that does not open raises. `deleteNote` depends on the
// difference.
QCoro::Task<std::optional<NoteEntity>> NoteRepository::getNoteById(QString id)
{
    const auto keepAlive = weak_from_this().lock();
    auto row = co_await m_db->getNoteById(id);
    if (!row) {
        co_return std::nullopt;
    }
    NoteEntity note = co_await _decryptNote(std::move(*row));
    co_return note;
}

// All or nothing: one note that does not open makes the call raise, because the rows go through
// `decryptNotes`.
QCoro::Task<std::vector<NoteEntity>> NoteRepository::getAllNotes(std::optional<QString> folderId)
{
    const auto keepAlive = weak_from_this().lock();
    auto rows = co_await m_db->getAllNotes(folderId);
    auto notes = co_await decryptNotes(std::move(rows));
    co_return notes;
}

// The search that returns full contents. Unlike `searchNoteSummaries`, one unreadable hit makes
// the whole search raise.
QCoro::Task<std::vector<NoteEntity>> NoteRepository::searchNotes(QString query)
{
    const auto keepAlive = weak_from_this().lock();
    if (query.trimmed().isEmpty()) {
        auto all = co_await getAllNotes();
        co_return all;
    }
    auto searching = m_search->searchNoteIds(query);
    const QStringList ids = co_await std::move(searching);
    // The hits' rows in one pass; an index entry that outlived its note has none.
    auto reading = m_db->getNotesByIds(ids);
    std::vector<Note> rows = co_await std::move(reading);
    // One read of the key for all results, as for the whole list.
    auto notes = co_await decryptNotes(std::move(rows));
    co_return notes;
}

// Seals and sends the title alone, so the stored content is not written again, and the links need
// no update because they come from the content. The returned entity has the content that was
// passed in.
QCoro::Task<NoteEntity> NoteRepository::renameNote(NoteEntity note, QString title)
{
    const auto keepAlive = weak_from_this().lock();
    const QDateTime now = nowMs();
    const QByteArray blob = encryptText(title, note.id);
    co_await m_db->updateNoteTitle(note.id, blob, now);
    co_await m_search->indexNoteTitle(note.id, title);
    co_return note.copyWith({.title = title, .updatedAt = now});
}

QCoro::Task<EditedNoteSave> NoteRepository::renameEditedNote(NoteEntity note, QString title)
{
    const auto keepAlive = weak_from_this().lock();
    const QDateTime now = nowMs();
    const QByteArray blob = encryptText(title, note.id);
    // `note.updatedAt` tells the database which state of the row the rename started from; a
    // missing time is passed as an invalid `QDateTime`.
    const EditedNoteWrite written = co_await m_db->updateEditedNoteTitle(
        note.id, blob, now, note.updatedAt.value_or(QDateTime()));
    EditedNoteSave save{note.copyWith({.title = title, .updatedAt = now})};
    // Without a row there must be no index entry either, so this returns before the title is
    // indexed. A conflicted write goes on and is indexed like a stored one.
    if (written == EditedNoteWrite::gone || written == EditedNoteWrite::deletedHere) {
        save.dropped = true;
        co_return save;
    }
    co_await m_search->indexNoteTitle(note.id, title);
    save.conflicted = written == EditedNoteWrite::conflicted;
    co_return save;
}

// Finds the copy that took the place of a deleted note. An entry does not prove that the copy
// still exists, as it may have been deleted since, so it has to be looked up before use.
std::optional<QString> NoteRepository::keptCopyOf(const QString& deletedId) const
{
    const auto found = m_keptCopies.constFind(deletedId);
    return found == m_keptCopies.constEnd() ? std::nullopt : std::optional(*found);
}

// Does nothing when the note is missing. A `folderId` of `nullopt` takes the note out of its
// folder; the wrapper in `copyWith` is what tells that from leaving the folder as it is. The whole
// note is sealed again and gets a new update time.
QCoro::Task<void> NoteRepository::moveNoteToFolder(QString noteId, std::optional<QString> folderId)
{
    const auto keepAlive = weak_from_this().lock();
    const auto note = co_await getNoteById(noteId);
    if (!note) {
        co_return;
    }
    const NoteEntity moved = note->copyWith({.folderId = OptionalChange<QString>(folderId)});
    co_await updateNote(moved);
}

// Flips the pin as it is in the entity passed in, not as stored, and writes the entity's title and
// content with it. The caller should therefore hold the note's current state.
QCoro::Task<NoteEntity> NoteRepository::togglePinned(NoteEntity note)
{
    const auto keepAlive = weak_from_this().lock();
    const NoteEntity flipped = note.copyWith({.isPinned = !note.isPinned});
    NoteEntity stored = co_await updateNote(flipped);
    co_return stored;
}

// Saves an editor's text and sorts out what became of the note meanwhile. A note deleted here
// gives `dropped` and nothing is kept; one that is gone for another reason is kept under another
// id; otherwise the row is written, indexed, and reported as conflicted where the database says
// so.
QCoro::Task<EditedNoteSave>
NoteRepository::saveEditedNote(NoteEntity note, QDateTime readUpdatedAt,
                               std::function<QString(QString)> copyTitle)
{
    const auto keepAlive = weak_from_this().lock();
    const NoteEntity stamped = note.copyWith({.updatedAt = nowMs()});
    const NotesCompanion row = noteCompanion(stamped, pending);
    const EditedNoteWrite written = co_await m_db->upsertEditedNote(row, readUpdatedAt);
    if (written == EditedNoteWrite::deletedHere) {
        co_return EditedNoteSave{.note = stamped, .dropped = true};
    }
    if (written == EditedNoteWrite::gone) {
        // The unstamped note is passed on, since the copy gets its own id, title and time.
        auto keeping = keepEditOfDeletedNote(std::move(note), std::move(copyTitle));
        EditedNoteSave kept = co_await std::move(keeping);
        co_return kept;
    }
    co_await indexAndLink(stamped);
    co_return EditedNoteSave{stamped, written == EditedNoteWrite::conflicted};
}

// Saves into the copy already kept for this note if there is one, and otherwise makes a new one.
// The result names the deleted id next to the note that now holds the text, so the caller can tell
// which note was replaced.
QCoro::Task<EditedNoteSave>
NoteRepository::keepEditOfDeletedNote(NoteEntity note, std::function<QString(QString)> copyTitle)
{
    const QString deletedId = note.id;
    // A pull that deleted the note kept its unsynced text as a note already: the edit goes there.
    if (const auto copyId = keptCopyOf(deletedId)) {
        auto reading = getNoteById(*copyId);
        const auto copy = co_await std::move(reading);
        if (copy) {
            // Only content and time change: the kept copy goes on with its own id, title and
            // folder.
            const NoteEntity into =
                copy->copyWith({.contentJson = note.contentJson, .updatedAt = nowMs()});
            const EditedNoteWrite written = co_await m_db->upsertEditedNote(
                noteCompanion(into, pending), copy->updatedAt.value_or(QDateTime()));
            // If the kept copy disappeared between the read and this write, neither value comes
            // back and control falls through to making a new copy, so the edit still finds a
            // place.
            if (written == EditedNoteWrite::stored || written == EditedNoteWrite::conflicted) {
                co_await indexAndLink(into);
                co_return EditedNoteSave{into, written == EditedNoteWrite::conflicted, deletedId};
            }
        }
    }
    const NoteEntity copy =
        note.copyWith({.id = m_uuid(), .title = copyTitle(note.title), .updatedAt = nowMs()});
    co_await importNote(copy);
    // Entered after the import has succeeded, so the map does not name a copy that was not stored.
    // An older entry for the same id is replaced, and the next save goes into this copy.
    m_keptCopies.insert(deletedId, copy.id);
    qCWarning(lcNoteRepository).noquote()
        << QStringLiteral("Note %1 was deleted under its editor; the edit is kept as note %2")
               .arg(deletedId, copy.id);
    co_return EditedNoteSave{copy, false, deletedId};
}

// Decides which of the candidates may be deleted once the notes in `leaving` are gone. With
// candidates a, a, b and another note showing b, the result is a, once.
QCoro::Task<QStringList> NoteRepository::unreferencedImages(QStringList candidates,
                                                            QSet<QString> leaving)
{
    // Saves opening the content of the remaining notes when there is nothing to decide.
    if (candidates.isEmpty()) {
        co_return QStringList();
    }
    // Conflict and import copies share image ids: keep what another note still shows.
    auto collecting = getImageReferences(std::move(leaving));
    const ImageReferences others = co_await std::move(collecting);
    QStringList unreferenced = others.unusedOf(candidates);
    unreferenced.removeDuplicates();
    co_return unreferenced;
}

// The images are chosen while the content can still be read and deleted after the row, so a
// failure before the row is gone costs no image. A note that is not found is still taken out of
// the index and links.
QCoro::Task<void> NoteRepository::deleteNote(QString noteId, bool recordTombstone)
{
    const auto keepAlive = weak_from_this().lock();
    std::optional<NoteEntity> note;
    try {
        auto reading = getNoteById(noteId);
        note = co_await std::move(reading);
    } catch (...) {
        const auto failure = std::current_exception();
        if (!isUnopenableRow(failure)) {
            throw;
        }
        // A row that does not open can still go; the images it shows are unknown and stay
        // (the orphaned-image clean-up finds them).
        logUnopenable("Note", noteId, failure);
    }
    QStringList unreferenced;
    if (note) {
        auto deciding = unreferencedImages(extractImageIds(note->contentJson), {noteId});
        unreferenced = co_await std::move(deciding);
    }
    co_await m_db->deleteNote(noteId);
    co_await m_search->deindexNote(noteId);
    co_await m_search->deleteNoteLinks(noteId);
    co_await deleteImages(unreferenced);
    // Comes last, so it is reached after the row, the index entry and the links are gone. Image
    // failures that `deleteImages` logs do not prevent it.
    if (recordTombstone) {
        const qint64 deletedAt = nowMs().toMSecsSinceEpoch();
        co_await m_db->insertTombstone(noteId, deletedAt);
    }
}

QCoro::Task<void> NoteRepository::deleteImages(QStringList imageIds)
{
    for (const QString& imageId : imageIds) {
        try {
            co_await m_images->deleteImage(imageId);
        } catch (const std::exception& e) {
            // One image that cannot go does not keep the others.
            qCWarning(lcNoteRepository)
                << "An unreferenced image could not be deleted:" << e.what();
        }
    }
}

// Carries out deletions that came with a pull, and first keeps a copy of each readable note whose
// local text is unsynced or in conflict. Returns the ids that got a copy, not those deleted;
// `keptCopyOf` leads from them to the copies.
QCoro::Task<QStringList>
NoteRepository::applyPulledTombstones(QStringList noteIds,
                                      std::function<QString(QString)> copyTitle)
{
    const auto keepAlive = weak_from_this().lock();
    if (noteIds.isEmpty()) {
        co_return QStringList();
    }
    const QSet<QString> doomed(noteIds.begin(), noteIds.end());
    std::vector<Note> rows;
    {
        // The scope frees the sealed rows of the other notes before the decryption starts. Ids
        // without a local row drop out here and play no further part.
        auto all = co_await m_db->getAllNotes();
        for (Note& row : all) {
            if (doomed.contains(row.id)) {
                rows.push_back(std::move(row));
            }
        }
    }
    QStringList deleted;
    QStringList imageIds;
    std::vector<NoteEntity> copies;
    QStringList keptIds;
    // With no matching row the key is not asked for, so such a call does not fail on a missing
    // key.
    const WipedBytes keyBytes = rows.empty() ? WipedBytes() : _key().read();
    for (const Note& row : rows) {
        // Entered before the row is opened, so an unreadable note is deleted like the others.
        deleted << row.id;
        NoteEntity local;
        try {
            local.contentJson = decryptText(row.encryptedContent, row.id, keyBytes);
            local.title = decryptText(row.encryptedTitle, row.id, keyBytes);
        } catch (const DecryptionException& e) {
            // Nothing of it can be kept; what it showed is not known, so no image goes for it.
            qCWarning(lcNoteRepository) << "A deleted note did not open:" << row.id << e.what();
            continue;
        } catch (const FormatException& e) {
            qCWarning(lcNoteRepository) << "A deleted note did not open:" << row.id << e.what();
            continue;
        }
        imageIds << extractImageIds(local.contentJson);
        // A synced note without a conflict is deleted without a copy. One that is `pending`, or
        // has a `conflictState` of 1, is copied under a new id with the title `copyTitle` makes.
        if (row.syncStatus == pending || row.conflictState > 0) {
            local.id = row.id;
            local.folderId = row.folderId;
            local.isPinned = row.isPinned;
            local.createdAt = row.createdAt;
            copies.push_back(local.copyWith(
                {.id = m_uuid(), .title = copyTitle(local.title), .updatedAt = nowMs()}));
            keptIds << row.id;
        }
    }
    // The copies first: a failure after this point leaves the local text twice, never nowhere.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // `copies` and `keptIds` are filled together, so the same index names a copy and the note
        // it came from. The map is updated after each import, so a failure partway leaves entries
        // for the finished copies alone.
        co_await importNote(copies[i]);
        m_keptCopies.insert(keptIds[qsizetype(i)], copies[i].id);
    }
    // The copies share the deleted notes' images and so keep them.
    auto deciding = unreferencedImages(imageIds, doomed);
    const QStringList unreferenced = co_await std::move(deciding);
    // The image choice above had to come after the imports and before this: the copies are then
    // stored and counted as notes that stay, while `doomed` keeps the leaving ones out.
    co_await m_db->deleteNotes(deleted);
    co_await m_search->deindexNotes(deleted);
    co_await deleteImages(unreferenced);
    co_return keptIds;
}

// Folders.

QCoro::Task<FolderEntity> NoteRepository::createFolder(std::optional<QString> parentId)
{
    const auto keepAlive = weak_from_this().lock();
    // The folder is stored with the parent it is given; `nullopt` puts it at the top level.
    FolderEntity folder;
    folder.id = m_uuid();
    folder.name = QStringLiteral("New Folder");
    folder.parentId = parentId;
    folder.sortOrder = 0;
    folder.createdAt = nowMs();
    co_await _saveFolder(folder);
    co_return folder;
}

// One name that does not open makes the call raise. Renaming, moving and deleting a folder go
// through this list, so they fail too while such a folder exists.
QCoro::Task<std::vector<FolderEntity>> NoteRepository::getAllFolders()
{
    const auto keepAlive = weak_from_this().lock();
    const auto rows = co_await m_db->getAllFolders();
    std::vector<FolderEntity> folders;
    folders.reserve(rows.size());
    // One copy of the key serves the list.
    const WipedBytes keyBytes = rows.empty() ? WipedBytes() : _key().read();
    for (const Folder& row : rows) {
        folders.push_back(_decryptFolder(row, keyBytes));
    }
    co_return folders;
}

// The tolerant form of `getAllFolders`: a folder whose name does not open stays in the list
// without a name.
QCoro::Task<FolderSummaries> NoteRepository::getFolderSummaries()
{
    const auto keepAlive = weak_from_this().lock();
    auto reading = m_db->getAllFolders();
    const auto rows = co_await std::move(reading);
    FolderSummaries out;
    out.folders.reserve(rows.size());
    const WipedBytes keyBytes = rows.empty() ? WipedBytes() : _key().read();
    for (const Folder& row : rows) {
        if (!openRow("Folder", row.id,
                     [&] { out.folders.push_back(_decryptFolder(row, keyBytes)); })) {
            out.unreadable.insert(row.id);
            FolderEntity folder;
            folder.id = row.id;
            // The parent is kept so that the folder, and what lies under it, still has its place
            // in the tree.
            folder.parentId = row.parentId;
            folder.sortOrder = int(row.sortOrder);
            folder.createdAt = row.createdAt;
            out.folders.push_back(std::move(folder));
        }
    }
    co_return out;
}

QCoro::Task<std::optional<FolderEntity>> NoteRepository::getFolderById(QString id)
{
    const auto keepAlive = weak_from_this().lock();
    const auto row = co_await m_db->getFolderById(id);
    if (!row) {
        co_return std::nullopt;
    }
    // A name that does not open raises here, while a missing folder gives `nullopt` above.
    co_return _decryptFolder(*row, _key().read());
}

// Looks through the opened list and raises a `StateError` when the id is not there, so the callers
// need no check of their own. It takes no hold on the repository; `renameFolder` and `moveFolder`
// have one.
QCoro::Task<FolderEntity> NoteRepository::findFolder(QString folderId)
{
    const auto folders = co_await getAllFolders();
    for (const FolderEntity& folder : folders) {
        if (folder.id == folderId) {
            co_return folder;
        }
    }
    throw StateError(QStringLiteral("No element"));
}

// Writes the whole folder back under its id, with the name sealed again and the status `pending`.
QCoro::Task<FolderEntity> NoteRepository::renameFolder(QString folderId, QString name)
{
    const auto keepAlive = weak_from_this().lock();
    const FolderEntity folder = co_await findFolder(folderId);
    const FolderEntity renamed = folder.copyWith({.name = name});
    co_await _saveFolder(renamed);
    co_return renamed;
}

// The new parent is stored as given, with `nullopt` for the top level. The caller has to see to it
// that it is not the folder itself or one below it.
QCoro::Task<void> NoteRepository::moveFolder(QString folderId, std::optional<QString> parentId)
{
    const auto keepAlive = weak_from_this().lock();
    const FolderEntity folder = co_await findFolder(folderId);
    const FolderEntity moved = folder.copyWith({.parentId = OptionalChange<QString>(parentId)});
    co_await _saveFolder(moved);
}

// Empties the folder before its row goes: notes leave it, sub-folders move up, then the row is
// deleted. If a step fails before that, the folder is still there and the call can be repeated for
// what is left.
QCoro::Task<void> NoteRepository::deleteFolder(QString folderId, bool recordTombstone)
{
    const auto keepAlive = weak_from_this().lock();
    const auto notes = co_await getAllNotes(folderId);
    for (const NoteEntity& note : notes) {
        // Notes go to the top level and not to the parent folder. Each is read again, sealed and
        // stamped with a new update time.
        co_await moveNoteToFolder(note.id, std::nullopt);
    }
    // Sub-folders go up one level, so that they and their notes stay in the tree.
    const auto folders = co_await getAllFolders();
    // Stays empty when the folder is at the top level or not in the list; its sub-folders then go
    // to the top level.
    std::optional<QString> newParent;
    for (const FolderEntity& folder : folders) {
        if (folder.id == folderId) {
            newParent = folder.parentId;
        }
    }
    for (const FolderEntity& folder : folders) {
        // Only direct children are changed. With B in A and C in B, deleting B puts C in A, and
        // what lies in C moves along untouched.
        if (folder.id == folderId || folder.parentId != folderId) {
            continue;
        }
        // Guards against a folder becoming its own parent. If X and Y name each other as parent
        // and X is deleted, the new parent would be Y for Y itself, so Y goes to the top level.
        const std::optional<QString> parent =
            newParent == folder.id ? std::optional<QString>() : newParent;
        const FolderEntity lifted = folder.copyWith({.parentId = OptionalChange<QString>(parent)});
        co_await _saveFolder(lifted);
    }
    co_await m_db->deleteFolderRow(folderId);
    // Written after the row is deleted, so a failed deletion leaves no tombstone for a folder that
    // still exists.
    if (recordTombstone) {
        const qint64 deletedAt = nowMs().toMSecsSinceEpoch();
        co_await m_db->insertFolderTombstone(folderId, deletedAt);
    }
}

const ProviderKey<std::shared_ptr<NoteRepository>> noteRepositoryProvider{
    QStringLiteral("noteRepositoryProvider"), [](ProviderRef& ref) {
        auto db = ref.watch(databaseProvider);
        auto search = ref.watch(searchCacheDatabaseProvider);
        auto crypto = ref.watch(cryptoServiceProvider);
        auto images = ref.watch(imageRepositoryProvider);
        ProviderContainer* container = &ref.container();
        // The getter is looked up in the container at each call, not once when the repository is
        // built, so `_key` sees a getter that was replaced later. The captured pointer does not
        // own the container, which has to outlive the calls made through the repository.
        MasterKeyGetter key = [container]() -> const SecureKey& {
            return container->read(masterKeyGetterProvider)();
        };
        return std::make_shared<NoteRepository>(std::move(db), std::move(search), std::move(crypto),
                                                std::move(images), std::move(key));
    }};

} // namespace varnel
