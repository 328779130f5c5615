// What the sync engine and the share service rely on of an account server, checked end to end
// through the client against the loopback server: stamps, conflicts, pull order, devices and
// shares.
#include "features/sync/data/sync_api_client.h"
#include "sync_test_support.h"
#include "test_account_server.h"
#include "test_app.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test::sync;
using test::ServerAccount;

namespace {

// Every test here starts signed in as kDevice on an account with two devices. Server time stands
// still unless a test moves serverNowMs, so expected stamps can be written as exact offsets from
// it.
class AccountServerProtocolTest : public SyncServerTest
{
protected:
    void SetUp() override
    {
        auto& account = createAccount();
        // The 1 and 2 are milliseconds since the epoch. The device listing hands the first one
        // back as a date.
        account.devices = {{kDevice, "Laptop", "key", 1, std::nullopt},
                           {kOtherDevice, "Phone", "key", 2, std::nullopt}};
        // The lambda reads the member on each call, so a test moves the server's time just by
        // changing serverNowMs.
        server.setClock([this] { return serverNowMs; });
        // The token names kDevice, which is why the listing marks that device as the current one.
        client->setJwt(server.issueToken(kUser, kDevice));
    }

    // Reaches into the server's own state, so a test can check what was stored without trusting
    // the client's answer. The account must exist already; SetUp creates it.
    ServerAccount& account() { return *server.account(kUser); }
    QString url(const QString& path) const { return server.baseUrl() + path; }
};

TEST_F(AccountServerProtocolTest, PushAcceptsNewAndCurrentItemsAndReportsTheRestAsConflicts)
{
    // Base for the stamps below. The clock is not moved in this test, so the n-th accepted change
    // gets t + n - 1.
    const qint64 t = serverNowMs;
    // Under a clock that stands still, every change still gets its own, rising stamp.
    auto first =
        test::await(client->push({{kNote, "n1", std::nullopt}, {kNote2, "n2", std::nullopt}}, {},
                                 {{kFolder, "f1", std::nullopt}}));
    // Stamps are given in order, notes before folders: t and t + 1 go to the two notes, t + 2 to
    // the folder.
    EXPECT_EQ(first.accepted, (std::vector<AcceptedNote>{{kNote, t}, {kNote2, t + 1}}));
    EXPECT_EQ(first.acceptedFolders, (std::vector<AcceptedFolder>{{kFolder, t + 2}}));
    EXPECT_TRUE(first.conflicts.empty());

    struct Case {
        const char* name;
        std::optional<qint64> lastKnown;
        bool accepted;
    };
    // The order matters. The refused cases expect the copy "n1" to be still there, and the
    // accepted one replaces it, so it has to come last.
    const Case cases[] = {
        {"never synced, but the server has it", std::nullopt, false},
        {"an older stamp", t - 1, false},
        {"a stamp the server never gave", t + 100, false},
        {"the current stamp", t, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test::await(client->push({{kNote, "edited", c.lastKnown}}, {}));
        if (c.accepted) {
            // The edit gets t + 3, the next stamp after the folder's t + 2, so the three refused
            // pushes before it used up none.
            EXPECT_EQ(result.accepted, (std::vector<AcceptedNote>{{kNote, t + 3}}));
            EXPECT_TRUE(result.conflicts.empty());
            EXPECT_EQ(account().notes[kNote].blob, "edited");
        } else {
            EXPECT_TRUE(result.accepted.empty());
            // The conflict carries the server's copy and stamp, which the engine compares.
            EXPECT_EQ(result.conflicts, (std::vector<ServerConflict>{{kNote, "n1", t}}));
            EXPECT_EQ(account().notes[kNote].blob, "n1");
        }
    }

    // On the wire a conflict carries the server's stamp and copy.
    const auto raw =
        rawRequest("POST", url("/sync/push"),
                   utf8(QStringLiteral(R"({"notes":[],"tombstones":[],"folders":[{"folderId":"%1",)"
                                       R"("blob":"AA==","lastKnownServerUpdatedAt":null}],)"
                                       R"("folderTombstones":[],"imageTombstones":[]})")
                            .arg(kFolder)),
                   *client->jwt());
    // A conflict is part of a normal answer, not an HTTP error. The folder was pushed with a null
    // stamp although the server already holds it, as in the first case above.
    EXPECT_EQ(raw.status, 200);
    // The whole text is compared, so the order of the keys and the empty lists count as well.
    EXPECT_EQ(raw.json.dump(),
              QStringLiteral(R"({"accepted":[],"conflicts":[],"acceptedFolders":[],)"
                             R"("folderConflicts":[{"folderId":"%1","serverUpdatedAt":%2,)"
                             R"("blob":"ZjE="}]})")
                  .arg(kFolder)
                  .arg(t + 2)
                  .toStdString());

    // A push the server cannot read changes nothing, not even its valid part.
    const auto malformed =
        rawRequest("POST", url("/sync/push"),
                   utf8(QStringLiteral(R"({"notes":[{"noteId":"%1","blob":"AA==",)"
                                       R"("lastKnownServerUpdatedAt":%2}],"tombstones":[],)"
                                       R"("folders":[],"folderTombstones":[]})")
                            .arg(kNote)
                            .arg(t + 3)),
                   *client->jwt());
    // The note in this request holds the current stamp t + 3 and would be accepted by itself. What
    // the request lacks, compared with the one above, is the imageTombstones list.
    EXPECT_EQ(malformed.status, 400);
    // An accepted write would have raised the stamp, so the old t + 3 shows that the note was left
    // alone.
    EXPECT_EQ(account().notes[kNote].serverUpdatedAt, t + 3);
}

TEST_F(AccountServerProtocolTest, PullGivesWhatWasStampedAfterTheCursorInStampOrder)
{
    const qint64 t = serverNowMs;
    // kNote2 sorts after kNote by id but is stamped first.
    test::await(client->push({{kNote2, "b", std::nullopt}}, {}));
    // One push with a note and a folder takes two stamps, t + 1 and t + 2.
    test::await(client->push({{kNote, "a", std::nullopt}}, {}, {{kFolder, "f", std::nullopt}}));
    const auto imageStamp = test::await(client->uploadImage(kImage, "pixels"));
    // Images draw their stamps from the same sequence as notes and folders, so one cursor can
    // cover all three.
    EXPECT_EQ(imageStamp, t + 3);

    PullResult everything;
    everything.notes = {{kNote2, "b", t}, {kNote, "a", t + 1}};
    everything.folders = {{kFolder, "f", t + 2}};
    // The 6 is the size in bytes of "pixels".
    everything.images = {{kImage, 6, t + 3}};
    EXPECT_EQ(test::await(client->pull(0)), everything);

    PullResult later;
    later.notes = {{kNote, "a", t + 1}};
    later.folders = {{kFolder, "f", t + 2}};
    later.images = {{kImage, 6, t + 3}};
    // The cursor is exclusive: kNote2 was stamped exactly t, so a pull from t leaves it out.
    EXPECT_EQ(test::await(client->pull(t)), later);

    // Deletions carry the server's stamp whatever the device's clock said, so a cursor taken
    // from them never jumps ahead of changes still to come, nor falls behind.
    serverNowMs += 60'000;
    // The clock is now far past the last stamp t + 3, so the next change is stamped with the
    // clock's own value d.
    const qint64 d = serverNowMs;
    // The times sent by the device lie far behind (5 and 7) and far ahead (t + 999'999). The
    // stamps come out as d, d + 1 and d + 2, for note, folder and image in that order.
    test::await(client->push({}, {{kNote2, 5}}, {}, {{kFolder, t + 999'999}}, {{kImage, 7}}));
    PullResult deletions;
    deletions.tombstones = {{kNote2, d}};
    deletions.folderTombstones = {{kFolder, d + 1}};
    deletions.imageTombstones = {{kImage, d + 2}};
    // The last stamp before the deletions was t + 3, so this cursor gives the deletions and
    // nothing else.
    EXPECT_EQ(test::await(client->pull(t + 3)), deletions);

    // What is gone is gone everywhere; what comes back leaves its tombstone behind.
    EXPECT_EQ(failureOf<SyncApiException>(client->fetchNote(kNote2))->statusCode(), 404);
    EXPECT_EQ(failureOf<SyncApiException>(client->fetchFolder(kFolder))->statusCode(), 404);
    EXPECT_EQ(failureOf<SyncApiException>(client->downloadImage(kImage))->statusCode(), 404);
    // No last known stamp is needed to bring a deleted note back: the push is accepted as new and
    // stamped d + 3.
    test::await(client->push({{kNote2, "again", std::nullopt}}, {}));
    const auto back = test::await(client->pull(d + 2));
    EXPECT_EQ(back.notes, (std::vector<ServerNote>{{kNote2, "again", d + 3}}));
    EXPECT_TRUE(back.tombstones.empty());
    EXPECT_EQ(test::await(client->fetchNote(kNote2)), (ServerNote{kNote2, "again", d + 3}));
    // A cursor equal to the newest stamp gives an empty result, so a client that is up to date
    // pulls nothing twice.
    EXPECT_EQ(test::await(client->pull(d + 3)), PullResult{});
}

TEST_F(AccountServerProtocolTest, FetchesGiveTheStoredCopy)
{
    test::await(client->push({}, {}, {{kFolder2, "folder", std::nullopt}}));
    EXPECT_EQ(test::await(client->fetchFolder(kFolder2)),
              (ServerFolder{kFolder2, "folder", serverNowMs}));
    // The length has to be given, because the first byte is zero and a plain C string would end
    // there. The last two bytes are not valid UTF-8, so passing the image through text would
    // damage it.
    const QByteArray bytes("\x00\x01\xfe\xff", 4);
    test::await(client->uploadImage(kImage2, bytes));
    EXPECT_EQ(test::await(client->downloadImage(kImage2)), bytes);
    // The message is built from the name of the call, the HTTP status and the server's body as it
    // came.
    EXPECT_EQ(messageOf<SyncApiException>(client->fetchNote(kNote)),
              R"(fetchNote failed: 404 {"error":"Not found"})");
}

TEST_F(AccountServerProtocolTest, DevicesAreListedRenamedAndRevoked)
{
    const auto devices = test::await(client->listDevices());
    // An ASSERT, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (DeviceInfo{kDevice, "Laptop", QDateTime::fromMSecsSinceEpoch(1), true,
                                      false, std::nullopt}));
    EXPECT_FALSE(devices[1].isCurrent);

    test::await(client->updateDeviceName(kOtherDevice, "Old phone"));
    EXPECT_EQ(account().device(kOtherDevice)->deviceName, "Old phone");
    EXPECT_EQ(
        failureOf<SyncApiException>(client->updateDeviceName(kThirdDevice, "x"))->statusCode(),
        404);

    // Revoking a device ends its tokens at once and keeps it from signing in again.
    SyncApiClient phone;
    phone.setBaseUrl(server.baseUrl());
    phone.setJwt(server.issueToken(kUser, kOtherDevice));
    // Shows that the token works before the revocation, so the 401 below can be put down to the
    // revocation.
    EXPECT_EQ(test::await(phone.listDevices()).size(), 2u);
    serverNowMs += 5000;
    test::await(client->revokeDevice(kOtherDevice));
    EXPECT_EQ(failureOf<SyncApiException>(phone.listDevices())->statusCode(), 401);
    const auto after = test::await(client->listDevices());
    // A revoked device stays in the list with its revocation time instead of disappearing.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[1].isRevoked);
    EXPECT_EQ(after[1].revokedAt, QDateTime::fromMSecsSinceEpoch(serverNowMs));

    // The login takes whole seconds while the clock counts milliseconds. The same value must go
    // into the signed bytes and into the login call.
    const qint64 seconds = serverNowMs / 1000;
    const auto challenge = test::await(client->getChallenge(kUser));
    const auto signature = QString::fromLatin1(
        accountKey.sign(loginBytes(kOtherDevice, challenge.challenge, seconds)).toBase64());
    // The login is signed with the account key over a fresh challenge, so what it is refused for
    // is the revoked device. That is a 403, where the dead token gave 401.
    EXPECT_EQ(messageOf<SyncApiException>(client->login(kUser, kOtherDevice, seconds,
                                                        challenge.challengeId, challenge.challenge,
                                                        signature)),
              R"(login failed: 403 {"error":"Device revoked"})");
}

TEST_F(AccountServerProtocolTest, SharesAreCreatedUpdatedByIdAndRevoked)
{
    const qint64 created = serverNowMs;
    const auto share = test::await(client->createOrUpdateShare(kShare, kNote, "Groceries", "auto",
                                                               "bundle", {.maxViewCount = 5}));
    EXPECT_EQ(share.shareId, kShare);
    EXPECT_EQ(share.createdAt, QDateTime::fromMSecsSinceEpoch(created));
    EXPECT_EQ(share.updatedAt, share.createdAt);
    EXPECT_EQ(share.viewCount, 0);
    EXPECT_EQ(share.maxViewCount, 5);
    // The stored size is that of the blob: "bundle" has 6 bytes.
    EXPECT_EQ((*account().share(kShare))["blobSize"], 6);

    // An update by the same id keeps the creation time and the views counted so far.
    server.bumpViewCount(kShare, 3);
    // Moves the clock so that the update time can be told from the creation time.
    serverNowMs += 1000;
    const auto updated = test::await(client->createOrUpdateShare(
        kShare, kNote, "Groceries (new)", "manual", "longer bundle", {.encryptedPassword = "pw"}));
    EXPECT_EQ(updated.createdAt, QDateTime::fromMSecsSinceEpoch(created));
    EXPECT_EQ(updated.updatedAt, QDateTime::fromMSecsSinceEpoch(serverNowMs));
    EXPECT_EQ(updated.viewCount, 3);
    EXPECT_EQ(updated.publicTitle, "Groceries (new)");
    EXPECT_EQ(updated.encryptedPassword, "pw");
    // The update gave no view limit, and the earlier limit of 5 is gone: options left out of an
    // update are cleared, not kept.
    EXPECT_FALSE(updated.maxViewCount.has_value());
    // The size follows the new blob: "longer bundle" has 13 bytes.
    EXPECT_EQ((*account().share(kShare))["blobSize"], 13);
    EXPECT_EQ(account().shareBlobs[kShare], "longer bundle");

    // A server may answer under another id; that one is the share from then on.
    server.answerNextShareWithId(kShare2);
    EXPECT_EQ(
        test::await(client->createOrUpdateShare(kShare, kNote2, "Other", "auto", "b")).shareId,
        kShare2);
    // The renamed answer added a second share and left kShare in place.
    EXPECT_EQ(test::await(client->listShares()).size(), 2u);

    const auto v2 = rawRequest(
        "POST", url("/shares"),
        utf8(QStringLiteral(R"({"shareId":"%1","sourceNoteId":"%2","publicTitle":"t",)"
                            R"("updateMode":"auto","cryptoVersion":2,"encryptedPassword":null,)"
                            R"("blobBase64":"AA==","expiresAt":null,"maxViewCount":null})")
                 .arg(kShare, kNote)),
        *client->jwt());
    // The refused request names the existing kShare, and the listing below still holds two shares.
    EXPECT_EQ(v2.status, 400);
    EXPECT_EQ(v2.json.dump(), R"({"error":"Unsupported crypto version"})");

    serverNowMs += 1000;
    test::await(client->revokeShare(kShare));
    const auto listed = test::await(client->listShares());
    // Revoking keeps the share in the list and gives it a revocation time; the other share is
    // untouched.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].revokedAt, QDateTime::fromMSecsSinceEpoch(serverNowMs));
    EXPECT_FALSE(listed[1].revokedAt.has_value());
    EXPECT_EQ(messageOf<SyncApiException>(client->revokeShare("zzzzzzzzzzzzzzzz")),
              R"(revokeShare failed: 404 {"error":"Share not found"})");
}

} // namespace
