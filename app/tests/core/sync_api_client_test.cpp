// The account server client on the wire: request bodies and headers as the loopback server
// records them, response parsing, failures, id checks and the two signed messages.
#include "core/crypto/wiped_bytes.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/account_signatures.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/sync_api_client.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_network_exception.h"
#include "features/sync/data/sync_server_url.h"
#include "process_memory.h"
#include "sync_test_support.h"
#include "test_account_server.h"
#include "test_app.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test::sync;
using test::ServerResponse;
using test::TestAccountServer;
using test::TestSigningKey;

namespace {

// Talks to a loopback server that records what arrives, so request bodies, paths and headers can
// be compared byte for byte, and that can be told to give one prepared answer, so parsing and
// failures can be driven without touching the account. A table of operations, each with its route
// and a ready call, feeds the tests that hold for many operations. A login only returns a token;
// bearer calls work once the caller has handed it to the client. The last tests cover the address
// rules, the test server's own limits, wiping of tokens and the quick JSON reader.
const QString kNotAuthenticated =
    QString::fromUtf8("Bad state: Not authenticated \u2014 call authenticate() first");

using Call = std::function<QCoro::Task<void>(SyncApiClient&)>;

/// Wraps a client call whose result the case does not look at.
template <typename F> Call ignoring(F f)
{
    // The returned lambda is a coroutine that uses its captured f, and the capture lives in the
    // Call object, not in the task. The Call must therefore outlive the task it returns, which is
    // why the tests keep their calls in tables or locals while awaiting.
    return [f](SyncApiClient& c) -> QCoro::Task<void> {
        auto task = f(c);
        co_await std::move(task);
    };
}

// The method and path must match what the call really sends, because the tests use them to arm the
// server's next answer. With a wrong path the armed answer would stay unused and the call would
// get the ordinary one.
struct Endpoint {
    const char* operation;
    const char* method;
    QString path;
    bool bearer;
    Call call;
};

/// Every operation but registerDevice, each with arguments the seeded account accepts.
std::vector<Endpoint> endpoints()
{
    // An operation added here is taken up by the tests for error statuses and, when marked as
    // bearer, by those for refused and missing tokens. The revocation names kOtherDevice, so the
    // device the tests are signed in with stays valid for the calls that follow.
    return {
        {"getChallenge", "POST", "/auth/challenge", false,
         ignoring([](SyncApiClient& c) { return c.getChallenge(kUser); })},
        {"login", "POST", "/auth/login", false, ignoring([](SyncApiClient& c) {
             return c.login(kUser, kDevice, 1, QStringLiteral("id"), QStringLiteral("AAAA"),
                            QStringLiteral("AAAA"));
         })},
        {"fetchSeedWrappedMasterKey", "GET", "/account/key", true,
         ignoring([](SyncApiClient& c) { return c.fetchSeedWrappedMasterKey(); })},
        {"updateDeviceName", "PATCH", "/devices/" + kDevice + "/name", true,
         ignoring([](SyncApiClient& c) { return c.updateDeviceName(kDevice, "Work"); })},
        {"listDevices", "GET", "/devices", true,
         ignoring([](SyncApiClient& c) { return c.listDevices(); })},
        {"revokeDevice", "POST", "/devices/" + kOtherDevice + "/revoke", true,
         ignoring([](SyncApiClient& c) { return c.revokeDevice(kOtherDevice); })},
        {"push", "POST", "/sync/push", true, ignoring([](SyncApiClient& c) {
             return c.push({{kNote2, "blob", std::nullopt}}, {});
         })},
        {"pull", "GET", "/sync/pull", true, ignoring([](SyncApiClient& c) { return c.pull(0); })},
        {"fetchNote", "GET", "/sync/notes/" + kNote, true,
         ignoring([](SyncApiClient& c) { return c.fetchNote(kNote); })},
        {"fetchFolder", "GET", "/sync/folders/" + kFolder, true,
         ignoring([](SyncApiClient& c) { return c.fetchFolder(kFolder); })},
        {"uploadImage", "PUT", "/sync/images/" + kImage2, true,
         ignoring([](SyncApiClient& c) { return c.uploadImage(kImage2, "img"); })},
        {"downloadImage", "GET", "/sync/images/" + kImage, true,
         ignoring([](SyncApiClient& c) { return c.downloadImage(kImage); })},
        {"createOrUpdateShare", "POST", "/shares", true, ignoring([](SyncApiClient& c) {
             return c.createOrUpdateShare(kShare2, kNote, "T", "auto", "b");
         })},
        {"listShares", "GET", "/shares", true,
         ignoring([](SyncApiClient& c) { return c.listShares(); })},
        {"revokeShare", "DELETE", "/shares/" + kShare, true,
         ignoring([](SyncApiClient& c) { return c.revokeShare(kShare); })},
    };
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class SyncApiClientTest : public SyncServerTest
{
};

TEST_F(SyncApiClientTest, BothRegistrationFormsSendTheirExactBodies)
{
    const auto deviceKey = TestSigningKey::generate();
    // The first device founds the account, so it sends the account's public key and the wrapped
    // master key. A joining device, further down, sends a signature and a timestamp in their
    // place.
    test::await(client->registerDevice(
        kUser, kDevice, deviceKey.publicKeyBase64(), QStringLiteral("Work laptop"),
        {.authPubKey = accountKey.publicKeyBase64(), .seedWrappedMasterKey = kWrappedKey}));

    const auto requests = server.requestsTo("POST", "/devices/register");
    ASSERT_EQ(requests.size(), 1u);
    // Compared as text, not as parsed JSON: the order of the keys and the absence of blanks are
    // part of what is checked.
    const auto expected = QStringLiteral(R"({"userId":"%1","deviceId":"%2","devicePubKey":"%3",)"
                                         R"("deviceName":"Work laptop","authPubKey":"%4",)"
                                         R"("seedWrappedMasterKey":"%5"})")
                              .arg(kUser, kDevice, deviceKey.publicKeyBase64(),
                                   accountKey.publicKeyBase64(), kWrappedKey);
    EXPECT_EQ(requests[0].body, utf8(expected));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    // There is no token yet at registration, so the header must be missing altogether, not present
    // and empty.
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    ASSERT_NE(server.account(kUser), nullptr);
    EXPECT_EQ(server.account(kUser)->authPublicKey, accountKey.publicKey);
    ASSERT_NE(server.account(kUser)->device(kDevice), nullptr);
    EXPECT_EQ(server.account(kUser)->device(kDevice)->deviceName, "Work laptop");

    // A device joining the account signs instead of sending the account's keys.
    const auto phoneKey = TestSigningKey::generate().publicKeyBase64();
    // This one value goes into the signature, the expected body and the check of the signed
    // message. The server compares it with its clock, so it has to be the real time.
    const qint64 now = systemSeconds();
    const auto extras =
        joinRegistration(kUser, kOtherDevice, phoneKey, ed25519KeyPair(accountKey)->secretKey, now);
    test::await(client->registerDevice(kUser, kOtherDevice, phoneKey, "Phone", extras));
    // The first arg call fills the four texts in one pass, the second puts the number into the one
    // marker left. Only the two fields of the joining form appear; the account keys are left out,
    // not sent as null.
    EXPECT_EQ(server.requests().back().body,
              utf8(QStringLiteral(R"({"userId":"%1","deviceId":"%2","devicePubKey":"%3",)"
                                  R"("deviceName":"Phone","signature":"%4","timestamp":%5})")
                       .arg(kUser, kOtherDevice, phoneKey, *extras.signature)
                       .arg(now)));
    // Builds the signed message again and checks the signature with the account's key, apart from
    // the server's own check. All four values are part of the message, so a signature made for one
    // device or key does not fit another.
    EXPECT_TRUE(test::verifyEd25519(buildJoinMessage(kUser, kOtherDevice, phoneKey, now),
                                    QByteArray::fromBase64(extras.signature->toLatin1()),
                                    accountKey.publicKey));
    EXPECT_NE(server.account(kUser)->device(kOtherDevice), nullptr);
}

TEST_F(SyncApiClientTest, RegistrationSucceedsOnlyOn200Or201AndCarriesNoStatusCode)
{
    struct Case {
        int status;
        QByteArray body;
        const char* failure; // null: success
    };
    // Only 200 and 201 count, so even 204 is a failure here. Its message ends in a blank because
    // the empty body follows the status. The body of a success is not parsed: an empty one is
    // fine.
    const Case cases[] = {
        {200, "{}", nullptr},
        {201, "", nullptr},
        {204, "", "SyncApiException: registerDevice failed: 204 "},
        {409, R"({"error":"Account already exists"})",
         R"(SyncApiException: registerDevice failed: 409 {"error":"Account already exists"})"},
        {500, "boom", "SyncApiException: registerDevice failed: 500 boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.failNext("POST", "/devices/register", c.status, c.body);
        try {
            test::await(client->registerDevice(kUser, kDevice, "key", "Laptop",
                                               {.authPubKey = "a", .seedWrappedMasterKey = "s"}));
            EXPECT_EQ(c.failure, nullptr) << "accepted";
        } catch (const SyncApiException& e) {
            ASSERT_NE(c.failure, nullptr) << e.toString().toStdString();
            EXPECT_EQ(e.toString(), QString::fromUtf8(c.failure));
            // A failed registration reports status code 0 and names the real status in its text
            // alone. Code that decides by status code gets no help from this operation, unlike a
            // failed login, which reports 401.
            EXPECT_EQ(e.statusCode(), 0);
        }
    }
}

TEST_F(SyncApiClientTest, LoginExchangeGivesATokenThatOpensBearerCalls)
{
    // The device has a placeholder instead of a real public key. That is enough, because the login
    // is signed with the account's key and not with the device's.
    createAccount().devices.push_back({kDevice, "Laptop", "key", 1, std::nullopt});
    const auto challenge = test::await(client->getChallenge(kUser));
    EXPECT_EQ(server.requests().back().body, utf8(QStringLiteral(R"({"userId":"%1"})").arg(kUser)));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The signature covers the device, the challenge and the time, so all three must be the same
    // values that are sent in the login below.
    const auto signature = QString::fromLatin1(
        accountKey.sign(loginBytes(kDevice, challenge.challenge, now)).toBase64());
    const auto token = test::await(
        client->login(kUser, kDevice, now, challenge.challengeId, challenge.challenge, signature));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(server.requests().back().body,
              utf8(QStringLiteral(R"({"userId":"%1","deviceId":"%2","timestamp":%3,)"
                                  R"("challengeId":"%4","challenge":"%5","signature":"%6"})")
                       .arg(kUser, kDevice)
                       .arg(now)
                       .arg(challenge.challengeId, challenge.challenge, signature)));
    // The login hands the token back and leaves the client as it was. Until setJwt is called,
    // bearer operations go on failing.
    EXPECT_FALSE(client->jwt().has_value()) << "the caller stores the token";

    client->setJwt(token);
    EXPECT_EQ(test::await(client->fetchSeedWrappedMasterKey()), kWrappedKey);
    const auto& keyRequest = server.requests().back();
    EXPECT_EQ(keyRequest.path, "/account/key");
    EXPECT_EQ(keyRequest.header("Authorization"), utf8(QStringLiteral("Bearer ") + token));
    // A GET has no body, so no content type is sent either.
    EXPECT_FALSE(keyRequest.header("Content-Type").has_value());
}

TEST_F(SyncApiClientTest, SignedMessagesAreVerifiedByTheServer)
{
    createAccount();
    // The server takes its time from a variable of the test, so the limits can be hit to the
    // second without waiting.
    server.setClock([this] { return serverNowMs; });
    const auto keyPair = ed25519KeyPair(accountKey);
    const auto otherKeyPair = ed25519KeyPair(TestSigningKey::generate());
    const auto devicePub = TestSigningKey::generate().publicKeyBase64();

    struct Case {
        const char* name;
        std::shared_ptr<Ed25519KeyPair> key;
        qint64 clockOffsetSeconds;
        const char* refusal; // null: accepted
    };
    // The window is 300 seconds to either side and includes its edges: 300 is accepted, 301 is
    // refused. A wrong key and a wrong time have different messages, so each case proves its own
    // reason.
    const Case cases[] = {
        {"account key, same clock", keyPair, 0, nullptr},
        {"clock 300 s behind", keyPair, -300, nullptr},
        {"clock 300 s ahead", keyPair, 300, nullptr},
        {"another key", otherKeyPair, 0, R"(401 {"error":"Invalid signature"})"},
        {"clock 301 s ahead", keyPair, 301, R"(401 {"error":"Timestamp out of range"})"},
        {"clock 301 s behind", keyPair, -301, R"(401 {"error":"Timestamp out of range"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device's time is the server's plus the offset; with -300 the device signs a time
        // five minutes behind the server.
        const auto deviceClock = [&] { return serverNowMs / 1000 + c.clockOffsetSeconds; };

        // The join registration.
        const QString deviceId = newDeviceId();
        const auto extras =
            joinRegistration(kUser, deviceId, devicePub, c.key->secretKey, deviceClock());
        try {
            test::await(client->registerDevice(kUser, deviceId, devicePub, "Phone", extras));
            EXPECT_EQ(c.refusal, nullptr) << "registration accepted";
            EXPECT_NE(server.account(kUser)->device(deviceId), nullptr);
        } catch (const SyncApiException& e) {
            ASSERT_NE(c.refusal, nullptr) << e.toString().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("registerDevice failed: ") + c.refusal);
        }

        // The login, with the clock read only once the challenge is there.
        server.account(kUser)->devices.push_back({kDevice, "Laptop", devicePub, 0, std::nullopt});
        bool clockReadAfterChallenge = false;
        const auto loginClock = [&] {
            // Notes whether the challenge request had already arrived when the clock was read. If
            // the time were taken before the wait for the challenge, a slow answer would eat into
            // the 300 seconds.
            clockReadAfterChallenge = server.requestsTo("POST", "/auth/challenge").size() == 1;
            return deviceClock();
        };
        // The count in the clock callback expects exactly one challenge request, so those of
        // earlier rounds have to be dropped first.
        server.clearRequests();
        try {
            const auto token =
                test::await(runLoginExchange(client, kUser, kDevice, c.key, loginClock));
            EXPECT_EQ(c.refusal, nullptr) << "login accepted";
            EXPECT_FALSE(token.isEmpty());
        } catch (const SyncApiException& e) {
            ASSERT_NE(c.refusal, nullptr) << e.toString().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("login failed: ") + c.refusal);
            EXPECT_EQ(e.statusCode(), 401);
        }
        EXPECT_TRUE(clockReadAfterChallenge);
        server.account(kUser)->devices.clear();
    }

    // The timestamp is part of what is signed.
    const qint64 seconds = serverNowMs / 1000;
    auto extras = joinRegistration(kUser, kDevice, devicePub, keyPair->secretKey, seconds);
    // One second more is well within the allowed window, so the refusal can only come from the
    // signature no longer matching the time that was sent.
    extras.timestamp = seconds + 1;
    EXPECT_EQ(messageOf<SyncApiException>(
                  client->registerDevice(kUser, kDevice, devicePub, "Phone", extras)),
              R"(registerDevice failed: 401 {"error":"Invalid signature"})");
}

TEST_F(SyncApiClientTest, ChallengesAreSingleUseAndExpireAfterFiveMinutes)
{
    signIn();
    server.setClock([this] { return serverNowMs; });
    // Signs with the server's current time on each call, so the timestamp is in range even after
    // the clock was moved. What is left to be refused is the challenge itself.
    const auto loginWith = [&](const ChallengeResponse& challenge) {
        const qint64 seconds = serverNowMs / 1000;
        const auto signature = QString::fromLatin1(
            accountKey.sign(loginBytes(kDevice, challenge.challenge, seconds)).toBase64());
        return client->login(kUser, kDevice, seconds, challenge.challengeId, challenge.challenge,
                             signature);
    };

    const auto first = test::await(client->getChallenge(kUser));
    EXPECT_FALSE(test::await(loginWith(first)).isEmpty());
    // The same challenge again, though correctly signed, is unknown: the first login used it up.
    EXPECT_EQ(messageOf<SyncApiException>(loginWith(first)),
              R"(login failed: 401 {"error":"Unknown challenge"})");

    // A failed attempt spends the challenge too.
    const auto tried = test::await(client->getChallenge(kUser));
    // A wrong signature costs the challenge as well, so one challenge cannot be used to try
    // several signatures. The correct login after it finds the challenge gone.
    EXPECT_EQ(messageOf<SyncApiException>(client->login(kUser, kDevice, serverNowMs / 1000,
                                                        tried.challengeId, tried.challenge,
                                                        QStringLiteral("AAAA"))),
              R"(login failed: 401 {"error":"Invalid signature"})");
    EXPECT_EQ(messageOf<SyncApiException>(loginWith(tried)),
              R"(login failed: 401 {"error":"Unknown challenge"})");

    const auto fresh = test::await(client->getChallenge(kUser));
    // Exactly five minutes, 300000 ms, is still accepted; one millisecond more below is not. The
    // expired challenge gets a message of its own, different from a spent one.
    serverNowMs += 300'000;
    EXPECT_FALSE(test::await(loginWith(fresh)).isEmpty());

    const auto stale = test::await(client->getChallenge(kUser));
    serverNowMs += 300'001;
    EXPECT_EQ(messageOf<SyncApiException>(loginWith(stale)),
              R"(login failed: 401 {"error":"Challenge expired"})");
}

TEST_F(SyncApiClientTest, RequestsCarryTheirExactBodiesAndHeaders)
{
    signIn();
    const auto token = *client->jwt();
    // An empty contentType means that the header must be missing, which is not the same as an
    // empty header. The query is checked apart from the path.
    struct Case {
        const char* name;
        Call call;
        const char* method;
        QString path;
        QString query;
        std::optional<QByteArray> contentType;
        QByteArray body;
    };
    const auto json = std::optional<QByteArray>("application/json");
    // Lists with nothing in them are still sent as [], and unset share options as null, so the set
    // of keys does not change with the arguments. Blobs travel as padded Base64: 01 02 03 becomes
    // AQID, 04 becomes BA==, 01 becomes AQ==. The image upload is the exception and sends its
    // bytes raw; its length is given explicitly because the data starts with a zero byte.
    const Case cases[] = {
        {"push with only note tombstones",
         ignoring([](SyncApiClient& c) {
             return c.push({}, {{kNote, 5}});
         }),
         "POST",
         "/sync/push",
         {},
         json,
         utf8(QStringLiteral(R"({"notes":[],"tombstones":[{"noteId":"%1","deletedAt":5}],)"
                             R"("folders":[],"folderTombstones":[],"imageTombstones":[]})")
                  .arg(kNote))},
        {"push of a never-synced note and a synced folder",
         ignoring([](SyncApiClient& c) {
             // The note has no last known server time and is sent with null, which marks it as one
             // that was not synced before. The folder carries 42, the time this side last saw.
             return c.push({{kNote2, "\x01\x02\x03", std::nullopt}}, {}, {{kFolder2, "\x04", 42}},
                           {{kFolder, 7}}, {{kImage, 8}});
         }),
         "POST",
         "/sync/push",
         {},
         json,
         utf8(QStringLiteral(
                  R"({"notes":[{"noteId":"%1","blob":"AQID","lastKnownServerUpdatedAt":null}],)"
                  R"("tombstones":[],)"
                  R"("folders":[{"folderId":"%2","blob":"BA==","lastKnownServerUpdatedAt":42}],)"
                  R"("folderTombstones":[{"folderId":"%3","deletedAt":7}],)"
                  R"("imageTombstones":[{"imageId":"%4","deletedAt":8}]})")
                  .arg(kNote2, kFolder2, kFolder, kImage))},
        {"share without password, expiry or limit",
         ignoring([](SyncApiClient& c) {
             return c.createOrUpdateShare(kShare2, kNote, "Groceries", "auto", "\x01\x02\x03");
         }),
         "POST",
         "/shares",
         {},
         json,
         utf8(QStringLiteral(R"({"shareId":"%1","sourceNoteId":"%2","publicTitle":"Groceries",)"
                             R"("updateMode":"auto","cryptoVersion":1,"encryptedPassword":null,)"
                             R"("blobBase64":"AQID","expiresAt":null,"maxViewCount":null})")
                  .arg(kShare2, kNote))},
        {"share with password, expiry and limit",
         ignoring([](SyncApiClient& c) {
             // The encrypted password goes out just as the caller gave it: the text here lacks the
             // Base64 padding and none is added. The expiry is sent in milliseconds, the unit the
             // server uses for its times.
             return c.createOrUpdateShare(
                 kShare2, kNote, "Groceries", "manual", "\x01",
                 {.encryptedPassword = "cGFzcw",
                  .expiresAt = QDateTime::fromMSecsSinceEpoch(1800000000000),
                  .maxViewCount = 10});
         }),
         "POST",
         "/shares",
         {},
         json,
         utf8(QStringLiteral(R"({"shareId":"%1","sourceNoteId":"%2","publicTitle":"Groceries",)"
                             R"("updateMode":"manual","cryptoVersion":1,)"
                             R"("encryptedPassword":"cGFzcw","blobBase64":"AQ==",)"
                             R"("expiresAt":1800000000000,"maxViewCount":10})")
                  .arg(kShare2, kNote))},
        {"device name change",
         ignoring([](SyncApiClient& c) { return c.updateDeviceName(kDevice, "Work"); }),
         "PATCH",
         "/devices/" + kDevice + "/name",
         {},
         json,
         R"({"deviceName":"Work"})"},
        {"device revocation without body or content type",
         ignoring([](SyncApiClient& c) { return c.revokeDevice(kOtherDevice); }),
         "POST",
         "/devices/" + kOtherDevice + "/revoke",
         {},
         std::nullopt,
         {}},
        {"image upload as raw bytes",
         ignoring(
             [](SyncApiClient& c) { return c.uploadImage(kImage2, QByteArray("\x00\xff", 2)); }),
         "PUT",
         "/sync/images/" + kImage2,
         {},
         QByteArray("application/octet-stream"),
         QByteArray("\x00\xff", 2)},
        {"first pull",
         ignoring([](SyncApiClient& c) { return c.pull(0); }),
         "GET",
         "/sync/pull",
         "since=0",
         std::nullopt,
         {}},
        {"share revocation",
         ignoring([](SyncApiClient& c) { return c.revokeShare(kShare); }),
         "DELETE",
         "/shares/" + kShare,
         {},
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case looks at the first request in the log, so the log has to start empty.
        server.clearRequests();
        test::await(c.call(*client));
        // One call, one request: a hidden retry or an extra lookup would fail here.
        ASSERT_EQ(server.requests().size(), 1u);
        const auto& request = server.requests()[0];
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        EXPECT_EQ(request.body, c.body);
        // Holds for each of these calls, including those without a body.
        EXPECT_EQ(request.header("Authorization"), utf8("Bearer " + token));
    }
}

TEST_F(SyncApiClientTest, StatusOutsideSuccessNamesTheOperationStatusAndBody)
{
    signIn();
    for (const auto& e : endpoints()) {
        for (const int status : {404, 429, 500}) {
            SCOPED_TRACE(std::string(e.operation) + " " + std::to_string(status));
            // The armed answer is for one request. If the client tried again by itself, the second
            // request would meet the ordinary route, and the failure expected below could get
            // lost.
            server.failNext(e.method, e.path, status, "server says no");
            const auto failure = failureOf<SyncApiException>(e.call(*client));
            ASSERT_TRUE(failure);
            // The message has a fixed form: operation, status, then the body as it came. A 404 for
            // a missing item and a 500 differ just in the number, so callers that need to tell
            // them apart have the status code.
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
    signIn();
    const auto token = *client->jwt();
    // The client still holds its token and sends it; it is the server that no longer accepts it.
    // This differs from the missing token in the next test, where no request goes out.
    server.revokeTokens();
    for (const auto& e : endpoints()) {
        if (!e.bearer) {
            continue;
        }
        SCOPED_TRACE(e.operation);
        const auto failure = failureOf<SyncApiException>(e.call(*client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->statusCode(), 401);
        EXPECT_EQ(failure->message(), QStringLiteral(R"(%1 failed: 401 {"error":"Invalid token"})")
                                          .arg(QString::fromLatin1(e.operation)));
        // Error texts end up in logs and on screen, so the token that was sent must not show up in
        // them.
        EXPECT_FALSE(failure->toString().contains(token));
    }
}

TEST_F(SyncApiClientTest, BearerCallsWithoutATokenFailBeforeAnyRequest)
{
    signIn();
    for (const auto& e : endpoints()) {
        if (!e.bearer) {
            continue;
        }
        SCOPED_TRACE(e.operation);
        // Done in each round, because the end of the round before has logged in again.
        client->setJwt(std::nullopt);
        server.clearRequests();
        // A StateError, not the exception used for server answers: the caller broke the order of
        // calls, and the server was not asked.
        const auto failure = failureOf<StateError>(e.call(*client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->toString(), kNotAuthenticated);
        EXPECT_TRUE(server.requests().empty());

        // After a login the same call goes through.
        client->setJwt(test::await(
            runLoginExchange(client, kUser, kDevice, ed25519KeyPair(accountKey), &systemSeconds)));
        // Shows that the failure above left nothing behind in the client: the same call object
        // works as soon as a token is set.
        EXPECT_NO_THROW(test::await(e.call(*client)));
    }
}

TEST_F(SyncApiClientTest, RedirectFailsLikeAnyStatusAndTheTokenStaysHome)
{
    signIn();
    // A second server to which the redirect points. Its request log tells whether the client
    // followed.
    TestAccountServer other;
    ServerResponse redirect;
    redirect.status = 302;
    redirect.contentType = "text/plain";
    redirect.body = "moved";
    redirect.headers.append({"Location", utf8(other.baseUrl() + "/account/key")});
    // Following the redirect would carry the Authorization header to whatever address the answer
    // names. The client has to treat 302 as any other status that is not a success.
    server.respondNext("GET", "/account/key", redirect);

    const auto failure = failureOf<SyncApiException>(client->fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "fetchSeedWrappedMasterKey failed: 302 moved");
    EXPECT_EQ(failure->statusCode(), 302);
    EXPECT_TRUE(other.requests().empty()) << "the token went to another server";
}

TEST_F(SyncApiClientTest, ResponsesAreReadIntoRecordsInTheServersOrder)
{
    signIn();
    // The check makes the call and compares the result, since the result type differs from case to
    // case.
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray body;
        std::function<void()> check;
    };
    // kNote2 stands before kNote and has the later time, so a client that sorted by either would
    // be noticed. The second blob is an empty text, which is valid and reads as no bytes.
    const QByteArray noteEntries =
        utf8(QStringLiteral(R"([{"noteId":"%1","blob":"AQID","serverUpdatedAt":9},)"
                            R"({"noteId":"%2","blob":"","serverUpdatedAt":3}])")
                 .arg(kNote2, kNote));
    // Folders, folder tombstones, images and image tombstones may be missing or null in a pull,
    // and both read as empty lists. The same goes for the folder lists of a push answer. Notes and
    // tombstones, or accepted and conflicts, have to be there.
    const Case cases[] = {
        {"pull without the four optional lists", "GET", "/sync/pull",
         R"({"notes":)" + noteEntries +
             utf8(QStringLiteral(R"(,"tombstones":[{"noteId":"%1","deletedAt":4}]})").arg(kNote)),
         [&] {
             PullResult expected;
             expected.notes = {{kNote2, "\x01\x02\x03", 9}, {kNote, {}, 3}};
             expected.tombstones = {{kNote, 4}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         }},
        {"pull with the optional lists null", "GET", "/sync/pull",
         R"({"notes":[],"tombstones":[],"folders":null,"folderTombstones":null,"images":null,)"
         R"("imageTombstones":null})",
         [&] { EXPECT_EQ(test::await(client->pull(0)), PullResult{}); }},
        {"pull with every list", "GET", "/sync/pull",
         utf8(QStringLiteral(R"({"notes":[],"tombstones":[],)"
                             R"("folders":[{"folderId":"%1","blob":"BA==","serverUpdatedAt":5}],)"
                             R"("folderTombstones":[{"folderId":"%2","deletedAt":6}],)"
                             R"("images":[{"imageId":"%3","blobSize":12,"serverUpdatedAt":7}],)"
                             R"("imageTombstones":[{"imageId":"%4","deletedAt":8}]})")
                  .arg(kFolder, kFolder2, kImage, kImage2)),
         [&] {
             // Each of the optional lists holds one entry with a time of its own, 5 to 8, so two
             // lists swapped by mistake would not compare equal.
             PullResult expected;
             expected.folders = {{kFolder, "\x04", 5}};
             expected.folderTombstones = {{kFolder2, 6}};
             expected.images = {{kImage, 12, 7}};
             expected.imageTombstones = {{kImage2, 8}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         }},
        {"push answer without the folder lists", "POST", "/sync/push",
         utf8(QStringLiteral(R"({"accepted":[{"noteId":"%1","serverUpdatedAt":5}],)"
                             R"("conflicts":[{"noteId":"%2","serverUpdatedAt":4,"blob":"AQID"}]})")
                  .arg(kNote, kNote2)),
         [&] {
             PushResult expected;
             expected.accepted = {{kNote, 5}};
             // In the answer the time stands before the blob, in the record after it: the fields
             // are read by name, not by position.
             expected.conflicts = {{kNote2, QByteArray("\x01\x02\x03"), 4}};
             EXPECT_EQ(test::await(client->push({}, {})), expected);
         }},
        {"push answer with folder lists", "POST", "/sync/push",
         utf8(QStringLiteral(
                  R"({"accepted":[],"conflicts":[],)"
                  R"("acceptedFolders":[{"folderId":"%1","serverUpdatedAt":5}],)"
                  R"("folderConflicts":[{"folderId":"%2","serverUpdatedAt":4,"blob":"AQID"}]})")
                  .arg(kFolder, kFolder2)),
         [&] {
             PushResult expected;
             expected.acceptedFolders = {{kFolder, 5}};
             expected.folderConflicts = {{kFolder2, QByteArray("\x01\x02\x03"), 4}};
             EXPECT_EQ(test::await(client->push({}, {})), expected);
         }},
        {"devices revoked or not", "GET", "/devices",
         utf8(QStringLiteral(
                  R"({"devices":[)"
                  R"({"deviceId":"%1","deviceName":"A","registeredAt":1000,"isCurrent":true,)"
                  R"("revokedAt":null},)"
                  R"({"deviceId":"%2","deviceName":"B","registeredAt":2000,"isCurrent":false},)"
                  R"({"deviceId":"%3","deviceName":"C","registeredAt":3000,"isCurrent":false,)"
                  R"("revokedAt":4000}]})")
                  .arg(kDevice, kOtherDevice, kThirdDevice)),
         [&] {
             const auto devices = test::await(client->listDevices());
             // Whether a device is revoked follows from revokedAt. Null and missing both mean no;
             // the third device has 4000 there and so reads as revoked with that time.
             const std::vector<DeviceInfo> expected{
                 {kDevice, "A", QDateTime::fromMSecsSinceEpoch(1000), true, false, std::nullopt},
                 {kOtherDevice, "B", QDateTime::fromMSecsSinceEpoch(2000), false, false,
                  std::nullopt},
                 {kThirdDevice, "C", QDateTime::fromMSecsSinceEpoch(3000), false, true,
                  QDateTime::fromMSecsSinceEpoch(4000)}};
             EXPECT_EQ(devices, expected);
             ASSERT_EQ(devices.size(), 3u);
             // Comparing two QDateTime values compares the moment, so the check above would accept
             // UTC as well. The local time specification is needed by code that shows the date,
             // hence the separate check.
             EXPECT_EQ(devices[2].revokedAt->timeSpec(), Qt::LocalTime);
         }},
        {"fetched note", "GET", "/sync/notes/" + kNote,
         utf8(QStringLiteral(R"({"noteId":"%1","blob":"AQID","serverUpdatedAt":77})").arg(kNote)),
         [&] {
             EXPECT_EQ(test::await(client->fetchNote(kNote)),
                       (ServerNote{kNote, "\x01\x02\x03", 77}));
         }},
        {"uploaded image stamp", "PUT", "/sync/images/" + kImage, R"({"serverUpdatedAt":99})",
         [&] { EXPECT_EQ(test::await(client->uploadImage(kImage, "x")), 99); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerResponse response;
        response.body = c.body;
        // The prepared body takes the place of the route's own answer, so the result depends on
        // the case and not on what the account holds. That is why pushing two empty lists is
        // enough above.
        server.respondNext(c.method, c.path, response);
        c.check();
    }
}

TEST_F(SyncApiClientTest, SharesAreReadWithEveryField)
{
    signIn();
    // Removes the share that comes with the account, so exactly the two added here are listed.
    server.account(kUser)->shares.clear();
    server.addShare(kUser, nlohmann::ordered_json::parse(QStringLiteral(R"({
        "shareId":"%1","sourceNoteId":"%2","publicTitle":"Groceries","updateMode":"manual",
        "cryptoVersion":1,"blobSize":2048,"encryptedPassword":"cGFzcw==","maxViewCount":10,
        "viewCount":3,"createdAt":1700000000000,"updatedAt":1700000500000,
        "expiresAt":1800000000000,"revokedAt":1750000000000})")
                                                             .arg(kShare2, kNote)
                                                             .toStdString()));
    // The other end of the range: null for each optional value and no revokedAt at all. Missing
    // and null have to read alike.
    server.addShare(kUser, nlohmann::ordered_json::parse(QStringLiteral(R"({
        "shareId":"%1","sourceNoteId":"%2","publicTitle":"","updateMode":"auto",
        "cryptoVersion":1,"blobSize":1,"encryptedPassword":null,"maxViewCount":null,
        "viewCount":null,"createdAt":1,"updatedAt":2,"expiresAt":null})")
                                                             .arg(kShare, kNote2)
                                                             .toStdString()));

    const auto shares = test::await(client->listShares());
    ASSERT_EQ(shares.size(), 2u);
    SharedNoteInfo first;
    first.shareId = kShare2;
    first.sourceNoteId = kNote;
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
    // As with devices, equality would not notice another time specification.
    EXPECT_EQ(shares[0].createdAt.timeSpec(), Qt::LocalTime);

    SharedNoteInfo second;
    second.shareId = kShare;
    second.sourceNoteId = kNote2;
    second.updateMode = "auto";
    second.viewCount = 0; // null reads as 0
    second.createdAt = QDateTime::fromMSecsSinceEpoch(1);
    second.updatedAt = QDateTime::fromMSecsSinceEpoch(2);
    EXPECT_EQ(shares[1], second);
}

TEST_F(SyncApiClientTest, ResponsesOfTheWrongShapeAreFormatErrors)
{
    signIn();
    const auto all = endpoints();
    // Borrows the route and the call from the operations table. The name has to be one of that
    // table: there is no check for a name that is not found.
    const auto find = [&](const char* op) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Endpoint& e) { return QByteArrayView(e.operation) == op; });
    };
    const auto share = [](const QString& body) {
        return utf8(QStringLiteral(R"({"shares":[%1]})").arg(body));
    };
    // Builds a share that is complete up to its version; the extra text supplies the rest, so a
    // case can leave out or spoil one field.
    const auto shareWith = [&](const char* extra) {
        return share(QStringLiteral(R"({"shareId":"%1","sourceNoteId":"%2","publicTitle":"t",)"
                                    R"("updateMode":"auto","cryptoVersion":1,%3})")
                         .arg(kShare, kNote, QLatin1String(extra)));
    };
    const auto pulled = [](const QString& notes) {
        return utf8(QStringLiteral(R"({"notes":%1,"tombstones":[]})").arg(notes));
    };
    struct Case {
        const char* operation;
        QByteArray body;
        const char* expected;
    };
    // The message names the exact place, with list positions such as notes[0].blob. Base64 is read
    // strictly: c2VlZA without its padding is invalid. Numbers must be integers that fit: 1.5 is
    // refused, and so is 18446744073709551615, which lies beyond the signed 64-bit range and would
    // otherwise wrap or lose digits. A bad id in a single fetched note is an error, whereas in a
    // list such an entry is skipped.
    const Case cases[] = {
        {"getChallenge", R"({"challenge":"AAAA"})", R"(lacks "challengeId")"},
        {"getChallenge", R"({"challengeId":"x","challenge":5})",
         R"(has "challenge" of the wrong type (expected a text))"},
        {"getChallenge", R"({"challengeId":"x","challenge":"not base64!"})",
         R"(has invalid Base64 in "challenge")"},
        {"login", R"({"jwt":"tok-secret"})", R"(lacks "token")"},
        {"login", R"({"token":42})", R"(has "token" of the wrong type (expected a text))"},
        {"fetchSeedWrappedMasterKey", "<html>oops</html>", "is not valid JSON"},
        {"fetchSeedWrappedMasterKey", "\"caf\xe9\"", "is not valid JSON"},
        {"fetchSeedWrappedMasterKey", R"(["c2VlZA=="])", "is not a JSON object"},
        {"fetchSeedWrappedMasterKey", R"({"seedWrappedMasterKey":null})",
         R"(has "seedWrappedMasterKey" of the wrong type (expected a text))"},
        {"fetchSeedWrappedMasterKey", R"({"seedWrappedMasterKey":"c2VlZA"})",
         R"(has invalid Base64 in "seedWrappedMasterKey")"},
        {"pull", R"({"tombstones":[]})", R"(lacks "notes")"},
        {"pull", R"({"notes":[]})", R"(lacks "tombstones")"},
        {"pull", R"({"notes":[],"tombstones":[],"folders":{}})",
         R"(has "folders" of the wrong type (expected a list))"},
        {"pull",
         pulled(QStringLiteral(R"([{"noteId":"%1","blob":5,"serverUpdatedAt":1}])").arg(kNote)),
         R"(has "notes[0].blob" of the wrong type (expected a text))"},
        {"pull", pulled(QStringLiteral(R"([{"noteId":"%1","blob":"AQ=="}])").arg(kNote)),
         R"(lacks "notes[0].serverUpdatedAt")"},
        {"push", R"({"conflicts":[]})", R"(lacks "accepted")"},
        {"push",
         utf8(QStringLiteral(R"({"accepted":[],"conflicts":[{"noteId":"%1","blob":"AQID"}]})")
                  .arg(kNote)),
         R"(lacks "conflicts[0].serverUpdatedAt")"},
        {"fetchNote",
         utf8(QStringLiteral(R"({"noteId":"%1","blob":"AQID","serverUpdatedAt":1})")
                  .arg(kImage.toUpper())),
         R"(has an invalid id in "noteId")"},
        {"uploadImage", R"({"stamp":1})", R"(lacks "serverUpdatedAt")"},
        {"listDevices",
         utf8(QStringLiteral(R"({"devices":[{"deviceId":"%1","deviceName":"A","registeredAt":1}]})")
                  .arg(kDevice)),
         R"(lacks "devices[0].isCurrent")"},
        {"createOrUpdateShare", "{}", R"(lacks "share")"},
        {"listShares", "{}", R"(lacks "shares")"},
        {"listShares", R"({"shares":{}})", R"(has "shares" of the wrong type (expected a list))"},
        {"listShares", R"({"shares":[1]})",
         R"(has "shares[0]" of the wrong type (expected an object))"},
        {"listShares", share(R"({"sourceNoteId":"n"})"), R"(lacks "shares[0].shareId")"},
        {"listShares", shareWith(R"("createdAt":1,"updatedAt":2)"),
         R"(lacks "shares[0].blobSize")"},
        {"listShares", shareWith(R"("blobSize":1,"viewCount":"3","createdAt":1,"updatedAt":2)"),
         R"(has "shares[0].viewCount" of the wrong type (expected an integer or null))"},
        {"listShares", shareWith(R"("blobSize":1,"createdAt":1.5,"updatedAt":2)"),
         R"(has "shares[0].createdAt" of the wrong type (expected an integer))"},
        {"listShares", shareWith(R"("blobSize":1,"createdAt":1,"updatedAt":18446744073709551615)"),
         R"(has "shares[0].updatedAt" of the wrong type (expected an integer))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.body.toStdString());
        const auto e = find(c.operation);
        ServerResponse response;
        response.body = c.body;
        server.respondNext(e.method, e.path, response);
        // A FormatException, although the status was a success: the server answered, but not in a
        // form that can be used.
        const auto failure = failureOf<FormatException>(e.call(*client));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(),
                  QStringLiteral("%1: the server's response %2")
                      .arg(QString::fromLatin1(c.operation), QString::fromUtf8(c.expected)))
            << failure->message().toStdString();
        // One of the login cases has a token under the wrong key. The error says which key is
        // missing and must not quote the body, or the token would leak into logs.
        EXPECT_FALSE(failure->toString().contains(QLatin1String("tok-secret")));
    }
}

TEST_F(SyncApiClientTest, EntriesWithInvalidIdsAreSkippedAndLogged)
{
    signIn();
    // Upper-case ids do not count as valid here. The client compares and files by the exact text,
    // so it takes one spelling.
    const QString upper = kImage.toUpper();
    // One character more than the 16 of a share id.
    const QString longShare = kShare + "x";
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray body;
        std::function<void()> check;
        QString hiddenId;
    };
    // What is accepted as an id is narrow: a lower-case UUID without braces, with version 1
    // refused, or a share id of exactly 16 characters. The bad entry alone is dropped, and the
    // good one next to it still arrives, as with 2 after "../x". A share is dropped too when just
    // its note id is bad.
    const Case cases[] = {
        {"image tombstone \"../x\"", "GET", "/sync/pull",
         utf8(QStringLiteral(R"({"notes":[],"tombstones":[],"imageTombstones":[)"
                             R"({"imageId":"../x","deletedAt":1},)"
                             R"({"imageId":"%1","deletedAt":2}]})")
                  .arg(kImage)),
         [&] {
             PullResult expected;
             expected.imageTombstones = {{kImage, 2}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         },
         "../x"},
        {"note with an upper-case id", "GET", "/sync/pull",
         utf8(QStringLiteral(R"({"notes":[{"noteId":"%1","blob":"","serverUpdatedAt":1},)"
                             R"({"noteId":"%2","blob":"","serverUpdatedAt":2}],"tombstones":[]})")
                  .arg(upper, kNote2)),
         [&] {
             PullResult expected;
             expected.notes = {{kNote2, {}, 2}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         },
         upper},
        {"accepted folder with a version-1 id", "POST", "/sync/push",
         R"({"accepted":[],"conflicts":[],"acceptedFolders":[)"
         R"({"folderId":"6fa459ea-ee8a-11ca-8a4b-00a0c91e6bf6","serverUpdatedAt":3}]})",
         [&] { EXPECT_EQ(test::await(client->push({}, {})), PushResult{}); },
         "6fa459ea-ee8a-11ca-8a4b-00a0c91e6bf6"},
        {"share with a 17-character id", "GET", "/shares",
         utf8(QStringLiteral(
                  R"({"shares":[{"shareId":"%1","sourceNoteId":"%2","publicTitle":"t",)"
                  R"("updateMode":"auto","cryptoVersion":1,"blobSize":1,"createdAt":1,)"
                  R"("updatedAt":2},{"shareId":"%3","sourceNoteId":"%2","publicTitle":"u",)"
                  R"("updateMode":"auto","cryptoVersion":1,"blobSize":1,"createdAt":1,)"
                  R"("updatedAt":2}]})")
                  .arg(longShare, kNote, kShare)),
         [&] {
             const auto shares = test::await(client->listShares());
             ASSERT_EQ(shares.size(), 1u);
             EXPECT_EQ(shares[0].shareId, kShare);
         },
         longShare},
        {"share of a note id that is no UUID", "GET", "/shares",
         utf8(QStringLiteral(R"({"shares":[{"shareId":"%1","sourceNoteId":"note/1",)"
                             R"("publicTitle":"t","updateMode":"auto","cryptoVersion":1,)"
                             R"("blobSize":1,"createdAt":1,"updatedAt":2}]})")
                  .arg(kShare)),
         [&] { EXPECT_TRUE(test::await(client->listShares()).empty()); }, "note/1"},
        {"device with a braced id", "GET", "/devices",
         utf8(QStringLiteral(R"({"devices":[{"deviceId":"{%1}","deviceName":"A",)"
                             R"("registeredAt":1,"isCurrent":true}]})")
                  .arg(kDevice)),
         [&] { EXPECT_TRUE(test::await(client->listDevices()).empty()); }, "{" + kDevice + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerResponse response;
        response.body = c.body;
        server.respondNext(c.method, c.path, response);
        // Starts listening right before the call, so the single warning expected below comes from
        // this answer.
        const WarningCapture warnings;
        c.check();
        // One bad entry, one line. The size is asserted because the next lines read the first
        // element.
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines()[0].contains("skipped the entry"))
            << warnings.lines()[0].toStdString();
        // The id was chosen by the server and may hold anything, so it must not be copied into the
        // log.
        EXPECT_FALSE(warnings.lines()[0].contains(c.hiddenId)) << "the log repeats the id";
    }
}

// One item whose blob is not Base64 must not fail the whole answer (every later pull would fail
// the same way): it reads as an item whose blob is empty, which the engine sets aside.
TEST_F(SyncApiClientTest, ItemBlobsOfInvalidBase64ReadAsEmptyBlobs)
{
    signIn();
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray body;
        std::function<void()> check;
    };
    // "AQ=" has one padding sign where two characters need two, so it is refused as a whole and
    // not read in part. The item keeps its id and time, and the entry after it is read normally.
    // This leniency is for item blobs; a challenge or a wrapped key with bad Base64 fails the
    // call.
    const Case cases[] = {
        {"pulled note", "GET", "/sync/pull",
         utf8(QStringLiteral(R"({"notes":[{"noteId":"%1","blob":"AQ=","serverUpdatedAt":1},)"
                             R"({"noteId":"%2","blob":"AQID","serverUpdatedAt":2}],)"
                             R"("tombstones":[]})")
                  .arg(kNote, kNote2)),
         [&] {
             PullResult expected;
             expected.notes = {{kNote, {}, 1}, {kNote2, QByteArray("\x01\x02\x03"), 2}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         }},
        {"pulled folder", "GET", "/sync/pull",
         utf8(QStringLiteral(R"({"notes":[],"tombstones":[],"folders":[)"
                             R"({"folderId":"%1","blob":"not base64","serverUpdatedAt":3}]})")
                  .arg(kFolder)),
         [&] {
             PullResult expected;
             expected.folders = {{kFolder, {}, 3}};
             EXPECT_EQ(test::await(client->pull(0)), expected);
         }},
        {"note conflict", "POST", "/sync/push",
         utf8(QStringLiteral(R"({"accepted":[],"conflicts":[)"
                             R"({"noteId":"%1","serverUpdatedAt":4,"blob":"not base64"}]})")
                  .arg(kNote)),
         [&] {
             PushResult expected;
             expected.conflicts = {{kNote, {}, 4}};
             EXPECT_EQ(test::await(client->push({}, {})), expected);
         }},
        {"fetched note", "GET", "/sync/notes/" + kNote,
         utf8(QStringLiteral(R"({"noteId":"%1","blob":"@@","serverUpdatedAt":5})").arg(kNote)),
         [&] {
             // The same rule holds for a note fetched alone, where there are no other entries to
             // save.
             EXPECT_EQ(test::await(client->fetchNote(kNote)), (ServerNote{kNote, {}, 5}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerResponse response;
        response.body = c.body;
        server.respondNext(c.method, c.path, response);
        const WarningCapture warnings;
        c.check();
        // An empty blob can also be a valid answer, so the warning is what tells the two apart
        // afterwards.
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines()[0].contains("has invalid Base64 in \"blob\""))
            << warnings.lines()[0].toStdString();
    }
}

TEST_F(SyncApiClientTest, CallerIdsArePercentEncodedIntoOnePathSegment)
{
    signIn();
    struct Case {
        const char* name;
        Call call;
        QString path;
    };
    // A slash becomes %2F and a question mark %3F, so neither can end the segment. The percent
    // sign itself becomes %25; left alone, an id such as 50%25 would arrive as another one.
    // Letters outside ASCII go as their UTF-8 bytes: ü is C3 BC.
    const Case cases[] = {
        {"slash", ignoring([](SyncApiClient& c) { return c.downloadImage("a/b"); }),
         "/sync/images/a%2Fb"},
        {"query and fragment", ignoring([](SyncApiClient& c) { return c.fetchNote("x?y#z"); }),
         "/sync/notes/x%3Fy%23z"},
        {"traversal", ignoring([](SyncApiClient& c) { return c.fetchFolder("../../account/key"); }),
         "/sync/folders/..%2F..%2Faccount%2Fkey"},
        {"percent and space", ignoring([](SyncApiClient& c) { return c.revokeShare("50% off"); }),
         "/shares/50%25%20off"},
        {"non-ASCII",
         ignoring([](SyncApiClient& c) { return c.updateDeviceName(QString::fromUtf8("ü"), "n"); }),
         "/devices/%C3%BC/name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const auto failure = failureOf<SyncApiException>(c.call(*client));
        ASSERT_TRUE(failure);
        // The 404 shows that the server saw an unknown item. For the third case that matters most:
        // a path that was resolved on the way would have reached the account's key.
        EXPECT_EQ(failure->statusCode(), 404);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].path, c.path);
    }

    // Ids that no encoding keeps within one segment are refused before sending.
    server.clearRequests();
    // Dots are not changed by percent-encoding, and a segment of one or two dots is removed when a
    // URL is resolved; an empty id leaves no segment at all. The request would then go to another
    // route, so these three are refused with an ArgumentError.
    for (const char* bad : {"", ".", ".."}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(failureOf<ArgumentError>(client->downloadImage(QString::fromLatin1(bad))));
        EXPECT_TRUE(failureOf<ArgumentError>(client->revokeDevice(QString::fromLatin1(bad))));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncApiClientTest, DownloadImageGivesTheStoredBytesUnchanged)
{
    signIn();
    QByteArray bytes;
    // 600 bytes run through each byte value at least twice, zero and line breaks included, so any
    // conversion to text on the way would change the result.
    for (int i = 0; i < 600; ++i) {
        bytes.append(static_cast<char>(i % 256));
    }
    server.addImage(kUser, kImage2, bytes);

    EXPECT_EQ(test::await(client->downloadImage(kImage2)), bytes);
    EXPECT_EQ(server.requests().back().path, "/sync/images/" + kImage2);
    EXPECT_EQ(server.requests().back().header("Authorization"), utf8("Bearer " + *client->jwt()));
    // A failed download is reported with the server's text and not handed back as if the error
    // body were an image.
    EXPECT_EQ(messageOf<SyncApiException>(
                  client->downloadImage(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000000"))),
              R"(downloadImage failed: 404 {"error":"Image not found"})");
}

TEST_F(SyncApiClientTest, ResponseTextFollowsTheContentType)
{
    createAccount();
    struct Case {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    // A charset in the header decides, whatever the quotes or the upper case. Without one, JSON is
    // read as UTF-8 and other text as Latin-1, and an unknown charset also falls back to Latin-1.
    // So C3 A9 in text/html comes out as two characters, while E9 in text/plain gives é.
    const Case cases[] = {
        {"application/json", "\"caf\xc3\xa9\"", QString::fromUtf8("\"caf\xc3\xa9\"")},
        {"text/plain", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"text/html", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\x83\xc2\xa9")},
        {"text/plain; charset=utf-8", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"text/plain; charset=\"UTF-8\"", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"application/json;charset=iso-8859-1", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"text/plain; charset=no-such-charset", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        ServerResponse response;
        // An error status puts the decoded body into the exception text, which is the easiest
        // place to see how it was read.
        response.status = 503;
        response.contentType = c.contentType;
        response.body = c.body;
        server.respondNext("POST", "/auth/challenge", response);
        const auto failure = failureOf<SyncApiException>(client->getChallenge(kUser));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), QStringLiteral("getChallenge failed: 503 ") + c.text);
    }

    // A successful answer is parsed from the same text.
    signIn();
    ServerResponse latin1;
    latin1.contentType = "application/json; charset=iso-8859-1";
    // The byte E9 is added between the two parts after the conversion. Written inside the text it
    // would have become C3 A9, and the answer would not be Latin-1 as its header says.
    latin1.body =
        utf8(QStringLiteral(R"({"devices":[{"deviceId":"%1","deviceName":"Caf)").arg(kDevice)) +
        "\xe9" + R"(","registeredAt":1,"isCurrent":true}]})";
    server.respondNext("GET", "/devices", latin1);
    const auto devices = test::await(client->listDevices());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceName, QString::fromUtf8("Caf\xc3\xa9"));
}

TEST(SyncServerUrl, PlainHttpOnlyForLoopbackAddresses)
{
    struct Case {
        const char* base;
        const char* refusal; // null: accepted
    };
    // Three cases get other texts: a scheme that is neither http nor https, an empty address and
    // one without a scheme. For ftp the loopback exception is not mentioned, since it would not
    // help there.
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
            // Ignores case because a parsed URL gives its host in lower case, so LOCALHOST comes
            // back as localhost.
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
    client->setBaseUrl(QStringLiteral("http://sync.example.com/"));
    // The slash at the end is taken off when the address is set. Paths begin with a slash of their
    // own, so requests would otherwise contain two.
    EXPECT_EQ(client->baseUrl(), "http://sync.example.com");
    client->setJwt(QStringLiteral("secret-token"));
    // A token is set, so the only thing that can stop this call is the address. Were it sent, the
    // token would cross the network unencrypted.
    const auto failure = failureOf<VarnelException>(client->fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->toString().contains(QLatin1String("secret-token")));
    // Calls that carry no token are refused in the same way; the rule is about the address, not
    // about the token.
    EXPECT_TRUE(failureOf<VarnelException>(client->getChallenge(kUser)));
}

TEST_F(SyncApiClientTest, ClosedPortIsAConnectionLevelFailure)
{
    // The system picks a free port, which is then closed again. That gives a port on which nothing
    // listens without fixing a number that might be in use.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const auto port = probe.serverPort();
    probe.close();
    client->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const auto failure = failureOf<SyncNetworkException>(client->getChallenge(kUser));
    ASSERT_TRUE(failure);
    // Tells the caller that no answer came at all. The status code is 0 for the same reason, while
    // the network error says what happened.
    EXPECT_TRUE(failure->isConnectionLevel());
    EXPECT_EQ(failure->networkError(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(failure->statusCode(), 0);
    // The text starts like that of a server refusal, so code that shows failures need not treat
    // this type apart.
    EXPECT_TRUE(failure->toString().startsWith("SyncApiException: getChallenge failed: "))
        << failure->toString().toStdString();

    // A server refusal is not one.
    client->setBaseUrl(server.baseUrl());
    server.failNext("POST", "/auth/challenge", 500);
    const auto refusal = failureOf<SyncApiException>(client->getChallenge(kUser));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(dynamic_cast<const SyncNetworkException*>(&*refusal), nullptr);
}

TEST_F(SyncApiClientTest, StalledAnswerEndsAtTheTransferTimeout)
{
    signIn();
    // Short enough for a test to wait for. The server accepts the request and then keeps silent,
    // so this limit is what ends the call.
    client->setTransferTimeout(std::chrono::milliseconds(150));
    server.stallNext("GET", "/account/key");
    const auto failure = failureOf<SyncNetworkException>(client->fetchSeedWrappedMasterKey());
    ASSERT_TRUE(failure);
    // An answer that does not come in time counts as a connection problem, like the closed port,
    // and not as a refusal by the server.
    EXPECT_TRUE(failure->isConnectionLevel());
    EXPECT_EQ(failure->message(),
              "fetchSeedWrappedMasterKey failed: the server did not answer in time");
}

TEST(TestAccountServer, AddedRoutesAreBearerCheckedAndRequestsAreBounded)
{
    // Three requests are allowed, and the test uses them up with one good call and two refused
    // ones before it tries a fourth.
    TestAccountServer server(TestAccountServer::Limits{.maxRequests = 3});
    QSignalSpy exhausted(&server, &TestAccountServer::exhausted);
    server.createAccount(kUser, TestSigningKey::generate().publicKey, kWrappedKey);
    // The path is a pattern, and its captured part reaches the handler. The handler uses the
    // account without a check, which it can do because the route was added as one that needs a
    // bearer token.
    server.addRoute("GET", "/custom/([0-9a-z-]+)", true, [](test::RouteContext& c) {
        return ServerResponse::json(200, {{"id", c.captures.value(0).toStdString()},
                                          {"owner", c.account->userId.toStdString()}});
    });
    const auto token = server.issueToken(kUser, kDevice);
    const QString url = server.baseUrl() + "/custom/n-1";

    const auto ok = rawRequest("GET", url, {}, token);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json.dump(),
              QStringLiteral(R"({"id":"n-1","owner":"%1"})").arg(kUser).toStdString());
    // No token and a made-up one are both refused before the handler runs, and both count towards
    // the limit.
    EXPECT_EQ(rawRequest("GET", url, {}, {}).status, 401);
    EXPECT_EQ(rawRequest("GET", url, {}, "forged").status, 401);
    // The signal comes with the third request, the last one allowed, and not with the first one
    // turned away. A test can thus stop before it meets the 503.
    EXPECT_EQ(exhausted.count(), 1);
    const auto over = rawRequest("GET", url, {}, token);
    EXPECT_EQ(over.status, 503);
    EXPECT_EQ(over.json.dump(), R"({"error":"test server request limit reached"})");
    // The refused fourth request is not recorded, so the log cannot grow beyond the limit.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SyncApiClientProvider, GivesOneClientWithoutAddressOrToken)
{
    auto container = test::makeTestContainer();
    const auto client = container->read(syncApiClientProvider);
    ASSERT_NE(client, nullptr);
    // Both reads must give the same object. With two clients, a token set on one would be missing
    // on the other.
    EXPECT_EQ(container->read(syncApiClientProvider), client);
    EXPECT_TRUE(client->baseUrl().isEmpty());
    EXPECT_FALSE(client->jwt().has_value());
}

// The client keeps a copy of the token of its own and zero-fills it when the token is replaced,
// forgotten or the client goes: none of it is left in freed memory.
TEST(SyncApiClientToken, ATokenLetGoIsZeroFilled)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<SyncApiClient>&)> letGo;
    };
    const Case cases[] = {
        {"replaced", [](auto& client) { client->setJwt(QStringLiteral("another token")); }},
        {"forgotten", [](auto& client) { client->setJwt(std::nullopt); }},
        {"with the client", [](auto& client) { client.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_unique<SyncApiClient>();
        // The text is looked for in its masked form. A plain copy kept for the search would itself
        // be found in memory, and the test could not succeed.
        test::UniqueText token = test::makeUniqueText(48);
        client->setJwt(token.text);
        // The caller's own copy goes as a caller of the client lets it go.
        wipeLastCopy(token.text);
        // Shows that the client still has its copy and that the search finds it. Without this, the
        // check after letting go would pass even if nothing had been wiped.
        ASSERT_TRUE(test::processMemoryHolds(token.masked));
        c.letGo(client);
        EXPECT_FALSE(test::processMemoryHolds(token.masked));
    }
}

} // namespace

// The quick reader of plain answers gives exactly what Qt's parser gives, and leaves to it
// everything outside plain JSON, valid or not.
TEST(PlainJsonReader, ReadsPlainAnswersAsQtDoesAndLeavesTheRest)
{
    // Forty objects inside each other: valid JSON, but deeper than the quick reader goes, so it
    // has to leave it to Qt instead of reading on.
    QByteArray deep;
    for (int i = 0; i < 40; ++i) {
        deep += "{\"a\":";
    }
    deep += "1";
    for (int i = 0; i < 40; ++i) {
        deep += "}";
    }
    struct Case {
        QByteArray text;
        bool plain;
    };
    // Giving up is not an error here, it means that Qt's parser takes over; so valid and broken
    // texts both appear with false. Integers are read up to 18 digits, while 19 digits, fractions,
    // exponents and -0 are left. So are repeated keys, escapes, bytes outside ASCII and a list at
    // the top. In one case the literal is split because the b after \x7f would be taken as another
    // hex digit.
    const Case cases[] = {
        {"{}", true},
        {R"({"a":1,"b":-12,"c":"text","d":true,"e":false,"f":null,"g":[1,"x",{"h":[]}]})", true},
        {" \n{ \"a\" : [ 1 , 2 ] ,\"b\":{ } }\r\n\t", true},
        {R"({"blob":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=","n":123456789012345678})", true},
        {"{\"del\":\"a\x7f"
         "b/c\"}",
         true},
        // Valid, left to Qt's parser.
        {R"({"a":"x\ny"})", false},
        {"{\"a\":\"\xc3\xa9\"}", false},
        {R"({"a":1.5})", false},
        {R"({"a":1e3})", false},
        {R"({"a":-0})", false},
        {R"({"a":1234567890123456789})", false},
        {R"({"a":1,"a":2})", false},
        {R"([1])", false},
        {deep, false},
        // Not JSON at all.
        {"", false},
        {R"({"a":01})", false},
        {R"({"a":})", false},
        {R"({"a":1,})", false},
        {R"({"a":1} x)", false},
        {R"({"a":"open)", false},
        {R"({"a":tru})", false},
        {"{\"a\":\"x\ty\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto plain = readPlainJsonObject(c.text);
        // Checked in both directions: reading too much is as wrong as giving up on a plain answer,
        // which would cost the speed without any visible failure.
        ASSERT_EQ(plain.has_value(), c.plain);
        if (!plain) {
            continue;
        }
        const QJsonObject qt = QJsonDocument::fromJson(c.text).object();
        EXPECT_EQ(*plain, qt);
        for (const QString& key : qt.keys()) {
            // Looks at the types as well, so an integer that was read as a floating-point number
            // shows up even where the two compare equal. This covers the top-level values.
            EXPECT_EQ(plain->value(key).toVariant().typeId(), qt.value(key).toVariant().typeId());
        }
    }
    // A quote, backslash, control or non-ASCII byte at any place of an eight-byte word stops
    // the quick read of a text.
    for (const char* special : {"\\\"", "\\\\", "\t", "\xc3\xa9"}) {
        // Offsets 0 to 16 put the special bytes at each place of a word at least twice, in the
        // first word, the second and the start of a third. The ten letters after them keep the
        // text going, so they are not met just at its end.
        for (int at = 0; at < 17; ++at) {
            QByteArray text = "{\"k\":\"" + QByteArray(at, 'x') + special + "yyyyyyyyyy\"}";
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(readPlainJsonObject(text));
        }
    }
}
