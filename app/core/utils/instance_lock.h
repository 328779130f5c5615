#pragma once

#include <QString>

#include <memory>
#include <vector>

class QLockFile;

namespace varnel {

/// The one running copy of the application per data folder: two processes on the same vault
/// would write the same databases with separate caches and timers. The lock is a file named
/// after the folder's canonical path (so that a symbolic link or another temporary folder
/// reaches the same one), kept beside the folder and in the user's private runtime folder, and
/// held in every one of those places that can hold it for the life of the object. A lock file
/// that is not this user's own regular file is not trusted: it neither stops the start nor is
/// used. The hold ends with the process, however it ends, so a lock left by a killed process
/// is free.
class InstanceLock
{
public:
    /// Tries to take the lock of `dataRoot`; an empty root takes none and counts as held.
    explicit InstanceLock(const QString& dataRoot);
    /// The same, with `runtimeFolder` as the private place locked besides the one by the folder.
    InstanceLock(const QString& dataRoot, const QString& runtimeFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// False when another running process holds the folder.
    bool isHeld() const { return m_held; }
    /// The first lock file taken, or the one found held; empty when none could be used.
    const QString& path() const { return m_path; }

    /// `path` with every symbolic link resolved; the part of it that does not exist yet is
    /// appended as written.
    static QString canonicalFolderPath(const QString& path);
    /// Where the lock of `dataRoot` goes in `folder`.
    static QString lockPathIn(const QString& dataRoot, const QString& folder);

    /// "varnel is already running".
    static QString alreadyRunningMessage();

private:
    enum class Attempt { held, busy, unusable };
    /// Takes the lock in `folder`; `m_path` is then the file met (held or busy).
    Attempt tryIn(const QString& dataRoot, const QString& folder);
    void release();

    QString m_path;
    bool m_held = false;
    std::vector<int> m_fds;
    std::unique_ptr<QLockFile> m_file;
};

} // namespace varnel
