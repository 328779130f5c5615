#include "core/utils/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace varnel {

InstanceLock::InstanceLock(const QString& dataRoot)
{
    if (dataRoot.isEmpty()) {
        // No folder, no vault to share: the start goes on and fails where the folder is needed.
        m_held = true;
        return;
    }
    // Beside, not inside, the data folder: a reset deletes that folder whole, and on Windows a
    // held file in it would stop the deletion.
    const QByteArray path = QFileInfo(dataRoot).absoluteFilePath().toUtf8();
    const QString name =
        QStringLiteral("varnel-%1.lock")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16)));
    m_file = std::make_unique<QLockFile>(QDir::temp().filePath(name));
    // Held for as long as the process runs: never stale by age, only when its process is gone.
    m_file->setStaleLockTime(0);
    m_held = m_file->tryLock(0);
}

QString InstanceLock::alreadyRunningMessage()
{
    return QStringLiteral("varnel is already running");
}

} // namespace varnel
