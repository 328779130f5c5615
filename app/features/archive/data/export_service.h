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

#include <memory>
#include <optional>

namespace varnel {

/// Turns the unlocked vault into one export file: a ZIP of every note, every folder and every
/// referenced image in plain form with a manifest, wrapped in the password container when a
/// password is given. Produces bytes only; keeps no state.
class ExportService
{
public:
    ExportService(std::shared_ptr<CryptoService> crypto, std::shared_ptr<NoteRepository> notes,
                  std::shared_ptr<ImageRepository> images);

    /// The plain ZIP for none or an empty password, else the container. An image that cannot
    /// be loaded is left out; every other failure ends the export.
    QCoro::Task<QByteArray> buildExport(std::optional<QString> password);

    /// "varnel_export_" + the local time as "yyyy-MM-dd_HH-mm" + ".vx".
    static QString exportFileName(const QDateTime& localTime);
    /// "png", "jpg", "gif" or "webp" from the first bytes; none for anything else.
    static std::optional<QString> _imageExtension(QByteArrayView bytes);

private:
    QCoro::Task<QByteArray> seal(QByteArray zip, QString password);

    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<NoteRepository> m_notes;
    std::shared_ptr<ImageRepository> m_images;
};

extern const ProviderKey<std::shared_ptr<ExportService>> exportServiceProvider;

} // namespace varnel
