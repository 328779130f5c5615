/*
 * Carries out share changes through the share service and then writes the outcome to the share
 * records. The automatic path first checks the record, its stored password and the master key, and
 * turns a missing password, a missing key or a failed upload into an error on the record. The rest
 * builds share links, reads the share page address from the settings and refreshes the records
 * from the server's list. The provider at the end joins the service, the records and a key lookup
 * that runs at each call.
 */
#include "features/share/data/share_controller.h"

#include "core/app_bootstrap.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/sync_server_config.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcShare, "varnel.share")

} // namespace

ShareController::ShareController(std::shared_ptr<ShareService> service,
                                 std::shared_ptr<ShareMetadataNotifier> records,
                                 std::shared_ptr<CryptoService> crypto, MasterKeyLookup masterKey)
    : m_service(std::move(service)), m_records(std::move(records)), m_crypto(std::move(crypto)),
      m_masterKey(std::move(masterKey))
{}

QString ShareController::passwordUnavailableMessage()
{
    return QStringLiteral("Share password unavailable");
}

QString ShareController::masterKeyUnavailableMessage()
{
    return QStringLiteral("Master key unavailable");
}

QString ShareController::passwordUndecryptableMessage()
{
    return QStringLiteral("Failed to decrypt share password");
}

std::shared_ptr<SecureKey> ShareController::masterKey() const
{
    // An empty lookup counts as locked; calling an empty std::function would throw.
    return m_masterKey ? m_masterKey() : nullptr;
}

QCoro::Task<QString> ShareController::createOrUpdateShare(ShareUploadArgs args)
{
    // Copied before args is moved away, since the id and time are needed after the upload. The
    // recorded time is that of the uploaded text, so an edit saved during the upload still makes
    // the share outdated.
    const NoteEntity note = args.note;
    auto sharing = m_service->createOrUpdateShare(std::move(args));
    const SharedNoteInfo info = co_await std::move(sharing);
    auto recording = m_records->markUploaded(note.id, info, note.updatedAt);
    co_await std::move(recording);
    co_return info.shareId;
}

QCoro::Task<void> ShareController::revokeShare(NoteEntity note)
{
    const auto record = m_records->getByNoteId(note.id);
    if (!record) {
        co_return;
    }
    // The server goes first: if it fails, the exception leaves before the record is removed, and
    // the share id stays known for another try.
    auto revoking = m_service->revokeShare(record->shareId);
    co_await std::move(revoking);
    auto forgetting = m_records->remove(note.id);
    co_await std::move(forgetting);
}

QCoro::Task<void> ShareController::autoUpdateShare(NoteEntity note)
{
    // A save right after unlocking may come before the records have been read.
    auto loading = m_records->ensureLoaded();
    co_await std::move(loading);
    const auto record = m_records->getByNoteId(note.id);
    // The record is a copy, so the settings used below stay the same through the waits, whatever
    // happens to the map meanwhile.
    if (!record || record->updateMode != QLatin1String("auto")) {
        co_return;
    }
    if (!record->encryptedPassword || record->encryptedPassword->isEmpty()) {
        auto recording = m_records->markError(note.id, passwordUnavailableMessage());
        co_await std::move(recording);
        co_return;
    }
    const auto key = masterKey();
    // A key object can outlive its disposal, so a non-null pointer alone does not mean the key can
    // be used.
    if (!key || key->isDisposed()) {
        auto recording = m_records->markError(note.id, masterKeyUnavailableMessage());
        co_await std::move(recording);
        co_return;
    }
    // Stays empty when decryption throws, which is how the code after the block tells failure from
    // success. C++ allows no co_await inside a catch handler, so the error is recorded after it.
    std::optional<QString> password;
    try {
        auto decrypting = m_crypto->decryptSharePassword(*key, *record->encryptedPassword);
        password = co_await std::move(decrypting);
    } catch (const std::exception& e) {
        // Recorded below as the fixed text; the reason (wrong key, damaged text) is logged.
        qCDebug(lcShare).noquote() << "A share password did not decrypt:" << errorText(e);
    }
    if (!password) {
        auto recording = m_records->markError(note.id, passwordUndecryptableMessage());
        co_await std::move(recording);
        co_return;
    }
    // Set only once the checks have passed. Both outcomes below end the running state: markError
    // clears the flag, markUploaded puts an idle record in place.
    m_records->markSyncing(note.id);
    std::optional<SharedNoteInfo> info;
    QString failure;
    try {
        // The recorded share id makes this an update of the existing share. The plain password
        // serves to derive the sealing key, while the encrypted one is passed on unchanged.
        auto uploading = m_service->createOrUpdateShare(ShareUploadArgs{
            .note = note,
            .password = *password,
            .publicTitle = record->publicTitle,
            .updateMode = record->updateMode,
            .shareId = record->shareId,
            .encryptedPassword = record->encryptedPassword,
            .expiresAt = record->expiresAt,
            .maxViewCount = record->maxViewCount,
        });
        info = co_await std::move(uploading);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!info) {
        auto recording = m_records->markError(note.id, failure);
        co_await std::move(recording);
        co_return;
    }
    auto recording = m_records->markUploaded(note.id, *info, note.updatedAt);
    co_await std::move(recording);
}

std::optional<QString> ShareController::_buildShareLink(const QString& baseUrl,
                                                        const QString& shareId)
{
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl base(baseUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (baseUrl.trimmed().isEmpty() || !base.isValid() || base.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    // Skipping empty parts absorbs leading, doubled and trailing slashes: the base path /s/ with
    // the id abc gives /s/abc, and an empty path gives /abc.
    QStringList segments =
        base.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Encoding keeps a slash in the id from starting another segment. The joined path is therefore
    // already encoded, and setting it in DecodedMode would encode the percent signs again.
    segments << QString::fromLatin1(QUrl::toPercentEncoding(shareId));
    QUrl link = base;
    link.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    return link.toString(QUrl::FullyEncoded);
}

QString sharePageBaseUrlFromSettings(const nlohmann::ordered_json& root)
{
    return syncSettingText(root, "sharePageBaseUrl");
}

// The settings pointer is taken by value, so the coroutine frame keeps the file object alive
// during the read.
QCoro::Task<QString> configuredSharePageBaseUrl(std::shared_ptr<SettingsFile> settings)
{
    auto reading = settings->read();
    const auto root = co_await std::move(reading);
    co_return sharePageBaseUrlFromSettings(root);
}

QString noSharePageMessage()
{
    return QStringLiteral("No share page address is configured");
}

QCoro::Task<void> refreshShareRecordsFromServer(ProviderContainer& container)
{
    try {
        // Both are read before the wait: the container may go while the server answers (the
        // process quitting), and the service and the records outlive it in this frame.
        const auto service = container.read(shareServiceProvider);
        const auto records = container.read(shareMetadataProvider);
        auto listing = service->listShares();
        auto shares = co_await std::move(listing);
        auto applying = records->syncFromServer(std::move(shares));
        co_await std::move(applying);
    } catch (const std::exception& e) {
        // Texts of these failures carry statuses and messages only, never a token or password.
        qCWarning(lcShare).noquote() << "The share refresh failed:" << errorText(e);
    }
}

const ProviderKey<std::shared_ptr<ShareController>> shareControllerProvider{
    QStringLiteral("shareControllerProvider"), [](ProviderRef& ref) {
        // The lookup holds a plain pointer, so it may run only while the container lives. It reads
        // the bootstrap at each call, so a lock or unlock after the controller was built is seen.
        ProviderContainer* container = &ref.container();
        ShareController::MasterKeyLookup masterKey = [container] {
            return container->read(appBootstrapProvider)->masterKey();
        };
        return std::make_shared<ShareController>(
            ref.watch(shareServiceProvider), ref.read(shareMetadataProvider),
            ref.watch(cryptoServiceProvider), std::move(masterKey));
    }};

} // namespace varnel
