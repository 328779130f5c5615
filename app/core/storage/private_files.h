#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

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
/// Narrows `root` and every folder and file below it to the owner. Symbolic links are left
/// alone, so nothing outside the tree changes; a file that cannot be changed is logged.
void restrictTreeToOwner(const QString& root);

} // namespace varnel
