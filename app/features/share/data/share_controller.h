#pragma once

#include "core/crypto/crypto_service.h"
#include "core/crypto/secure_key.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "features/notes/domain/note_entity.h"
#include "features/share/data/note_share_updater.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/data/share_service.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

/// The one place that changes shares: creates, updates and revokes them through the share
/// service and keeps the share records in step, and re-uploads "auto" shares after a save.
class ShareController final : public NoteShareUpdater
{
public:
    /// The vault master key at the moment of the call; null while locked.
    using MasterKeyLookup = std::function<std::shared_ptr<SecureKey>()>;

    ShareController(std::shared_ptr<ShareService> service,
                    std::shared_ptr<ShareMetadataNotifier> records,
                    std::shared_ptr<CryptoService> crypto, MasterKeyLookup masterKey);

    /// Gives the share id the server answered with; a failure records nothing.
    QCoro::Task<QString> createOrUpdateShare(ShareUploadArgs args);
    /// Revokes and forgets the note's share; nothing without a record. A failure keeps it.
    QCoro::Task<void> revokeShare(NoteEntity note);
    /// Uploads the note again when its share is in "auto" mode, with the recorded settings.
    /// Failures of the upload end up in the note's record; only a failed record write is
    /// raised.
    QCoro::Task<void> autoUpdateShare(NoteEntity note) override;

    /// The vault master key now; null while locked.
    [[nodiscard]] std::shared_ptr<SecureKey> masterKey() const;

    /// The share page base address, the share id appended as one more path segment; none when
    /// the base is empty or not an http(s) address. The password is never part of it.
    [[nodiscard]] static std::optional<QString> _buildShareLink(const QString& baseUrl,
                                                                const QString& shareId);

    static QString passwordUnavailableMessage();
    static QString masterKeyUnavailableMessage();
    static QString passwordUndecryptableMessage();

private:
    std::shared_ptr<ShareService> m_service;
    std::shared_ptr<ShareMetadataNotifier> m_records;
    std::shared_ptr<CryptoService> m_crypto;
    MasterKeyLookup m_masterKey;
};

/// The share page base address from `"sync": {"sharePageBaseUrl": …}`; it has no built-in
/// value, so it is empty when unset.
[[nodiscard]] QString sharePageBaseUrlFromSettings(const nlohmann::ordered_json& root);

/// The share page base address the settings file holds now (see above).
[[nodiscard]] QCoro::Task<QString>
configuredSharePageBaseUrl(std::shared_ptr<SettingsFile> settings);

/// "No share page address is configured": without one no link can be given for a share.
QString noSharePageMessage();

/// Brings the share records in line with the server's list. Meant for the first login of an
/// unlock (before it the server call has no token); a failure is logged and leaves the records
/// as they were. `container` is read only before the server call.
QCoro::Task<void> refreshShareRecordsFromServer(ProviderContainer& container);

extern const ProviderKey<std::shared_ptr<ShareController>> shareControllerProvider;

} // namespace varnel
