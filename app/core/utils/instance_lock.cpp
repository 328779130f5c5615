#include "core/utils/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "varnel.instance")

#ifdef Q_OS_UNIX
/// A folder only this user can enter and write: the user's runtime folder as it should be.
bool isPrivateFolder(const QString& folder)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}
#endif

} // namespace

InstanceLock::InstanceLock(const QString& dataRoot)
    : InstanceLock(dataRoot, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
{}

InstanceLock::InstanceLock(const QString& dataRoot, const QString& runtimeFolder)
{
    if (dataRoot.isEmpty()) {
        // No folder, no vault to share: the start goes on and fails where the folder is needed.
        m_held = true;
        return;
    }
    const QString canonical = canonicalFolderPath(dataRoot);
    // Beside, not inside, the data folder: a reset deletes that folder whole, and on Windows a
    // held file in it would stop the deletion.
    const QString beside = QFileInfo(canonical).path();
    QDir().mkpath(beside);
    QStringList places{beside};
#ifdef Q_OS_UNIX
    // Others cannot put anything in the user's runtime folder: a place no one else can block.
    if (!runtimeFolder.isEmpty() && isPrivateFolder(runtimeFolder)) {
        places << runtimeFolder;
    }
#else
    Q_UNUSED(runtimeFolder)
#endif
    // Every place that can hold the lock takes it: should the one beside the folder become
    // usable later (a planted file removed), a start then still meets the other holder.
    QString heldPath;
    QString busyPath;
    for (const QString& place : places) {
        switch (tryIn(canonical, place)) {
        case Attempt::held:
            if (heldPath.isEmpty()) {
                heldPath = m_path;
            }
            break;
        case Attempt::busy:
            busyPath = m_path;
            break;
        case Attempt::unusable:
            break;
        }
        if (!busyPath.isEmpty()) {
            break;
        }
    }
    if (!busyPath.isEmpty()) {
        release();
        m_path = busyPath;
        m_held = false;
        return;
    }
    m_path = heldPath;
    m_held = true;
    if (heldPath.isEmpty()) {
        // Nowhere to lock: starting unguarded is better than never starting.
        qCWarning(lcInstance).noquote()
            << "No place to lock the data folder" << canonical << "in; starting without the lock";
    }
}

void InstanceLock::release()
{
#ifdef Q_OS_UNIX
    for (const int fd : m_fds) {
        ::close(fd);
    }
    m_fds.clear();
#endif
    m_file.reset();
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Attempt InstanceLock::tryIn(const QString& dataRoot, const QString& folder)
{
    const QString path = lockPathIn(dataRoot, folder);
#ifdef Q_OS_UNIX
    // Created for its owner alone; never through a link someone put in its place.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        qCWarning(lcInstance).noquote() << "Cannot open the lock file" << path << ":"
                                        << QString::fromLocal8Bit(std::strerror(errno));
        return Attempt::unusable;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        qCWarning(lcInstance).noquote()
            << "The lock file" << path << "is not this user's own file: not trusted";
        ::close(fd);
        return Attempt::unusable;
    }
    if ((info.st_mode & 077) != 0) {
        (void)::fchmod(fd, 0600);
    }
    // The kernel lets go of the lock when the process ends, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        m_path = path;
        if (error == EWOULDBLOCK) {
            return Attempt::busy;
        }
        qCWarning(lcInstance).noquote()
            << "Cannot lock" << path << ":" << QString::fromLocal8Bit(std::strerror(error));
        m_path.clear();
        return Attempt::unusable;
    }
    m_fds.push_back(fd);
    m_path = path;
    return Attempt::held;
#else
    auto file = std::make_unique<QLockFile>(path);
    // Held for as long as the process runs: never stale by age, only when its process is gone.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        m_file = std::move(file);
        m_path = path;
        return Attempt::held;
    }
    if (file->error() == QLockFile::LockFailedError) {
        m_path = path;
        return Attempt::busy;
    }
    return Attempt::unusable;
#endif
}

QString InstanceLock::canonicalFolderPath(const QString& path)
{
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // The part that does not exist yet (a first start) is kept as written.
    while (!QFileInfo::exists(at)) {
        const QFileInfo info(at);
        const QString up = info.path();
        if (up == at) {
            break;
        }
        missing.prepend(info.fileName());
        at = up;
    }
    QString canonical = QFileInfo(at).canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = at;
    }
    for (const QString& part : missing) {
        canonical = QDir(canonical).filePath(part);
    }
    return QDir::cleanPath(canonical);
}

QString InstanceLock::lockPathIn(const QString& dataRoot, const QString& folder)
{
    const QByteArray canonical = canonicalFolderPath(dataRoot).toUtf8();
    const QString name =
        QStringLiteral(".varnel-%1.lock")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(16)));
    return QDir(folder).filePath(name);
}

QString InstanceLock::alreadyRunningMessage()
{
    return QStringLiteral("varnel is already running");
}

} // namespace varnel
