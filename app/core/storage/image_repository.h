#pragma once

#include "core/crypto/crypto_service.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_database.h"
#include "core/storage/master_key_getter.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// What the orphan scan found: the number of unreferenced image files and their size on disk.
struct OrphanScanResult {
    int count = 0;
    std::int64_t totalBytes = 0;
    bool operator==(const OrphanScanResult&) const = default;
};

/// An image read for a list: its bytes, or the text of what kept it from loading.
struct LoadedImage {
    QString id;
    std::optional<QByteArray> bytes;
    QString error;
};

/// The vault's encrypted images: one file `images/<id>.enc` per image (nonce, ciphertext, tag
/// under the master key, bound to the id), a sync status row and, after a local deletion, a
/// tombstone. Images a note shows but this device lacks come lazily from the server fetcher.
class ImageRepository : public std::enable_shared_from_this<ImageRepository>
{
public:
    /// Gives an image's file exactly as the sync server keeps it.
    using ServerFetcher = std::function<QCoro::Task<QByteArray>(QString imageId)>;
    using UuidGenerator = std::function<QString()>;

    /// Files spared by the sweep: younger than this, they may belong to a note not saved yet.
    static constexpr qint64 sweepGraceMs = 10 * 60 * 1000;

    /// `dataRoot` is the vault's data folder; the images live in its `images` folder.
    ImageRepository(std::shared_ptr<CryptoService> crypto, std::shared_ptr<AppDatabase> db,
                    MasterKeyGetter masterKey, QString dataRoot, UuidGenerator uuid = {});

    /// Encrypts and stores the bytes under a new id, status "pending"; gives the id.
    QCoro::Task<QString> storeImage(QByteArray bytes);
    /// Stores under the given id unless its file exists already (then nothing changes).
    QCoro::Task<void> storeImageWithId(QString imageId, QByteArray bytes);
    /// The decrypted image. A missing file comes from the server fetcher when one is set: it is
    /// written (and marked "synced") only after it decrypted. Without a fetcher a missing file
    /// raises FileSystemException "Image not found".
    QCoro::Task<QByteArray> loadImageBytes(QString imageId);
    /// `loadImageBytes` for each id in order, under one read of the key (wiped when the list is
    /// done). An image that fails carries its error text; a lock part-way through ends the list
    /// with the lock's error.
    QCoro::Task<std::vector<LoadedImage>> loadImagesBytes(QStringList imageIds);
    /// The file as stored (for upload).
    QCoro::Task<QByteArray> getEncryptedBytes(QString imageId);
    /// Deletes file and status row and records a tombstone; does nothing for an invalid id.
    QCoro::Task<void> deleteImage(QString imageId);
    /// As `deleteImage`, without a tombstone (the server already knows). The id comes from the
    /// server, so anything but a lower-case version-4 UUID is ignored (and logged).
    QCoro::Task<void> deleteImageFromServer(QString imageId);
    QCoro::Task<std::vector<ImageSyncStatuse>> getPendingImages();
    /// The image's status row becomes "synced" with the server's stamp of its upload.
    QCoro::Task<void> markImageSynced(QString imageId, std::int64_t serverUpdatedAt);
    QCoro::Task<std::vector<PendingImageTombstone>> getPendingImageTombstones();
    /// The ".enc" files directly in the images folder whose id is not referenced, except those
    /// modified in the last ten minutes: exactly what the sweep would delete.
    QCoro::Task<OrphanScanResult> scanOrphanedImages(QSet<QString> referencedIds);
    /// Deletes the files the scan counts and their status rows. A file that cannot be deleted
    /// is skipped.
    QCoro::Task<void> sweepOrphanedImages(QSet<QString> referencedIds);

    const std::optional<ServerFetcher>& serverFetcher() const { return m_serverFetcher; }
    /// Installed by the sync engine while sync runs; none removes it.
    void setServerFetcher(std::optional<ServerFetcher> fetcher);

    QString imagesDirectory() const;
    /// The path of an image's file; throws ArgumentError for an id that is not a plain name.
    QString imagePath(const QString& imageId) const;

    /// A plain file name: not empty, not "." or "..", no "/", "\", NUL or control character.
    static bool isValidImageId(const QString& imageId);
    /// The associated data of an image file: the low byte of each UTF-16 unit of the id.
    static QByteArray imageAad(const QString& imageId);

private:
    const SecureKey& _key() const;
    /// Decrypts with `keyBytes` when given, else with a fresh read of the key; a disposed key
    /// fails either way.
    QByteArray _decrypt(QByteArrayView blob, const QString& imageId,
                        const WipedBytes* keyBytes) const;
    QCoro::Task<QByteArray> _loadImageBytes(QString imageId,
                                            std::shared_ptr<const WipedBytes> keyBytes);
    QString ensureImagesDirectory() const;
    /// Deletes the file and the status row of a plain-name id; nothing for any other id.
    QCoro::Task<void> removeImage(QString imageId);

    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<AppDatabase> m_db;
    MasterKeyGetter m_masterKey;
    UuidGenerator m_uuid;
    std::optional<ServerFetcher> m_serverFetcher;
    QString m_dataRoot;
};

/// The image store over the open notes database, in the vault environment's data folder; made
/// anew when the crypto service or the database changes, with a master-key getter that asks
/// `masterKeyGetterProvider` at each call.
extern const ProviderKey<std::shared_ptr<ImageRepository>> imageRepositoryProvider;

} // namespace varnel
