/*
 * Gives tests a running server, bare HTTP requests, log captures and a client paired with a filled
 * account. The two captures work by swapping Qt's process-wide message handler: the constructor
 * installs a static function and keeps the handler it displaced, the function finds its object
 * through a file-level pointer, and the destructor puts the old handler back. Captures that
 * overlap must therefore end in the reverse order of their start. The fixture points its client at
 * its server on construction, and a test then picks a bare account or a signed-in one.
 */
#include "sync_test_support.h"

#include "core/utils/uuid.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcoroprocess.h>

namespace varnel::test::sync {

namespace {

// Qt's message handler is a plain function pointer with no user data, so the static handlers reach
// their object through these. Each holds one object, so only one capture of a type can be live at
// a time.
WarningCapture* activeCapture = nullptr;
SyncLineCapture* activeLineCapture = nullptr;

} // namespace

QCoro::Task<QString> startTestServer(QProcess* process, QStringList arguments)
{
    // A chunk may end in the middle of a line, hence the loop until a whole line is buffered. The
    // limit applies to each wait, not to their sum.
    process->start(QStringLiteral(VARNEL_TEST_SERVER), arguments);
    // Bounded only so that a broken program cannot hang the run; nothing here waits on time.
    while (!process->canReadLine()) {
        const bool more = co_await qCoro(process).waitForReadyRead(test::eventWaitLimit);
        if (!more) {
            co_return QString();
        }
    }
    co_return QString::fromUtf8(process->readLine()).trimmed();
}

qint64 systemSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString newDeviceId()
{
    return newUuidV4();
}

std::shared_ptr<Ed25519KeyPair> ed25519KeyPair(const TestSigningKey& key)
{
    auto pair = std::make_shared<Ed25519KeyPair>();
    pair->publicKey = key.publicKey;
    pair->secretKey = SecureKey(key.secretKey);
    return pair;
}

RawAnswer rawRequest(const QString& method, const QString& url, const QByteArray& body,
                     const QString& token)
{
    // The coroutine uses the lambda's reference captures after it suspends, so the lambda is a
    // named local that outlives the blocking await below.
    const auto run = [&]() -> QCoro::Task<RawAnswer> {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // Declared after the network manager so that it is destroyed first; the manager deletes
        // the replies it still owns.
        std::unique_ptr<QNetworkReply> reply(
            network.sendCustomRequest(request, method.toUtf8(), body));
        co_await reply.get();
        RawAnswer answer;
        // Without an HTTP answer the attribute is unset and the status becomes 0.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // With exceptions off, a body that is empty or not JSON gives a discarded value instead of
        // a throw.
        answer.json = nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
        co_return answer;
    };
    return await(run());
}

WarningCapture::WarningCapture() : m_previous(qInstallMessageHandler(&WarningCapture::handle))
{
    activeCapture = this;
}

WarningCapture::~WarningCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

// Passes nothing on, so messages of every type stay out of the output while the capture lives.
void WarningCapture::handle(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (activeCapture != nullptr && type == QtWarningMsg) {
        activeCapture->m_lines << message;
    }
}

SyncLineCapture::SyncLineCapture() : m_previous(qInstallMessageHandler(&SyncLineCapture::handle))
{
    activeLineCapture = this;
}

SyncLineCapture::~SyncLineCapture()
{
    qInstallMessageHandler(m_previous);
    activeLineCapture = nullptr;
}

// Matches case-sensitively and keeps logging order.
QStringList SyncLineCapture::starting(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

void SyncLineCapture::handle(QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
{
    if (activeLineCapture == nullptr) {
        return;
    }
    // The whole category name must match; the message type does not matter.
    if (context.category != nullptr && qstrcmp(context.category, "varnel.sync") == 0) {
        activeLineCapture->m_lines << message;
    }
    // The lines stay in the test's output for whoever reads it.
    if (activeLineCapture->m_previous != nullptr) {
        activeLineCapture->m_previous(type, context, message);
    }
}

SyncServerTest::SyncServerTest()
{
    client->setBaseUrl(server.baseUrl());
}

ServerAccount& SyncServerTest::createAccount()
{
    return server.createAccount(kUser, accountKey.publicKey, kWrappedKey);
}

ServerAccount& SyncServerTest::signIn()
{
    // Must stay a reference: the lines below fill in the server's own record.
    auto& account = createAccount();
    account.devices = {{kDevice, "Laptop", accountKey.publicKeyBase64(), 1000, std::nullopt},
                       {kOtherDevice, "Phone", accountKey.publicKeyBase64(), 2000, std::nullopt}};
    account.notes[kNote] = {"note", account.stamp(server.nowMs())};
    account.folders[kFolder] = {"folder", account.stamp(server.nowMs())};
    server.addImage(kUser, kImage, "image");
    // A nullptr here becomes a JSON null, so those keys are present in the entry rather than left
    // out.
    server.addShare(kUser, nlohmann::ordered_json{{"shareId", kShare.toStdString()},
                                                  {"sourceNoteId", kNote.toStdString()},
                                                  {"publicTitle", "Shared"},
                                                  {"updateMode", "auto"},
                                                  {"cryptoVersion", 1},
                                                  {"blobSize", 4},
                                                  {"encryptedPassword", nullptr},
                                                  {"maxViewCount", nullptr},
                                                  {"viewCount", 0},
                                                  {"createdAt", 1},
                                                  {"updatedAt", 1},
                                                  {"expiresAt", nullptr},
                                                  {"revokedAt", nullptr}});
    client->setJwt(server.issueToken(kUser, kDevice));
    return account;
}

QByteArray SyncServerTest::loginBytes(const QString& deviceId, const QString& challenge,
                                      qint64 seconds) const
{
    // The parts are joined without separators, the challenge as decoded bytes and the time as
    // decimal text. For kUser (32 bytes), kDevice (36), challenge "AQI=" (2) and 1700000000 (10),
    // the message has 80 bytes.
    return utf8(kUser) + utf8(deviceId) + QByteArray::fromBase64(challenge.toLatin1()) +
           QByteArray::number(seconds);
}

} // namespace varnel::test::sync
