#pragma once

#include "core/crypto/crypto_service.h"
#include "core/providers/provider_container.h"
#include "core/storage/image_repository.h"
#include "features/notes/data/note_repository.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

/// Takes the export file's bytes in order, on the export's worker thread, one call at a time;
/// what it throws ends the export.
using ExportWrite = std::function<void(QByteArrayView)>;
/// Called on the caller's thread after each group of notes written: notes done, notes listed.
using ExportProgress = std::function<void(qsizetype, qsizetype)>;

/// Turns the unlocked vault into one export file: a ZIP of every note, every folder and every
/// referenced image in plain form with a manifest, wrapped in the password container when a
/// password is given. Keeps no state.
///
/// The notes are streamed: read in groups of about two megabytes, opened, encoded, deflated and
/// (with a password) enciphered on a worker thread while the next group is read, so that the
/// memory an export takes is bounded by its largest note or image and a fixed budget, not by
/// the vault. The images come first in the archive, so the notes are read twice: once in the
/// order the file keeps them for the images they show, once in the listing order to be written.
class ExportService
{
public:
    ExportService(std::shared_ptr<CryptoService> crypto, std::shared_ptr<NoteRepository> notes,
                  std::shared_ptr<ImageRepository> images);

    /// The plain ZIP for none or an empty password, else the container. An image that cannot
    /// be loaded is left out; every other failure ends the export.
    QCoro::Task<QByteArray> buildExport(std::optional<QString> password);
    /// The export file of `buildExport`, handed to `write` piece by piece as it is made.
    QCoro::Task<void> writeExport(std::optional<QString> password, ExportWrite write,
                                  ExportProgress progress = {});
    /// Writes the export file at `path` whole or not at all: through a file beside it that
    /// replaces it only once complete. A failure leaves no file (and any earlier one as it was);
    /// FileSystemException when the file cannot be written.
    QCoro::Task<void> exportToFile(std::optional<QString> password, QString path,
                                   ExportProgress progress = {});

    /// "varnel_export_" + the local time as "yyyy-MM-dd_HH-mm" + ".vx".
    static QString exportFileName(const QDateTime& localTime);
    /// "png", "jpg", "gif" or "webp" from the first bytes; none for anything else.
    static std::optional<QString> _imageExtension(QByteArrayView bytes);

    /// Bytes of blobs read per group of notes.
    static constexpr qsizetype groupBytes = qsizetype(2) << 20;

private:
    /// Runs `work` on the worker for each group of the notes `keys`, in order, reading the next
    /// group meanwhile; reports the notes done after each group.
    using GroupWork = std::function<void(const std::vector<SealedNoteRow>&, const WipedBytes&)>;
    QCoro::Task<void> forEachNoteGroup(NoteKeys keys, QThreadPool* worker, GroupWork work,
                                       ExportProgress done);
    /// The images the notes `keys` show, each once, in the order of its first reference.
    QCoro::Task<QStringList> referencedImages(NoteKeys keys, QThreadPool* worker);

    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<NoteRepository> m_notes;
    std::shared_ptr<ImageRepository> m_images;
};

extern const ProviderKey<std::shared_ptr<ExportService>> exportServiceProvider;

} // namespace varnel
