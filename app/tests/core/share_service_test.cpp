// Public shares against the loopback account server: the bundle as an independent reader opens
// it, ids and passwords, the size limit, a share id changed by the server, and the records the
// controller keeps.
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "features/share/data/share_controller.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/data/share_service.h"
#include "features/sync/data/share_id.h"
#include "note_store_fixture.h"
#include "share_bundle_reader.h"
#include "sync_test_support.h"
#include "test_account_server.h"
#include "test_app.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace varnel;
using namespace varnel::test::sync;
using varnel::test::await;
using varnel::test::NoteStoreFixture;

namespace {

using Json = nlohmann::ordered_json;

// Takes notes through the whole share path and looks at both ends of it. Most tests run signed in
// against a loopback server: the service turns a note and its images into a sealed blob and posts
// it, while the controller wraps the service and keeps the local records in step with what the
// server answered. Stored blobs are opened with a separate reader, so layout and key derivation
// are compared with a second implementation. The request log is cleared at the end of the setup,
// so upload counts start from zero. The later tests exercise the records, the outdated rule and
// the link builder without the server.
const QString kSharePassword = QStringLiteral("s3cret-share-password");
const QString kImageA = QStringLiteral("0a000000-0000-4000-8000-000000000000");
const QString kImageB = QStringLiteral("0b000000-0000-4000-8000-000000000000");
// The length 12 is the eight signature bytes plus the four of "-png". The tail makes the image
// longer than its signature, so the bundle test also shows that the whole file is embedded.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n-png", 12);
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0-jpeg", 10);

// Tests join several of these objects with nothing between them, so such content is not one valid
// JSON document. The expected image list shows that the ids are still found in it.
QString imageRef(const QString& id)
{
    return QStringLiteral("{\"image\":\"varnel://image/%1\"}").arg(id);
}

// The id is fixed to kNote, which is what the tests look records up by. The save time is fixed
// too, so a test can move it on purpose and see which time the record took.
NoteEntity noteWith(QString content, QString title = QStringLiteral("Own title"))
{
    NoteEntity note;
    note.id = kNote;
    note.title = std::move(title);
    note.contentJson = std::move(content);
    note.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    return note;
}

// A wrong password or share id gives no text. ASSERT macros cannot be used in a function that
// returns a value, so the failure is noted with ADD_FAILURE and a null Json goes back to the
// caller.
Json openedBundle(const QByteArray& blob, const QString& password, const QString& shareId)
{
    const auto text = varnel::test::openShareBlob(blob, password, shareId);
    if (!text) {
        ADD_FAILURE() << "the blob does not open under " << shareId.toStdString();
        return {};
    }
    return Json::parse(text->toStdString());
}

// Signed-in fixture shared by the service and controller tests. The service and the test body use
// the same store, so an image put into the store by a test is what the service embeds. The service
// and records are shared pointers that the controller also holds, so a test can call the service
// directly or inspect the records after a controller call.
class ShareServiceTest : public SyncServerTest
{
protected:
    ShareServiceTest()
    {
        signIn();
        settings = std::make_shared<SettingsFile>(settingsDir.path());
        // The server address is written to the settings before the service that receives them is
        // built.
        await(settings->writeSection("sync", Json{{"serverUrl", server.baseUrl().toStdString()}}));
        service = std::make_shared<ShareService>(client, store.crypto, store.images, settings);
        records = std::make_shared<ShareMetadataNotifier>();
        // The controller gets a callback rather than a key. The lambda reads the member at the
        // moment it is called, which is why the key may be assigned after the controller is built,
        // and why a test can lock the vault by setting the member to null.
        controller = std::make_shared<ShareController>(service, records, store.crypto,
                                                       [this] { return masterKey; });
        masterKey = std::make_shared<SecureKey>(store.crypto->generateRandomKey());
        // Drops whatever the setup sent. Tests that expect an empty request log or an exact number
        // of uploads depend on this.
        server.clearRequests();
    }

    // The title is padded with spaces so that trimming shows: "  Public  " has to come back as
    // "Public". Without a share id the service makes one up; with an id it seals and uploads under
    // that one.
    ShareUploadArgs args(NoteEntity note, std::optional<QString> shareId = std::nullopt)
    {
        return ShareUploadArgs{.note = std::move(note),
                               .password = kSharePassword,
                               .publicTitle = QStringLiteral("  Public  "),
                               .updateMode = QStringLiteral("auto"),
                               .shareId = std::move(shareId)};
    }

    // Counts the posts since the last clearRequests, including those the server answered with an
    // error.
    size_t uploads() const { return server.requestsTo("POST", "/shares").size(); }
    QByteArray storedBlob(const QString& shareId)
    {
        return server.account(kUser)->shareBlobs[shareId];
    }

    NoteStoreFixture store;
    QTemporaryDir settingsDir;
    std::shared_ptr<SettingsFile> settings;
    std::shared_ptr<ShareService> service;
    std::shared_ptr<ShareMetadataNotifier> records;
    std::shared_ptr<ShareController> controller;
    std::shared_ptr<SecureKey> masterKey;
};

TEST_F(ShareServiceTest, TheBundleOpensWithPasswordAndIdOnlyAndKeepsItsLayout)
{
    // The bundle carries the time of sharing in milliseconds. With the clock held at 1700000123456
    // the start of the text can be compared literally.
    const ScopedNowMsClock clock(QDateTime::fromMSecsSinceEpoch(1700000123456));
    await(store.images->storeImageWithId(kImageA, kPng));
    await(store.images->storeImageWithId(kImageB, kJpeg));
    // B before A, and A twice: the bundle holds each once, by id.
    const QString content = imageRef(kImageB) + imageRef(kImageA) + imageRef(kImageA);
    const auto info = await(service->createOrUpdateShare(args(noteWith(content))));

    EXPECT_TRUE(isShareId(info.shareId));
    EXPECT_EQ(info.publicTitle, "Public");
    const QByteArray blob = storedBlob(info.shareId);
    // The share id takes part in the key, so the right password fails under another id just as a
    // wrong password fails under the right one.
    EXPECT_FALSE(varnel::test::openShareBlob(blob, kSharePassword, kShare2).has_value());
    EXPECT_FALSE(varnel::test::openShareBlob(blob, "wrong", info.shareId).has_value());
    const Json bundle = openedBundle(blob, kSharePassword, info.shareId);
    // Opened a second time to get the raw text: a parsed bundle no longer shows whether there was
    // white space between the tokens.
    const auto text = varnel::test::openShareBlob(blob, kSharePassword, info.shareId);
    // Compact, and keys in their order.
    EXPECT_TRUE(text->startsWith(R"({"version":1,"sharedAt":1700000123456,"title":"Own title",)"))
        << text->left(80).toStdString();
    // Json is the ordered variant, so the loop gives the keys in the order they stand in the text.
    // With the plain nlohmann type they would come out sorted and this check would prove nothing.
    std::vector<std::string> keys;
    for (const auto& item : bundle.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"version", "sharedAt", "title", "contentJson", "images"}));
    EXPECT_EQ(bundle["contentJson"], content.toStdString());
    ASSERT_EQ(bundle["images"].size(), 2u);
    // Image A comes first although the content names B first, and its second mention adds no
    // entry. The bytes are ordinary padded Base64.
    EXPECT_EQ(bundle["images"][0], (Json{{"imageId", kImageA.toStdString()},
                                         {"mimeType", "image/png"},
                                         {"bytesBase64", kPng.toBase64().toStdString()}}));
    EXPECT_EQ(bundle["images"][1]["imageId"], kImageB.toStdString());
    EXPECT_EQ(bundle["images"][1]["mimeType"], "image/jpeg");

    // The same password under another id gives another key.
    EXPECT_NE(varnel::test::shareSalt(info.shareId), varnel::test::shareSalt(kShare2));
    // Compares the application's salt with the one the reader works out on its own. If the two
    // drifted apart, blobs would open in one of them and not in the other.
    EXPECT_EQ(store.crypto->deriveShareKdfSalt(info.shareId),
              varnel::test::shareSalt(info.shareId));
}

// A person opens an uploaded blob with the command, the password on its standard input.
TEST_F(ShareServiceTest, AnUploadedBlobOpensWithTheCommandLineReader)
{
    const auto info = await(service->createOrUpdateShare(args(noteWith("{}"))));
    QTemporaryDir dir;
    QFile blob(dir.filePath(info.shareId + ".blob"));
    ASSERT_TRUE(blob.open(QIODevice::WriteOnly));
    blob.write(storedBlob(info.shareId));
    // Closing writes out QFile's buffer. The reader is another process and would otherwise find a
    // short or empty file.
    blob.close();
    auto run = [&](const QString& shareId, const QByteArray& password) {
        QProcess reader;
        reader.start(VARNEL_SHARE_READ, {blob.fileName(), shareId});
        // The line break ends the password, and closing the channel gives the reader an end of
        // input, so it cannot sit waiting for more until the time limit.
        reader.write(password + "\n");
        reader.closeWriteChannel();
        EXPECT_TRUE(reader.waitForFinished(int(test::eventWaitLimit.count())));
        return std::pair(reader.exitCode(), QString::fromUtf8(reader.readAllStandardOutput()));
    };
    const auto [code, output] = run(info.shareId, kSharePassword.toUtf8());
    EXPECT_EQ(code, 0);
    // The blank after the colon is the command's own formatting; the sealed text itself is compact
    // and has none.
    EXPECT_TRUE(output.contains(R"("title": "Own title")")) << output.toStdString();
    // With the right password but another share id the command reports failure through exit code
    // 1.
    EXPECT_EQ(run(kShare2, kSharePassword.toUtf8()).first, 1);
}

TEST_F(ShareServiceTest, ANoteWithoutImagesEmbedsAnEmptyList)
{
    // Preparing does all the work up to the upload and stops there, so the blob can be inspected
    // while the upload count stays at 0. A share id passed in is kept as it is.
    const auto prepared = await(service->prepareShareUpload(args(noteWith("{}"), kShare)));
    EXPECT_EQ(prepared.shareId, kShare);
    EXPECT_EQ(prepared.cryptoVersion, 1);
    const Json bundle = openedBundle(prepared.blob, kSharePassword, kShare);
    // The key is present with an empty list, not left out, so a reader can rely on it for notes
    // without pictures.
    EXPECT_EQ(bundle["images"], Json::array());
    EXPECT_EQ(uploads(), 0u);
}

TEST(ShareMimeTypeTest, OnlyTheFourSignaturesAreEmbedded)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* mime; // null: refused
    };
    // The bytes alone decide. FF D8 FF is enough for JPEG while FF D8 is not; GIF needs 87a or 89a
    // after "GIF". WebP needs RIFF, four bytes that may hold anything, then WEBP, which makes 12
    // bytes the minimum: "RIFF1234WEB" has 11 and is refused, and "RIFF1234WAVE" has 12 with the
    // wrong tag.
    const Case cases[] = {
        {"png", QByteArray("\x89PNG", 4), "image/png"},
        {"jpeg signature alone", QByteArray("\xFF\xD8\xFF", 3), "image/jpeg"},
        {"two jpeg bytes", QByteArray("\xFF\xD8", 2), nullptr},
        {"gif87a", "GIF87a", "image/gif"},
        {"gif89a", "GIF89a...", "image/gif"},
        {"gif without version", "GIF8", nullptr},
        {"webp in 12 bytes", "RIFF\x01\x02\x03\x04WEBP", "image/webp"},
        {"riff of 11 bytes", "RIFF1234WEB", nullptr},
        {"riff that is not webp", "RIFF1234WAVE", nullptr},
        {"empty", QByteArray(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mime) {
            EXPECT_EQ(ShareService::_inferMimeType(c.bytes), c.mime);
        } else {
            // The function throws straight away and hands back no task to await, so the exception
            // is caught here by hand.
            try {
                (void)ShareService::_inferMimeType(c.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const StateError& e) {
                EXPECT_EQ(e.message(), "Unsupported image type for shared note bundle");
            }
        }
    }
}

TEST_F(ShareServiceTest, AnImageThatCannotBeEmbeddedFailsThePreparationAndSendsNothing)
{
    // Image A exists but its bytes match no signature; image B is referenced below and was not
    // stored. The two give different exception types, and neither note is uploaded with the
    // picture left out.
    await(store.images->storeImageWithId(kImageA, "not an image"));
    EXPECT_EQ(
        messageOf<StateError>(service->createOrUpdateShare(args(noteWith(imageRef(kImageA))))),
        "Unsupported image type for shared note bundle");
    EXPECT_EQ(messageOf<FileSystemException>(
                  service->createOrUpdateShare(args(noteWith(imageRef(kImageB))))),
              "Image not found");
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(ShareServiceTest, ABlobOfTwentyMebibytesIsSentAndOneByteMoreIsRefused)
{
    // Holds the time still so that the probe and the later bundles differ in their content alone.
    const ScopedNowMsClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000));
    // The blob grows byte for byte with plain ASCII content: measure once, then aim.
    const auto probe = await(service->prepareShareUpload(args(noteWith("x"), kShare)));
    // The probe already holds one character, hence the + 1. If the probe were 300 bytes, fill
    // would be the limit minus 299, and the blob 300 + (fill - 1), exactly the limit.
    const qsizetype fill = ShareService::maxBlobBytes - probe.blob.size() + 1;
    const auto exact = await(
        service->createOrUpdateShare(args(noteWith(QString(fill, QLatin1Char('x'))), kShare)));
    EXPECT_EQ(storedBlob(exact.shareId).size(), ShareService::maxBlobBytes);
    EXPECT_EQ(uploads(), 1u);

    // The limit itself is allowed and one byte more is not. The upload count stays at 1, so the
    // refusal comes before anything is sent.
    EXPECT_EQ(messageOf<StateError>(service->createOrUpdateShare(
                  args(noteWith(QString(fill + 1, QLatin1Char('x'))), kShare))),
              "Shared note bundle exceeds 20 MB");
    EXPECT_EQ(uploads(), 1u);
}

TEST_F(ShareServiceTest, GeneratedIdsAndPasswordsHaveTheirForms)
{
    static const QRegularExpression passwordForm(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = service->generateShareId();
        EXPECT_EQ(id.size(), 16);
        EXPECT_TRUE(isShareId(id)) << id.toStdString();
        EXPECT_FALSE(id.contains(QRegularExpression(QStringLiteral("[0OIl]"))));
        ids.insert(id);
        const QString password = service->generatePassword();
        EXPECT_TRUE(passwordForm.match(password).hasMatch()) << password.toStdString();
    }
    // A set drops duplicates, so 200 entries mean that no two of the generated ids were equal.
    EXPECT_EQ(ids.size(), 200);
}

TEST_F(ShareServiceTest, AnIdChangedByTheServerIsSealedAgainUnderItOnce)
{
    // The first blob was sealed under the id the service asked for, so it could not be opened
    // under kShare2. The service has to seal the note again under the answered id and post it a
    // second time, hence two uploads for one call.
    server.answerNextShareWithId(kShare2);
    const QString answered = await(controller->createOrUpdateShare(args(noteWith("{}"))));
    EXPECT_EQ(answered, kShare2);
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(openedBundle(storedBlob(kShare2), kSharePassword, kShare2)["title"], "Own title");
    // The record takes the id the server settled on, not the one first asked for.
    EXPECT_EQ(records->getByNoteId(kNote)->shareId, kShare2);

    // The server changes the id of the second upload as well: the link could not open it.
    const QString third = QStringLiteral("Zzzzzzzzzzzzzzzz");
    server.answerNextShareWithId(QStringLiteral("Yyyyyyyyyyyyyyyy"));
    // Arms the second changed id once the first upload has landed, so the two answers differ. The
    // connection fires once; the second upload does not arm another change.
    QObject::connect(
        &server, &test::TestAccountServer::shareUploaded, &server,
        [&](const QString&) { server.answerNextShareWithId(third); }, Qt::SingleShotConnection);
    server.clearRequests();
    // Asked for kShare, answered with the Y id, sealed again under it, answered with the Z id: the
    // service gives up with an error. The count of 2 shows that there is no third try.
    EXPECT_EQ(messageOf<StateError>(service->createOrUpdateShare(args(noteWith("{}"), kShare))),
              "The server changed the share id");
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(ShareServiceTest, WithoutATokenNothingIsSent)
{
    // The missing token is noticed on this side for creating, listing and revoking alike, with one
    // and the same message.
    client->setJwt(std::nullopt);
    const QString expected = QStringLiteral("Not authenticated — call authenticate() first");
    EXPECT_EQ(messageOf<StateError>(service->createOrUpdateShare(args(noteWith("{}")))), expected);
    EXPECT_EQ(messageOf<StateError>(service->listShares()), expected);
    EXPECT_EQ(messageOf<StateError>(service->revokeShare(kShare)), expected);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ShareServiceTest, RevokingForgetsTheRecordOnlyAfterTheServerAgreed)
{
    const NoteEntity note = noteWith("{}");
    const QString id = await(controller->createOrUpdateShare(args(note)));
    // The refused deletion leaves the share live on the server. Its record has to stay, or the
    // user would have nothing left to revoke it with.
    server.failNext("DELETE", "/shares/" + id, 500, "down");
    EXPECT_EQ(messageOf<SyncApiException>(controller->revokeShare(note)),
              "revokeShare failed: 500 down");
    EXPECT_TRUE(records->getByNoteId(kNote).has_value());
    await(controller->revokeShare(note));
    EXPECT_FALSE(records->getByNoteId(kNote).has_value());
    server.clearRequests();
    // With the record gone there is no share to name, so revoking again ends without an error and
    // without a request.
    await(controller->revokeShare(note));
    EXPECT_TRUE(server.requests().empty());
}

// The refresh at an unlock's first login, whose container goes (the process quitting) while the
// server's list is on its way: the answer still reaches the records, and nothing reads the
// container that went.
TEST_F(ShareServiceTest, ARefreshOutlivesTheContainerItWasStartedFrom)
{
    auto container = std::make_unique<ProviderContainer>();
    container->overrideWithValue(shareServiceProvider, service);
    container->overrideWithValue(shareMetadataProvider, records);
    // Holds back the list so that the container can be destroyed between the request and its
    // answer.
    server.holdNext("GET", "/shares");
    auto refreshing = refreshShareRecordsFromServer(*container);
    // The request must have arrived before the container goes; otherwise the test could destroy it
    // before the refresh had even sent anything.
    ASSERT_TRUE(test::waitUntil([&] { return !server.requestsTo("GET", "/shares").empty(); }));
    // The refresh was given the container by reference, so whatever it needs after the answer has
    // to be fetched from it before the first wait.
    container.reset();
    server.releaseHeld();
    await(std::move(refreshing));
    const auto record = records->getByNoteId(kNote);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->shareId, kShare);
}

// The automatic update after a save: each reason to skip or fail leaves its text in the record,
// keeps the record's share, and sends nothing unless it gets as far as the upload.
TEST_F(ShareServiceTest, AutomaticUpdatesRecordWhyTheyDidNotUpload)
{
    const NoteEntity note = noteWith("{}");
    const QString encrypted = await(store.crypto->encryptSharePassword(*masterKey, kSharePassword));
    // Rewrites the record before each case, so an error left by the case before does not carry
    // over.
    auto seed = [&](QString mode, std::optional<QString> password) {
        SharedNoteInfo info;
        info.shareId = kShare;
        info.sourceNoteId = kNote;
        info.publicTitle = "Public";
        info.updateMode = mode;
        info.encryptedPassword = password;
        info.createdAt = info.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
        await(records->markUploaded(kNote, info, note.updatedAt));
    };
    struct Case {
        const char* name;
        QString mode;
        std::optional<QString> password;
        bool locked;
        bool serverFails;
        std::optional<QString> error; // none: no record change at all
        size_t uploads;
    };
    // The cases follow the steps of an update: mode, stored password, master key, decryption,
    // upload. The last one alone reaches the server, so it alone counts an upload. Manual mode is
    // a deliberate skip and leaves no error text.
    const Case cases[] = {
        {"manual mode", "manual", encrypted, false, false, std::nullopt, 0},
        {"no password", "auto", std::nullopt, false, false, "Share password unavailable", 0},
        {"empty password", "auto", QString(), false, false, "Share password unavailable", 0},
        {"locked vault", "auto", encrypted, true, false, "Master key unavailable", 0},
        {"bad password", "auto", QStringLiteral("AAAA"), false, false,
         "Failed to decrypt share password", 0},
        {"server error", "auto", encrypted, false, true,
         "SyncApiException: createOrUpdateShare failed: 500 down", 1},
    };
    // Keeps the key alive while the member is null in the locked case, and gives it back for the
    // cases after that.
    const auto key = masterKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(c.mode, c.password);
        masterKey = c.locked ? nullptr : key;
        if (c.serverFails) {
            server.failNext("POST", "/shares", 500, "down");
        }
        server.clearRequests();
        const auto before = records->getByNoteId(kNote);
        await(controller->autoUpdateShare(note.copyWith({.title = "Changed"})));
        const auto after = records->getByNoteId(kNote);
        EXPECT_EQ(uploads(), c.uploads);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->lastError, c.error);
        EXPECT_FALSE(after->isSyncing);
        // Compares the whole record with the error taken out, so an update that also changed the
        // share id, title or times would be caught.
        EXPECT_EQ(after->copyWith({.clearLastError = true}), *before);
    }
    masterKey = key;

    // No record: nothing happens; a good upload clears the error of the failed one.
    await(records->remove(kNote));
    await(controller->autoUpdateShare(note));
    EXPECT_FALSE(records->getByNoteId(kNote).has_value());
    seed("auto", encrypted);
    await(records->markError(kNote, "earlier failure"));
    const NoteEntity saved =
        note.copyWith({.updatedAt = QDateTime::fromSecsSinceEpoch(1700009999)});
    await(controller->autoUpdateShare(saved));
    const auto uploaded = records->getByNoteId(kNote);
    EXPECT_EQ(uploaded->lastError, std::nullopt);
    // The record takes the save time of the note that was uploaded, 1700009999, not the time of
    // the upload. The outdated check compares against this value.
    EXPECT_EQ(uploaded->lastUploadedNoteUpdatedAt, saved.updatedAt);
    EXPECT_EQ(openedBundle(storedBlob(kShare), kSharePassword, kShare)["title"], "Own title");
}

SharedNoteInfo liveShare(const QString& shareId, const QString& noteId)
{
    SharedNoteInfo info;
    info.shareId = shareId;
    info.sourceNoteId = noteId;
    info.publicTitle = "Public";
    info.updateMode = "manual";
    info.createdAt = info.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    return info;
}

TEST(ShareRecordsTest, AResetBeforeTheDatabaseOpensLeavesTheTableAlone)
{
    std::optional<NoteStoreFixture> store;
    store.emplace();
    const DatabaseOptions options = store->options();
    // The key is read while the fixture's database is still open, because the test opens the same
    // database again by hand below.
    const WipedBytes key = store->masterKey().read();
    ShareMetadataNotifier records;
    await(records.markUploaded(kNote, liveShare(kShare, kNote), std::nullopt));
    await(SearchCacheDatabase::closeConnection(options));

    // The database is closed at this point, so the reset can empty the map in memory but cannot
    // reach the table. The row is still there after reopening.
    await(records.reset());
    EXPECT_TRUE(records.state().isEmpty());
    await(SearchCacheDatabase::initialize(key, options));
    EXPECT_EQ(await(SearchCacheDatabase::instance()->getAllShareMetadata()).size(), 1u);
    // An empty server list empties the map and the table.
    await(records.syncFromServer({}));
    EXPECT_TRUE(await(SearchCacheDatabase::instance()->getAllShareMetadata()).empty());
}

TEST(ShareRecordsTest, ANotesRecordChangesOnlyWithThatNote)
{
    NoteStoreFixture store;
    ProviderContainer container;
    const auto records = container.read(shareMetadataProvider);
    // Waits for the first load, so that its late end cannot be counted as a change below.
    await(records->ensureLoaded());
    int changes = 0;
    // This node follows one note. The records object itself changes with any note, and the test
    // shows that changes to kNote2 do not get through to it.
    auto& mine = container.get(noteShareMetadataProvider, kNote);
    EXPECT_EQ(mine.read(), std::nullopt);
    QObject::connect(&mine, &ProviderNode::changed, [&] { ++changes; });

    await(records->markUploaded(kNote2, liveShare(kShare2, kNote2), std::nullopt));
    EXPECT_EQ(changes, 0);
    await(records->markUploaded(kNote, liveShare(kShare, kNote), std::nullopt));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mine.read()->shareId, kShare);
    records->markSyncing(kNote);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(mine.read()->isSyncing);
    await(records->markError(kNote, "failed"));
    EXPECT_FALSE(mine.read()->isSyncing);
    await(records->remove(kNote));
    EXPECT_EQ(mine.read(), std::nullopt);
    // Four changes in all: the upload, the start of syncing, the error and the removal. The upload
    // of the other note added none.
    EXPECT_EQ(changes, 4);
    // Notes without a record stay without one.
    records->markSyncing(kNote);
    await(records->markError(kNote, "ignored"));
    EXPECT_FALSE(records->getByNoteId(kNote).has_value());
}

// The records go with their container (the application quitting) while they still read their
// table: the read's late end leaves them alone.
TEST(ShareRecordsTest, RecordsThatGoWhileTheyLoadAreLeftAlone)
{
    NoteStoreFixture store;
    auto container = std::make_unique<ProviderContainer>();
    // A weak pointer, so that the test does not keep the records alive itself. Expiry after the
    // reset shows that the running load does not hold on to them either.
    const std::weak_ptr<ShareMetadataNotifier> records = container->read(shareMetadataProvider);
    container.reset();
    ASSERT_TRUE(records.expired());
    // One worker runs the jobs in order: once this read is back, the load's read came back too.
    EXPECT_TRUE(await(store.search->getAllShareMetadata()).empty());
    // Gives the load's continuation its chance to run. Nothing is checked afterwards: the test is
    // that a late continuation does not touch the destroyed records.
    test::settleEvents();
}

TEST(LocalShareMetadataTest, IsOutdatedFollowsItsRules)
{
    const QDateTime uploaded = QDateTime::fromSecsSinceEpoch(1700000000);
    struct Case {
        const char* name;
        std::optional<QString> lastError;
        std::optional<QDateTime> lastUploaded;
        std::optional<QDateTime> noteUpdated;
        bool outdated;
    };
    // An error makes the record outdated even with equal times. Without a note time the answer is
    // no, and that goes before the rule that a note not uploaded from here is outdated. Otherwise
    // the note has to be strictly newer: equal times are up to date, one second later is not.
    const Case cases[] = {
        {"an error, note unchanged", "failed", uploaded, uploaded, true},
        {"no note time", std::nullopt, uploaded, std::nullopt, false},
        {"no note time, never uploaded here", std::nullopt, std::nullopt, std::nullopt, false},
        {"never uploaded here", std::nullopt, std::nullopt, uploaded, true},
        {"saved at the upload time", std::nullopt, uploaded, uploaded, false},
        {"saved a second later", std::nullopt, uploaded, uploaded.addSecs(1), true},
        {"saved earlier", std::nullopt, uploaded, uploaded.addSecs(-1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalShareMetadata record;
        record.lastError = c.lastError;
        record.lastUploadedNoteUpdatedAt = c.lastUploaded;
        EXPECT_EQ(record.isOutdated(c.noteUpdated), c.outdated);
    }
}

TEST(ShareLinkTest, TheIdIsOneMorePathSegmentOfTheBase)
{
    struct Case {
        const char* base;
        std::optional<QString> link;
    };
    // Slashes at the end or doubled inside the base path collapse into one before the id is added.
    // A base that is not http or https gives no link, which keeps a javascript address from
    // becoming something to click.
    const Case cases[] = {
        {"https://share.example", QStringLiteral("https://share.example/ABCDEFGHJKLMNPQR")},
        {"https://share.example/", QStringLiteral("https://share.example/ABCDEFGHJKLMNPQR")},
        {"https://example.org/app/s", QStringLiteral("https://example.org/app/s/ABCDEFGHJKLMNPQR")},
        {"https://example.org/app//s/",
         QStringLiteral("https://example.org/app/s/ABCDEFGHJKLMNPQR")},
        {"http://127.0.0.1:8080/share",
         QStringLiteral("http://127.0.0.1:8080/share/ABCDEFGHJKLMNPQR")},
        {"", std::nullopt},
        {"ftp://example.org/s", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ShareController::_buildShareLink(c.base, kShare), c.link);
    }
    // A missing section reads as an empty address, which the link builder turns into no link.
    // Blanks around a configured address are cut off.
    EXPECT_EQ(sharePageBaseUrlFromSettings(Json::object()), "");
    EXPECT_EQ(
        sharePageBaseUrlFromSettings(Json{{"sync", {{"sharePageBaseUrl", " https://s.example "}}}}),
        "https://s.example");
}

} // namespace
