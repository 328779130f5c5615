/*
 * Turns a note into one encrypted blob and exchanges shares with the sync server.
 * prepareShareUpload derives a key from the password and the share id, packs the note and its
 * images into JSON and seals it; upload sends the result. Because key and seal both depend on the
 * share id, createOrUpdateShare goes through both steps again when the server answers with another
 * id. Each server call first sets the client's address from the settings.
 */
#include "features/share/data/share_service.h"

#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "features/notes/domain/note_references.h"
#include "features/sync/data/share_id.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_server_config.h"

#include <QScopeGuard>

#include <sodium.h>

#include <algorithm>
#include <array>

namespace varnel {

namespace {

bool hasPrefix(QByteArrayView bytes, QByteArrayView prefix)
{
    // The size check must come first, because first() requires that many bytes to be there.
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

// The JSON library expects UTF-8 strings, which is what toStdString produces.
std::string std8(const QString& text)
{
    return text.toStdString();
}

} // namespace

ShareService::ShareService(std::shared_ptr<SyncApiClient> client,
                           std::shared_ptr<CryptoService> crypto,
                           std::shared_ptr<ImageRepository> images,
                           std::shared_ptr<SettingsFile> settings)
    : m_client(std::move(client)), m_crypto(std::move(crypto)), m_images(std::move(images)),
      m_settings(std::move(settings))
{}

QString ShareService::bundleTooLargeMessage()
{
    return QStringLiteral("Shared note bundle exceeds 20 MB");
}

QString ShareService::shareIdChangedMessage()
{
    return QStringLiteral("The server changed the share id");
}

QString ShareService::generateShareId() const
{
    // 232 = 4 × 58: bytes from 232 on are dropped so that every character is equally likely.
    constexpr int usableBytes = 232;
    QString id;
    id.reserve(shareIdLength);
    // One round yields at most 16 characters, fewer when bytes are dropped, so rounds repeat until
    // the id is full.
    while (id.size() < shareIdLength) {
        std::array<unsigned char, 16> bytes{};
        randombytes_buf(bytes.data(), bytes.size());
        for (const unsigned char byte : bytes) {
            if (byte >= usableBytes) {
                continue;
            }
            // With 58 characters, byte 60 picks index 2 and byte 231 picks index 57. If the
            // alphabet changes its length, usableBytes must become a multiple of the new one, or
            // some characters turn up more often.
            id.append(QChar(shareIdAlphabet.at(byte % shareIdAlphabet.size())));
            if (id.size() == shareIdLength) {
                break;
            }
        }
    }
    return id;
}

QString ShareService::generatePassword() const
{
    // Sixteen bytes give 128 random bits. Base64 makes 24 characters of them, and without the two
    // padding signs 22 remain; the URL variant uses - and _ in place of + and /.
    const QByteArray bytes = m_crypto->generateRandomBytes(16);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ShareService::_inferMimeType(QByteArrayView bytes)
{
    if (hasPrefix(bytes, "\x89PNG")) {
        return QStringLiteral("image/png");
    }
    if (hasPrefix(bytes, "\xFF\xD8\xFF")) {
        return QStringLiteral("image/jpeg");
    }
    if (hasPrefix(bytes, "GIF87a") || hasPrefix(bytes, "GIF89a")) {
        return QStringLiteral("image/gif");
    }
    // RIFF also opens other formats, such as WAV, so the tag at offset 8 has to match too. The
    // size check keeps sliced(8, 4) inside the view.
    if (hasPrefix(bytes, "RIFF") && bytes.size() >= 12 && bytes.sliced(8, 4) == "WEBP") {
        return QStringLiteral("image/webp");
    }
    // One image of another type, or one with no bytes, stops the whole upload: the exception
    // passes through prepareShareUpload before the note is sent.
    throw StateError(QStringLiteral("Unsupported image type for shared note bundle"));
}

QCoro::Task<nlohmann::ordered_json> ShareService::_buildEmbeddedImages(NoteEntity note)
{
    QStringList ids = extractImageIds(note.contentJson);
    // Sorted, the images come in an order that depends on their ids alone, not on their places in
    // the note.
    std::sort(ids.begin(), ids.end());
    auto images = nlohmann::ordered_json::array();
    for (const QString& id : std::as_const(ids)) {
        auto loading = m_images->loadImageBytes(id);
        const QByteArray bytes = co_await std::move(loading);
        const QString mimeType = _inferMimeType(bytes);
        images.push_back(nlohmann::ordered_json{
            {"imageId", std8(id)},
            {"mimeType", std8(mimeType)},
            {"bytesBase64", bytes.toBase64().toStdString()},
        });
    }
    co_return images;
}

QCoro::Task<PreparedShareUpload> ShareService::prepareShareUpload(ShareUploadArgs args)
{
    // An update brings its id along; a first share gets a random one, which the server may still
    // replace.
    const QString shareId = args.shareId.value_or(generateShareId());
    const QByteArray salt = m_crypto->deriveShareKdfSalt(shareId);
    auto deriving = m_crypto->deriveKey(args.password, salt);
    SecureKey key = co_await std::move(deriving);
    // Disposes the key on every way out, also when an image fails to load or the bundle is too
    // large. Declared after the key, the guard runs before the key is destroyed.
    const auto disposeKey = qScopeGuard([&key] { key.dispose(); });

    const qint64 sharedAt = nowMs().toMSecsSinceEpoch();
    auto embedding = _buildEmbeddedImages(args.note);
    auto images = co_await std::move(embedding);
    // contentJson goes in as a string, not as nested JSON, so a reader has to parse it separately.
    // Base64 makes the images a third larger: 3 MB become 4 MB, and that counts towards the size
    // limit.
    const nlohmann::ordered_json bundle{
        {"version", 1},
        {"sharedAt", sharedAt},
        {"title", std8(args.note.title)},
        {"contentJson", std8(args.note.contentJson)},
        {"images", std::move(images)},
    };
    const std::string text = bundle.dump();
    QByteArray plain(text.data(), qsizetype(text.size()));
    // The share id is bound in as additional authenticated data, so opening the blob under a
    // different id fails.
    auto sealing = m_crypto->encryptWithAad(std::move(plain), key, shareId.toUtf8());
    QByteArray blob = co_await std::move(sealing);
    // Measured on the sealed blob, so the Base64 growth and the encryption overhead count; exactly
    // maxBlobBytes still passes.
    if (blob.size() > maxBlobBytes) {
        throw StateError(bundleTooLargeMessage());
    }
    co_return PreparedShareUpload{
        .shareId = shareId,
        .publicTitle = args.publicTitle.trimmed(),
        .updateMode = args.updateMode,
        .cryptoVersion = cryptoVersion,
        .blob = std::move(blob),
        .encryptedPassword = args.encryptedPassword,
        .expiresAt = args.expiresAt,
        .maxViewCount = args.maxViewCount,
    };
}

QCoro::Task<void> ShareService::_prepareApi()
{
    // Read before each call, so a changed server address takes effect without a new service.
    auto reading = configuredSyncServerUrl(m_settings);
    const QString url = co_await std::move(reading);
    m_client->setBaseUrl(url);
}

// Both arguments are references that are read after the first wait, so the caller must keep them
// alive until the task completes; createOrUpdateShare holds them in its own frame.
QCoro::Task<SharedNoteInfo> ShareService::upload(const PreparedShareUpload& prepared,
                                                 const QString& noteId)
{
    auto configuring = _prepareApi();
    co_await std::move(configuring);
    auto sending = m_client->createOrUpdateShare(
        prepared.shareId, noteId, prepared.publicTitle, prepared.updateMode, prepared.blob,
        ShareUploadOptions{.encryptedPassword = prepared.encryptedPassword,
                           .expiresAt = prepared.expiresAt,
                           .maxViewCount = prepared.maxViewCount});
    auto info = co_await std::move(sending);
    co_return info;
}

QCoro::Task<SharedNoteInfo> ShareService::createOrUpdateShare(ShareUploadArgs args)
{
    const QString noteId = args.note.id;
    // Passes a copy, because args is needed again if the server answers with another id.
    auto preparing = prepareShareUpload(args);
    const PreparedShareUpload prepared = co_await std::move(preparing);
    auto sending = upload(prepared, noteId);
    SharedNoteInfo info = co_await std::move(sending);
    // Sent as X and answered as X, one upload is enough. Answered as Y, the note is sealed and
    // sent again under Y.
    if (info.shareId == prepared.shareId) {
        co_return info;
    }
    // The blob is sealed to the id it was made for: seal it again for the one answered.
    args.shareId = info.shareId;
    auto preparingAgain = prepareShareUpload(args);
    const PreparedShareUpload again = co_await std::move(preparingAgain);
    auto resending = upload(again, noteId);
    SharedNoteInfo answered = co_await std::move(resending);
    // The second answer is final, so a server that gives a new id each time leads to an error and
    // not to an endless loop.
    if (answered.shareId != again.shareId) {
        throw StateError(shareIdChangedMessage());
    }
    co_return answered;
}

QCoro::Task<std::vector<SharedNoteInfo>> ShareService::listShares()
{
    auto configuring = _prepareApi();
    co_await std::move(configuring);
    auto listing = m_client->listShares();
    auto shares = co_await std::move(listing);
    co_return shares;
}

// The id is taken by value, so the frame owns it while the settings are read.
QCoro::Task<void> ShareService::revokeShare(QString shareId)
{
    auto configuring = _prepareApi();
    co_await std::move(configuring);
    auto revoking = m_client->revokeShare(shareId);
    co_await std::move(revoking);
}

const ProviderKey<std::shared_ptr<ShareService>> shareServiceProvider{
    QStringLiteral("shareServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<ShareService>(
            ref.watch(syncApiClientProvider), ref.watch(cryptoServiceProvider),
            ref.watch(imageRepositoryProvider), ref.read(settingsFileProvider));
    }};

} // namespace varnel
