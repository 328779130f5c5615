/*
 * Creates, replaces and narrows files and folders so that their mode admits the owner alone. The
 * shared step is narrow, which logs a failure and goes on, while a failed creation or write
 * throws. A whole file is written through PrivateSaveFile: its constructor readies the target with
 * the private mode, write fills a temporary file, commit renames that over the target, and
 * destruction without a commit drops it.
 */
#include "core/storage/private_files.h"

#include "core/utils/exceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcPrivateFiles, "varnel.storage")

constexpr QFileDevice::Permissions modeBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

void narrow(const QString& path, QFileDevice::Permissions wanted)
{
    // Only the nine owner, group and other bits are compared: Qt also reports the current user's
    // rights (ReadUser and the like), with which the result would never equal `wanted`.
    if ((QFile::permissions(path) & modeBits) == wanted) {
        return;
    }
    if (!QFile::setPermissions(path, wanted)) {
        qCWarning(lcPrivateFiles) << "could not restrict to its owner:" << path;
    }
}

} // namespace

void ensurePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir()) {
        narrow(folder, privateFolderPermissions);
        return;
    }
    const QString parent = info.absolutePath();
    // Parents come first, as mkdir makes one level. The recursion ends at an existing folder or at
    // the root, which is its own parent.
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir()) {
        ensurePrivateFolder(parent);
    }
    // Created with its final mode: there is no moment in which others may enter it.
    if (!QDir().mkdir(folder, privateFolderPermissions) && !QFileInfo(folder).isDir()) {
        throw FileSystemException(QStringLiteral("Creation failed"), folder);
    }
    // Also reached when mkdir failed because the folder appeared meanwhile, perhaps with a wider
    // mode.
    narrow(folder, privateFolderPermissions);
}

void ensurePrivateFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        // NewOnly fails on an existing file, so one that appeared since the check is kept, not
        // truncated; the second exists() tells that case from a real failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateFilePermissions) &&
            !file.exists()) {
            throw FileSystemException(QStringLiteral("Cannot create file"), path);
        }
        file.close();
    }
    narrow(path, privateFilePermissions);
}

void writePrivateFile(const QString& path, QByteArrayView bytes)
{
    PrivateSaveFile file(path);
    file.write(bytes);
    file.commit();
}

PrivateSaveFile::PrivateSaveFile(const QString& path) : m_path(path)
{
    // QSaveFile's temporary file takes the mode of the file it replaces, or the default mode
    // (readable by others) when there is none. So the file is there first, for its owner alone,
    // and there is no moment in which another user may open what is being written.
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, yet the name is taken and NewOnly
    // would fail on it.
    bool present = info.exists() || info.isSymLink();
#ifdef Q_OS_UNIX
    if (present && info.exists() && info.ownerId() != ::geteuid()) {
        // Another user's file in its place, whose mode would be copied: it is replaced anyway.
        if (!QFile::remove(path)) {
            throw FileSystemException(QStringLiteral("Cannot write file"), path);
        }
        present = false;
    }
#endif
    if (present) {
        narrow(path, privateFilePermissions);
    } else {
        QFile placeholder(path);
        m_created =
            placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateFilePermissions);
        if (!m_created) {
            throw FileSystemException(QStringLiteral("Cannot write file"), path);
        }
        placeholder.close();
    }
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly) || !m_file->setPermissions(privateFilePermissions)) {
        // A constructor that throws runs no destructor, so the placeholder must be removed here.
        cancel();
        throw FileSystemException(QStringLiteral("Cannot open file"), path);
    }
}

PrivateSaveFile::~PrivateSaveFile()
{
    cancel();
}

void PrivateSaveFile::write(QByteArrayView bytes)
{
    // A short write counts as a failure. m_done is tested first, because cancel leaves m_file
    // null.
    if (m_done || m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
        throw FileSystemException(QStringLiteral("Cannot write file"), m_path);
    }
}

void PrivateSaveFile::commit()
{
    if (m_done) {
        throw FileSystemException(QStringLiteral("Cannot write file"), m_path);
    }
    if (!m_file->commit()) {
        cancel();
        throw FileSystemException(QStringLiteral("Cannot write file"), m_path);
    }
    // Makes the destructor's cancel return at once; m_created may still be true, and cancel would
    // then delete the file just committed.
    m_done = true;
}

void PrivateSaveFile::cancel()
{
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    if (m_created) {
        QFile::remove(m_path);
    }
}

void restrictTreeToOwner(const QString& root)
{
    if (!QFileInfo(root).isDir() || QFileInfo(root).isSymLink()) {
        return;
    }
    narrow(root, privateFolderPermissions);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // The iterator does not enter linked folders but still lists the links, and setting
        // permissions on a link would change its target.
        if (entry.isSymLink()) {
            continue;
        }
        narrow(entry.filePath(), entry.isDir() ? privateFolderPermissions : privateFilePermissions);
    }
}

} // namespace varnel
