#pragma once

#include "event_wait.h"
#include "fake_timer_source.h"
#include "infra/qt/image_source_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace scrivlet::test {

// A bare HTTP/1.1 server on 127.0.0.1 for the picture fetch tests: each path gives a fixed
// answer, a redirect, or headers and then silence. Runs on the test's event loop.
class LoopbackHttpServer
{
public:
    struct Route {
        QByteArray status = "200 OK";
        QByteArray body;
        // Sent as Content-Length when set; otherwise the body ends with the connection.
        std::optional<qint64> contentLength;
        QByteArray location;
        // Headers only, then nothing.
        bool stall = false;
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    [[nodiscard]] QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void route(const QString& path, Route route) { m_routes.insert(path, std::move(route)); }
    // Requests received so far, by path.
    [[nodiscard]] QStringList requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = m_pending[socket];
            request += socket->readAll();
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            m_requests << path;
            const Route route = m_routes.value(path, Route{"404 Not Found", {}, 0, {}, false});
            QByteArray head = "HTTP/1.1 " + route.status + "\r\nConnection: close\r\n";
            if (route.contentLength)
                head += "Content-Length: " + QByteArray::number(*route.contentLength) + "\r\n";
            if (!route.location.isEmpty())
                head += "Location: " + route.location + "\r\n";
            socket->write(head + "\r\n");
            if (route.stall)
                return;
            socket->write(route.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QMap<QString, Route> m_routes;
    QMap<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
};

// A PNG of the given size in one colour.
inline QByteArray pngBytes(int width, int height, QColor color = QColor(0x21, 0x96, 0xf3))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Installs a bounded reader whose time limits follow `timers`, for as long as it lives.
struct ScopedImageSourceReader {
    explicit ScopedImageSourceReader(ImageSourceReader::Limits limits = {})
        : reader([&] {
              limits.timers = &timers;
              return limits;
          }())
    {
        ImageSourceReader::setCurrent(&reader);
    }
    ~ScopedImageSourceReader() { ImageSourceReader::setCurrent(nullptr); }

    FakeTimerSource timers;
    BoundedImageSourceReader reader;
};

// Sources an image block must refuse without hanging or reading them whole, and two it must
// show, all on this machine: special files in a temporary folder and a loopback web server.
struct ImageSourceCases {
    struct Case {
        const char* name;
        QString url;
        bool shows;
    };

    ImageSourceCases()
    {
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        QFile png(picture);
        png.open(QIODevice::WriteOnly);
        png.write(pngBytes(40, 20));
        png.close();
        QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.png")));
#ifdef Q_OS_UNIX
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600);
#endif
        QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
        // Sparse, so that making it costs nothing.
        QFile big(dir.filePath(QStringLiteral("big.png")));
        big.open(QIODevice::WriteOnly);
        big.resize(tooLarge);

        server.route(QStringLiteral("/a.png"),
                     {"200 OK", pngBytes(40, 20), pngBytes(40, 20).size(), {}, false});
        server.route(QStringLiteral("/announced.png"), {"200 OK", {}, tooLarge, {}, true});
        server.route(QStringLiteral("/streamed.png"),
                     {"200 OK", QByteArray(tooLarge, 'x'), std::nullopt, {}, false});
        server.route(QStringLiteral("/stalled.png"), {"200 OK", {}, 1000, {}, true});
        server.route(QStringLiteral("/to-file.png"),
                     {"302 Found", {}, 0, "file:///etc/passwd", false});
        server.route(QStringLiteral("/loop.png"), {"302 Found", {}, 0, "/loop.png", false});
        server.route(QStringLiteral("/moved.png"), {"301 Moved", {}, 0, "/a.png", false});

        QUrl ftp = server.url(QStringLiteral("/ftp.png"));
        ftp.setScheme(QStringLiteral("ftp"));
        cases = {
            {"a picture file", picture, true},
            {"/dev/zero", QStringLiteral("/dev/zero"), false},
            {"a FIFO", dir.filePath(QStringLiteral("fifo.png")), false},
            {"a directory", dir.filePath(QStringLiteral("folder.png")), false},
            {"a link to /dev/zero", dir.filePath(QStringLiteral("zero.png")), false},
            {"a 21 MiB file", dir.filePath(QStringLiteral("big.png")), false},
            {"a share path", QStringLiteral("//server/share/a.png"), false},
            {"a backslash share path", QStringLiteral("\\\\server\\share\\a.png"), false},
            {"a web picture", server.url(QStringLiteral("/a.png")).toString(), true},
            {"a redirect to a web picture", server.url(QStringLiteral("/moved.png")).toString(),
             true},
            {"21 MiB announced", server.url(QStringLiteral("/announced.png")).toString(), false},
            {"21 MiB received", server.url(QStringLiteral("/streamed.png")).toString(), false},
            {"a stalled reply", server.url(QStringLiteral("/stalled.png")).toString(), false},
            {"a redirect to file:///etc/passwd",
             server.url(QStringLiteral("/to-file.png")).toString(), false},
            {"a redirect loop", server.url(QStringLiteral("/loop.png")).toString(), false},
            {"ftp", ftp.toString(), false},
        };
    }

    // Lets the reader finish `c`: waits for real I/O and, for the stalled reply, runs the time
    // limit on the reader's clock once the request arrived. `settled` tells when it is done.
    template <class Settled>
    bool settle(const Case& c, ScopedImageSourceReader& reader, Settled settled)
    {
        if (c.url.endsWith(QLatin1String("/stalled.png"))) {
            if (!waitUntil(
                    [&] { return server.requests().contains(QStringLiteral("/stalled.png")); }))
                return false;
            reader.timers.advance(reader.reader.limits().webTimeoutMs);
        }
        return waitUntil(settled);
    }

    static constexpr qint64 tooLarge = 21 * 1024 * 1024;
    QTemporaryDir dir;
    LoopbackHttpServer server;
    std::vector<Case> cases;
};

} // namespace scrivlet::test
