#pragma once

#include "core/crypto/secure_key.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/sync_api_client.h"
#include "test_account_server.h"
#include "test_app.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What the account server tests share: ids of the right forms, a client pointed at a loopback
// server, and small helpers for failures and logs.
namespace varnel::test::sync {

inline const QString kUser = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kDevice = QStringLiteral("3f2b8c1e-5d4a-4f6b-9c7d-0e1f2a3b4c5d");
inline const QString kOtherDevice = QStringLiteral("44444444-4444-4444-b444-444444444444");
inline const QString kThirdDevice = QStringLiteral("55555555-5555-4555-a555-555555555555");
inline const QString kNote = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kNote2 = QStringLiteral("22222222-2222-4222-9222-222222222222");
inline const QString kFolder = QStringLiteral("33333333-3333-4333-a333-333333333333");
inline const QString kFolder2 = QStringLiteral("66666666-6666-4666-8666-666666666666");
inline const QString kImage = QStringLiteral("9b2f6c1a-0d3e-4a5b-8c7d-6e5f4a3b2c1d");
inline const QString kImage2 = QStringLiteral("77777777-7777-4777-b777-777777777777");
inline const QString kShare = QStringLiteral("ABCDEFGHJKLMNPQR");
inline const QString kShare2 = QStringLiteral("stuvwxyz23456789");
inline const QString kWrappedKey = QStringLiteral("c2VlZC13cmFwcGVkLW1hc3Rlci1rZXk=");

inline QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

qint64 systemSeconds();

/// Starts the varnel-test-server program and gives its address (the first line it prints), or
/// "" when it prints none.
QCoro::Task<QString> startTestServer(QProcess* process, QStringList arguments);
QString newDeviceId();
/// The account key pair as the vault controller holds it.
std::shared_ptr<Ed25519KeyPair> ed25519KeyPair(const TestSigningKey& key);

/// Runs the task and gives the failure of type E it raised; records a test failure otherwise.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << errorText(e).toStdString();
        return std::nullopt;
    }
    ADD_FAILURE() << "the call did not fail";
    return std::nullopt;
}

/// The message of the failure of type E, or "no failure".
template <typename E, typename T> QString messageOf(QCoro::Task<T>&& task)
{
    const auto failure = failureOf<E>(std::move(task));
    return failure ? failure->message() : QStringLiteral("no failure");
}

/// An HTTP answer as it came.
struct RawAnswer {
    int status = 0;
    nlohmann::ordered_json json;
};

/// A request sent without the client, for what the client never sends or never shows.
RawAnswer rawRequest(const QString& method, const QString& url, const QByteArray& body,
                     const QString& token);

/// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    const QStringList& lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QStringList m_lines;
    QtMessageHandler m_previous;
};

/// Collects the lines of the sync logging category ("varnel.sync") while it lives.
class SyncLineCapture
{
public:
    SyncLineCapture();
    ~SyncLineCapture();
    SyncLineCapture(const SyncLineCapture&) = delete;
    SyncLineCapture& operator=(const SyncLineCapture&) = delete;
    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    /// The lines that begin with `prefix`.
    QStringList starting(const QString& prefix) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QStringList m_lines;
    QtMessageHandler m_previous;
};

/// A client pointed at a fresh loopback server.
class SyncServerTest : public ::testing::Test
{
protected:
    SyncServerTest();

    /// The account of `accountKey`, without devices.
    ServerAccount& createAccount();
    /// The account with what every endpoint needs: this device and another one, a note, a
    /// folder, an image and a share; the client holds a token of this device.
    ServerAccount& signIn();
    /// The login message of the account's user for a device.
    QByteArray loginBytes(const QString& deviceId, const QString& challenge, qint64 seconds) const;

    TestAccountServer server;
    std::shared_ptr<SyncApiClient> client = std::make_shared<SyncApiClient>();
    TestSigningKey accountKey = TestSigningKey::generate();
    /// A clock for tests that install it with `server.setClock`.
    qint64 serverNowMs = 1'700'000'000'000;
};

} // namespace varnel::test::sync
