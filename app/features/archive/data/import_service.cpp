#include "features/archive/data/import_service.h"

#include "core/utils/async.h"
#include "core/utils/attempt.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "core/utils/uuid.h"
#include "features/archive/data/json_entry.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>

#include <optional>
#include <string>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcImport, "varnel.import")

/// An archive's own JSON entry (manifest, folder list), read within the note size limit.
nlohmann::ordered_json parseJsonEntry(const ZipReader& zip, std::size_t index)
{
    auto json = readJsonEntry(zip, index, ImportService::maxNoteEntryBytes);
    if (!json) {
        throw VarnelException(ImportService::entryTooLargeMessage(zip.entries()[index].name));
    }
    return *std::move(json);
}

/// The first file entry with exactly this name.
std::optional<std::size_t> findFile(const ZipReader& zip, const QString& name)
{
    const auto& entries = zip.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].isDirectory && entries[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

/// An image id that names a file directly inside the images folder and nothing else.
bool isPlainImageName(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QLatin1Char(':'));
}

/// A reference to a folder: through the id map, else kept when it has the form of an id,
/// else none (it would name nothing the vault could hold).
std::optional<QString> mappedFolder(const std::optional<QString>& id,
                                    const QHash<QString, QString>& idMap)
{
    if (!id) {
        return std::nullopt;
    }
    const auto it = idMap.constFind(*id);
    if (it != idMap.cend()) {
        return *it;
    }
    return isUuidV4(*id) ? id : std::nullopt;
}

/// A group's bounds: notes, bytes of notes held (text and sealed form), time spent reading. A
/// group is one commit of each database, and a commit of the notes database waits until its file
/// is on the disk: a group holds as many notes as the progress can wait for.
constexpr int groupNotes = ImportService::maxNotesPerGroup;
constexpr std::size_t groupBytes = std::size_t(16) << 20;
constexpr qint64 groupMs = 100;

/// One group of note entries as the worker read them: the notes to store, in order, and what
/// became of the others. `failure` is that of the entry after the handled ones.
struct NoteGroupRead {
    std::vector<NoteImportGroup::Note> notes;
    int handled = 0;
    int skipped = 0;
    int tooLarge = 0;
    std::exception_ptr failure;
};

/// What the worker needs to settle note entries; everything but the uuid generator is read
/// only while it runs, and the interface thread leaves the generator alone meanwhile.
struct NoteSettling {
    const ZipReader& zip;
    const std::vector<std::size_t>& entries;
    const QSet<QString>& vaultNoteIds;
    ImportConflictMode mode;
    const QHash<QString, QString>& idMap;
    const ImportService::UuidGenerator& uuid;
    const NoteRepository& notes;

    NoteGroupRead readGroup(std::size_t from, const WipedBytes& key) const
    {
        NoteGroupRead read;
        std::size_t bytes = 0;
        QElapsedTimer clock;
        clock.start();
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (read.handled >= groupNotes || bytes >= groupBytes || clock.elapsed() >= groupMs) {
                break;
            }
            try {
                std::optional<NoteImportGroup::Note> note;
                switch (settle(entries[i], key, note)) {
                case Outcome::stored:
                    bytes += note->bytes;
                    read.notes.push_back(*std::move(note));
                    break;
                case Outcome::skipped:
                    ++read.skipped;
                    break;
                case Outcome::tooLarge:
                    ++read.tooLarge;
                    break;
                }
            } catch (...) {
                read.failure = std::current_exception();
                break;
            }
            ++read.handled;
        }
        return read;
    }

    enum class Outcome { stored, skipped, tooLarge };

    /// Reads one note entry; a note to store is sealed into `sealed`.
    Outcome settle(std::size_t index, const WipedBytes& key,
                   std::optional<NoteImportGroup::Note>& sealed) const
    {
        auto json = readJsonEntry(zip, index, ImportService::maxNoteEntryBytes);
        if (!json) {
            qCWarning(lcImport).noquote()
                << ImportService::entryTooLargeMessage(zip.entries()[index].name);
            return Outcome::tooLarge;
        }
        // The document is taken out first: the entity never holds a wide copy of it.
        std::string document;
        if (json->is_object()) {
            const auto it = json->find("contentJson");
            if (it != json->end() && it->is_string()) {
                document = std::move(it->get_ref<std::string&>());
                *it = std::string();
            }
        }
        const NoteEntity note = NoteEntity::fromJson(*json);
        json.reset();
        const bool present = vaultNoteIds.contains(note.id);
        if (present && mode == ImportConflictMode::skip) {
            return Outcome::skipped;
        }
        const bool renamed =
            !isUuidV4(note.id) || (present && mode == ImportConflictMode::keepBoth);
        const NoteEntity stored = note.copyWith(
            {.id = renamed ? uuid() : note.id,
             .folderId = OptionalChange<QString>(mappedFolder(note.folderId, idMap))});
        QByteArray content(document.data(), qsizetype(document.size()));
        std::string().swap(document);
        sealed.emplace(notes.sealImportedNote(stored, std::move(content), key));
        return Outcome::stored;
    }
};

/// Moves to the root each folder to be stored whose parent chain, in the vault as it will be
/// after the import, loops back to it or ends at a folder that neither the archive nor the vault
/// holds: the tree hangs every folder under its parent from the root, so such a folder and its
/// notes would never be shown. Folders are taken in list order and each move counts for the
/// next, so a loop loses one link (its first folder in the list) and a chain that leaves the
/// vault is cut at its last folder; the rest keeps its shape.
void reparentDetachedFolders(std::vector<FolderEntity>& stored,
                             const std::vector<FolderEntity>& vaultFolders)
{
    QHash<QString, std::optional<QString>> parentOf;
    for (const FolderEntity& folder : vaultFolders) {
        parentOf.insert(folder.id, folder.parentId);
    }
    for (const FolderEntity& folder : stored) {
        parentOf.insert(folder.id, folder.parentId);
    }
    for (FolderEntity& folder : stored) {
        QSet<QString> seen{folder.id};
        std::optional<QString> at = folder.parentId;
        QString last = folder.id;
        bool detached = false;
        while (at) {
            if (*at == folder.id) {
                detached = true; // a loop through this folder
                break;
            }
            if (seen.contains(*at)) {
                break; // a loop above this folder: its own folders are moved when their turn comes
            }
            const auto parent = parentOf.constFind(*at);
            if (parent == parentOf.cend()) {
                detached = last == folder.id; // only the folder right below the gap moves
                break;
            }
            seen.insert(*at);
            last = *at;
            at = *parent;
        }
        if (detached) {
            qCWarning(lcImport).noquote()
                << "Folder" << folder.id
                << "stored at the root: its parent chain loops or is broken";
            folder.parentId = std::nullopt;
            parentOf.insert(folder.id, std::nullopt);
        }
    }
}

} // namespace

ImportService::ImportService(std::shared_ptr<CryptoService> crypto,
                             std::shared_ptr<NoteRepository> notes,
                             std::shared_ptr<ImageRepository> images, UuidGenerator uuid)
    : m_crypto(std::move(crypto)), m_notes(std::move(notes)), m_images(std::move(images)),
      m_uuid(uuid ? std::move(uuid) : UuidGenerator(&newUuidV4))
{}

QString ImportService::missingManifestMessage()
{
    return QStringLiteral("Invalid archive: missing manifest.json");
}

QString ImportService::tooLargeMessage()
{
    return QStringLiteral("Invalid archive: too large to import");
}

QString ImportService::entryTooLargeMessage(const QString& entryName)
{
    return entryName + QStringLiteral(" inflates to more than %1 MiB: not imported")
                           .arg(maxNoteEntryBytes >> 20);
}

QString ImportService::newerVersionMessage(int version)
{
    return QStringLiteral("Archive version %1 is newer than supported (%2). Please update Varnel.")
        .arg(version)
        .arg(VxManifest::currentVersion);
}

bool ImportService::isEncrypted(QByteArrayView bytes)
{
    return bytes.size() >= 5 && bytes.first(4) == QByteArrayView(vx_container::magic, 4);
}

QCoro::Task<QByteArray> ImportService::decryptBytes(QByteArray bytes, QString password)
{
    if (bytes.size() < vx_container::payloadOffset + 1) {
        throw ArgumentError(QStringLiteral("File too short"));
    }
    const QByteArray salt = bytes.sliced(vx_container::saltOffset, vx_container::saltBytes);
    QByteArray payload = bytes.sliced(vx_container::payloadOffset);
    auto deriving = m_crypto->deriveKey(password, salt);
    SecureKey key = co_await std::move(deriving);
    const auto disposeKey = qScopeGuard([&key] { key.dispose(); });
    auto decrypting = m_crypto->decrypt(std::move(payload), key);
    QByteArray plain = co_await std::move(decrypting);
    co_return plain;
}

QCoro::Task<ImportResult> ImportService::importFromZip(QByteArray zipBytes, ImportConflictMode mode,
                                                       Progress onProgress, ImportResult* sofar)
{
    ImportResult own;
    ImportResult& result = sofar ? *sofar : own;
    result = ImportResult{};
    const ZipReader zip(zipBytes);
    // Before anything is inflated: the declared sizes bound every read below.
    if (zip.totalSize() > maxInflatedBytes) {
        throw VarnelException(tooLargeMessage());
    }
    const auto manifestIndex = findFile(zip, QStringLiteral("manifest.json"));
    if (!manifestIndex) {
        throw VarnelException(missingManifestMessage());
    }
    const VxManifest manifest = VxManifest::fromJson(parseJsonEntry(zip, *manifestIndex));
    if (manifest.version > VxManifest::currentVersion) {
        throw VarnelException(newerVersionMessage(manifest.version));
    }

    auto listingNotes = m_notes->getAllNotes();
    const std::vector<NoteEntity> vaultNotes = co_await std::move(listingNotes);
    auto listingFolders = m_notes->getAllFolders();
    const std::vector<FolderEntity> vaultFolders = co_await std::move(listingFolders);
    QSet<QString> noteIds;
    for (const NoteEntity& note : vaultNotes) {
        noteIds.insert(note.id);
    }
    QSet<QString> folderIds;
    for (const FolderEntity& folder : vaultFolders) {
        folderIds.insert(folder.id);
    }

    std::vector<FolderEntity> folders;
    if (const auto index = findFile(zip, QStringLiteral("folders.json"))) {
        const auto list = parseJsonEntry(zip, *index);
        if (!list.is_array()) {
            throw TypeError(QStringLiteral("folders.json is not a list"));
        }
        for (const auto& item : list) {
            folders.push_back(FolderEntity::fromJson(item));
        }
    }

    QHash<QString, QString> idMap;
    std::vector<bool> storeFolder;
    for (const FolderEntity& folder : folders) {
        const bool present = folderIds.contains(folder.id);
        QString target = folder.id;
        if (!isUuidV4(folder.id) || (present && mode == ImportConflictMode::keepBoth)) {
            target = m_uuid();
        }
        const bool skipped = present && mode == ImportConflictMode::skip;
        if (skipped) {
            ++result.foldersSkipped;
        }
        storeFolder.push_back(!skipped);
        idMap.insert(folder.id, target);
    }
    std::vector<FolderEntity> stored;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (storeFolder[i]) {
            const FolderEntity& folder = folders[i];
            stored.push_back(folder.copyWith(
                {.id = idMap.value(folder.id),
                 .parentId = OptionalChange<QString>(mappedFolder(folder.parentId, idMap))}));
        }
    }
    reparentDetachedFolders(stored, vaultFolders);
    for (const FolderEntity& folder : stored) {
        auto storing = m_notes->importFolder(folder);
        co_await std::move(storing);
        ++result.foldersImported;
    }

    std::vector<std::size_t> noteEntries;
    std::vector<std::size_t> imageEntries;
    const auto& entries = zip.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& name = entries[i].name;
        if (entries[i].isDirectory) {
            continue;
        }
        if (name.startsWith(QLatin1String("notes/")) && name.endsWith(QLatin1String(".json"))) {
            noteEntries.push_back(i);
        } else if (name.startsWith(QLatin1String("images/")) &&
                   !name.endsWith(QLatin1String(".enc"))) {
            imageEntries.push_back(i);
        }
    }

    // The notes are read, settled and sealed on a worker a group at a time, and each group is
    // stored as one transaction of each database (see NoteImportGroup). While one group is
    // stored the next one is read and the one before is indexed, unless the group is large: then
    // only about two copies of a large note are alive at once (its text and its sealed form).
    const int total = int(noteEntries.size());
    int handled = 0;
    NoteSettling settling{zip, noteEntries, noteIds, mode, idMap, m_uuid, *m_notes};
    const auto group = m_notes->startImportGroup();
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    const auto readFrom = [this, &settling, &worker](std::size_t from) {
        // A fresh copy of the key for each group: a lock part-way stops the import here.
        std::shared_ptr<const WipedBytes> key = m_notes->importKey();
        return runOnPool(&worker,
                         [&settling, from, key] { return settling.readGroup(from, *key); });
    };
    std::optional<QCoro::Task<NoteGroupRead>> next;
    if (!noteEntries.empty()) {
        next.emplace(readFrom(0));
    }
    std::size_t from = 0;
    while (next) {
        NoteGroupRead read;
        {
            // The finished read goes at once: it holds a second reference to every note's text
            // and sealed form, which would outlive the group's writes.
            auto reading = std::move(*next);
            next.reset();
            read = co_await std::move(reading);
        }
        result.notesImported += int(read.notes.size());
        result.notesSkipped += read.skipped;
        result.notesTooLarge += read.tooLarge;
        std::size_t bytes = 0;
        for (NoteImportGroup::Note& note : read.notes) {
            bytes += note.bytes;
            group->add(std::move(note));
        }
        for (int i = 0; i < read.handled; ++i) {
            ++handled;
            if (onProgress) {
                onProgress(handled, total);
            }
        }
        from += std::size_t(read.handled);
        const bool more = !read.failure && from < noteEntries.size();
        const bool large = bytes >= groupBytes;
        // The group's writes are on their way before the next read asks for the key, which
        // fails once a lock took it: what was read is stored all the same. The index rows of a
        // group are written beside the next group's notes, unless the group is large or the
        // last: then they are waited for, so that no more than one large group is held.
        auto storing = large || !more ? group->commit() : group->store();
        // The store goes on to its end whatever the next read meets: the group outlives it.
        Attempt<void> readNext;
        if (more && !large) {
            readNext = attemptNow([&] { next.emplace(readFrom(from)); });
        }
        co_await std::move(storing);
        if (read.failure) {
            std::rethrow_exception(read.failure);
        }
        readNext.rethrowIfFailed();
        if (more && !next) {
            next.emplace(readFrom(from));
        }
    }

    for (const std::size_t index : imageEntries) {
        const QString rest = entries[index].name.mid(QStringLiteral("images/").size());
        const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
        const QString id = dot >= 0 ? rest.left(dot) : rest;
        if (!isPlainImageName(id)) {
            qCWarning(lcImport).noquote() << "Skipped an image entry whose name is not a plain id";
            continue;
        }
        try {
            const QByteArray bytes = zip.read(index);
            auto storing = m_images->storeImageWithId(id, bytes);
            co_await std::move(storing);
            ++result.imagesImported;
        } catch (const std::exception& e) {
            qCWarning(lcImport).noquote() << "Skipped image" << id << ":" << errorText(e);
        }
    }
    co_return result;
}

const ProviderKey<std::shared_ptr<ImportService>> importServiceProvider{
    QStringLiteral("importServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<ImportService>(ref.watch(cryptoServiceProvider),
                                               ref.watch(noteRepositoryProvider),
                                               ref.watch(imageRepositoryProvider));
    }};

} // namespace varnel
