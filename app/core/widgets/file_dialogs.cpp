#include "core/widgets/file_dialogs.h"

#include "core/utils/exceptions.h"
#include "core/utils/signal_wait.h"
#include "core/widgets/suppress_auto_lock_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>

namespace varnel {

namespace {

/// Holds the auto-lock counter up for one dialog, however the dialog ends (a choice, a cancel,
/// an exception or a coroutine destroyed while it waits).
class SuppressAutoLockHold
{
public:
    SuppressAutoLockHold() { suppressAutoLockNotifier().increase(); }
    ~SuppressAutoLockHold() { suppressAutoLockNotifier().decrease(); }
    SuppressAutoLockHold(const SuppressAutoLockHold&) = delete;
    SuppressAutoLockHold& operator=(const SuppressAutoLockHold&) = delete;
};

QString nameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const auto& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    return QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
}

/// The folder of the file chosen last in this run; empty until one is.
QString& chosenFolder()
{
    static QString folder;
    return folder;
}

// `open()` shows the dialog window-modal without a nested event loop. The dialog is not deleted
// on close: the wait would lose its wake-up to the deletion (see `untilSignal`). It is deleted
// after the wait, unless its window took it first.
QCoro::Task<std::optional<QString>> runDialog(QFileDialog* dialog)
{
    const QPointer<QFileDialog> guard(dialog);
    const auto deleteAfter = qScopeGuard([guard] {
        if (guard) {
            guard->deleteLater();
        }
    });
    dialog->open();
    const SignalWait woke = co_await untilSignal(dialog, &QFileDialog::finished);
    if (woke != SignalWait::emitted || !guard || guard->result() != QDialog::Accepted ||
        guard->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    const QString chosen = guard->selectedFiles().constFirst();
    FileDialogs::rememberFolderOf(chosen);
    co_return chosen;
}

class NativeFileDialogs final : public FileDialogs
{
protected:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget* parent, QString title,
                                                    QString proposedName,
                                                    QStringList extensions) override
    {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        // Never the process's working folder (a shared one such as /tmp, when started there).
        dialog->setDirectory(FileDialogs::startFolder());
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(nameFilter(extensions));
        if (!extensions.isEmpty()) {
            dialog->setDefaultSuffix(extensions.constFirst());
        }
        dialog->selectFile(proposedName);
        co_return co_await runDialog(dialog);
    }

    QCoro::Task<std::optional<QString>> askOpenPath(QWidget* parent, QString title,
                                                    QStringList extensions) override
    {
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
        dialog->setDirectory(FileDialogs::startFolder());
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(nameFilter(extensions));
        co_return co_await runDialog(dialog);
    }
};

FileDialogs*& slot()
{
    static FileDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

QCoro::Task<std::optional<QString>>
FileDialogs::saveFile(QWidget* parent, QString title, QString proposedName, QStringList extensions)
{
    SuppressAutoLockHold hold;
    co_return co_await askSavePath(parent, title, proposedName, extensions);
}

QCoro::Task<std::optional<OpenedFile>> FileDialogs::openFile(QWidget* parent, QString title,
                                                             QStringList extensions)
{
    std::optional<QString> path;
    {
        SuppressAutoLockHold hold;
        path = co_await askOpenPath(parent, title, extensions);
    }
    if (!path) {
        co_return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file"), *path);
    }
    OpenedFile opened{*path, file.readAll()};
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file"), *path);
    }
    co_return opened;
}

FileDialogs& FileDialogs::current()
{
    static NativeFileDialogs native;
    return slot() ? *slot() : native;
}

QString FileDialogs::startFolder()
{
    const QString& chosen = chosenFolder();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) {
        return chosen;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void FileDialogs::rememberFolderOf(const QString& path)
{
    chosenFolder() = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

void FileDialogs::setCurrent(FileDialogs* dialogs)
{
    slot() = dialogs;
}

} // namespace varnel
