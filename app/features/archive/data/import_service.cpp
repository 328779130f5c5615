#include "features/archive/data/import_service.h"

#include "core/utils/event_loop_yield.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "core/utils/uuid.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"

#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcImport, "varnel.import")

nlohmann::ordered_json parseJsonEntry(const ZipReader& zip, std::size_t index)
{
    const QByteArray bytes = zip.read(index);
    const QString text = decodeUtf8Strict(bytes);
    try {
        return nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw FormatException(zip.entries()[index].name + QStringLiteral(": ") +
                              QString::fromUtf8(e.what()));
    }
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
                                                       Progress onProgress)
{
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

    ImportResult result;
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
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!storeFolder[i]) {
            continue;
        }
        const FolderEntity& folder = folders[i];
        const FolderEntity stored = folder.copyWith(
            {.id = idMap.value(folder.id),
             .parentId = OptionalChange<QString>(mappedFolder(folder.parentId, idMap))});
        auto storing = m_notes->importFolder(stored);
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

    // One note at a time, each committed before the event loop runs again: a lock or a failure
    // part-way keeps every note stored before it, and the progress redraws between notes.
    const int total = int(noteEntries.size());
    int handled = 0;
    for (const std::size_t index : noteEntries) {
        const NoteEntity note = NoteEntity::fromJson(parseJsonEntry(zip, index));
        const bool present = noteIds.contains(note.id);
        if (present && mode == ImportConflictMode::skip) {
            ++result.notesSkipped;
        } else {
            const bool renamed =
                !isUuidV4(note.id) || (present && mode == ImportConflictMode::keepBoth);
            // One transaction in each database for this note alone.
            std::vector<NoteEntity> one;
            one.push_back(note.copyWith(
                {.id = renamed ? m_uuid() : note.id,
                 .folderId = OptionalChange<QString>(mappedFolder(note.folderId, idMap))}));
            auto storing = m_notes->importNotes(std::move(one));
            co_await std::move(storing);
            ++result.notesImported;
        }
        ++handled;
        if (onProgress) {
            onProgress(handled, total);
        }
        co_await yieldToEventLoop();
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
