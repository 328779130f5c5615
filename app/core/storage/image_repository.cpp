/*
 * Keeps each image as one encrypted file named after its id, with its sync state in the database.
 * Storing encrypts, writes the file and then records it as pending; loading reads the file or,
 * when it is missing, fetches the encrypted blob from the server and keeps it once it has
 * decrypted. Deleting removes the file before its status row, and a deletion made on this device
 * also leaves a tombstone. Paths made from an id go through `imagePath`, which checks the id
 * first.
 */
#include "core/storage/image_repository.h"

#include "core/storage/private_files.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/utils/uuid.h"
#include "core/vault_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcImages, "varnel.images")

const QString encSuffix = QStringLiteral(".enc");
const QString pending = QStringLiteral("pending");
const QString syncedStatus = QStringLiteral("synced");

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file"), path);
    }
    QByteArray bytes = file.readAll();
    // `readAll` returns what it got so far when a read fails, so the error must be asked for, or a
    // cut-short blob would be passed on.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file"), path);
    }
    return bytes;
}

/// The ".enc" files directly inside `dir` whose id is not referenced, except those modified
/// in the last `ImageRepository::sweepGraceMs` before `now`.
QFileInfoList orphanFiles(const QString& dir, const QSet<QString>& referencedIds,
                          const QDateTime& now)
{
    QFileInfoList result;
    // Without the Hidden flag an id that begins with a dot, which `isValidImageId` allows, would
    // be missed on Unix, where its file is hidden.
    const auto entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(encSuffix)) {
            continue;
        }
        // "abc.enc" has 7 characters; less the 4 of the suffix, the id is "abc".
        const QString id = name.left(name.size() - encSuffix.size());
        // A freshly inserted image may be waiting for its note's auto-save.
        if (referencedIds.contains(id) ||
            entry.lastModified().msecsTo(now) < ImageRepository::sweepGraceMs) {
            // A file dated later than `now` has a negative age, which is below the grace time too,
            // so it is kept.
            continue;
        }
        result.append(entry);
    }
    return result;
}

} // namespace

// An empty `uuid` falls back to `newUuidV4`. Another generator should give version 4 UUIDs as
// well, since `deleteImageFromServer` ignores other ids.
ImageRepository::ImageRepository(std::shared_ptr<CryptoService> crypto,
                                 std::shared_ptr<AppDatabase> db, MasterKeyGetter masterKey,
                                 QString dataRoot, UuidGenerator uuid)
    : m_crypto(std::move(crypto)), m_db(std::move(db)), m_masterKey(std::move(masterKey)),
      m_uuid(uuid ? std::move(uuid) : UuidGenerator(&newUuidV4)), m_dataRoot(std::move(dataRoot))
{}

// The id becomes a file name, so both kinds of slash are refused on every platform, as are control
// characters, NUL among them. "a.b" passes, "a/b" does not.
bool ImageRepository::isValidImageId(const QString& imageId)
{
    if (imageId.isEmpty() || imageId == QStringLiteral(".") || imageId == QStringLiteral("..")) {
        return false;
    }
    for (const QChar c : imageId) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// Ties a blob to its id: the same bytes must be given to encrypt and to decrypt, so changing this
// mapping would make stored images unreadable. Each UTF-16 unit gives its low byte, which leaves
// an ASCII id such as a UUID unchanged: 'a' (0x0061) becomes 0x61.
QByteArray ImageRepository::imageAad(const QString& imageId)
{
    QByteArray aad(imageId.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < imageId.size(); ++i) {
        aad[i] = char(imageId.at(i).unicode() & 0xff);
    }
    return aad;
}

// Asks the getter at each call, so callers see the current key. They use the reference at once and
// do not hold it across a `co_await`.
const SecureKey& ImageRepository::_key() const
{
    if (!m_masterKey) {
        throwMasterKeyUnavailable();
    }
    return m_masterKey();
}

QString ImageRepository::imagesDirectory() const
{
    return QDir(m_dataRoot).filePath(QStringLiteral("images"));
}

QString ImageRepository::ensureImagesDirectory() const
{
    const QString dir = imagesDirectory();
    ensurePrivateFolder(dir);
    return dir;
}

// Throws on an invalid id before the disk is touched. `removeImage` and `deleteImage` test the id
// themselves beforehand and return quietly instead.
QString ImageRepository::imagePath(const QString& imageId) const
{
    if (!isValidImageId(imageId)) {
        throw ArgumentError(QStringLiteral("Invalid image id"));
    }
    return QDir(imagesDirectory()).filePath(imageId + encSuffix);
}

// With none set, loading an image that has no local file fails with "Image not found".
void ImageRepository::setServerFetcher(std::optional<ServerFetcher> fetcher)
{
    m_serverFetcher = std::move(fetcher);
}

QCoro::Task<QString> ImageRepository::storeImage(QByteArray bytes)
{
    // Keeps the repository alive while the database is awaited, even if its owner lets go.
    // `weak_from_this` gives null instead of throwing when no shared pointer owns the object.
    const auto keepAlive = weak_from_this().lock();
    const QString id = m_uuid();
    const QString path = imagePath(id);
    const QByteArray blob = m_crypto->encryptWithAadSync(bytes, _key(), imageAad(id));
    ensureImagesDirectory();
    // The file comes before the status row: a failed write throws here and leaves no pending row
    // without a file.
    writePrivateFile(path, blob);
    co_await m_db->upsertImageSyncStatus(id, pending);
    co_return id;
}

QCoro::Task<void> ImageRepository::storeImageWithId(QString imageId, QByteArray bytes)
{
    const auto keepAlive = weak_from_this().lock();
    const QString path = imagePath(imageId);
    ensureImagesDirectory();
    if (QFileInfo::exists(path)) {
        // An image already on disk wins: the given bytes are dropped and its status stays, so a
        // synced image does not turn pending again.
        co_return;
    }
    const QByteArray blob = m_crypto->encryptWithAadSync(bytes, _key(), imageAad(imageId));
    writePrivateFile(path, blob);
    co_await m_db->upsertImageSyncStatus(imageId, pending);
}

QByteArray ImageRepository::_decrypt(QByteArrayView blob, const QString& imageId,
                                     const WipedBytes* keyBytes) const
{
    const SecureKey& live = _key();
    // The batch's key copy is used only while the live key is undisposed, so disposing the key
    // also ends the use of the copy.
    if (keyBytes == nullptr || live.isDisposed()) {
        return m_crypto->decryptWithAadSync(blob, live, imageAad(imageId));
    }
    return m_crypto->decryptWithAadSync(blob, *keyBytes, imageAad(imageId));
}

QCoro::Task<QByteArray> ImageRepository::loadImageBytes(QString imageId)
{
    return _loadImageBytes(std::move(imageId), nullptr);
}

QCoro::Task<std::vector<LoadedImage>> ImageRepository::loadImagesBytes(QStringList imageIds)
{
    const auto keepAlive = weak_from_this().lock();
    std::vector<LoadedImage> images;
    if (imageIds.isEmpty()) {
        co_return images;
    }
    images.reserve(std::size_t(imageIds.size()));
    // One copy of the key serves the whole batch. Each load shares its ownership, so it lasts
    // until the last of them is done.
    const auto keyBytes = std::make_shared<const WipedBytes>(_key().read());
    for (const QString& id : std::as_const(imageIds)) {
        LoadedImage image{.id = id, .bytes = std::nullopt, .error = {}};
        try {
            auto loading = _loadImageBytes(id, keyBytes);
            image.bytes = co_await std::move(loading);
        } catch (const std::exception& e) {
            // With the live key disposed, the whole batch fails. Otherwise the error stays with
            // its image: of three ids with the second one missing, the result still has three
            // entries in the given order, the second without bytes.
            if (_key().isDisposed()) {
                throw;
            }
            image.error = errorText(e);
        }
        images.push_back(std::move(image));
    }
    co_return images;
}

QCoro::Task<QByteArray> ImageRepository::_loadImageBytes(QString imageId,
                                                         std::shared_ptr<const WipedBytes> keyBytes)
{
    const auto keepAlive = weak_from_this().lock();
    const QString path = imagePath(imageId);
    ensureImagesDirectory();
    if (QFileInfo::exists(path)) {
        const QByteArray blob = readWholeFile(path);
        // A local file that does not decrypt throws; the server is not asked for a replacement.
        co_return _decrypt(blob, imageId, keyBytes.get());
    }
    if (!m_serverFetcher) {
        throw FileSystemException(QStringLiteral("Image not found"), path);
    }
    // A copy, because `setServerFetcher` may replace or clear the member while the download is
    // awaited.
    const ServerFetcher fetcher = *m_serverFetcher;
    auto fetch = fetcher(imageId);
    const QByteArray fetched = co_await std::move(fetch);
    // A truncated or foreign download must not stick: only bytes that open are kept.
    const QByteArray plaintext = _decrypt(fetched, imageId, keyBytes.get());
    // Written as it came, still encrypted, and recorded as synced because the server already has
    // it.
    writePrivateFile(path, fetched);
    co_await m_db->upsertImageSyncStatus(imageId, syncedStatus);
    co_return plaintext;
}

// Gives the blob as it lies on disk, without the key. A missing file throws; nothing is fetched.
QCoro::Task<QByteArray> ImageRepository::getEncryptedBytes(QString imageId)
{
    const QString path = imagePath(imageId);
    ensureImagesDirectory();
    co_return readWholeFile(path);
}

QCoro::Task<void> ImageRepository::deleteImageFromServer(QString imageId)
{
    // A server's deletion names only the ids this store gives out. Any other plain name could
    // still reach a file another way: an upper-case twin on a case-insensitive disk, a
    // device name or a stream suffix on Windows.
    if (!isUuidV4(imageId)) {
        qCWarning(lcImages) << "ignored a server deletion of an image whose id is not valid";
        co_return;
    }
    // Goes to `removeImage` and not `deleteImage`, so no tombstone is made for a deletion that
    // came from the server.
    auto removal = removeImage(std::move(imageId));
    co_await std::move(removal);
}

QCoro::Task<void> ImageRepository::removeImage(QString imageId)
{
    const auto keepAlive = weak_from_this().lock();
    if (!isValidImageId(imageId)) {
        co_return;
    }
    const QString path = imagePath(imageId);
    ensureImagesDirectory();
    // A missing file is no error, and its status row is still deleted. A file that cannot be
    // removed throws before the row is touched, so the two stay together for another try.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        throw FileSystemException(QStringLiteral("Deletion failed"), path);
    }
    co_await m_db->deleteImageSyncStatus(imageId);
}

QCoro::Task<void> ImageRepository::deleteImage(QString imageId)
{
    const auto keepAlive = weak_from_this().lock();
    if (!isValidImageId(imageId)) {
        co_return;
    }
    auto removal = removeImage(imageId);
    co_await std::move(removal);
    // Reached only when the file and its row are gone: a failed removal leaves no tombstone.
    const qint64 deletedAt = nowMs().toMSecsSinceEpoch();
    co_await m_db->insertImageTombstone(imageId, deletedAt);
}

QCoro::Task<void> ImageRepository::markImageSynced(QString imageId, std::int64_t serverUpdatedAt)
{
    co_await m_db->markImageSynced(imageId, serverUpdatedAt);
}

QCoro::Task<std::vector<ImageSyncStatuse>> ImageRepository::getPendingImages()
{
    auto rows = co_await m_db->getPendingImages();
    co_return rows;
}

QCoro::Task<std::vector<PendingImageTombstone>> ImageRepository::getPendingImageTombstones()
{
    auto rows = co_await m_db->getPendingImageTombstones();
    co_return rows;
}

QCoro::Task<OrphanScanResult> ImageRepository::scanOrphanedImages(QSet<QString> referencedIds)
{
    const QString dir = ensureImagesDirectory();
    OrphanScanResult result;
    // Picks files by the same rule as the sweep but deletes none. Two orphans of 100 and 250 bytes
    // on disk give a count of 2 and a total of 350.
    for (const QFileInfo& file : orphanFiles(dir, referencedIds, nowMs())) {
        result.count += 1;
        result.totalBytes += file.size();
    }
    co_return result;
}

// `referencedIds` must hold the ids used by every note: an older image missing from it loses its
// file and row. No tombstone is written.
QCoro::Task<void> ImageRepository::sweepOrphanedImages(QSet<QString> referencedIds)
{
    const auto keepAlive = weak_from_this().lock();
    const QString dir = ensureImagesDirectory();
    // The list is complete before the first wait, so an image stored during the sweep is not in
    // it.
    for (const QFileInfo& file : orphanFiles(dir, referencedIds, nowMs())) {
        if (!QFile::remove(file.absoluteFilePath())) {
            // The status row stays with a file that could not be deleted, and a later sweep can
            // find both again.
            continue;
        }
        const QString id = file.fileName().left(file.fileName().size() - encSuffix.size());
        co_await m_db->deleteImageSyncStatus(id);
    }
}

const ProviderKey<std::shared_ptr<ImageRepository>> imageRepositoryProvider{
    QStringLiteral("imageRepositoryProvider"), [](ProviderRef& ref) {
        auto crypto = ref.watch(cryptoServiceProvider);
        auto db = ref.watch(databaseProvider);
        // The getter looks the key up through the container at each call instead of capturing a
        // key here. It holds a plain pointer, so the container must outlive its use.
        ProviderContainer* container = &ref.container();
        MasterKeyGetter key = [container]() -> const SecureKey& {
            return container->read(masterKeyGetterProvider)();
        };
        const QString dataRoot = ref.watch(vaultEnvironmentProvider).storage.resolvedDataRoot();
        return std::make_shared<ImageRepository>(std::move(crypto), std::move(db), std::move(key),
                                                 dataRoot);
    }};

} // namespace varnel
