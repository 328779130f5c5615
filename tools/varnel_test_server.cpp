// The loopback test account server as a program of its own, for trying the application's sync,
// restore and share flows by hand. It prints its address, answers until one of its bounds runs
// out, and can write every uploaded share blob to a folder.
#include "test_account_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <limits>
#include <optional>

namespace {

/// A positive integer option; none when it is not one.
std::optional<qint64> positiveValue(const QCommandLineParser& parser, const QString& name)
{
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-test-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A loopback account server for trying varnel by hand. Point the settings "
                       "file at it with \"sync\": {\"serverUrl\": \"http://127.0.0.1:<port>\"}."));
    parser.addHelpOption();
    const QCommandLineOption maxRequests(QStringLiteral("max-requests"),
                                         QStringLiteral("Stop after this many requests."),
                                         QStringLiteral("count"), QStringLiteral("10000"));
    const QCommandLineOption maxSeconds(QStringLiteral("max-seconds"),
                                        QStringLiteral("Stop after this many seconds."),
                                        QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption dump(QStringLiteral("dump"),
                                  QStringLiteral("Write each uploaded share blob to "
                                                 "<folder>/<shareId>.blob."),
                                  QStringLiteral("folder"));
    parser.addOptions({maxRequests, maxSeconds, dump});
    parser.process(app);

    QTextStream err(stderr);
    const auto requests = positiveValue(parser, maxRequests.names().first());
    const auto seconds = positiveValue(parser, maxSeconds.names().first());
    // The lifetime runs on a Qt timer, whose milliseconds are an int.
    if (!requests || *requests > std::numeric_limits<int>::max() || !seconds ||
        *seconds > std::numeric_limits<int>::max() / 1000) {
        err << "varnel-test-server: --max-requests and --max-seconds take a positive number "
               "(seconds up to 2147483)\n";
        return 2;
    }
    QString dumpDir;
    if (parser.isSet(dump)) {
        dumpDir = QDir(parser.value(dump)).absolutePath();
        if (!QDir().mkpath(dumpDir)) {
            err << "varnel-test-server: cannot create " << dumpDir << "\n";
            return 2;
        }
    }

    varnel::test::TestAccountServer::Limits limits;
    limits.maxRequests = static_cast<int>(*requests);
    limits.lifetime = std::chrono::seconds(*seconds);
    varnel::test::TestAccountServer server(limits);
    // A long run by hand would otherwise keep every request, share blobs included.
    server.setRecording(false);

    QObject::connect(&server, &varnel::test::TestAccountServer::answered,
                     [&err](const QString& method, const QString& path, int status) {
                         err << method << ' ' << path << " -> " << status << Qt::endl;
                     });
    if (!dumpDir.isEmpty()) {
        // Share ids are 16 Base58 characters (the server refuses others): safe file names.
        QObject::connect(&server, &varnel::test::TestAccountServer::shareUploaded,
                         [&err, dumpDir](const QString& shareId, const QByteArray& blob) {
                             QSaveFile file(QDir(dumpDir).filePath(shareId + ".blob"));
                             if (!file.open(QIODevice::WriteOnly) ||
                                 file.write(blob) != blob.size() || !file.commit()) {
                                 err << "varnel-test-server: cannot write " << file.fileName()
                                     << Qt::endl;
                             }
                         });
    }
    QObject::connect(&server, &varnel::test::TestAccountServer::exhausted, &app, [&err, &app] {
        err << "varnel-test-server: limit reached, stopping" << Qt::endl;
        // Leaves the last answer time to leave the socket.
        QTimer::singleShot(std::chrono::milliseconds(300), &app, &QCoreApplication::quit);
    });

    QTextStream out(stdout);
    out << server.baseUrl() << Qt::endl;
    return app.exec();
}
