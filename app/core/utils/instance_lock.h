#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace varnel {

/// The one running copy of the application per data folder: two processes on the same vault
/// would write the same databases with separate caches and timers. The lock is a lock file
/// named after the data folder in the temporary folder, held for the life of the object; a lock
/// left by a process that died is taken over.
class InstanceLock
{
public:
    /// Tries to take the lock of `dataRoot`; an empty root takes none and counts as held.
    explicit InstanceLock(const QString& dataRoot);

    /// False when another running process holds the folder.
    bool isHeld() const { return m_held; }

    /// "varnel is already running".
    static QString alreadyRunningMessage();

private:
    std::unique_ptr<QLockFile> m_file;
    bool m_held = false;
};

} // namespace varnel
