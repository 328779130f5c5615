#include "core/utils/exceptions.h"
#include "features/sync/data/sync_api_client.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_network_exception.h"
#include "features/sync/data/sync_server_url.h"
#include "test_account_server.h"
#include "test_app.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using test::ServerResponse;
using test::TestAccountServer;
using test::TestSigningKey;

namespace {

const QString kUser = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kDevice = QStringLiteral("3f2b8c1e-5d4a-4f6b-9c7d-0e1f2a3b4c5d");
const QString kWrappedKey = QStringLiteral("c2VlZC13cmFwcGVkLW1hc3Rlci1rZXk=");
const QString kNotAuthenticated =
    QString::fromUtf8("Bad state: Not authenticated \u2014 call authenticate() first");

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

/// Runs the task and gives the failure of type E it raised; records a test failure otherwise.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << errorText(e).toStdString();
        return std::nullopt;
    }
    ADD_FAILURE() << "the call did not fail";
    return std::nullopt;
}

class SyncApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override { client.setBaseUrl(server.baseUrl()); }

    void createAccount() { server.createAccount(kUser, accountKey.publicKey, kWrappedKey); }

    QByteArray loginMessage(const QString& challenge, qint64 timestamp) const
    {
        return utf8(kUser) + utf8(kDevice) + QByteArray::fromBase64(challenge.toLatin1()) +
               QByteArray::number(timestamp);
    }

    TestAccountServer server;
    SyncApiClient client;
    TestSigningKey accountKey = TestSigningKey::generate();
};

TEST_F(SyncApiClientTest, FirstDeviceRegistrationSendsExactBodyAndCreatesTheAccount)
{
    const auto deviceKey = TestSigningKey::generate();
    test::await(client.registerDevice(
        kUser, kDevice, deviceKey.publicKeyBase64(), QStringLiteral("Work laptop"),
        {.authPubKey = accountKey.publicKeyBase64(), .seedWrappedMasterKey = kWrappedKey}));

    const auto requests = server.requestsTo("POST", "/devices/register");
    ASSERT_EQ(requests.size(), 1u);
    const auto expected = QStringLiteral(R"({"userId":"%1","deviceId":"%2","devicePubKey":"%3",)"
                                         R"("deviceName":"Work laptop","authPubKey":"%4",)"
                                         R"("seedWrappedMasterKey":"%5"})")
                              .arg(kUser, kDevice, deviceKey.publicKeyBase64(),
                                   accountKey.publicKeyBase64(), kWrappedKey);
    EXPECT_EQ(requests[0].body, utf8(expected));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    ASSERT_NE(server.account(kUser), nullptr);
    EXPECT_EQ(server.account(kUser)->authPublicKey, accountKey.publicKey);

    // The same account again: 409, recognised by its text since it carries no status code.
    const auto failure = failureOf<SyncApiException>(client.registerDevice(
        kUser, kDevice, deviceKey.publicKeyBase64(), QStringLiteral("Work laptop"),
        {.authPubKey = accountKey.publicKeyBase64(), .seedWrappedMasterKey = kWrappedKey}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->toString(),
              R"(SyncApiException: registerDevice failed: 409 {"error":"Account already exists"})");
    EXPECT_EQ(failure->statusCode(), 0);
}

TEST_F(SyncApiClientTest, JoiningDeviceRegistrationIsSignedWithTheAccountKey)
{
    createAccount();
    const auto devicePub = TestSigningKey::generate().publicKeyBase64();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto message = utf8(kUser) + utf8(kDevice) + utf8(devicePub) + QByteArray::number(now);
    const auto signature = QString::fromLatin1(accountKey.sign(message).toBase64());

    test::await(client.registerDevice(kUser, kDevice, devicePub, QStringLiteral("Home"),
                                      {.signature = signature, .timestamp = now}));
    const auto requests = server.requestsTo("POST", "/devices/register");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body,
              utf8(QStringLiteral(R"({"userId":"%1","deviceId":"%2","devicePubKey":"%3",)"
                                  R"("deviceName":"Home","signature":"%4","timestamp":%5})")
                       .arg(kUser, kDevice, devicePub, signature)
                       .arg(now)));
    EXPECT_EQ(server.account(kUser)->devices.count(kDevice), 1u);

    struct Case {
        const char* name;
        QString signature;
        qint64 timestamp;
        const char* error;
    };
    const auto otherKey = TestSigningKey::generate();
    const qint64 stale = now - 3600;
    const auto staleMessage =
        utf8(kUser) + utf8(kDevice) + utf8(devicePub) + QByteArray::number(stale);
    const Case cases[] = {
        {"signed by another key", QString::fromLatin1(otherKey.sign(message).toBase64()), now,
         "Invalid signature"},
        {"timestamp differs from the signed one", signature, now + 1, "Invalid signature"},
        {"stale timestamp", QString::fromLatin1(accountKey.sign(staleMessage).toBase64()), stale,
         "Timestamp out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = failureOf<SyncApiException>(
            client.registerDevice(kUser, kDevice, devicePub, QStringLiteral("Home"),
                                  {.signature = c.signature, .timestamp = c.timestamp}));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(),
                  QStringLiteral(R"(registerDevice failed: 401 {"error":"%1"})").arg(c.error));
        EXPECT_EQ(failure->statusCode(), 0);
    }
}

TEST_F(SyncApiClientTest, LoginExchangeGivesATokenThatOpensBearerCalls)
{
    createAccount();
    const auto challenge = test::await(client.getChallenge(kUser));
    EXPECT_EQ(server.requests().back().body, utf8(QStringLiteral(R"({"userId":"%1"})").arg(kUser)));
    EXPECT_EQ(server.requests().back().header("Content-Type"), QByteArray("application/json"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto signature =
        QString::fromLatin1(accountKey.sign(loginMessage(challenge.challenge, now)).toBase64());
    const auto token = test::await(
        client.login(kUser, kDevice, now, challenge.challengeId, challenge.challenge, signature));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(server.requests().back().body,
              utf8(QStringLiteral(R"({"userId":"%1","deviceId":"%2","timestamp":%3,)"
                                  R"("challengeId":"%4","challenge":"%5","signature":"%6"})")
                       .arg(kUser, kDevice)
                       .arg(now)
                       .arg(challenge.challengeId, challenge.challenge, signature)));
    EXPECT_FALSE(client.jwt().has_value()) << "the caller stores the token";

    client.setJwt(token);
    EXPECT_EQ(test::await(client.fetchSeedWrappedMasterKey()), kWrappedKey);
    const auto& keyRequest = server.requests().back();
    EXPECT_EQ(keyRequest.path, "/account/key");
    EXPECT_EQ(keyRequest.header("Authorization"), utf8(QStringLiteral("Bearer ") + token));
    EXPECT_FALSE(keyRequest.header("Content-Type").has_value());
}

TEST_F(SyncApiClientTest, LoginWithAWrongSignatureIsRefusedWith401)
{
    createAccount();
    const auto challenge = test::await(client.getChallenge(kUser));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto signature = QString::fromLatin1(
        TestSigningKey::generate().sign(loginMessage(challenge.challenge, now)).toBase64());
    const auto failure = failureOf<SyncApiException>(
        client.login(kUser, kDevice, now, challenge.challengeId, challenge.challenge, signature));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->toString(),
              R"(SyncApiException: login failed: 401 {"error":"Invalid signature"})");
    EXPECT_EQ(failure->statusCode(), 401);

    // A challenge is spent by its first attempt, even with a good signature afterwards.
    const auto good =
        QString::fromLatin1(accountKey.sign(loginMessage(challenge.challenge, now)).toBase64());
    const auto replay = failureOf<SyncApiException>(
        client.login(kUser, kDevice, now, challenge.challengeId, challenge.challenge, good));
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->message(), R"(login failed: 401 {"error":"Unknown challenge"})");
}

using Call = std::function<QCoro::Task<void>(SyncApiClient&)>;

struct Endpoint {
    const char* operation;
    const char* method;
    const char* path;
    Call call;
};

std::vector<Endpoint> endpoints()
{
    return {
        {"getChallenge", "POST", "/auth/challenge",
         [](SyncApiClient& c) -> QCoro::Task<void> {
             auto task = c.getChallenge(kUser);
             (void)co_await std::move(task);
         }},
        {"login", "POST", "/auth/login",
         [](SyncApiClient& c) -> QCoro::Task<void> {
             auto task = c.login(kUser, kDevice, 1, QStringLiteral("id"), QStringLiteral("AAAA"),
                                 QStringLiteral("AAAA"));
             (void)co_await std::move(task);
         }},
        {"fetchSeedWrappedMasterKey", "GET", "/account/key",
         [](SyncApiClient& c) -> QCoro::Task<void> {
             auto task = c.fetchSeedWrappedMasterKey();
             (void)co_await std::move(task);
         }},
        {"listShares", "GET", "/shares",
         [](SyncApiClient& c) -> QCoro::Task<void> {
             auto task = c.listShares();
             (void)co_await std::move(task);
         }},
        {"downloadImage", "GET", "/sync/images/9b2f6c1a-0d3e-4a5b-8c7d-6e5f4a3b2c1d",
         [](SyncApiClient& c) -> QCoro::Task<void> {
             auto task = c.downloadImage(QStringLiteral("9b2f6c1a-0d3e-4a5b-8c7d-6e5f4a3b2c1d"));
             co_await std::move(task);
         }},
    };
}

TEST_F(SyncApiClientTest, StatusOutsideSuccessNamesTheOperationStatusAndBody)
{
    createAccount();
    client.setJwt(server.issueToken(kUser, kDevice));
    for (const auto& e : endpoints()) {
        for (const int status : {404, 429, 500}) {
            SCOPED_TRACE(std::string(e.operation) + " " + std::to_string(status));
            server.failNext(e.method, e.path, status, "server says no");
            const auto failure = failureOf<SyncApiException>(e.call(client));
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->toString(),
                      QStringLiteral("SyncApiException: %1 failed: %2 server says no")
                          .arg(QString::fromLatin1(e.operation))
                          .arg(status));
            EXPECT_EQ(failure->statusCode(), status);
        }
    }
}

TEST_F(SyncApiClientTest, RefusedTokenGives401WithoutTheToken)
{
    createAccount();
    const auto token = server.issueToken(kUser, kDevice);
    client.setJwt(token);
    server.revokeTokens();
    for (const auto& e : endpoints()) {
        if (QByteArrayView(e.method) != "GET") {
            continue;
        }
        SCOPED_TRACE(e.operation);
        const auto failure = failureOf<SyncApiException>(e.call(client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->statusCode(), 401);
        EXPECT_EQ(failure->message(), QStringLiteral(R"(%1 failed: 401 {"error":"Invalid token"})")
                                          .arg(QString::fromLatin1(e.operation)));
        EXPECT_FALSE(failure->toString().contains(token));
    }
}

TEST_F(SyncApiClientTest, BearerCallsWithoutATokenFailBeforeAnyRequest)
{
    createAccount();
    server.addImage(kUser, QStringLiteral("9b2f6c1a-0d3e-4a5b-8c7d-6e5f4a3b2c1d"), "img");
    for (const auto& e : endpoints()) {
        if (QByteArrayView(e.method) != "GET") {
            continue;
        }
        SCOPED_TRACE(e.operation);
        client.setJwt(std::nullopt);
        const auto failure = failureOf<StateError>(e.call(client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->toString(), kNotAuthenticated);
        EXPECT_TRUE(server.requests().empty());

        // After a login the same call goes through.
        client.setJwt(server.issueToken(kUser, kDevice));
        EXPECT_NO_THROW(test::await(e.call(client)));
        server.clearRequests();
    }
}

TEST_F(SyncApiClientTest, ResponsesOfTheWrongShapeAreFormatErrors)
{
    createAccount();
    client.setJwt(server.issueToken(kUser, kDevice));
    const auto all = endpoints();
    const auto find = [&](const char* op) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Endpoint& e) { return QByteArrayView(e.operation) == op; });
    };
    const auto share = [](const char* replace) {
        QByteArray base =
            R"({"shareId":"s","sourceNoteId":"n","publicTitle":"t","updateMode":"auto",)"
            R"("cryptoVersion":1,"blobSize":10,"viewCount":0,"createdAt":1,"updatedAt":2})";
        return QByteArray(R"({"shares":[)") + (replace ? QByteArray(replace) : base) + "]}";
    };
    struct Case {
        const char* operation;
        QByteArray body;
        const char* expected;
    };
    const Case cases[] = {
        {"getChallenge", R"({"challenge":"AAAA"})", R"(lacks "challengeId")"},
        {"getChallenge", R"({"challengeId":"x","challenge":5})",
         R"(has "challenge" of the wrong type (expected a text))"},
        {"getChallenge", R"({"challengeId":"x","challenge":"not base64!"})",
         R"(has invalid Base64 in "challenge")"},
        {"login", R"({"jwt":"tok-secret"})", R"(lacks "token")"},
        {"login", R"({"token":42})", R"(has "token" of the wrong type (expected a text))"},
        {"fetchSeedWrappedMasterKey", "<html>oops</html>", "is not valid JSON"},
        {"fetchSeedWrappedMasterKey", R"(["c2VlZA=="])", "is not a JSON object"},
        {"fetchSeedWrappedMasterKey", R"({"seedWrappedMasterKey":null})",
         R"(has "seedWrappedMasterKey" of the wrong type (expected a text))"},
        {"fetchSeedWrappedMasterKey", R"({"seedWrappedMasterKey":"c2VlZA"})",
         R"(has invalid Base64 in "seedWrappedMasterKey")"},
        {"listShares", "{}", R"(lacks "shares")"},
        {"listShares", R"({"shares":{}})", R"(has "shares" of the wrong type (expected a list))"},
        {"listShares", R"({"shares":[1]})",
         R"(has "shares[0]" of the wrong type (expected an object))"},
        {"listShares", share(R"({"sourceNoteId":"n"})"), R"(lacks "shares[0].shareId")"},
        {"listShares",
         share(R"({"shareId":"s","sourceNoteId":"n","publicTitle":"t","updateMode":"auto",)"
               R"("cryptoVersion":1,"createdAt":1,"updatedAt":2})"),
         R"(lacks "shares[0].blobSize")"},
        {"listShares",
         share(R"({"shareId":"s","sourceNoteId":"n","publicTitle":"t","updateMode":"auto",)"
               R"("cryptoVersion":1,"blobSize":1,"viewCount":"3","createdAt":1,"updatedAt":2})"),
         R"(has "shares[0].viewCount" of the wrong type (expected an integer or null))"},
        {"listShares",
         share(R"({"shareId":"s","sourceNoteId":"n","publicTitle":"t","updateMode":"auto",)"
               R"("cryptoVersion":1,"blobSize":1,"createdAt":1.5,"updatedAt":2})"),
         R"(has "shares[0].createdAt" of the wrong type (expected an integer))"},
        {"listShares",
         share(R"({"shareId":"s","sourceNoteId":"n","publicTitle":"t","updateMode":"auto",)"
               R"("cryptoVersion":1,"blobSize":1,"createdAt":1,"updatedAt":18446744073709551615})"),
         R"(has "shares[0].updatedAt" of the wrong type (expected an integer))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.body.toStdString());
        const auto e = find(c.operation);
        ServerResponse response;
        response.body = c.body;
        server.respondNext(e.method, e.path, response);
        const auto failure = failureOf<FormatException>(e.call(client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(),
                  QStringLiteral("%1: the server's response %2")
                      .arg(QString::fromLatin1(c.operation), QString::fromUtf8(c.expected)))
            << failure->message().toStdString();
        EXPECT_FALSE(failure->toString().contains(QLatin1String("tok-secret")));
    }
}

TEST_F(SyncApiClientTest, ListSharesReadsEveryFieldInTheServersOrder)
{
    createAccount();
    client.setJwt(server.issueToken(kUser, kDevice));
    server.addShare(kUser, nlohmann::ordered_json::parse(R"({
        "shareId":"share-b","sourceNoteId":"note-1","publicTitle":"Groceries","updateMode":"manual",
        "cryptoVersion":1,"blobSize":2048,"encryptedPassword":"cGFzcw==","maxViewCount":10,
        "viewCount":3,"createdAt":1700000000000,"updatedAt":1700000500000,
        "expiresAt":1800000000000,"revokedAt":1750000000000})"));
    server.addShare(kUser, nlohmann::ordered_json::parse(R"({
        "shareId":"share-a","sourceNoteId":"note-2","publicTitle":"","updateMode":"auto",
        "cryptoVersion":1,"blobSize":1,"encryptedPassword":null,"maxViewCount":null,
        "viewCount":null,"createdAt":1,"updatedAt":2,"expiresAt":null})"));

    const auto shares = test::await(client.listShares());
    ASSERT_EQ(shares.size(), 2u);
    SharedNoteInfo first;
    first.shareId = "share-b";
    first.sourceNoteId = "note-1";
    first.publicTitle = "Groceries";
    first.updateMode = "manual";
    first.encryptedPassword = "cGFzcw==";
    first.maxViewCount = 10;
    first.viewCount = 3;
    first.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    first.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000500000);
    first.expiresAt = QDateTime::fromMSecsSinceEpoch(1800000000000);
    first.revokedAt = QDateTime::fromMSecsSinceEpoch(1750000000000);
    EXPECT_EQ(shares[0], first);
    EXPECT_EQ(shares[0].createdAt.timeSpec(), Qt::LocalTime);

    SharedNoteInfo second;
    second.shareId = "share-a";
    second.sourceNoteId = "note-2";
    second.updateMode = "auto";
    second.viewCount = 0;
    second.createdAt = QDateTime::fromMSecsSinceEpoch(1);
    second.updatedAt = QDateTime::fromMSecsSinceEpoch(2);
    EXPECT_EQ(shares[1], second);
}

TEST_F(SyncApiClientTest, DownloadImageGivesTheStoredBytesUnchanged)
{
    createAccount();
    const auto token = server.issueToken(kUser, kDevice);
    client.setJwt(token);
    const QString id = QStringLiteral("9b2f6c1a-0d3e-4a5b-8c7d-6e5f4a3b2c1d");
    QByteArray bytes;
    for (int i = 0; i < 600; ++i) {
        bytes.append(static_cast<char>(i % 256));
    }
    server.addImage(kUser, id, bytes);

    EXPECT_EQ(test::await(client.downloadImage(id)), bytes);
    EXPECT_EQ(server.requests().back().path, QStringLiteral("/sync/images/") + id);
    EXPECT_EQ(server.requests().back().header("Authorization"), utf8("Bearer " + token));

    const auto missing = failureOf<SyncApiException>(
        client.downloadImage(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000000")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), R"(downloadImage failed: 404 {"error":"Image not found"})");

    // Ids never reshape the request path.
    server.clearRequests();
    for (const auto* bad : {"../account/key", "a?b=1", "", "a/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(failureOf<ArgumentError>(client.downloadImage(QString::fromLatin1(bad))));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncApiClientTest, ResponseTextFollowsTheContentType)
{
    createAccount();
    struct Case {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"application/json", "\"caf\xc3\xa9\"", QString::fromUtf8("\"caf\xc3\xa9\"")},
        {"text/plain", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"text/html", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\x83\xc2\xa9")},
        {"text/plain; charset=utf-8", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"text/plain; charset=\"UTF-8\"", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"application/json; charset=iso-8859-1", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        ServerResponse response;
        response.status = 503;
        response.contentType = c.contentType;
        response.body = c.body;
        server.respondNext("POST", "/auth/challenge", response);
        const auto failure = failureOf<SyncApiException>(client.getChallenge(kUser));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), QStringLiteral("getChallenge failed: 503 ") + c.text);
    }
}

TEST(SyncServerUrl, PlainHttpOnlyForLoopbackAddresses)
{
    struct Case {
        const char* base;
        const char* refusal; // null: accepted
    };
    const char* httpsOnly = "Exception: The sync server address must use https (plain http is "
                            "allowed only for this computer's loopback address)";
    const Case cases[] = {
        {"https://sync.example.com", nullptr},
        {"https://sync.example.com/api", nullptr},
        {"http://127.0.0.1:8080", nullptr},
        {"http://127.8.9.10", nullptr},
        {"http://[::1]:9000", nullptr},
        {"http://localhost:1", nullptr},
        {"http://LOCALHOST", nullptr},
        {"http://sync.example.com", httpsOnly},
        {"http://10.0.0.1", httpsOnly},
        {"http://128.0.0.1", httpsOnly},
        {"http://127.0.0.1.example.com", httpsOnly},
        {"http://localhost.example.com", httpsOnly},
        {"http://[::2]", httpsOnly},
        {"ftp://127.0.0.1", "Exception: The sync server address must use https"},
        {"", "Exception: No sync server is configured"},
        {"sync.example.com", "Exception: The sync server address is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        try {
            const auto url = syncServerRequestUrl(QString::fromLatin1(c.base), "/shares");
            EXPECT_EQ(c.refusal, nullptr) << "accepted";
            EXPECT_EQ(url.toString().compare(QString::fromLatin1(c.base) + "/shares",
                                             Qt::CaseInsensitive),
                      0);
        } catch (const VarnelException& e) {
            ASSERT_NE(c.refusal, nullptr) << e.toString().toStdString();
            EXPECT_EQ(e.toString(), QString::fromUtf8(c.refusal));
        }
    }
}

TEST_F(SyncApiClientTest, PlainHttpToAnotherHostIsRefusedBeforeSending)
{
    client.setBaseUrl(QStringLiteral("http://sync.example.com/"));
    EXPECT_EQ(client.baseUrl(), "http://sync.example.com");
    client.setJwt(QStringLiteral("secret-token"));
    const auto failure = failureOf<VarnelException>(client.fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->toString().contains(QLatin1String("secret-token")));
    EXPECT_TRUE(failureOf<VarnelException>(client.getChallenge(kUser)));
}

TEST_F(SyncApiClientTest, ClosedPortIsAConnectionLevelFailure)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const auto port = probe.serverPort();
    probe.close();
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const auto failure = failureOf<SyncNetworkException>(client.getChallenge(kUser));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isConnectionLevel());
    EXPECT_EQ(failure->networkError(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(failure->statusCode(), 0);
    EXPECT_TRUE(failure->toString().startsWith("SyncApiException: getChallenge failed: "))
        << failure->toString().toStdString();

    // A server refusal is not one.
    client.setBaseUrl(server.baseUrl());
    server.failNext("POST", "/auth/challenge", 500);
    const auto refusal = failureOf<SyncApiException>(client.getChallenge(kUser));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(dynamic_cast<const SyncNetworkException*>(&*refusal), nullptr);
}

TEST_F(SyncApiClientTest, StalledAnswerEndsAtTheTransferTimeout)
{
    createAccount();
    client.setJwt(server.issueToken(kUser, kDevice));
    client.setTransferTimeout(std::chrono::milliseconds(150));
    server.stallNext("GET", "/account/key");
    const auto failure = failureOf<SyncNetworkException>(client.fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isConnectionLevel());
    EXPECT_EQ(failure->message(),
              "fetchSeedWrappedMasterKey failed: the server did not answer in time");
}

TEST_F(SyncApiClientTest, RedirectToAnotherOriginIsNotFollowed)
{
    createAccount();
    client.setJwt(server.issueToken(kUser, kDevice));
    TestAccountServer other;
    ServerResponse redirect;
    redirect.status = 302;
    redirect.headers.append({"Location", utf8(other.baseUrl() + "/account/key")});
    server.respondNext("GET", "/account/key", redirect);

    // Refused by the network stack, which reports it as a failure without an answer.
    const auto failure = failureOf<SyncNetworkException>(client.fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->networkError(), QNetworkReply::InsecureRedirectError);
    EXPECT_TRUE(other.requests().empty()) << "the token went to another origin";
}

QCoro::Task<std::pair<int, QByteArray>> rawGet(QNetworkAccessManager* network, QUrl url,
                                               QByteArray token)
{
    QNetworkRequest request(url);
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply* reply = network->get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return std::make_pair(status, body);
}

TEST(TestAccountServer, AddedRoutesAreBearerCheckedAndRequestsAreBounded)
{
    TestAccountServer server(TestAccountServer::Limits{.maxRequests = 3});
    server.createAccount(kUser, TestSigningKey::generate().publicKey, kWrappedKey);
    server.addRoute("GET", "/sync/notes/([0-9a-z-]+)", true, [](test::RouteContext& c) {
        return ServerResponse::json(200, {{"noteId", c.captures.value(0).toStdString()},
                                          {"owner", c.account->userId.toStdString()}});
    });
    const auto token = utf8(server.issueToken(kUser, kDevice));
    const QUrl url(server.baseUrl() + "/sync/notes/n-1");
    QNetworkAccessManager network;

    const auto ok = test::await(rawGet(&network, url, token));
    EXPECT_EQ(ok.first, 200);
    EXPECT_EQ(ok.second, utf8(QStringLiteral(R"({"noteId":"n-1","owner":"%1"})").arg(kUser)));
    EXPECT_EQ(test::await(rawGet(&network, url, {})).first, 401);
    EXPECT_EQ(test::await(rawGet(&network, url, "forged")).first, 401);
    const auto over = test::await(rawGet(&network, url, token));
    EXPECT_EQ(over.first, 503);
    EXPECT_EQ(over.second, R"({"error":"test server request limit reached"})");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SyncApiClientProvider, GivesOneClientWithoutAddressOrToken)
{
    auto container = test::makeTestContainer();
    const auto client = container->read(syncApiClientProvider);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(container->read(syncApiClientProvider), client);
    EXPECT_TRUE(client->baseUrl().isEmpty());
    EXPECT_FALSE(client->jwt().has_value());
}

} // namespace
