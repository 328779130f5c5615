/*
 * Loads pictures from local files, web addresses or bytes in memory, within limits on bytes,
 * decoded size and, for files and web addresses, time. Every call makes a PendingRead, shared by
 * the handlers that may end it, and the first outcome to reach settle wins. File reading and
 * decoding run on a small pool of their own, and results come back through continuations tied to
 * the caller's context. A web picture is first collected in memory from the network reply, then
 * takes the same decoding path as the others.
 */
#include "infra/qt/image_source_reader.h"

#include "infra/pure/scrivlet_editor_log.h"
#include "infra/pure/timer_source.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace scrivlet {

namespace {

// Reads and decodes run here, not on the global pool: a read stuck on a slow disk or share must
// not hold back other work. The pool is never destroyed, so that a stuck read cannot hold up
// the end of the process.
QThreadPool& readPool()
{
    // Two threads bound how many pictures are read or decoded at once. A stuck read keeps its
    // thread even after it was reported as timed out, since nothing here can interrupt it.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

ImageSourceReader*& readerSlot()
{
    static ImageSourceReader* reader = nullptr;
    return reader;
}

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// One read in flight. Whichever comes first (the picture, a failure, the time limit or the end
// of the context) settles it; everything after that is dropped.
struct PendingRead {
    PendingRead(QObject* context, ImageSourceCallbacks callbacks, TimerSource& timers)
        : context(context), callbacks(std::move(callbacks)), timers(&timers)
    {}

    void startTimeout(int ms, const std::shared_ptr<PendingRead>& self)
    {
        // The timer holds only a weak pointer, so it does not keep a finished read alive. `self`
        // must own this very object.
        timer = timers->startTimer(ms, [weak = std::weak_ptr(self)] {
            if (auto read = weak.lock()) {
                // The timer has fired, so its id is cleared before fail; otherwise settle would
                // cancel a timer that is already spent.
                read->timer = 0;
                read->fail(ImageSourceFailure::timedOut);
            }
        });
    }

    // Ends the read; true when the context is still there to hear of it.
    bool settle()
    {
        if (done)
            return false;
        // Set before the abort below: abort() makes the reply emit finished at once, and that
        // handler must find the read done and leave.
        done = true;
        if (timer)
            timers->cancelTimer(std::exchange(timer, 0));
        // The member is emptied before the call, so nothing reached from abort() can abort the
        // same reply again.
        if (QPointer<QNetworkReply> r = std::exchange(reply, nullptr))
            r->abort();
        return bool(context);
    }

    void finish(const QImage& image)
    {
        // A null image is how decodeImageBytes reports failure, so it is turned into a failure
        // before the read is settled.
        if (image.isNull()) {
            fail(ImageSourceFailure::notAPicture);
            return;
        }
        if (settle() && callbacks.loaded)
            callbacks.loaded(image);
    }

    void fail(ImageSourceFailure failure)
    {
        // Either the read has already ended or its context is gone; in both cases nobody is told.
        if (!settle())
            return;
        ScrivletEditorLog::editor().debug(QStringLiteral("image source refused: ") +
                                          toString(failure));
        if (callbacks.failed)
            callbacks.failed(failure);
    }

    // Reports `failure` from the event loop, as every other outcome is.
    static void failLater(const std::shared_ptr<PendingRead>& read, ImageSourceFailure failure)
    {
        // Queued on the context, so the caller never gets its callback from inside its own call,
        // and the call is dropped if the context dies first.
        QMetaObject::invokeMethod(
            read->context, [read, failure] { read->fail(failure); }, Qt::QueuedConnection);
    }

    // Becomes null by itself when the context is destroyed; settle relies on this to keep
    // callbacks from reaching an object that is gone.
    QPointer<QObject> context;
    ImageSourceCallbacks callbacks;
    TimerSource* timers;
    TimerSource::TimerId timer = 0;
    // Does not own the reply. It is set only while a web transfer runs and tells settle what to
    // abort.
    QPointer<QNetworkReply> reply;
    bool done = false;
};

// Carries the outcome from the pool to the context's thread: either a picture, or a failure with a
// null image.
struct FileRead {
    QImage image;
    std::optional<ImageSourceFailure> failure;
};

// Runs on the read pool.
FileRead readImageFile(const QString& path, qint64 maxBytes, qint64 maxDecodedBytes)
{
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the open descriptor, so that neither a pipe (whose
    // open waits for a writer) nor a file swapped after a check can slip through.
    const QByteArray native = QFile::encodeName(path);
    // An empty path never reaches open. The other flags keep the descriptor from child processes
    // and keep a terminal device from becoming the controlling terminal.
    const int fd = native.isEmpty()
                       ? -1
                       : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {{}, ImageSourceFailure::unreadable};
    struct stat status {
    };
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return {{}, ImageSourceFailure::unreadable};
    }
    // A folder can be opened for reading as well, so it is turned away here along with pipes and
    // devices.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return {{}, ImageSourceFailure::refused};
    }
    // Turns down a file known to be too large before any of it is read; the test after the read
    // covers growth since then.
    if (status.st_size > maxBytes) {
        ::close(fd);
        return {{}, ImageSourceFailure::tooLarge};
    }
    // From here on the QFile closes the descriptor. Until this succeeds, each early return has to
    // close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, ImageSourceFailure::unreadable};
    }
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, ImageSourceFailure::unreadable};
    if (!info.isFile())
        return {{}, ImageSourceFailure::refused};
    if (info.size() > maxBytes)
        return {{}, ImageSourceFailure::tooLarge};
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, ImageSourceFailure::unreadable};
#endif
    // One byte more than allowed tells a file that grew from one that fits.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return {{}, ImageSourceFailure::tooLarge};
    // A failed read can still hand back some bytes or none, so the error is asked for before they
    // are taken for a picture.
    if (file.error() != QFileDevice::NoError)
        return {{}, ImageSourceFailure::unreadable};
    // An empty file gets this far and comes back null, so it is reported as not a picture.
    QImage image = decodeImageBytes(bytes, maxDecodedBytes);
    if (image.isNull())
        return {{}, ImageSourceFailure::notAPicture};
    return {std::move(image), std::nullopt};
}

} // namespace

QString toString(ImageSourceFailure failure)
{
    switch (failure) {
    case ImageSourceFailure::refused:
        return QStringLiteral("refused");
    case ImageSourceFailure::tooLarge:
        return QStringLiteral("too large");
    case ImageSourceFailure::timedOut:
        return QStringLiteral("timed out");
    case ImageSourceFailure::unreadable:
        return QStringLiteral("unreadable");
    case ImageSourceFailure::network:
        return QStringLiteral("network");
    case ImageSourceFailure::notAPicture:
        return QStringLiteral("not a picture");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new failure is not handled above.
    return {};
}

QImage decodeImageBytes(const QByteArray& bytes, qint64 maxDecodedBytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so photographs come out upright.
    reader.setAutoTransform(true);
    // The size comes from the picture's header, before any pixels are decoded. With the default
    // limit 8192 by 8192 just fits, as 8192 * 8192 * 4 is exactly 256 MiB; one more column is
    // refused. The 64-bit factors keep the product from overflowing an int.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * qint64(size.height()) * 4 > maxDecodedBytes)
        return {};
    return reader.read();
}

bool isSharePath(const QString& path)
{
    auto slash = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // The length test guards both index accesses. Mixed slashes count too, so a slash followed by
    // a backslash is refused, while "/home/a.png" passes.
    return path.size() >= 2 && slash(path[0]) && slash(path[1]);
}

ImageSourceReader& ImageSourceReader::current()
{
    // Never destroyed: it may be asked for until the very end of the process.
    static auto* fallback = new BoundedImageSourceReader;
    return readerSlot() ? *readerSlot() : *fallback;
}

void ImageSourceReader::setCurrent(ImageSourceReader* reader)
{
    readerSlot() = reader;
}

BoundedImageSourceReader::BoundedImageSourceReader(Limits limits) : m_limits(limits) {}

BoundedImageSourceReader::~BoundedImageSourceReader()
{
    // The manager is a child of the application and may have gone with it; the QPointer is then
    // null and the delete does nothing.
    delete m_manager.data();
}

TimerSource& BoundedImageSourceReader::timers() const
{
    return m_limits.timers ? *m_limits.timers : TimerSource::system();
}

void BoundedImageSourceReader::readFile(const QString& path, QObject* context,
                                        ImageSourceCallbacks callbacks)
{
    auto read = std::make_shared<PendingRead>(context, std::move(callbacks), timers());
    // Decided from the text of the path alone, before a pool thread or the file system is
    // involved.
    if (isSharePath(path)) {
        PendingRead::failLater(read, ImageSourceFailure::refused);
        return;
    }
    // Started before the read is queued, so time spent waiting for a free pool thread counts
    // against the limit.
    read->startTimeout(m_limits.fileTimeoutMs, read);
    // The continuation runs in the context's thread and is skipped if the context is gone. A
    // result that comes after the time limit finds the read done and is dropped.
    QtConcurrent::run(&readPool(), readImageFile, path, m_limits.maxBytes, m_limits.maxDecodedBytes)
        .then(context, [read](const FileRead& result) {
            if (result.failure)
                read->fail(*result.failure);
            else
                read->finish(result.image);
        });
}

void BoundedImageSourceReader::decode(QByteArray bytes, QObject* context,
                                      ImageSourceCallbacks callbacks)
{
    // No time limit is started, as the bytes are already in memory. The one failure this path can
    // report is notAPicture, which also covers a picture too large to decode.
    auto read = std::make_shared<PendingRead>(context, std::move(callbacks), timers());
    QtConcurrent::run(&readPool(), decodeImageBytes, std::move(bytes), m_limits.maxDecodedBytes)
        .then(context, [read](const QImage& image) { read->finish(image); });
}

void BoundedImageSourceReader::fetch(const QUrl& url, QObject* context,
                                     ImageSourceCallbacks callbacks)
{
    auto read = std::make_shared<PendingRead>(context, std::move(callbacks), timers());
    if (!isHttp(url)) {
        PendingRead::failLater(read, ImageSourceFailure::refused);
        return;
    }
    // Made on the first web fetch, and again should the application have deleted the earlier one.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(qApp);
    QNetworkRequest request(url);
    // Every hop is vetted below, so that a redirect cannot lead to another scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    QNetworkReply* reply = m_manager->get(request);
    // Stored before the timer starts, so that a timeout has a reply to abort.
    read->reply = reply;
    read->startTimeout(m_limits.webTimeoutMs, read);
    // Stops the transfer once nobody is left to hear of it. With the reply as receiver, the
    // connection and its hold on `read` end when the reply is deleted.
    QObject::connect(context, &QObject::destroyed, reply, [read] { read->settle(); });

    const qint64 maxBytes = m_limits.maxBytes;
    const int maxRedirects = m_limits.maxRedirects;
    // State shared by the handlers below: the address of the current hop, the redirects counted so
    // far and the bytes collected.
    struct Transfer {
        QUrl current;
        int redirects = 0;
        QByteArray body;
    };
    auto transfer = std::make_shared<Transfer>(Transfer{url, 0, {}});
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, read, transfer, maxRedirects](const QUrl& target) {
                         // A redirect target may be relative, so it is resolved against the
                         // present hop: "pic.png" seen from "/a/b.png" becomes "/a/pic.png".
                         const QUrl next = transfer->current.resolved(target);
                         const bool downgrade =
                             transfer->current.scheme().toLower() == QLatin1String("https") &&
                             next.scheme().toLower() == QLatin1String("http");
                         // Counted before the test: with a limit of 5 the fifth redirect is
                         // followed and the sixth fails the read.
                         if (++transfer->redirects > maxRedirects || !isHttp(next) || downgrade) {
                             read->fail(ImageSourceFailure::network);
                             return;
                         }
                         transfer->current = next;
                         // Bytes that came with the redirect answer are not part of the picture.
                         transfer->body.clear();
                         // Under the policy set above the transfer waits for this signal, so a hop
                         // that is not allowed is never requested.
                         Q_EMIT reply->redirectAllowed();
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, read, maxBytes] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The length announced with a redirect is that of the redirect answer, not of the picture.
        if (status >= 300 && status < 400)
            return;
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes)
            read->fail(ImageSourceFailure::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, read, transfer, maxBytes] {
        // Takes at most one byte more than the limit in total. With a limit of 100 and 90 bytes
        // held, 11 are asked for, and a body of 101 shows that the picture is too large.
        transfer->body += reply->read(maxBytes + 1 - transfer->body.size());
        if (transfer->body.size() > maxBytes)
            read->fail(ImageSourceFailure::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [read, maxBytes](qint64 received, qint64 total) {
                         // Qt gives -1 for an unknown total, which passes this test and reaches
                         // the callback as nullopt.
                         if (total > maxBytes) {
                             read->fail(ImageSourceFailure::tooLarge);
                             return;
                         }
                         if (!read->done && read->context && read->callbacks.progress)
                             read->callbacks.progress(received, total > 0 ? std::optional(total)
                                                                          : std::nullopt);
                     });
    const qint64 maxDecoded = m_limits.maxDecodedBytes;
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, read, transfer, maxDecoded, maxBytes] {
            // Comes first so that every way out of this handler disposes of the reply, and
            // deferred because the reply is still emitting its signal.
            reply->deleteLater();
            // settle's own abort also leads here, as does the end of the context; there is nothing
            // left to report then.
            if (read->done || !read->context)
                return;
            // HTTP error statuses such as 404 count as reply errors too, so an error page is not
            // passed on for decoding.
            if (reply->error() != QNetworkReply::NoError) {
                read->fail(ImageSourceFailure::network);
                return;
            }
            // Picks up what is still buffered in the reply since the last readyRead, under the
            // same bound.
            transfer->body += reply->read(maxBytes + 1 - transfer->body.size());
            if (transfer->body.size() > maxBytes) {
                read->fail(ImageSourceFailure::tooLarge);
                return;
            }
            // The transfer is over, so a later settle must not abort this reply. The timer keeps
            // running, and the web time limit thus also covers the wait for the pool and the
            // decoding.
            read->reply = nullptr;
            QtConcurrent::run(&readPool(), decodeImageBytes, std::move(transfer->body), maxDecoded)
                .then(read->context.data(), [read](const QImage& image) { read->finish(image); });
        });
}

} // namespace scrivlet
