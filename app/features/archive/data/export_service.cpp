#include "features/archive/data/export_service.h"

#include "core/utils/exceptions.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"
#include "features/notes/domain/entity_json.h"
#include "features/notes/domain/note_references.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcExport, "varnel.export")

bool startsWith(QByteArrayView bytes, QByteArrayView prefix)
{
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

} // namespace

ExportService::ExportService(std::shared_ptr<CryptoService> crypto,
                             std::shared_ptr<NoteRepository> notes,
                             std::shared_ptr<ImageRepository> images)
    : m_crypto(std::move(crypto)), m_notes(std::move(notes)), m_images(std::move(images))
{}

QString ExportService::exportFileName(const QDateTime& localTime)
{
    return QStringLiteral("varnel_export_") +
           QLocale().toString(localTime, QStringLiteral("yyyy-MM-dd_HH-mm")) +
           QStringLiteral(".vx");
}

std::optional<QString> ExportService::_imageExtension(QByteArrayView bytes)
{
    if (startsWith(bytes, "\x89PNG")) {
        return QStringLiteral("png");
    }
    if (startsWith(bytes, "\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (startsWith(bytes, "GIF8")) {
        return QStringLiteral("gif");
    }
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.sliced(8, 4) == "WEBP") {
        return QStringLiteral("webp");
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> ExportService::buildExport(std::optional<QString> password)
{
    auto listingNotes = m_notes->getAllNotes();
    const std::vector<NoteEntity> notes = co_await std::move(listingNotes);
    auto listingFolders = m_notes->getAllFolders();
    const std::vector<FolderEntity> folders = co_await std::move(listingFolders);

    // Each image once, at its first reference in listing order.
    QStringList imageIds;
    QSet<QString> seen;
    for (const NoteEntity& note : notes) {
        for (const QString& id : extractImageIds(note.contentJson)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                imageIds << id;
            }
        }
    }

    auto loadingImages = m_images->loadImagesBytes(imageIds);
    std::vector<LoadedImage> images = co_await std::move(loadingImages);
    ZipWriter zip;
    int imageCount = 0;
    for (LoadedImage& image : images) {
        if (!image.bytes) {
            qCInfo(lcExport).noquote()
                << "Image" << image.id << "left out of the export:" << image.error;
            continue;
        }
        const auto extension = _imageExtension(*image.bytes);
        const QString name = QStringLiteral("images/") + image.id +
                             (extension ? QLatin1Char('.') + *extension : QString());
        zip.add(name, *std::move(image.bytes));
        ++imageCount;
    }

    VxManifest manifest;
    manifest.exportedAt = QDateTime::currentDateTimeUtc();
    manifest.noteCount = int(notes.size());
    manifest.folderCount = int(folders.size());
    manifest.imageCount = imageCount;
    zip.add(QStringLiteral("manifest.json"), entity_json::compactUtf8(manifest.toJson()));

    auto folderList = nlohmann::ordered_json::array();
    for (const FolderEntity& folder : folders) {
        folderList.push_back(folder.toJson());
    }
    zip.add(QStringLiteral("folders.json"), entity_json::compactUtf8(folderList));
    for (const NoteEntity& note : notes) {
        zip.add(QStringLiteral("notes/") + note.id + QStringLiteral(".json"),
                entity_json::compactUtf8(note.toJson()));
    }
    QByteArray archive = zip.finish();
    if (!password || password->isEmpty()) {
        co_return archive;
    }
    auto sealing = seal(std::move(archive), *password);
    QByteArray sealed = co_await std::move(sealing);
    co_return sealed;
}

QCoro::Task<QByteArray> ExportService::seal(QByteArray zip, QString password)
{
    const QByteArray salt = m_crypto->generateSalt();
    auto deriving = m_crypto->deriveKey(password, salt);
    SecureKey key = co_await std::move(deriving);
    const auto disposeKey = qScopeGuard([&key] { key.dispose(); });
    auto encrypting = m_crypto->encrypt(std::move(zip), key);
    const QByteArray payload = co_await std::move(encrypting);
    QByteArray out;
    out.reserve(vx_container::payloadOffset + payload.size());
    out.append(vx_container::magic, 4);
    out.append(vx_container::version);
    out.append(salt);
    out.append(payload);
    co_return out;
}

const ProviderKey<std::shared_ptr<ExportService>> exportServiceProvider{
    QStringLiteral("exportServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<ExportService>(ref.watch(cryptoServiceProvider),
                                               ref.watch(noteRepositoryProvider),
                                               ref.watch(imageRepositoryProvider));
    }};

} // namespace varnel
