#pragma once

#include "core/crypto/crypto_service.h"
#include "core/providers/provider_container.h"
#include "core/storage/image_repository.h"
#include "features/notes/data/note_repository.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace varnel {

/// What an import does with an archive item whose id the vault already has.
enum class ImportConflictMode {
    skip,
    overwrite,
    /// The archive's item under a new id beside the vault's.
    keepBoth,
};

struct ImportResult {
    int notesImported = 0;
    int foldersImported = 0;
    int notesSkipped = 0;
    int foldersSkipped = 0;
    int imagesImported = 0;
    /// Note entries refused for inflating beyond `ImportService::maxNoteEntryBytes`.
    int notesTooLarge = 0;
    bool operator==(const ImportResult&) const = default;
};

/// Merges an export file into the unlocked vault. Not one transaction: folders and images are
/// stored one by one, notes in groups that a failure or a lock part-way commits, so what was read
/// before either stays. Archive contents are outside input: ids that are not UUIDs are replaced
/// before they reach a path or associated data, the archive's declared sizes bound what is
/// inflated, and no note may inflate beyond a limit of its own. Notes are read and sealed off the
/// interface thread.
class ImportService
{
public:
    using UuidGenerator = std::function<QString()>;
    /// Note entries handled so far, note entries in the archive.
    using Progress = std::function<void(int handled, int total)>;

    /// The most an archive may inflate to (the sum of its entries' declared sizes): 2 GiB.
    static constexpr std::uint64_t maxInflatedBytes = std::uint64_t(2) << 30;
    /// The most one note (or the manifest, or the folder list) may inflate to: 64 MiB. A larger
    /// note is not imported; it is read no further than that, whatever the archive declares.
    static constexpr std::uint64_t maxNoteEntryBytes = std::uint64_t(64) << 20;
    /// The most notes stored as one transaction of each database.
    static constexpr int maxNotesPerGroup = 1000;

    ImportService(std::shared_ptr<CryptoService> crypto, std::shared_ptr<NoteRepository> notes,
                  std::shared_ptr<ImageRepository> images, UuidGenerator uuid = {});

    /// At least 5 bytes beginning "VXEX".
    static bool isEncrypted(QByteArrayView bytes);
    /// The ZIP inside a password container. ArgumentError "File too short" or "Ciphertext too
    /// short"; DecryptionException for a wrong password or an altered file.
    QCoro::Task<QByteArray> decryptBytes(QByteArray bytes, QString password);
    /// When given, `sofar` follows the counts as the import goes: after a failure it says what
    /// had been handed to the vault before it, which stays there.
    QCoro::Task<ImportResult> importFromZip(QByteArray zip, ImportConflictMode mode,
                                            Progress onProgress, ImportResult* sofar = nullptr);

    static QString missingManifestMessage();
    static QString tooLargeMessage();
    static QString entryTooLargeMessage(const QString& entryName);
    static QString newerVersionMessage(int version);

private:
    std::shared_ptr<CryptoService> m_crypto;
    std::shared_ptr<NoteRepository> m_notes;
    std::shared_ptr<ImageRepository> m_images;
    UuidGenerator m_uuid;
};

extern const ProviderKey<std::shared_ptr<ImportService>> importServiceProvider;

} // namespace varnel
