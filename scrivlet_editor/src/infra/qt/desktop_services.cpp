/*
 * Backs the editor's clipboard, link and file dialog interfaces with Qt. installDesktopServices
 * registers one static object for each, so the registered addresses stay valid after it returns.
 * Clipboard reads answer at once, with nullopt for "nothing there", while the file dialog answers
 * later through a future. The question before opening several links is a replaceable function,
 * filled in only when it is still empty.
 */
#include "infra/qt/desktop_services.h"

#include "infra/pure/file_picker.h"
#include "infra/pure/link_launch_hooks.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/url_utils.h"
#include "list_and_overlay/open_links_confirmation.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QUrl>

namespace scrivlet {

namespace {
class QtClipboardBackend final : public ScrivletClipboard::Backend
{
public:
    std::optional<QString> readText() override
    {
        // An empty text and a clipboard without text look the same here, and both come back as
        // nullopt.
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    void writeText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    std::optional<QString> readHtml() override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasHtml())
            return std::nullopt;
        return data->html();
    }
    // PNG data is handed on as it is; any other picture the platform offers is encoded as PNG.
    std::optional<QByteArray> readImage() override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return std::nullopt;
        const QString png = QStringLiteral("image/png");
        // An empty PNG entry does not end the read: control falls through to the decoded picture
        // below, which is then encoded afresh.
        if (data->hasFormat(png)) {
            QByteArray bytes = data->data(png);
            if (!bytes.isEmpty())
                return bytes;
        }
        if (!data->hasImage())
            return std::nullopt;
        const auto image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return std::nullopt;
        QByteArray bytes;
        // The buffer writes straight into `bytes`, which is declared first so that it outlives the
        // buffer.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return bytes;
    }
};

class QtUrlLauncher final : public UrlLauncher
{
public:
    // Tests only that the address parses; whether the desktop has a program for it is not asked.
    bool canLaunch(const QString& url) override { return QUrl(url).isValid(); }
    void launch(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
};

// A non-blocking open dialog (no nested event loop): the future finishes when it closes.
class QtFilePicker final : public FilePicker
{
public:
    QFuture<FilePickerResult> pickFiles() override
    {
        // Shared by both handlers below, because either may be the one that answers and both
        // outlive this call.
        auto promise = std::make_shared<QPromise<FilePickerResult>>();
        promise->start();
        auto* dialog = new QFileDialog(QApplication::activeWindow(), QString());
        // Closing deletes the dialog, so neither the caller nor the picker has to keep track of
        // it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // Qt shows "application/octet-stream" as the filter for all files, so a picture with an
        // unusual ending can still be chosen.
        dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                    QStringLiteral("image/bmp"),
                                    QStringLiteral("application/octet-stream")});
        // Runs while the dialog still exists, which selectedFiles needs. Cancelling also gives a
        // result, one with nothing put into its paths.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [promise, dialog](int result) {
            FilePickerResult picked;
            if (result == QDialog::Accepted)
                picked.paths = dialog->selectedFiles();
            promise->addResult(picked);
            promise->finish();
        });
        // A dialog that goes without answering (its window closed first) answers "nothing
        // picked": a future finished without a result would leave its awaiter reading none.
        QObject::connect(dialog, &QObject::destroyed, [promise] {
            // After a normal close the promise is already finished and this does nothing, so no
            // second result is added.
            if (!promise->future().isFinished()) {
                promise->addResult(FilePickerResult{});
                promise->finish();
            }
        });
        // Returns at once; the answer comes through the handlers connected above, which therefore
        // have to be in place first.
        dialog->open();
        return promise->future();
    }
};
} // namespace

FilePicker& desktopFilePicker()
{
    // The same object on every call, so callers of this function and the installed picker share
    // it.
    static QtFilePicker picker;
    return picker;
}

void installDesktopServices()
{
    static QtClipboardBackend clipboard;
    static QtUrlLauncher launcher;
    ScrivletClipboard::setBackend(&clipboard);
    UrlLauncher::setCurrent(&launcher);
    FilePicker::setCurrent(&desktopFilePicker());
    // Several links open only after the question; an application's own dialog stays in place.
    if (!confirmOpenLinks())
        setConfirmOpenLinks(
            [](const OpenLinksConfirmation& question, std::function<void(bool)> done) {
                showOpenLinksConfirmation(question, std::move(done));
            });
}

} // namespace scrivlet
