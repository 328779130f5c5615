// Two devices of one account, each with its own vault, repositories, secure store, engine and
// clock, against one loopback account server. The devices are made once for the suite (the
// set-up and restore flows pay for key derivations) and every test works on notes of its own.
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_session.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/sync/data/note_sync_bridge.h"
#include "features/sync/data/push_answer.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "features/sync/data/sync_conflict_providers.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"
#include "sync_devices.h"
#include "sync_test_support.h"
#include "vault_fixture.h"

#include "core/crypto/crypto_service.h"
#include "core/providers/settings_file.h"
#include "core/storage/master_key_getter.h"
#include "core/utils/detached_task.h"
#include "core/utils/uuid.h"
#include "features/sync/data/sync_network_exception.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test::sync {
namespace {

using namespace std::chrono_literals;

class TwoDeviceSyncTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pair = new SyncDevicePair();
        server = pair->server.get();
        a = pair->a.get();
        b = pair->b.get();
    }

    static void TearDownTestSuite()
    {
        delete pair;
        pair = nullptr;
        b = a = nullptr;
        server = nullptr;
    }

    void SetUp() override
    {
        for (SyncDevice* device : {a, b}) {
            const SyncState& state = device->state()->state();
            ASSERT_TRUE(state.isEnabled) << state.errorMessage.value_or("").toStdString();
        }
        pair->bringInStep();
    }

    static NoteEntity edited(NoteEntity note, const QString& content)
    {
        note.contentJson = content;
        return note;
    }

    /// A note "Plan" that A changed on the server while B changed it locally; B in conflict.
    static QString conflictOnB()
    {
        const auto note = await(a->notes()->createNote("Plan", "agreed"));
        a->push();
        b->pull();
        await(a->notes()->updateNote(edited(a->note(note.id), "server text")));
        a->push();
        await(b->notes()->updateNote(edited(b->note(note.id), "local text")));
        b->pull();
        EXPECT_EQ(b->row(note.id)->conflictState, 1);
        return note.id;
    }

    static std::shared_ptr<SyncApiClient> clientOf(SyncDevice* device)
    {
        return device->vault.container().read(syncApiClientProvider);
    }

    /// The pending note of `device` with this title, or none.
    static std::optional<PendingNoteRecord> pendingTitled(SyncDevice* device, const QString& title)
    {
        for (const auto& record : await(device->notes()->getPendingNotesForSync())) {
            if (record.note.title == title) {
                return record;
            }
        }
        return std::nullopt;
    }

    static inline SyncDevicePair* pair = nullptr;
    static inline TestAccountServer* server = nullptr;
    static inline SyncDevice* a = nullptr;
    static inline SyncDevice* b = nullptr;
};

TEST_F(TwoDeviceSyncTest, NotesFoldersAndImagesReachTheOtherDevice)
{
    const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n two devices");
    const QString imageId = await(a->images()->storeImage(png));
    const auto folder = await(a->notes()->createFolder());
    await(a->notes()->renameFolder(folder.id, "Trips"));
    const auto note = await(a->notes()->createNote(
        "Packing", R"({"type":"image","data":{"url":"varnel://image/)" + imageId + R"("}})",
        folder.id));
    a->push();
    EXPECT_FALSE(a->isPending(note.id));

    {
        SyncLineCapture lines;
        b->pull();
        // The lines count; they never carry note text, a blob or the token.
        EXPECT_EQ(lines.starting("[sync] pull done: "),
                  QStringList{"[sync] pull done: 1 notes, 1 folders, 1 images"});
        const QString token = *await(b->store().getJwt());
        for (const QString& line : lines.lines()) {
            EXPECT_FALSE(line.contains("Packing") || line.contains("Trips") || line.contains(token))
                << line.toStdString();
        }
    }
    const NoteEntity arrived = b->note(note.id);
    EXPECT_EQ(arrived.title, "Packing");
    EXPECT_EQ(arrived.folderId, folder.id);
    EXPECT_FALSE(b->isPending(note.id));
    const auto folderOnB = await(b->notes()->getFolderById(folder.id));
    ASSERT_TRUE(folderOnB);
    EXPECT_EQ(folderOnB->name, "Trips");
    // The image file comes from the server the first time the note shows it.
    EXPECT_EQ(await(b->images()->loadImageBytes(imageId)), png);
    EXPECT_EQ(server->requestsTo("GET", "/sync/images/" + imageId).size(), 1u);
    EXPECT_EQ(await(b->images()->loadImageBytes(imageId)), png);
    EXPECT_EQ(server->requestsTo("GET", "/sync/images/" + imageId).size(), 1u);
}

TEST_F(TwoDeviceSyncTest, BothEditingANoteMarksItInConflictOnThePullingDevice)
{
    const auto note = await(a->notes()->createNote("Shared", "first"));
    a->push();
    b->pull();

    await(a->notes()->updateNote(edited(a->note(note.id), "A's words")));
    a->push();
    await(b->notes()->updateNote(edited(b->note(note.id), "B's words")));
    {
        SyncLineCapture lines;
        b->pull();
        const QStringList done = lines.starting("[sync] pull done: ");
        ASSERT_EQ(done.size(), 1);
        EXPECT_TRUE(done.front().endsWith("CONFLICT")) << done.front().toStdString();
    }
    EXPECT_EQ(b->row(note.id)->conflictState, 1);
    EXPECT_EQ(b->note(note.id).contentJson, "B's words");
    EXPECT_TRUE(await(b->notes()->getConflictedNoteIds()).contains(note.id));

    // Later changes on the server leave the conflicted note alone until it is resolved.
    await(a->notes()->updateNote(edited(a->note(note.id), "A again")));
    a->push();
    {
        SyncLineCapture lines;
        b->pull();
        EXPECT_FALSE(lines.starting("[sync] pull done: ").value(0).endsWith("CONFLICT"));
    }
    EXPECT_EQ(b->note(note.id).contentJson, "B's words");
    EXPECT_EQ(b->row(note.id)->conflictState, 1);
    // Its push is refused and it stays in conflict.
    b->push();
    EXPECT_EQ(b->row(note.id)->conflictState, 1);
    await(b->engine()->resolveNoteConflictKeepServer(note.id));
}

TEST_F(TwoDeviceSyncTest, KeepServerTakesTheServersText)
{
    const QString id = conflictOnB();
    // What the editor pane and the tree read of the conflict.
    ProviderContainer& container = b->vault.container();
    const auto states = container.read(noteConflictStateProvider, id);
    EXPECT_TRUE(spinUntil([&] { return states->latest() == 1; }));
    EXPECT_TRUE(await(container.read(conflictedNoteIdsProvider)->result()).contains(id));
    const auto serverCopy = await(container.read(serverConflictNoteProvider, id)->result());
    ASSERT_TRUE(serverCopy);
    EXPECT_EQ(serverCopy->contentJson, "server text");

    await(b->engine()->resolveNoteConflictKeepServer(id));
    EXPECT_EQ(b->note(id).contentJson, "server text");
    EXPECT_EQ(b->row(id)->conflictState, 0);
    EXPECT_FALSE(b->isPending(id));
    EXPECT_EQ(await(b->engine()->getPendingConflictCount()), 0);
    EXPECT_TRUE(spinUntil([&] { return states->latest() == 0; }));
    // The sync state recounts and invalidates the id sets once the resolution reports.
    EXPECT_TRUE(spinUntil([&] { return b->state()->state().conflictCount == 0; }));
    EXPECT_FALSE(await(container.read(conflictedNoteIdsProvider)->result()).contains(id));
}

TEST_F(TwoDeviceSyncTest, KeepLocalPushesOverTheServer)
{
    const QString id = conflictOnB();
    await(b->engine()->resolveNoteConflictKeepLocal(id));
    EXPECT_EQ(b->row(id)->conflictState, 0);
    EXPECT_FALSE(b->isPending(id));
    a->pull();
    EXPECT_EQ(a->note(id).contentJson, "local text");
}

TEST_F(TwoDeviceSyncTest, KeepLocalRefusedAgainStaysInConflict)
{
    const QString id = conflictOnB();
    // A pushed once more after B fetched the server copy: B's push is based on an older one.
    const auto userId = await(a->store().getUserId());
    const ServerItem current = server->account(*userId)->notes.at(id);
    server->respondNext(
        "GET", "/sync/notes/" + id,
        ServerResponse::json(200, {{"noteId", id.toStdString()},
                                   {"blob", current.blob.toBase64().toStdString()},
                                   {"serverUpdatedAt", current.serverUpdatedAt - 1}}));
    await(b->engine()->resolveNoteConflictKeepLocal(id));
    EXPECT_EQ(b->row(id)->conflictState, 1);
    EXPECT_EQ(b->note(id).contentJson, "local text");
    a->pull();
    EXPECT_EQ(a->note(id).contentJson, "server text");
    await(b->engine()->resolveNoteConflictKeepServer(id));
}

TEST_F(TwoDeviceSyncTest, KeepBothStoresTheServerTextAndAPendingCopy)
{
    pair->worldMs = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 30)).toMSecsSinceEpoch();
    const QString id = conflictOnB();
    await(b->engine()->resolveNoteConflictKeepBoth(id));
    EXPECT_EQ(b->note(id).contentJson, "server text");
    EXPECT_EQ(b->row(id)->conflictState, 0);
    QString copyId;
    for (const auto& record : await(b->notes()->getPendingNotesForSync())) {
        if (record.note.title == "Plan (conflict 2025-03-07 09:05)") {
            copyId = record.note.id;
            EXPECT_EQ(record.note.contentJson, "local text");
        }
    }
    ASSERT_FALSE(copyId.isEmpty());
    b->push();
    a->pull();
    EXPECT_EQ(a->note(copyId).contentJson, "local text");
}

TEST_F(TwoDeviceSyncTest, DeletingAKeepBothCopyKeepsTheImageTheyShare)
{
    const QString imageId = await(b->images()->storeImage(QByteArrayLiteral("shared picture")));
    const QString content = R"({"url":"varnel://image/)" + imageId + R"("})";
    const auto note = await(b->notes()->createNote("Photo", content));
    b->push();
    a->pull();
    await(a->notes()->updateNote(edited(a->note(note.id), content + " server")));
    a->push();
    await(b->notes()->updateNote(edited(b->note(note.id), content + " local")));
    b->pull();
    await(b->engine()->resolveNoteConflictKeepBoth(note.id));
    QString copyId;
    for (const auto& record : await(b->notes()->getPendingNotesForSync())) {
        if (record.note.title.startsWith("Photo (conflict ")) {
            copyId = record.note.id;
        }
    }
    ASSERT_FALSE(copyId.isEmpty());
    b->push();
    a->pull();

    await(b->notes()->deleteNote(copyId));
    b->push();
    a->pull();
    EXPECT_FALSE(await(a->notes()->getNoteById(copyId)).has_value());
    EXPECT_TRUE(await(b->images()->getPendingImageTombstones()).empty());
    EXPECT_EQ(await(b->images()->loadImageBytes(imageId)), "shared picture");
    EXPECT_EQ(await(a->images()->loadImageBytes(imageId)), "shared picture");
    const auto userId = await(a->store().getUserId());
    ServerAccount* account = server->account(*userId);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->images.count(imageId), 1u);
    EXPECT_EQ(account->imageTombstones.count(imageId), 0u);
}

TEST_F(TwoDeviceSyncTest, BothFolderResolutions)
{
    const auto folder = await(a->notes()->createFolder());
    await(a->notes()->renameFolder(folder.id, "Agreed"));
    a->push();
    b->pull();
    const auto conflict = [&](const QString& serverName, const QString& localName) {
        await(a->notes()->renameFolder(folder.id, serverName));
        a->push();
        await(b->notes()->renameFolder(folder.id, localName));
        b->pull();
        EXPECT_TRUE(await(b->notes()->getConflictedFolderIds()).contains(folder.id));
    };

    conflict("Server name", "Local name");
    const auto serverCopy = await(b->engine()->fetchServerFolderForConflict(folder.id));
    ASSERT_TRUE(serverCopy);
    EXPECT_EQ(serverCopy->name, "Server name");
    await(b->engine()->resolveFolderConflictKeepServer(folder.id));
    EXPECT_EQ(await(b->notes()->getFolderById(folder.id))->name, "Server name");
    EXPECT_FALSE(await(b->notes()->getConflictedFolderIds()).contains(folder.id));

    conflict("Server again", "Local again");
    await(b->engine()->resolveFolderConflictKeepLocal(folder.id));
    EXPECT_FALSE(await(b->notes()->getConflictedFolderIds()).contains(folder.id));
    a->pull();
    EXPECT_EQ(await(a->notes()->getFolderById(folder.id))->name, "Local again");
}

TEST_F(TwoDeviceSyncTest, DeletingAFolderKeepsItsSubFolderUnderTheParentOnTheOtherDevice)
{
    const auto top = await(a->notes()->createFolder());
    const auto middle = await(a->notes()->createFolder(top.id));
    const auto inner = await(a->notes()->createFolder(middle.id));
    a->push();
    b->pull();
    await(a->notes()->deleteFolder(middle.id));
    a->push();
    b->pull();
    EXPECT_FALSE(await(b->notes()->getFolderById(middle.id)).has_value());
    const auto innerOnB = await(b->notes()->getFolderById(inner.id));
    ASSERT_TRUE(innerOnB);
    EXPECT_EQ(innerOnB->parentId, top.id);
    EXPECT_TRUE(await(b->notes()->getConflictedFolderIds()).isEmpty());
}

TEST_F(TwoDeviceSyncTest, AnEditDuringThePushStaysPendingAtTheAcceptedTime)
{
    const auto note = await(a->notes()->createNote("Draft", "one"));
    // The edit lands while the push's answer is on its way back.
    std::optional<QCoro::Task<NoteEntity>> editing;
    const auto connection = QObject::connect(
        server, &TestAccountServer::answered, [&](const QString& method, const QString& path, int) {
            if (method == "POST" && path == "/sync/push" && !editing) {
                editing.emplace(a->notes()->updateNote(edited(a->note(note.id), "two")));
            }
        });
    a->push();
    QObject::disconnect(connection);
    ASSERT_TRUE(editing);
    await(std::move(*editing));

    const auto row = a->row(note.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syncStatus, "pending");
    const auto userId = await(a->store().getUserId());
    EXPECT_EQ(row->lastSyncedServerUpdatedAt,
              server->account(*userId)->notes.at(note.id).serverUpdatedAt);

    server->clearRequests();
    a->push();
    EXPECT_FALSE(a->isPending(note.id));
    EXPECT_EQ(a->row(note.id)->conflictState, 0);
    b->pull();
    EXPECT_EQ(b->note(note.id).contentJson, "two");
}

TEST_F(TwoDeviceSyncTest, NothingPendingSendsNothing)
{
    const qint64 wallTime = await(a->store().getLastSyncWallTime());
    int successes = 0;
    const auto engine = a->engine();
    const auto previous = engine->onSyncSuccess;
    engine->onSyncSuccess = [&] { ++successes; };
    SyncLineCapture lines;
    await(a->engine()->triggerPush());
    EXPECT_EQ(lines.lines(), QStringList{"[sync] push: nothing pending"});
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(await(a->store().getLastSyncWallTime()), wallTime);
    engine->onSyncSuccess = previous;
}

// A pull tells the views which rows it wrote, and a pull that wrote nothing tells them nothing:
// the tree and the panes reload only those rows.
TEST_F(TwoDeviceSyncTest, APullSignalsOnlyTheRowsItWroteAndNothingWhenItWroteNothing)
{
    ProviderContainer& onB = b->vault.container();
    QObject watcher;
    auto watch = listen(onB, workspaceProvider, &watcher, [] {});
    (void)b->state();
    const auto note = await(a->notes()->createNote("From A", "text"));
    a->push();
    const int before = onB.read(workspaceProvider).refreshCounter;
    await(b->engine()->triggerPull());
    const WorkspaceData& pulled = onB.read(workspaceProvider);
    EXPECT_EQ(pulled.refreshCounter, before + 1);
    ASSERT_TRUE(pulled.refreshScope.has_value());
    EXPECT_EQ(pulled.refreshScope->noteIds, QStringList{note.id});
    EXPECT_TRUE(pulled.refreshScope->folderIds.isEmpty());

    await(b->engine()->triggerPull());
    EXPECT_EQ(onB.read(workspaceProvider).refreshCounter, before + 1);
}

// A push of plain edits leaves the views as they are: only one that raises or settles a
// conflict reloads them for the conflict marks.
TEST_F(TwoDeviceSyncTest, APushReloadsTheViewsOnlyWhenTheConflictsChange)
{
    ProviderContainer& onB = b->vault.container();
    QObject watcher;
    auto watch = listen(onB, workspaceProvider, &watcher, [] {});
    (void)b->state();
    const auto note = await(b->notes()->createNote("Written on B", "text"));
    const int before = onB.read(workspaceProvider).refreshCounter;
    b->push();
    EXPECT_FALSE(b->isPending(note.id));
    EXPECT_EQ(onB.read(workspaceProvider).refreshCounter, before);

    // A changes the note meanwhile: B's next edit meets it on the server as a conflict.
    a->pull();
    await(a->notes()->updateNote(edited(a->note(note.id), "from A")));
    a->push();
    await(b->notes()->updateNote(edited(b->note(note.id), "from B")));
    b->push();
    EXPECT_EQ(b->row(note.id)->conflictState, 1);
    const WorkspaceData& afterConflict = onB.read(workspaceProvider);
    EXPECT_EQ(afterConflict.refreshCounter, before + 1);
    EXPECT_FALSE(afterConflict.refreshScope.has_value());
}

TEST_F(TwoDeviceSyncTest, AnUnlockWhoseTokenIsRefusedLogsInOnce)
{
    server->revokeTokens();
    await(a->engine()->onUnlock());
    EXPECT_EQ(server->requestsTo("POST", "/auth/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("GET", "/sync/pull").size(), 2u);

    // Refused again after the fresh login: one line, and no third attempt.
    server->clearRequests();
    server->revokeTokens();
    server->failNext("GET", "/sync/pull", 401, "still refused", 2);
    SyncLineCapture lines;
    await(a->engine()->onUnlock());
    EXPECT_EQ(server->requestsTo("POST", "/auth/login").size(), 1u);
    const QStringList failed = lines.starting("Sync on unlock failed: ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front(),
              "Sync on unlock failed: SyncApiException: pull failed: 401 still refused");
    EXPECT_FALSE(failed.front().contains('\n'));
    a->pull();
    // The other device's token went with the revocation too.
    await(b->engine()->authenticate());
}

TEST_F(TwoDeviceSyncTest, ServerFailuresReachTheSyncState)
{
    const auto state = a->state();
    server->failNext("GET", "/sync/pull", 429, "slow down");
    await(state->syncNow());
    EXPECT_EQ(state->state().activity, SyncActivityStatus::throttled);
    EXPECT_EQ(state->state().errorMessage, syncThrottledMessage());

    await(a->notes()->createNote("Fails once", ""));
    server->failNext("POST", "/sync/push", 500, "disk full");
    await(state->syncNow());
    EXPECT_EQ(state->state().activity, SyncActivityStatus::error);
    EXPECT_EQ(state->state().errorMessage, "SyncApiException: push failed: 500 disk full");

    await(state->syncNow());
    EXPECT_EQ(state->state().activity, SyncActivityStatus::idle);
    EXPECT_FALSE(state->state().errorMessage);
}

TEST_F(TwoDeviceSyncTest, TicksDuringALongPassRunOnePass)
{
    const auto engine = a->engine();
    ASSERT_TRUE(a->timers->pending() > 0);
    // The second tick comes while the first pass waits for the server's pull answer.
    bool secondTick = false;
    const auto connection = QObject::connect(
        server, &TestAccountServer::answered, [&](const QString& method, const QString& path, int) {
            if (method == "GET" && path == "/sync/pull" && !secondTick) {
                secondTick = true;
                a->timers->advance(SyncService::syncInterval);
            }
        });
    a->timers->advance(SyncService::syncInterval);
    EXPECT_TRUE(spinUntil([&] { return secondTick && !engine->timerRunActive(); }));
    VaultFixture::drainEvents();
    QObject::disconnect(connection);
    EXPECT_EQ(server->requestsTo("GET", "/sync/pull").size(), 1u);
    EXPECT_EQ(engine->pendingOperations(), 0);
    EXPECT_TRUE(a->state()->state().nextSyncAt.has_value());
}

TEST_F(TwoDeviceSyncTest, LockDuringAPassIsIdleAtOnceAndStaysIdle)
{
    const auto engine = a->engine();
    std::vector<bool> busy;
    const auto previous = engine->onBusyChanged;
    engine->onBusyChanged = [&](bool value) { busy.push_back(value); };
    auto pulling = engine->triggerPull();
    EXPECT_EQ(engine->pendingOperations(), 1);
    engine->onLock();
    EXPECT_EQ(engine->pendingOperations(), 0);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    await(std::move(pulling));
    EXPECT_EQ(engine->pendingOperations(), 0);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // The engine comes back as the next unlock would bring it, and reports its first login of
    // that unlock once.
    engine->onBusyChanged = previous;
    int logins = 0;
    const auto counting = QObject::connect(engine.get(), &SyncService::loggedIn, [&] { ++logins; });
    await(engine->onUnlock());
    EXPECT_EQ(logins, 1);
    a->pull();
    EXPECT_EQ(logins, 1);
    QObject::disconnect(counting);
}

TEST_F(TwoDeviceSyncTest, AFailedSyncAllReachesItsCallerAndTheQueueGoesOn)
{
    const auto note = await(a->notes()->createNote("After a failure", ""));
    server->failNext("GET", "/sync/pull", 500, "down");
    const auto failure = failureOf<SyncApiException>(a->engine()->syncAll());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "pull failed: 500 down");
    await(a->engine()->triggerPush());
    EXPECT_FALSE(a->isPending(note.id));
}

TEST_F(TwoDeviceSyncTest, AnswersForIdsThePushDidNotSendAreIgnored)
{
    const auto synced = await(a->notes()->createNote("Synced", ""));
    const auto bystander = await(a->notes()->createNote("Bystander", ""));
    a->push();
    const auto syncedBefore = a->row(synced.id)->lastSyncedServerUpdatedAt;
    const auto sent = await(a->notes()->createNote("Sent", ""));
    // The answer also names two notes the push did not carry.
    const qint64 later = pair->worldMs + 5000;
    server->respondNext(
        "POST", "/sync/push",
        ServerResponse::json(
            200, {{"accepted",
                   {{{"noteId", sent.id.toStdString()}, {"serverUpdatedAt", later}},
                    {{"noteId", synced.id.toStdString()}, {"serverUpdatedAt", later}}}},
                  {"conflicts",
                   {{{"noteId", bystander.id.toStdString()},
                     {"serverUpdatedAt", later},
                     {"blob", QByteArray("someone else's").toBase64().toStdString()}}}}}));
    SyncLineCapture lines;
    a->push();
    EXPECT_EQ(lines.starting("[sync] push: ignored "),
              QStringList{"[sync] push: ignored 2 answered ids that were not sent"});
    EXPECT_FALSE(a->isPending(sent.id));
    EXPECT_EQ(a->row(synced.id)->lastSyncedServerUpdatedAt, syncedBefore);
    EXPECT_EQ(a->row(bystander.id)->conflictState, 0);
    // The server never stored `sent`: the next edit carries it again.
    await(a->notes()->updateNote(edited(a->note(sent.id), "again")));
}

TEST_F(TwoDeviceSyncTest, ServerIdsOutsideTheImagesFolderTouchNoFile)
{
    const QString outside = QDir(a->vault.dataRoot()).filePath("escape.enc");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    server->respondNext("GET", "/sync/pull",
                        ServerResponse::json(
                            200, {{"notes", nlohmann::ordered_json::array()},
                                  {"tombstones", nlohmann::ordered_json::array()},
                                  {"imageTombstones",
                                   {{{"imageId", "../escape"}, {"deletedAt", pair->worldMs}},
                                    {{"imageId", "..%2Fescape"}, {"deletedAt", pair->worldMs}}}}}));
    a->pull();
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(PushAnswerTest, ReadsOnlyWhatWasSentAndTakesALostAnswerAsAccepted)
{
    const QHash<QString, QByteArray> sent{{kNote, "blob one"}, {kNote2, "blob two"}};
    const std::vector<AcceptedNote> accepted{{kNote, 10}, {kFolder, 11}};
    const std::vector<ServerConflict> conflicts{
        {kNote2, "blob two", 12}, {kImage, "stray", 13}, {kNote, "someone else's", 14}};
    const PushAnswer answer =
        readPushAnswer(sent, accepted, conflicts, &AcceptedNote::noteId, &ServerConflict::noteId);
    // The conflict whose server copy is the very blob sent is the lost answer of an earlier send.
    EXPECT_EQ(answer.accepted,
              (std::vector<std::pair<QString, qint64>>{{kNote, 10}, {kNote2, 12}}));
    EXPECT_EQ(answer.conflicts, QStringList{kNote});
    EXPECT_EQ(answer.ignored, 2);
}

TEST_F(TwoDeviceSyncTest, TombstonesFromADeviceWhoseClockRunsAheadDoNotHideLaterEdits)
{
    const auto doomed = await(a->notes()->createNote("Doomed", ""));
    const auto kept = await(a->notes()->createNote("Kept", "before"));
    a->push();
    b->pull();

    a->clockOffsetMs = 24 * 3600 * 1000;
    await(a->notes()->deleteNote(doomed.id));
    a->push();
    a->clockOffsetMs = 0;
    b->pull();
    EXPECT_FALSE(await(b->notes()->getNoteById(doomed.id)).has_value());
    EXPECT_LT(await(b->store().getLastSyncCursor()), pair->worldMs + 3600 * 1000);

    pair->worldMs += 60000;
    await(a->notes()->updateNote(edited(a->note(kept.id), "after")));
    a->push();
    b->pull();
    EXPECT_EQ(b->note(kept.id).contentJson, "after");
}

TEST_F(TwoDeviceSyncTest, RegistrationAnswered409JoinsTheAccount)
{
    // B forgets its device, as a device whose registration was lost would.
    auto& backend = b->vault.store();
    const auto deviceBefore = await(b->store().getDeviceId());
    await(backend.remove(SecureStorageService::deviceIdKey));
    server->clearRequests();

    // A 500 whose body mentions 409 is a failure, not the account's answer.
    server->failNext("POST", "/devices/register", 500, "409 in a body");
    const auto failure = failureOf<SyncApiException>(b->engine()->registerAndEnable("Laptop"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "registerDevice failed: 500 409 in a body");
    EXPECT_EQ(server->requestsTo("POST", "/devices/register").size(), 1u);
    EXPECT_FALSE(await(b->store().getDeviceId()).has_value());

    server->clearRequests();
    backend.clearLog();
    await(b->engine()->registerAndEnable("Laptop"));
    const auto registrations = server->requestsTo("POST", "/devices/register");
    ASSERT_EQ(registrations.size(), 2u);
    const auto joinForm = nlohmann::ordered_json::parse(registrations[1].body.toStdString());
    EXPECT_TRUE(joinForm.contains("signature")) << joinForm.dump();
    EXPECT_FALSE(joinForm.contains("seedWrappedMasterKey")) << joinForm.dump();
    const auto deviceAfter = await(b->store().getDeviceId());
    ASSERT_TRUE(deviceAfter);
    EXPECT_NE(deviceAfter, deviceBefore);
    QStringList written;
    for (const QString& entry : backend.log()) {
        if (entry.startsWith("write ")) {
            written << entry.mid(6).section('=', 0, 0);
        }
    }
    const QStringList expectedOrder{
        SecureStorageService::deviceIdKey, SecureStorageService::devicePubKeyKey,
        SecureStorageService::deviceNameKey, SecureStorageService::syncEnabledKey};
    EXPECT_EQ(written.mid(0, 4), expectedOrder);
}

TEST_F(TwoDeviceSyncTest, DisablingSyncForgetsTheStateAndSilencesConflicts)
{
    const QString id = await(b->notes()->createNote("While off", "")).id;
    const auto state = b->state();
    // The pane's save item follows the switch through its bridge.
    const auto bridge = b->vault.container().read(noteSyncBridgeProvider);
    EXPECT_TRUE(bridge->isSyncEnabled());
    int switched = 0;
    // Bound to the test's frame: later tests switch sync too.
    QObject context;
    QObject::connect(bridge.get(), &NoteSyncBridge::syncEnabledChanged, &context,
                     [&] { ++switched; });
    await(state->disableSync());
    EXPECT_FALSE(bridge->isSyncEnabled());
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(b->vault.store().entries().value(SecureStorageService::syncEnabledKey), "false");
    EXPECT_EQ(await(b->store().getLastSyncCursor()), 0);
    EXPECT_EQ(await(b->store().getLastSyncWallTime()), 0);
    EXPECT_EQ(state->state(), SyncState{});
    EXPECT_FALSE(await(b->engine()->fetchServerNoteForConflict(id)).has_value());
    server->clearRequests();
    await(b->engine()->resolveNoteConflictKeepLocal(id));
    await(b->engine()->triggerPush());
    EXPECT_TRUE(server->requests().empty());

    await(state->enableSync("Laptop"));
    EXPECT_TRUE(state->state().isEnabled);
    EXPECT_TRUE(bridge->isSyncEnabled());
    EXPECT_EQ(switched, 2);
    EXPECT_FALSE(b->isPending(id));
}

// Off and on again: the items set aside are counted from the first pull of Enable on, while they
// stay set aside; a note deleted while sync was off stays deleted: that pull does not bring it
// back before the push takes the deletion to the server.
TEST_F(TwoDeviceSyncTest, DisableThenEnableKeepsTheSetAsideCountAndTheDeletionsMadeMeanwhile)
{
    ServerAccount* account = server->account(*await(b->store().getUserId()));
    const QString unopenable = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000e1");
    account->notes[unopenable] = {QByteArray(1, '\x01'), account->stamp(server->nowMs())};
    const auto doomed = await(a->notes()->createNote("Deleted while off", ""));
    a->push();
    const auto state = b->state();
    await(state->syncNow());
    ASSERT_TRUE(b->row(doomed.id).has_value());
    ASSERT_GE(state->state().unopenedCount, 1);

    await(state->disableSync());
    await(b->notes()->deleteNote(doomed.id));
    await(state->enableSync("Laptop"));
    EXPECT_TRUE(state->state().isEnabled);
    // A pull from the start sees every item: the one that does not open is all that is set
    // aside.
    EXPECT_EQ(state->state().unopenedCount, 1);
    EXPECT_FALSE(b->row(doomed.id).has_value());
    EXPECT_EQ(account->notes.count(doomed.id), 0u);
    await(state->syncNow());
    EXPECT_FALSE(b->row(doomed.id).has_value());
    EXPECT_EQ(state->state().unopenedCount, 1);

    account->notes.erase(unopenable);
    a->pull();
    EXPECT_FALSE(await(a->notes()->getNoteById(doomed.id)).has_value());
}

TEST_F(TwoDeviceSyncTest, ADeletionFromAnotherDeviceKeepsUnsyncedLocalTextAsANewNote)
{
    pair->worldMs = QDateTime(QDate(2025, 4, 2), QTime(10, 15, 20)).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        bool inConflict;
    };
    const Case cases[] = {{"edited offline", false}, {"in conflict", true}};
    const int keptBefore = b->engine()->keptDeletedNoteCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = await(a->notes()->createNote(QString("Shopping ") + c.name, "milk"));
        a->push();
        b->pull();
        if (c.inConflict) {
            await(a->notes()->updateNote(edited(a->note(note.id), "milk, eggs")));
            a->push();
        }
        await(b->notes()->updateNote(edited(b->note(note.id), "milk, bread")));
        if (c.inConflict) {
            b->pull();
            ASSERT_EQ(b->row(note.id)->conflictState, 1);
        }
        await(a->notes()->deleteNote(note.id));
        a->push();
        SyncLineCapture lines;
        b->pull();
        EXPECT_FALSE(b->row(note.id).has_value());
        const auto copy = pendingTitled(b, note.title + " (conflict 2025-04-02 10:15)");
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->note.contentJson, "milk, bread");
        EXPECT_EQ(lines.starting("[sync] pull: note " + note.id).size(), 1u);
        b->push();
        a->pull();
        EXPECT_EQ(a->note(copy->note.id).contentJson, "milk, bread");
    }
    EXPECT_EQ(b->engine()->keptDeletedNoteCount(), keptBefore + 2);
    // The sync state reads the count after the next pass.
    await(b->state()->syncNow());
    EXPECT_EQ(b->state()->state().keptDeletedCount, keptBefore + 2);
    // A synced note is simply deleted.
    const auto plain = await(a->notes()->createNote("Plain", "gone"));
    a->push();
    b->pull();
    await(a->notes()->deleteNote(plain.id));
    a->push();
    b->pull();
    EXPECT_FALSE(b->row(plain.id).has_value());
    EXPECT_FALSE(pendingTitled(b, "Plain (conflict 2025-04-02 10:15)"));
}

TEST_F(TwoDeviceSyncTest, ItemsThatDoNotOpenAreSetAsideAndThePassGoesOn)
{
    const auto readable = await(a->notes()->createNote("Readable", "fine"));
    a->push();
    const auto userId = await(a->store().getUserId());
    ServerAccount* account = server->account(*userId);
    // Blobs no device of the account opens: one sealed for another note, one under another key.
    const QString misplaced = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    const QString foreign = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002");
    const QString foreignFolder = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000003");
    CryptoService crypto(initSodium());
    const SecureKey otherKey = crypto.generateRandomKey();
    account->notes[misplaced] = {account->notes.at(readable.id).blob,
                                 account->stamp(server->nowMs())};
    account->notes[foreign] = {
        crypto.encryptWithAadSync(R"({"title":"x","contentJson":"y"})", otherKey, foreign.toUtf8()),
        account->stamp(server->nowMs())};
    account->folders[foreignFolder] = {
        crypto.encryptWithAadSync(R"({"name":"x"})", otherKey, foreignFolder.toUtf8()),
        account->stamp(server->nowMs())};
    const qint64 lastStamp = account->lastStamp;
    // A local deletion waits on B: the pass must still carry it.
    const auto doomed = await(b->notes()->createNote("Doomed", ""));
    b->push();
    await(b->notes()->deleteNote(doomed.id));

    const auto state = b->state();
    const qint64 unopenedBefore = state->state().unopenedCount;
    SyncLineCapture lines;
    await(state->syncNow());
    EXPECT_EQ(state->state().activity, SyncActivityStatus::idle);
    EXPECT_FALSE(state->state().errorMessage);
    EXPECT_EQ(state->state().unopenedCount, unopenedBefore + 3);
    const QStringList setAside = lines.starting("[sync] pull: set aside ");
    ASSERT_EQ(setAside.size(), 3);
    EXPECT_TRUE(setAside[0].startsWith("[sync] pull: set aside note " + misplaced))
        << setAside[0].toStdString();
    EXPECT_TRUE(setAside[2].startsWith("[sync] pull: set aside folder " + foreignFolder))
        << setAside[2].toStdString();
    EXPECT_EQ(b->note(readable.id).contentJson, "fine");
    EXPECT_GE(await(b->store().getLastSyncCursor()), lastStamp);
    EXPECT_EQ(account->noteTombstones.count(doomed.id), 1u);
    // The next pass does not meet them again.
    lines.clear();
    await(state->syncNow());
    EXPECT_TRUE(lines.starting("[sync] pull: set aside ").isEmpty());
    account->notes.erase(misplaced);
    account->notes.erase(foreign);
    account->folders.erase(foreignFolder);

    // A pull that fails keeps nothing from the push.
    const auto written = await(b->notes()->createNote("Written while the pull fails", ""));
    server->failNext("GET", "/sync/pull", 500, "down");
    await(state->syncNow());
    EXPECT_EQ(state->state().errorMessage, "SyncApiException: pull failed: 500 down");
    EXPECT_FALSE(b->isPending(written.id));
}

// Every way a blob can fail to open, met where sync opens blobs: a pull sets the item aside,
// pending here or not, and goes on; a push answer's conflict that carries one is the item's
// deletion on the server (its local text lives on as a new note); a conflict's server copy is
// missing. None of them fails a pass.
TEST_F(TwoDeviceSyncTest, BlobsThatDoNotOpenAreOneCaseInPullsPushAnswersAndConflicts)
{
    pair->worldMs = QDateTime(QDate(2025, 5, 6), QTime(7, 8, 30)).toMSecsSinceEpoch();
    CryptoService crypto(initSodium());
    const SecureKey otherKey = crypto.generateRandomKey();
    const SecureKey& accountKey = *b->vault.bootstrap().masterKey();
    const QString elsewhere = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000f");
    const QByteArray item = R"({"title":"x","contentJson":"y"})";
    const auto base64 = [](const QByteArray& bytes) { return bytes.toBase64().toStdString(); };
    struct Case {
        const char* name;
        /// The blob as it travels, for an item with this id.
        std::function<std::string(const QString& id)> wire;
    };
    const Case cases[] = {
        {"empty", [](const QString&) { return std::string(); }},
        {"1 byte", [&](const QString&) { return base64(QByteArray(1, '\x01')); }},
        {"39 bytes", [&](const QString&) { return base64(QByteArray(39, '\x27')); }},
        {"bad Base64", [](const QString&) { return std::string("not Base64!"); }},
        {"another key",
         [&](const QString& id) {
             return base64(crypto.encryptWithAadSync(item, otherKey, id.toUtf8()));
         }},
        {"another id's blob",
         [&](const QString&) {
             return base64(crypto.encryptWithAadSync(item, accountKey, elsewhere.toUtf8()));
         }},
        {"not JSON inside",
         [&](const QString& id) {
             return base64(crypto.encryptWithAadSync("title: x", accountKey, id.toUtf8()));
         }},
        {"no title inside",
         [&](const QString& id) {
             return base64(
                 crypto.encryptWithAadSync(R"({"contentJson":"y"})", accountKey, id.toUtf8()));
         }},
    };
    const auto state = b->state();
    ServerAccount* account = server->account(*await(b->store().getUserId()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);

        // Pulled: one item new here, one whose server version is newer than the one pending
        // here.
        const auto pending = await(b->notes()->createNote("Pending " + name, "mine"));
        b->push();
        await(b->notes()->updateNote(edited(b->note(pending.id), "mine, edited")));
        const QString fresh = newUuidV4();
        const qint64 stamp = account->stamp(server->nowMs());
        server->respondNext(
            "GET", "/sync/pull",
            ServerResponse::json(200, {{"notes",
                                        {{{"noteId", fresh.toStdString()},
                                          {"blob", c.wire(fresh)},
                                          {"serverUpdatedAt", stamp}},
                                         {{"noteId", pending.id.toStdString()},
                                          {"blob", c.wire(pending.id)},
                                          {"serverUpdatedAt", stamp}}}},
                                       {"tombstones", nlohmann::ordered_json::array()}}));
        const qint64 setAsideBefore = state->state().unopenedCount;
        {
            SyncLineCapture lines;
            await(state->syncNow());
            EXPECT_EQ(state->state().activity, SyncActivityStatus::idle)
                << state->state().errorMessage.value_or("").toStdString();
            EXPECT_EQ(state->state().unopenedCount, setAsideBefore + 2);
            EXPECT_EQ(lines.starting("[sync] pull: set aside note ").size(), 2u);
            EXPECT_FALSE(lines.starting("[sync] pull done: ").value(0).endsWith("CONFLICT"));
        }
        EXPECT_FALSE(b->row(fresh).has_value());
        EXPECT_EQ(b->row(pending.id)->conflictState, 0);
        EXPECT_EQ(b->note(pending.id).contentJson, "mine, edited");
        EXPECT_GE(await(b->store().getLastSyncCursor()), stamp);

        // In a push answer: the server no longer holds the note as this device knows it.
        const auto sent = await(b->notes()->createNote("Sent " + name, "kept text"));
        server->respondNext(
            "POST", "/sync/push",
            ServerResponse::json(200, {{"accepted", nlohmann::ordered_json::array()},
                                       {"conflicts",
                                        {{{"noteId", sent.id.toStdString()},
                                          {"serverUpdatedAt", stamp},
                                          {"blob", c.wire(sent.id)}}}}}));
        {
            SyncLineCapture lines;
            await(state->syncNow());
            EXPECT_EQ(state->state().activity, SyncActivityStatus::idle)
                << state->state().errorMessage.value_or("").toStdString();
            EXPECT_EQ(lines.starting("[sync] push: note " + sent.id + " is gone").size(), 1u);
        }
        EXPECT_FALSE(b->row(sent.id).has_value());
        const auto copy = pendingTitled(b, sent.title + " (conflict 2025-05-06 07:08)");
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->note.contentJson, "kept text");
        EXPECT_EQ(b->row(copy->note.id)->conflictState, 0);

        // A conflict's server copy: missing, as when it cannot be fetched; Keep Server then
        // fails and leaves the local text in conflict.
        const QString conflicted = conflictOnB();
        const auto serverCopy = ServerResponse::json(200, {{"noteId", conflicted.toStdString()},
                                                           {"blob", c.wire(conflicted)},
                                                           {"serverUpdatedAt", stamp}});
        server->respondNext("GET", "/sync/notes/" + conflicted, serverCopy);
        {
            SyncLineCapture lines;
            EXPECT_FALSE(await(b->engine()->fetchServerNoteForConflict(conflicted)).has_value());
            EXPECT_EQ(lines.starting("[sync] the server's copy of note " + conflicted).size(), 1u);
        }
        server->respondNext("GET", "/sync/notes/" + conflicted, serverCopy);
        EXPECT_THROW(await(b->engine()->resolveNoteConflictKeepServer(conflicted)), Error);
        EXPECT_EQ(b->note(conflicted).contentJson, "local text");
        EXPECT_EQ(b->row(conflicted)->conflictState, 1);
        await(b->engine()->resolveNoteConflictKeepServer(conflicted));
        b->push();
    }
}

/// A document of one paragraph with this text, as the editor stores it.
QString paragraphDocument(const QString& text)
{
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                          R"("data":{"delta":[%1]}}]}})")
        .arg(text.isEmpty() ? QString() : QStringLiteral(R"({"insert":"%1"})").arg(text));
}

// Typing in a note that the other device deletes: nothing typed is written under the deleted
// id (strict servers refuse that id, and every push would fail on it). It lives on in a note of
// its own, titled as conflict copies are, and the editor goes on in that note without losing a
// key. Both ways a person types: without a pause (the save comes after the pull has deleted the
// synced note), and in bursts (the pull meets the saved but unpushed text and keeps it).
TEST_F(TwoDeviceSyncTest, TypingInANoteTheOtherDeviceDeletesGoesOnInANoteOfItsOwn)
{
    pair->worldMs = QDateTime(QDate(2025, 6, 1), QTime(18, 30)).toMSecsSinceEpoch();
    ServerAccount* account = server->account(*await(b->store().getUserId()));
    account->refusesDeletedIds = true;
    struct Case {
        const char* name;
        bool bursts;
    };
    const Case cases[] = {{"typing on", false}, {"bursts", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note =
            await(a->notes()->createNote(QString("Diary ") + c.name, paragraphDocument(QString())));
        a->push();
        b->pull();

        scrivlet::test::FakeTimerSource timers;
        auto session = std::make_unique<NoteSession>(b->vault.container(), timers, note.id);
        NoteSession* s = session.get();
        // As the pane does on every build.
        QObject::connect(s, &NoteSession::changed, s, [s] { (void)s->readConflict(); });
        QObject::connect(s, &NoteSession::conflictChanged, s, [s] { (void)s->readConflict(); });
        QObject::connect(s, &NoteSession::titleReplaced, s,
                         [s](const QString& title) { s->setTitleText(title); });
        s->start();
        timers.advance(50);
        ASSERT_TRUE(spinUntil([&] { return s->isEditorReady() && !s->isLoading(); }));
        // A key at the end of the text, a quarter of a second after the one before.
        QString typed;
        const auto key = [&](QChar ch) {
            auto& editor = *s->editorState();
            const auto paragraph = editor.getNodeAtPath({0});
            auto t = editor.transaction();
            t.insertText(paragraph, int(paragraph->delta()->toPlainText().size()), QString(ch));
            editor.apply(t);
            typed += ch;
            timers.advance(250);
        };
        const auto settled = [&] {
            return spinUntil([&] {
                timers.advance(0);
                return !s->isSaving() && !s->hasUnsavedContent();
            });
        };
        const auto deleteOnA = [&] {
            await(a->notes()->deleteNote(note.id));
            a->push();
            await(b->engine()->triggerPull());
        };

        if (c.bursts) {
            for (QChar ch : QStringLiteral("milk")) {
                key(ch);
            }
            // The save's push does not get through: the text is saved here, not yet there. The
            // failure is B's alone once its push has come (A pushes right after).
            const auto pushes = server->requestsTo("POST", "/sync/push").size();
            server->failNext("POST", "/sync/push", 503, "busy");
            timers.advance(1000);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(spinUntil(
                [&] { return server->requestsTo("POST", "/sync/push").size() > pushes; }));
            ASSERT_TRUE(spinUntil([&] { return b->engine()->pendingOperations() == 0; }));
            ASSERT_TRUE(b->isPending(note.id));
            deleteOnA();
            // The next burst begins as soon as the refresh has shown what the pull kept.
            ASSERT_TRUE(spinUntil([&] { return s->noteId() != note.id; }));
            for (QChar ch : QStringLiteral(", eggs")) {
                key(ch);
            }
        } else {
            for (QChar ch : QStringLiteral("milk")) {
                key(ch);
            }
            deleteOnA();
            EXPECT_FALSE(b->row(note.id).has_value());
            for (QChar ch : QStringLiteral(", eggs")) {
                key(ch);
            }
        }
        timers.advance(1000);
        ASSERT_TRUE(settled());

        EXPECT_FALSE(b->row(note.id).has_value());
        ASSERT_TRUE(s->noteId());
        const QString copyId = *s->noteId();
        EXPECT_NE(copyId, note.id);
        const NoteEntity copy = b->note(copyId);
        EXPECT_EQ(copy.title, note.title + " (conflict 2025-06-01 18:30)");
        EXPECT_EQ(copy.contentJson, paragraphDocument(typed));
        EXPECT_EQ(s->titleText(), copy.title);

        // Every pass goes on; the other device gets the kept note, and the deleted id stays
        // deleted on the server.
        ASSERT_TRUE(spinUntil([&] { return b->engine()->pendingOperations() == 0; }));
        await(b->state()->syncNow());
        EXPECT_EQ(b->state()->state().activity, SyncActivityStatus::idle)
            << b->state()->state().errorMessage.value_or("").toStdString();
        EXPECT_FALSE(b->isPending(copyId));
        a->pull();
        EXPECT_EQ(a->note(copyId).contentJson, paragraphDocument(typed));
        EXPECT_EQ(account->notes.count(note.id), 0u);
        session.reset();
        VaultFixture::drainEvents();
    }
    account->refusesDeletedIds = false;
}

TEST_F(TwoDeviceSyncTest, AFolderRenamedDuringThePushStaysPendingAndReachesTheServer)
{
    const auto folder = await(a->notes()->createFolder());
    // The rename is stored while the server holds the push it read the folder for.
    bool renamed = false;
    const auto connection = QObject::connect(
        server, &TestAccountServer::received, [&](const QString& method, const QString& path) {
            if (method == "POST" && path == "/sync/push" && !renamed) {
                renamed = true;
                await(a->notes()->renameFolder(folder.id, "Renamed in flight"));
            }
        });
    a->push();
    QObject::disconnect(connection);
    ASSERT_TRUE(renamed);
    const auto pending = await(a->notes()->getPendingFoldersForSync());
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(), [&](const PendingFolderRecord& r) {
        return r.folder.id == folder.id;
    }));
    a->push();
    b->pull();
    EXPECT_EQ(await(b->notes()->getFolderById(folder.id))->name, "Renamed in flight");
}

TEST_F(TwoDeviceSyncTest, AnEditWhileKeepLocalRunsStaysPending)
{
    const QString id = conflictOnB();
    await(b->notes()->setNoteConflictState(id, 2));
    // The edit is stored while the server holds the push of the version read before it.
    bool editing = false;
    const auto connection = QObject::connect(
        server, &TestAccountServer::received, [&](const QString& method, const QString& path) {
            if (method == "POST" && path == "/sync/push" && !editing) {
                editing = true;
                await(b->notes()->updateNote(edited(b->note(id), "edited while keep local ran")));
            }
        });
    await(b->engine()->resolveNoteConflictKeepLocal(id));
    QObject::disconnect(connection);
    ASSERT_TRUE(editing);
    EXPECT_EQ(b->row(id)->conflictState, 0);
    EXPECT_TRUE(b->isPending(id));
    b->push();
    a->pull();
    EXPECT_EQ(a->note(id).contentJson, "edited while keep local ran");
}

TEST_F(TwoDeviceSyncTest, APushWhoseAnswerWasLostIsNoConflictWithItself)
{
    const auto client = clientOf(a);
    const auto deadlines = std::make_shared<ManualTimerSource>();
    const auto createNotes = [&](const QString& prefix) {
        std::vector<NoteEntity> notes;
        for (int i = 0; i < 5; ++i) {
            notes.push_back(await(a->notes()->createNote(prefix + QString::number(i), "text")));
        }
        return notes;
    };
    const auto expectSyncedWithoutConflict = [&](const std::vector<NoteEntity>& notes) {
        for (const auto& note : notes) {
            EXPECT_FALSE(a->isPending(note.id)) << note.title.toStdString();
            EXPECT_EQ(a->row(note.id)->conflictState, 0) << note.title.toStdString();
        }
        EXPECT_EQ(await(a->engine()->getPendingConflictCount()), 0);
    };

    {
        SCOPED_TRACE("timed out: stored, answer never sent");
        const auto notes = createNotes("Timed out ");
        client->setDeadline(60s, deadlines);
        server->dropNextAnswer("POST", "/sync/push");
        const auto failure = std::make_shared<std::optional<QString>>();
        runDetached(
            [](std::shared_ptr<SyncService> engine,
               std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
                try {
                    co_await engine->push(false);
                } catch (const std::exception& e) {
                    *out = errorText(e);
                }
            }(a->engine(), failure),
            "push");
        // The server has stored the notes; its answer never leaves.
        ASSERT_TRUE(spinUntil([&] {
            return deadlines->pending() > 0 && !server->requestsTo("POST", "/sync/push").empty();
        }));
        deadlines->advance(60s);
        ASSERT_TRUE(spinUntil([&] { return failure->has_value(); }));
        EXPECT_EQ(**failure, "SyncApiException: push failed: the server did not answer in time");
        client->setDeadline(syncRequestDeadline, realWaitSource());
        // The next push meets the server's copies as conflicts: they are this device's own.
        a->push();
        expectSyncedWithoutConflict(notes);
    }
    {
        SCOPED_TRACE("locked while the answer was on its way");
        const auto notes = createNotes("Locked ");
        const auto engine = a->engine();
        const auto connection =
            QObject::connect(server, &TestAccountServer::answered,
                             [&](const QString& method, const QString& path, int) {
                                 if (method == "POST" && path == "/sync/push") {
                                     engine->onLock();
                                 }
                             });
        EXPECT_TRUE(failureOf<SyncStoppedError>(engine->push(false)));
        QObject::disconnect(connection);
        EXPECT_TRUE(a->isPending(notes[0].id));
        // The unlock's first sync pulls them first.
        SyncLineCapture lines;
        await(engine->onUnlock());
        EXPECT_EQ(lines.starting("[sync] pull: 5 pending items were already on the server").size(),
                  1u);
        expectSyncedWithoutConflict(notes);
    }
    {
        SCOPED_TRACE("killed after sending");
        const auto notes = createNotes("Killed ");
        std::vector<PushNote> sent;
        for (const auto& note : notes) {
            sent.push_back({note.id, await(a->notes()->createSyncBlob(note)), std::nullopt});
        }
        // The request leaves as the engine's would; nothing of this device reads the answer.
        (void)await(client->push(sent, {}));
        a->pull();
        expectSyncedWithoutConflict(notes);
        b->pull();
        EXPECT_EQ(b->note(notes[0].id).title, "Killed 0");
    }
}

TEST_F(TwoDeviceSyncTest, AnAnswerTooLargeOrTooSlowFailsThePassAndTheNextOneRuns)
{
    const auto state = a->state();
    const auto client = clientOf(a);
    {
        SCOPED_TRACE("too large");
        client->setMaxPullAnswerBytes(2048);
        nlohmann::ordered_json big = {{"notes", nlohmann::ordered_json::array()},
                                      {"tombstones", nlohmann::ordered_json::array()},
                                      {"padding", std::string(4096, 'x')}};
        server->respondNext("GET", "/sync/pull", ServerResponse::json(200, big));
        await(state->syncNow());
        EXPECT_EQ(state->state().errorMessage,
                  "SyncApiException: pull failed: the answer is larger than 2048 bytes");
        client->setMaxPullAnswerBytes(syncMaxPullAnswerBytes);
    }
    {
        SCOPED_TRACE("a refusal too large to read whole");
        client->setMaxAnswerBytes(2048);
        server->failNext("GET", "/sync/pull", 500, QByteArray(4096, 'x'));
        await(state->syncNow());
        EXPECT_EQ(state->state().errorMessage,
                  "SyncApiException: pull failed: the answer is larger than 2048 bytes");
        client->setMaxAnswerBytes(syncMaxAnswerBytes);
    }
    {
        SCOPED_TRACE("dripping");
        const auto deadlines = std::make_shared<ManualTimerSource>();
        client->setDeadline(60s, deadlines);
        server->clearRequests();
        server->dripNext("GET", "/sync/pull");
        const auto finished = std::make_shared<bool>(false);
        runDetached(
            [](std::shared_ptr<SyncNotifier> notifier,
               std::shared_ptr<bool> done) -> QCoro::Task<void> {
                co_await notifier->syncNow();
                *done = true;
            }(state, finished),
            "sync");
        const auto done = [&] { return *finished; };
        ASSERT_TRUE(spinUntil([&] {
            return deadlines->pending() > 0 && !server->requestsTo("GET", "/sync/pull").empty();
        }));
        // Bytes keep coming, each well within the transfer time-out.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(server->drip());
            deadlines->advance(15s);
            VaultFixture::drainEvents();
            EXPECT_FALSE(done());
        }
        deadlines->advance(15s);
        ASSERT_TRUE(spinUntil(done));
        EXPECT_EQ(state->state().errorMessage,
                  "SyncApiException: pull failed: the server did not answer in time");
        client->setDeadline(syncRequestDeadline, realWaitSource());
    }
    await(state->syncNow());
    EXPECT_EQ(state->state().activity, SyncActivityStatus::idle);
}

namespace {

/// A document of one paragraph about `bytes` long: a pasted dump of long runs, whose few words
/// the search index takes quickly.
QString largeDocument(qsizetype bytes)
{
    QByteArray text = R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                      R"("data":{"delta":[{"insert":"dump: )";
    const QByteArray run = QByteArray(1023, 'f') + ' ';
    text.reserve(bytes + run.size() + 16);
    while (text.size() < bytes) {
        text += run;
    }
    text += R"("}]}}]}})";
    return QString::fromLatin1(text);
}

/// Runs one pull pass of `engine` without waiting; the text of its failure, or "pulled", once it
/// has ended.
std::shared_ptr<std::optional<QString>> pullPassOnItsOwn(std::shared_ptr<SyncService> engine)
{
    const auto outcome = std::make_shared<std::optional<QString>>();
    runDetached(
        [](std::shared_ptr<SyncService> e,
           std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
            try {
                co_await e->pull(false);
                *out = QStringLiteral("pulled");
            } catch (const std::exception& error) {
                *out = errorText(error);
            }
        }(std::move(engine), outcome),
        "pull");
    return outcome;
}

} // namespace

// A pass that breaks off in the middle of the answer keeps the groups it stored, leaves the
// cursor, and the next pass takes the rest: a malformed entry in the second group, and a lock
// while the second group is on its way.
TEST_F(TwoDeviceSyncTest, APullThatBreaksOffKeepsItsStoredGroupsAndTheNextPassTakesTheRest)
{
    const auto userId = await(a->store().getUserId());
    ServerAccount* account = server->account(*userId);
    const auto engine = b->engine();
    engine->setPullGroupLimits(250, SyncService::pullGroupBlobBytes);
    // The answer the server gives B now, as JSON.
    const auto answerSince = [&](qint64 cursor) {
        std::vector<std::pair<qint64, nlohmann::ordered_json>> entries;
        for (const auto& [id, item] : account->notes) {
            if (item.serverUpdatedAt > cursor) {
                entries.emplace_back(
                    item.serverUpdatedAt,
                    nlohmann::ordered_json{{"noteId", id.toStdString()},
                                           {"blob", item.blob.toBase64().toStdString()},
                                           {"serverUpdatedAt", item.serverUpdatedAt}});
            }
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        nlohmann::ordered_json notes = nlohmann::ordered_json::array();
        for (auto& [stamp, entry] : entries) {
            notes.push_back(std::move(entry));
        }
        return nlohmann::ordered_json{{"notes", notes},
                                      {"tombstones", nlohmann::ordered_json::array()}};
    };
    struct Case {
        const char* name;
        /// Runs the pass that breaks off, with the answer it meets and the count of its notes
        /// stored; gives how it ended.
        std::function<QString(nlohmann::ordered_json answer, std::function<long()> stored)>
            breakOff;
        QString failure;
        /// The next pass.
        std::function<void()> resume;
    };
    const Case cases[] = {
        {"a malformed entry in the second group",
         [&](nlohmann::ordered_json answer, const std::function<long()>&) {
             answer["notes"][260]["serverUpdatedAt"] = "soon";
             server->respondNext("GET", "/sync/pull", ServerResponse::json(200, answer));
             const auto failure = failureOf<FormatException>(engine->pull(false));
             return failure ? failure->message() : QString();
         },
         R"(pull: the server's response has "notes[260].serverUpdatedAt" of the wrong type )"
         "(expected an integer)",
         [&] { b->pull(); }},
        {"a lock while the second group is on its way",
         [&](nlohmann::ordered_json answer, const std::function<long()>& stored) {
             server->holdNextAfter("GET", "/sync/pull", qint64(answer.dump().size()) * 9 / 10);
             const auto outcome = pullPassOnItsOwn(engine);
             EXPECT_TRUE(spinUntil([&] { return server->isHolding() && stored() == 250; }));
             engine->onLock();
             server->releaseHeld();
             EXPECT_TRUE(spinUntil([&] { return outcome->has_value(); }));
             return outcome->value_or(QString());
         },
         errorText(SyncStoppedError()), [&] { await(engine->onUnlock()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another device's 300 new notes: a first group of 250, then the rest.
        std::vector<QString> ids;
        for (int i = 0; i < 300; ++i) {
            NoteEntity note;
            note.id = newUuidV4();
            note.title = QStringLiteral("Group note %1").arg(i);
            note.contentJson = QStringLiteral("text");
            const QByteArray blob = await(a->notes()->createSyncBlob(note));
            account->notes[note.id] = {blob, account->stamp(server->nowMs())};
            ids.push_back(note.id);
        }
        const std::function<long()> storedOnB = [&] {
            QSet<QString> onB;
            for (const Note& row : await(b->db->getNoteSummaries())) {
                onB.insert(row.id);
            }
            return long(std::count_if(ids.begin(), ids.end(),
                                      [&](const QString& id) { return onB.contains(id); }));
        };
        const qint64 cursorBefore = await(b->store().getLastSyncCursor());
        const auto answer = answerSince(cursorBefore);
        ASSERT_EQ(answer["notes"].size(), ids.size());

        EXPECT_EQ(c.breakOff(answer, storedOnB), c.failure);
        EXPECT_EQ(storedOnB(), 250);
        EXPECT_EQ(await(b->store().getLastSyncCursor()), cursorBefore);

        c.resume();
        EXPECT_EQ(storedOnB(), 300);
        EXPECT_EQ(await(b->store().getLastSyncCursor()), account->lastStamp);
    }
}

// A device that was away while a few large notes were written pulls more than any answer read
// whole may be: the pull reads it as it arrives and stores it a note at a time. One cut on its
// way stores what had come and leaves the cursor; the next pass takes it all. A pair of its own,
// thrown away after: deleting notes of this size would cost the suite more than a new pair.
TEST(LargePullTest, APullLargerThanAnyWholeAnswerIsStoredAsItArrivesAndACutOneIsAskedAgain)
{
    SyncDevicePair pair;
    SyncDevice* a = pair.a.get();
    SyncDevice* b = pair.b.get();
    TestAccountServer* server = pair.server.get();
    pair.bringInStep();
    const auto userId = await(a->store().getUserId());
    ServerAccount* account = server->account(*userId);
    constexpr int count = 4;
    const QString document = largeDocument(50 * 1024 * 1024);
    std::vector<QString> ids;
    qint64 answerBytes = 0;
    for (int i = 0; i < count; ++i) {
        NoteEntity note;
        note.id = newUuidV4();
        note.title = QStringLiteral("Log %1").arg(i);
        note.contentJson = document;
        note.createdAt = note.updatedAt = QDateTime::fromMSecsSinceEpoch(server->nowMs());
        const QByteArray blob = await(a->notes()->createSyncBlob(note));
        answerBytes += (blob.size() + 2) / 3 * 4;
        account->notes[note.id] = {blob, account->stamp(server->nowMs())};
        ids.push_back(note.id);
    }
    ASSERT_GT(answerBytes, syncMaxAnswerBytes);
    const qint64 cursorBefore = await(b->store().getLastSyncCursor());
    const auto stored = [&] {
        int rows = 0;
        for (const QString& id : ids) {
            rows += await(b->db->getNoteSummaries(id)).empty() ? 0 : 1;
        }
        return rows;
    };

    // Cut in the second note: the first is stored, the cursor stays where it was.
    server->cutNextAfter("GET", "/sync/pull", answerBytes * 3 / 8);
    const auto cut = failureOf<SyncNetworkException>(b->engine()->pull(false));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->isConnectionLevel()) << cut->message().toStdString();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(await(b->store().getLastSyncCursor()), cursorBefore);

    // The next pass asks again from there and takes everything, the stored note once more.
    SyncLineCapture lines;
    b->pull();
    EXPECT_EQ(lines.starting("[sync] pull done: "),
              QStringList{QStringLiteral("[sync] pull done: %1 notes").arg(count)});
    EXPECT_EQ(stored(), count);
    EXPECT_EQ(await(b->store().getLastSyncCursor()), account->lastStamp);
    const NoteEntity last = b->note(ids.back());
    EXPECT_EQ(last.title, QStringLiteral("Log %1").arg(count - 1));
    EXPECT_TRUE(last.contentJson == document);
}

namespace {

/// Pulls through `client` without waiting; the text of how the pull ended, once it has.
std::shared_ptr<std::optional<QString>> pullOnItsOwn(SyncApiClient* client)
{
    const auto outcome = std::make_shared<std::optional<QString>>();
    runDetached(
        [](SyncApiClient* c, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
            try {
                (void)co_await c->pull(0);
                *out = QStringLiteral("answered");
            } catch (const std::exception& e) {
                *out = errorText(e);
            }
        }(client, outcome),
        "pull");
    return outcome;
}

} // namespace

TEST_F(TwoDeviceSyncTest, ARequestWaitEndsWhenItsClientGoesFirst)
{
    auto client = std::make_unique<SyncApiClient>();
    client->setBaseUrl(server->baseUrl());
    client->setJwt(QStringLiteral("any"));
    server->stallNext("GET", "/sync/pull");
    const auto failure = pullOnItsOwn(client.get());
    ASSERT_TRUE(spinUntil([&] { return !server->requestsTo("GET", "/sync/pull").empty(); }));
    // The reply goes with the client's network manager before its wake-up could be queued.
    client.reset();
    ASSERT_TRUE(spinUntil([&] { return failure->has_value(); }));
    EXPECT_EQ(**failure, "SyncApiException: pull failed: the request was cancelled");
}

// A deadline that ends as soon as it begins aborts the reply before the wait has begun: the
// reply is finished already, and the wait must not wait for its signal again.
TEST_F(TwoDeviceSyncTest, ARequestFinishedBeforeItsWaitBeganStillEnds)
{
    SyncApiClient client;
    client.setBaseUrl(server->baseUrl());
    client.setJwt(QStringLiteral("any"));
    const auto deadlines = std::make_shared<ManualTimerSource>();
    deadlines->onSleep = [timers = deadlines.get()](std::chrono::milliseconds delay) {
        timers->advance(delay);
    };
    client.setDeadline(60s, deadlines);
    const auto failure = pullOnItsOwn(&client);
    ASSERT_TRUE(spinUntil([&] { return failure->has_value(); }));
    EXPECT_EQ(**failure, "SyncApiException: pull failed: the server did not answer in time");
}

// An answered request ends its deadline's wait with it: no wait of an hour outlives the answer.
TEST_F(TwoDeviceSyncTest, AnAnsweredRequestLeavesNoDeadlineWaiting)
{
    SyncApiClient client;
    client.setBaseUrl(server->baseUrl());
    client.setJwt(QStringLiteral("any"));
    const auto clock = realWaitSource();
    client.setDeadline(std::chrono::hours(1), clock);
    const long holders = clock.use_count();
    const auto outcome = pullOnItsOwn(&client);
    ASSERT_TRUE(spinUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(spinUntil([&] { return clock.use_count() == holders; }));
}

TEST_F(TwoDeviceSyncTest, AFailedEnableLeavesSyncSwitchedOffInTheStoreToo)
{
    const auto state = b->state();
    await(state->disableSync());
    server->failNext("GET", "/sync/pull", 500, "down");
    await(state->enableSync("Laptop"));
    EXPECT_FALSE(state->state().isEnabled);
    EXPECT_EQ(state->state().errorMessage, "SyncApiException: pull failed: 500 down");
    EXPECT_EQ(b->vault.store().entries().value(SecureStorageService::syncEnabledKey), "false");
    server->clearRequests();
    await(b->notes()->createNote("After a failed enable", ""));
    await(b->engine()->triggerPush());
    EXPECT_TRUE(server->requestsTo("POST", "/sync/push").empty());

    await(state->enableSync("Laptop"));
    EXPECT_TRUE(state->state().isEnabled);
}

TEST_F(TwoDeviceSyncTest, KeepBothWritesTheCopyBeforeTakingTheServersText)
{
    const QString id = conflictOnB();
    // An engine over B's store whose copies cannot be written: the step between the two fails.
    ProviderContainer& container = b->vault.container();
    const MasterKeyGetter key = [&container]() -> const SecureKey& {
        return container.read(masterKeyGetterProvider)();
    };
    const auto notes = std::make_shared<NoteRepository>(
        b->db, b->search, container.read(cryptoServiceProvider), b->images(), key,
        []() -> QString { throw StateError(QStringLiteral("no id to give")); });
    const auto engine = std::make_shared<SyncService>(clientOf(b), notes, b->images(),
                                                      container.read(secureStorageServiceProvider),
                                                      container.read(settingsFileProvider));
    EXPECT_TRUE(failureOf<StateError>(engine->resolveNoteConflictKeepBoth(id)));
    engine->dispose();
    EXPECT_EQ(b->note(id).contentJson, "local text");
    EXPECT_EQ(b->row(id)->conflictState, 1);
    await(b->engine()->resolveNoteConflictKeepBoth(id));
    EXPECT_EQ(b->note(id).contentJson, "server text");
}

TEST_F(TwoDeviceSyncTest, ARevokedDeviceIsNotRegisteredAgain)
{
    const auto userId = await(b->store().getUserId());
    const auto device = await(b->store().getDeviceId());
    await(a->engine()->revokeDevice(*device));
    const auto state = b->state();
    struct Case {
        const char* name;
        std::optional<ServerResponse> answer;
    };
    const Case cases[] = {
        {"403 Device revoked", std::nullopt},
        {"401 revoked", ServerResponse::error(401, QStringLiteral("revoked"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setRevokedLoginAnswer(c.answer);
        await(state->disableSync());
        server->clearRequests();
        await(state->enableSync("Laptop"));
        EXPECT_FALSE(state->state().isEnabled);
        EXPECT_TRUE(
            state->state().errorMessage.value_or("").endsWith(SyncService::deviceRevokedMessage()))
            << state->state().errorMessage.value_or("").toStdString();
        EXPECT_TRUE(server->requestsTo("POST", "/devices/register").empty());
        EXPECT_TRUE(server->requestsTo("POST", "/sync/push").empty());
        EXPECT_EQ(b->vault.store().entries().value(SecureStorageService::syncEnabledKey), "false");
    }
    // Back in for the other tests, as a reset and restore would bring it.
    server->setRevokedLoginAnswer(std::nullopt);
    server->account(*userId)->device(*device)->revokedAt.reset();
    await(state->enableSync("Laptop"));
    EXPECT_TRUE(state->state().isEnabled);
}

/// A server that answers GETs on a kept-alive connection and closes the connection on a POST
/// without answering it, as a server closing an idle connection does just as a request comes.
class ClosingServer
{
public:
    ClosingServer()
    {
        m_tcp.listen(QHostAddress::LocalHost);
        QObject::connect(&m_tcp, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
            }
        });
    }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_tcp.serverPort());
    }
    int posts = 0;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray head = buffer.left(end);
        qint64 length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        buffer.clear();
        if (head.startsWith("POST ")) {
            ++posts;
            socket->abort();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      "14\r\nConnection: keep-alive\r\n\r\n{\"devices\":[]}");
    }

    QTcpServer m_tcp;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

TEST(SyncClientConnectionTest, APostOnAConnectionTheServerClosesIsNeverSentTwice)
{
    ClosingServer closing;
    SyncApiClient client;
    client.setBaseUrl(closing.baseUrl());
    client.setJwt(QStringLiteral("token"));
    EXPECT_TRUE(await(client.listDevices()).empty());
    // The push goes on the kept-alive connection, which the server closes unanswered.
    const auto failure = failureOf<SyncApiException>(client.push({}, {}));
    ASSERT_TRUE(failure);
    VaultFixture::drainEvents();
    EXPECT_EQ(closing.posts, 1);
    // So does a revoke, which carries no body, on a connection that served a GET just before.
    EXPECT_TRUE(await(client.listDevices()).empty());
    EXPECT_TRUE(failureOf<SyncApiException>(client.revokeDevice(kOtherDevice)));
    VaultFixture::drainEvents();
    EXPECT_EQ(closing.posts, 2);
}

} // namespace
} // namespace varnel::test::sync
