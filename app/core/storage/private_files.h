#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <memory>

class QSaveFile;

namespace varnel {

/// The vault's folders and files belong to its user alone: folders rwx------, files rw-------.
/// Every storage class creates and writes through these, and an unlock narrows what an older
/// version left readable to others.

constexpr QFileDevice::Permissions privateFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Creates `folder`, and its missing parents, for the owner alone; an existing folder is
/// narrowed to the owner. Throws FileSystemException when it cannot be created.
void ensurePrivateFolder(const QString& folder);
/// Creates `path` empty for the owner alone when it is missing; an existing file is narrowed.
/// Throws FileSystemException when it cannot be created.
void ensurePrivateFile(const QString& path);
/// Replaces `path` whole (write, flush, rename) with `bytes`, readable by the owner alone.
/// Throws FileSystemException when it cannot.
void writePrivateFile(const QString& path, QByteArrayView bytes);

/// Writes `path` whole or not at all, as QSaveFile does, and for the owner alone from its first
/// byte, whatever the folder and whoever owned a file there before. Not committed, it leaves
/// the target as it was (and no file where there was none). Every failure throws
/// FileSystemException.
class PrivateSaveFile
{
public:
    explicit PrivateSaveFile(const QString& path);
    ~PrivateSaveFile();
    PrivateSaveFile(const PrivateSaveFile&) = delete;
    PrivateSaveFile& operator=(const PrivateSaveFile&) = delete;

    void write(QByteArrayView bytes);
    /// Puts the written file in place of the target.
    void commit();
    /// Drops what was written; the target stays as it was.
    void cancel();

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    /// The empty placeholder made for a missing target, removed again when nothing is committed.
    bool m_created = false;
    bool m_done = false;
};
/// Narrows `root` and every folder and file below it to the owner. Symbolic links are left
/// alone, so nothing outside the tree changes; a file that cannot be changed is logged.
void restrictTreeToOwner(const QString& root);

} // namespace varnel
