#include "features/archive/data/export_service.h"

#include "core/crypto/sealed_stream.h"
#include "core/storage/private_files.h"
#include "core/utils/async.h"
#include "core/utils/attempt.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "features/archive/data/json_entry.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"
#include "features/notes/domain/entity_date_time.h"
#include "features/notes/domain/entity_json.h"
#include "features/notes/domain/note_references.h"

#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcExport, "varnel.export")

/// What every image reference of a document begins with.
constexpr QByteArrayView imageReferenceMark = "varnel://image/";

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

namespace {

/// The archive being written, used on the export's worker only: the ZIP, and the password
/// container's cipher when there is one, in front of the caller's `write`.
class ArchiveOut
{
public:
    ArchiveOut(ExportWrite write, const QDateTime& stamp)
        : m_write(std::move(write)), m_zip([this](QByteArrayView bytes) { put(bytes); }, stamp)
    {}

    /// Writes the container's head and enciphers everything after it.
    void seal(QByteArrayView salt, const WipedBytes& key, QByteArrayView nonce)
    {
        QByteArray head;
        head.append(vx_container::magic, 4);
        head.append(vx_container::version);
        head.append(salt);
        m_write(head);
        m_cipher.emplace(key, nonce);
    }
    void add(const QString& name, QByteArrayView bytes) { m_zip.add(name, bytes); }
    void finish()
    {
        m_zip.finish();
        if (m_cipher) {
            m_write(m_cipher->finish());
        }
    }

private:
    void put(QByteArrayView bytes)
    {
        if (m_cipher) {
            m_write(m_cipher->update(bytes));
        } else {
            m_write(bytes);
        }
    }

    ExportWrite m_write;
    std::optional<SealedStream> m_cipher;
    ZipStreamWriter m_zip;
};

} // namespace

QCoro::Task<QByteArray> ExportService::buildExport(std::optional<QString> password)
{
    // Appended on the worker, read here once the export is done: never at the same time.
    auto out = std::make_shared<QByteArray>();
    auto writing =
        writeExport(std::move(password), [out](QByteArrayView bytes) { out->append(bytes); });
    co_await std::move(writing);
    co_return std::move(*out);
}

QCoro::Task<void> ExportService::exportToFile(std::optional<QString> password, QString path,
                                              ExportProgress progress)
{
    // The whole file or nothing, for its owner alone wherever it goes: it may hold every note
    // in the clear.
    PrivateSaveFile file(path);
    PrivateSaveFile* target = &file;
    auto writing = writeExport(
        std::move(password), [target](QByteArrayView bytes) { target->write(bytes); },
        std::move(progress));
    const auto written = co_await attempt(std::move(writing));
    if (written.failed()) {
        // The file beside the target goes; the target stays as it was.
        file.cancel();
        std::rethrow_exception(written.failure());
    }
    file.commit();
}

QCoro::Task<void> ExportService::forEachNoteGroup(NoteKeys keys, QThreadPool* worker,
                                                  GroupWork work, ExportProgress done)
{
    const qsizetype count = keys.ids.size();
    if (count == 0) {
        co_return;
    }
    const auto notes = m_notes;
    auto reading = notes->getNoteGroup(keys, 0, groupBytes);
    // The group before, still on the worker, and where it ends.
    std::optional<QCoro::Task<void>> writing;
    qsizetype writingEnd = 0;
    for (;;) {
        NoteRowGroup group = co_await std::move(reading);
        const qsizetype next = group.next;
        if (next < count) {
            // The store reads the next group while the worker works on this one.
            reading = notes->getNoteGroup(keys, next, groupBytes);
        }
        // Raises while locked: a lock between two groups ends the export.
        auto key = std::make_shared<const WipedBytes>(notes->batchKey());
        // Queued behind the group before it, so that the worker goes on to it at once instead
        // of waiting for this thread to hand it over.
        auto working =
            runOnPool(worker, [work, rows = std::move(group.rows), key] { work(rows, *key); });
        if (writing) {
            co_await std::move(*writing);
            writing.reset();
            if (done) {
                done(writingEnd, count);
            }
        }
        writing = std::move(working);
        writingEnd = next;
        if (next >= count) {
            co_await std::move(*writing);
            writing.reset();
            if (done) {
                done(next, count);
            }
            co_return;
        }
    }
}

QCoro::Task<QStringList> ExportService::referencedImages(NoteKeys keys, QThreadPool* worker)
{
    // Read in the order the file keeps the rows, page after page; the images are then put in
    // the order of their first reference in the listing.
    QHash<QString, qsizetype> positions;
    positions.reserve(keys.ids.size());
    for (qsizetype i = 0; i < keys.ids.size(); ++i) {
        positions.insert(keys.ids[i], i);
    }
    using Found = std::vector<std::pair<QString, QStringList>>;
    // Each image's first reference: the note's place in the listing, then its place in the note.
    QHash<QString, std::pair<qsizetype, qsizetype>> first;
    const auto notes = m_notes;
    auto reading = notes->getStoredNoteGroup(0, groupBytes);
    for (;;) {
        StoredNoteGroup group = co_await std::move(reading);
        const bool atEnd = group.atEnd;
        if (!atEnd) {
            reading = notes->getStoredNoteGroup(group.lastRowid, groupBytes);
        }
        auto key = std::make_shared<const WipedBytes>(notes->batchKey());
        auto scanning = runOnPool(worker, [crypto = m_crypto, rows = std::move(group.rows), key] {
            Found found;
            for (const Note& row : rows) {
                // Only the document is opened, and only one that holds an image reference is
                // decoded and searched; every note is opened whole when it is written.
                QByteArray plain =
                    crypto->decryptWithAadSync(row.encryptedContent, *key, row.id.toUtf8());
                const auto wipe = qScopeGuard([&plain] { wipeByteArray(plain); });
                if (!plain.contains(imageReferenceMark)) {
                    continue;
                }
                QStringList ids = extractImageIds(decodeUtf8Strict(plain));
                if (!ids.isEmpty()) {
                    found.emplace_back(row.id, std::move(ids));
                }
            }
            return found;
        });
        const Found found = co_await std::move(scanning);
        for (const auto& [noteId, ids] : found) {
            // A note made after the listing is not exported, nor are its images.
            const auto position = positions.constFind(noteId);
            if (position == positions.cend()) {
                continue;
            }
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const std::pair<qsizetype, qsizetype> at{*position, i};
                const auto known = first.find(ids[i]);
                if (known == first.end()) {
                    first.insert(ids[i], at);
                } else if (at < *known) {
                    *known = at;
                }
            }
        }
        if (atEnd) {
            break;
        }
    }
    QStringList ordered = first.keys();
    std::sort(ordered.begin(), ordered.end(),
              [&](const QString& a, const QString& b) { return first[a] < first[b]; });
    co_return ordered;
}

QCoro::Task<void> ExportService::writeExport(std::optional<QString> password, ExportWrite write,
                                             ExportProgress progress)
{
    // One worker per export: the archive is touched there only, one job after another.
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    try {
        const auto notes = m_notes;
        auto listingNotes = notes->getNoteKeysInListingOrder();
        const NoteKeys noteKeys = co_await std::move(listingNotes);
        auto listingFolders = notes->getAllFolders();
        const std::vector<FolderEntity> folders = co_await std::move(listingFolders);
        // Each image once, at its first reference in listing order.
        auto scanning = referencedImages(noteKeys, &worker);
        const QStringList imageIds = co_await std::move(scanning);

        const QDateTime exportedAt = QDateTime::currentDateTimeUtc();
        auto archive = std::make_shared<ArchiveOut>(std::move(write), exportedAt.toLocalTime());
        if (password && !password->isEmpty()) {
            const QByteArray salt = m_crypto->generateSalt();
            auto deriving = m_crypto->deriveKey(*password, salt);
            SecureKey key = co_await std::move(deriving);
            const auto disposeKey = qScopeGuard([&key] { key.dispose(); });
            auto keyBytes = std::make_shared<const WipedBytes>(key.read());
            const QByteArray nonce = m_crypto->generateNonce();
            auto sealing = runOnPool(&worker, [archive, salt, keyBytes, nonce] {
                archive->seal(salt, *keyBytes, nonce);
            });
            co_await std::move(sealing);
        }

        // One image loads while the one before it is deflated; each is queued behind the one
        // before as soon as it is loaded, so that the worker goes on to it at once, and only
        // then is the one before waited for: at most two images are held at a time.
        int imageCount = 0;
        std::optional<QCoro::Task<void>> adding;
        for (const QString& id : std::as_const(imageIds)) {
            auto loading = m_images->loadImagesBytes({id});
            std::vector<LoadedImage> loaded = co_await std::move(loading);
            LoadedImage& image = loaded.front();
            std::optional<QCoro::Task<void>> queued;
            if (image.bytes) {
                const auto extension = _imageExtension(*image.bytes);
                const QString name = QStringLiteral("images/") + image.id +
                                     (extension ? QLatin1Char('.') + *extension : QString());
                queued = runOnPool(&worker, [archive, name, bytes = *std::move(image.bytes)] {
                    archive->add(name, bytes);
                });
                ++imageCount;
            } else {
                qCInfo(lcExport).noquote()
                    << "Image" << image.id << "left out of the export:" << image.error;
            }
            if (adding) {
                co_await std::move(*adding);
                adding.reset();
            }
            adding = std::move(queued);
        }
        if (adding) {
            co_await std::move(*adding);
            adding.reset();
        }

        VxManifest manifest;
        manifest.exportedAt = exportedAt;
        manifest.noteCount = int(noteKeys.ids.size());
        manifest.folderCount = int(folders.size());
        manifest.imageCount = imageCount;
        auto folderList = nlohmann::ordered_json::array();
        for (const FolderEntity& folder : folders) {
            folderList.push_back(folder.toJson());
        }
        auto listing = runOnPool(&worker, [archive, manifest, folderList = std::move(folderList)] {
            archive->add(QStringLiteral("manifest.json"),
                         entity_json::compactUtf8(manifest.toJson()));
            archive->add(QStringLiteral("folders.json"), entity_json::compactUtf8(folderList));
        });
        co_await std::move(listing);

        auto writingNotes = forEachNoteGroup(
            noteKeys, &worker,
            [notes, archive](const std::vector<SealedNoteRow>& rows, const WipedBytes& key) {
                const LocalIsoTexts times;
                for (const SealedNoteRow& row : rows) {
                    // The texts stay UTF-8 from the store to the archive.
                    const OpenedNoteText text = notes->openNoteRow(row, key);
                    QByteArray entry = noteEntryJson(
                        row.id, text.title(), text.content(), times.text(row.createdAtSecs),
                        times.text(row.updatedAtSecs), row.folderId, row.isPinned);
                    const auto wipe = qScopeGuard([&entry] { wipeByteArray(entry); });
                    archive->add(QStringLiteral("notes/") + row.id + QStringLiteral(".json"),
                                 entry);
                }
            },
            progress);
        co_await std::move(writingNotes);

        auto finishing = runOnPool(&worker, [archive] { archive->finish(); });
        co_await std::move(finishing);
    } catch (...) {
        // A job given up on still runs: it must be done before the caller's `write` goes.
        worker.waitForDone();
        throw;
    }
}

const ProviderKey<std::shared_ptr<ExportService>> exportServiceProvider{
    QStringLiteral("exportServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<ExportService>(ref.watch(cryptoServiceProvider),
                                               ref.watch(noteRepositoryProvider),
                                               ref.watch(imageRepositoryProvider));
    }};

} // namespace varnel
