#pragma once

#include "core/crypto/crypto_service.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/storage/image_repository.h"
#include "features/notes/domain/note_entity.h"
#include "features/sync/data/shared_note_info.h"
#include "features/sync/data/sync_api_client.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// What a share upload is made of; the optional fields name an existing share and its settings.
struct ShareUploadArgs {
    NoteEntity note;
    QString password;
    QString publicTitle;
    /// "manual" or "auto".
    QString updateMode;
    std::optional<QString> shareId;
    /// The owner's copy of the password, sealed with the vault master key.
    std::optional<QString> encryptedPassword;
    std::optional<QDateTime> expiresAt;
    std::optional<std::int64_t> maxViewCount;
};

/// A share ready to send.
struct PreparedShareUpload {
    QString shareId;
    /// Trimmed.
    QString publicTitle;
    QString updateMode;
    int cryptoVersion = 1;
    /// Nonce ‖ ciphertext ‖ tag of the bundle, the share id as associated data.
    QByteArray blob;
    std::optional<QString> encryptedPassword;
    std::optional<QDateTime> expiresAt;
    std::optional<std::int64_t> maxViewCount;
};

/// Makes public shares (id, password, key, the sealed bundle) and talks to the account server's
/// share endpoints with the token the sync engine holds; it never logs in and keeps no state.
class ShareService
{
public:
    /// The largest blob the server takes: 20 MiB.
    static constexpr qsizetype maxBlobBytes = 20 * 1024 * 1024;
    static constexpr int cryptoVersion = 1;

    ShareService(std::shared_ptr<SyncApiClient> client, std::shared_ptr<CryptoService> crypto,
                 std::shared_ptr<ImageRepository> images, std::shared_ptr<SettingsFile> settings);

    /// 16 characters of the share-id alphabet, each equally likely.
    QString generateShareId() const;
    /// 16 random bytes as URL-safe Base64 without padding (22 characters).
    QString generatePassword() const;

    QCoro::Task<PreparedShareUpload> prepareShareUpload(ShareUploadArgs args);
    /// Prepares and sends. When the server answers with another share id, the bundle (sealed
    /// to the id sent) could not be opened through the link: it is prepared and sent again
    /// under the answered id; a second change fails with "The server changed the share id".
    QCoro::Task<SharedNoteInfo> createOrUpdateShare(ShareUploadArgs args);
    /// Every share of the account, revoked ones included.
    QCoro::Task<std::vector<SharedNoteInfo>> listShares();
    QCoro::Task<void> revokeShare(QString shareId);

    /// "image/png", "image/jpeg", "image/gif" or "image/webp" from the first bytes; StateError
    /// "Unsupported image type for shared note bundle" for anything else.
    static QString _inferMimeType(QByteArrayView bytes);
    static QString bundleTooLargeMessage();
    static QString shareIdChangedMessage();

private:
    /// One object per distinct referenced image, by id ascending.
    QCoro::Task<nlohmann::ordered_json> _buildEmbeddedImages(NoteEntity note);
    QCoro::Task<SharedNoteInfo> upload(const PreparedShareUpload& prepared, const QString& noteId);
    QCoro::Task<void> _prepareApi();

    std::shared_ptr<SyncApiClient> m_client;
    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<ImageRepository> m_images;
    std::shared_ptr<SettingsFile> m_settings;
};

extern const ProviderKey<std::shared_ptr<ShareService>> shareServiceProvider;

} // namespace varnel
