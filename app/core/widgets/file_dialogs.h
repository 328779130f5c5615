#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace varnel {

/// A file chosen in the open dialog, with its content read into memory.
struct OpenedFile {
    QString path;
    QByteArray bytes;
};

/// The operating system's save and open dialogs. Both calls keep the vault from locking on
/// background while the dialog is open (the dialog takes the focus from the window), and give
/// none when the user cancels. Tests install a fake with `setCurrent`.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    /// The path chosen to save `proposedName` under, modal to `parent`'s window.
    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title,
                                                 QString proposedName, QStringList extensions);
    /// One existing file with its content; a file that cannot be read raises a
    /// FileSystemException.
    QCoro::Task<std::optional<OpenedFile>> openFile(QWidget* parent, QString title,
                                                    QStringList extensions);

    /// Where the dialogs start: the folder of the file chosen last, else the user's Documents
    /// folder (the home folder when there is none).
    static QString startFolder();
    /// Makes the folder of `path` the next start; an empty path forgets the one chosen.
    static void rememberFolderOf(const QString& path);

    static FileDialogs& current();
    /// Null restores the native dialogs.
    static void setCurrent(FileDialogs* dialogs);

protected:
    virtual QCoro::Task<std::optional<QString>>
    askSavePath(QWidget* parent, QString title, QString proposedName, QStringList extensions) = 0;
    virtual QCoro::Task<std::optional<QString>> askOpenPath(QWidget* parent, QString title,
                                                            QStringList extensions) = 0;
};

} // namespace varnel
