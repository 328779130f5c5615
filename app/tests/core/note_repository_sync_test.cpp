/*
 * Checks the repository's side of syncing: which notes and folders wait to be sent, how they are
 * sealed into blobs and opened again, and how entities from a server or an import are stored. A
 * local change makes a row pending, marking it synced records the server time, and a conflict
 * state other than 0 takes it out of the pending lists. The tests act through the repository and
 * then look at the database rows and the search index directly, since entities do not show the
 * sync columns. Time comes from a clock that the tests move by hand.
 */
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "features/notes/data/note_repository.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;

namespace {

const QDateTime start = QDateTime(QDate(2025, 6, 1), QTime(8, 30, 0, 250));

// GoogleTest builds a new fixture for each test, so stores are not shared. Members are destroyed
// in reverse order, which ends the clock before the store.
class NoteRepositorySyncTest : public ::testing::Test
{
protected:
    NoteStoreFixture store;
    ScopedNowMsClock clock{start};
    NoteRepository& repo() { return *store.repo; }
    // Reads the row past the repository to reach syncStatus, conflictState and the server time.
    // The note must exist, as the result is dereferenced unchecked.
    Note row(const QString& id) { return *await(store.db->getNoteById(id)); }
    // Seals arbitrary plaintext under the store's key, bound to the id's UTF-8 bytes. This allows
    // contents that createSyncBlob would not write, such as an array or broken UTF-8.
    QByteArray seal(const QByteArray& json, const QString& id)
    {
        return rawSeal(json, store.masterKey(), id.toUtf8());
    }
};

TEST_F(NoteRepositorySyncTest, PendingListsLeaveConflictsOutAndCarryTheServerTime)
{
    const auto plain = await(repo().createNote(QStringLiteral("plain"), ""));
    const auto based = await(repo().createNote(QStringLiteral("based"), ""));
    const auto deferred = await(repo().createNote(QStringLiteral("deferred"), ""));
    const auto done = await(repo().createNote(QStringLiteral("done"), ""));
    // The server time 42 has to be set before the rename. The rename then makes the note pending
    // again but must keep 42, the version the edit was based on.
    await(store.db->markNoteSynced(based.id, 42));
    await(repo().renameNote(based, QStringLiteral("based 2"))); // pending again, time kept
    await(repo().setNoteConflictState(deferred.id, 2));
    await(repo().markNoteSynced(done.id, 7));
    const auto folder = await(repo().createFolder());
    const auto conflictedFolder = await(repo().createFolder());
    await(repo().setFolderConflictState(conflictedFolder.id, 1));

    const auto notes = await(repo().getPendingNotesForSync());
    // value() also gives nullopt for an id that is not there, so the count is checked first.
    QHash<QString, std::optional<std::int64_t>> byId;
    for (const auto& record : notes) {
        byId.insert(record.note.id, record.lastSyncedServerUpdatedAt);
    }
    EXPECT_EQ(byId.size(), 2);
    EXPECT_EQ(byId.value(plain.id), std::nullopt);
    EXPECT_EQ(byId.value(based.id), 42);

    const auto folders = await(repo().getPendingFoldersForSync());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].folder.id, folder.id);
    EXPECT_EQ(folders[0].folder.name, QStringLiteral("New Folder"));

    EXPECT_EQ(await(repo().getConflictedNoteIds()), QStringList{deferred.id});
    EXPECT_EQ(await(repo().getConflictedFolderIds()), QStringList{conflictedFolder.id});
    // Brings the total to three: the deferred note, the folder and now this note. The count takes
    // in notes and folders, and states 1 and 2 alike.
    await(repo().setNoteConflictState(plain.id, 1));
    EXPECT_EQ(await(repo().getPendingConflictCount()), 3);
}

// The plaintext is compared byte for byte, so key names, their order and the explicit nulls are
// fixed. Unlike the entities' own JSON, times are whole milliseconds since the epoch, and the id
// is absent from the text because the blob is bound to it instead.
TEST_F(NoteRepositorySyncTest, SyncBlobsHoldTheExactKeysInOrderBoundToTheId)
{
    NoteEntity note;
    note.id = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    note.title = QStringLiteral("Tïtle \"q\"");
    note.contentJson = QStringLiteral(R"({"document":{"a":"varnel://note/x"}})");
    note.folderId = QStringLiteral("f1");
    note.isPinned = true;
    note.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    note.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000005456);
    FolderEntity folder;
    folder.id = QStringLiteral("ffffffff-0000-4000-8000-000000000002");
    folder.name = QStringLiteral("Work");
    folder.sortOrder = 3;
    NoteEntity bare;
    bare.id = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000003");

    struct Case {
        const char* name;
        QString id;
        // A function and not a finished blob, so that the loop can seal the same entity twice and
        // compare the results.
        std::function<QByteArray()> make;
        QByteArray expected;
    };
    const Case cases[] = {
        {"note", note.id, [&] { return await(repo().createSyncBlob(note)); },
         R"({"title":"Tïtle \"q\"","contentJson":"{\"document\":{\"a\":\"varnel://note/x\"}}",)"
         R"("folderId":"f1","isPinned":true,"createdAt":1700000000123,)"
         R"("updatedAt":1700000005456})"},
        {"note without folder and times", bare.id,
         [&] { return await(repo().createSyncBlob(bare)); },
         R"({"title":"","contentJson":"","folderId":null,"isPinned":false,"createdAt":null,)"
         R"("updatedAt":null})"},
        {"folder", folder.id, [&] { return await(repo().createSyncBlobForFolder(folder)); },
         R"({"name":"Work","parentId":null,"sortOrder":3,"createdAt":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray blob = c.make();
        EXPECT_EQ(rawOpen(blob, store.masterKey(), c.id.toUtf8()), c.expected);
        // The id is authenticated with the content, so a blob filed under another id does not
        // open.
        EXPECT_FALSE(rawOpen(blob, store.masterKey(), QByteArray("other-id")));
        EXPECT_NE(c.make(), blob); // a fresh nonce each time
    }

    // Opening needs the id as well, since the blob does not contain it; the result must match what
    // was sealed, with absent times still absent.
    const auto opened = await(repo().decryptSyncBlob(note.id, await(repo().createSyncBlob(note))));
    EXPECT_EQ(opened.title, note.title);
    EXPECT_EQ(opened.contentJson, note.contentJson);
    EXPECT_EQ(opened.folderId, note.folderId);
    EXPECT_TRUE(opened.isPinned);
    EXPECT_EQ(opened.createdAt->toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(opened.updatedAt->toMSecsSinceEpoch(), 1700000005456);
    const auto openedBare =
        await(repo().decryptSyncBlob(bare.id, await(repo().createSyncBlob(bare))));
    EXPECT_FALSE(openedBare.createdAt.has_value());
    EXPECT_FALSE(openedBare.updatedAt.has_value());
    const auto openedFolder = await(
        repo().decryptFolderSyncBlob(folder.id, await(repo().createSyncBlobForFolder(folder))));
    EXPECT_EQ(openedFolder, folder);
}

// Errors are sorted by the stage that fails: opening the blob, reading it as UTF-8 JSON, then
// checking the members' types.
TEST_F(NoteRepositorySyncTest, MalformedBlobsRaiseTheirErrors)
{
    const QString id = QStringLiteral("cccccccc-0000-4000-8000-000000000004");
    enum class Kind { type, format, decryption, ok };
    struct Case {
        const char* name;
        QByteArray blob;
        Kind expected;
    };
    // The "other id" blob is well formed but sealed for x, so it fails at decryption before its
    // JSON is looked at. Times must be whole numbers: 1.5 and the text "1" are both type errors.
    const Case noteCases[] = {
        {"minimal", seal(R"({"title":"t","contentJson":"c"})", id), Kind::ok},
        {"no title", seal(R"({"contentJson":"c"})", id), Kind::type},
        {"numeric title", seal(R"({"title":1,"contentJson":"c"})", id), Kind::type},
        {"no content", seal(R"({"title":"t"})", id), Kind::type},
        {"string isPinned", seal(R"({"title":"t","contentJson":"c","isPinned":"yes"})", id),
         Kind::type},
        {"real time", seal(R"({"title":"t","contentJson":"c","createdAt":1.5})", id), Kind::type},
        {"text time", seal(R"({"title":"t","contentJson":"c","updatedAt":"1"})", id), Kind::type},
        {"numeric folder", seal(R"({"title":"t","contentJson":"c","folderId":3})", id), Kind::type},
        {"array", seal(R"([1,2])", id), Kind::type},
        {"not json", seal("title", id), Kind::format},
        {"not utf-8", seal("\xff\xfe", id), Kind::format},
        {"other id", seal(R"({"title":"t","contentJson":"c"})", QStringLiteral("x")),
         Kind::decryption},
        {"too short", QByteArray(24, 'a'), Kind::decryption},
    };
    // Handlers are tried in order, so the two specific types stand before std::exception. Whatever
    // else is derived from it counts as a decryption failure.
    const auto classify = [](const std::function<void()>& fn) {
        try {
            fn();
            return Kind::ok;
        } catch (const TypeError&) {
            return Kind::type;
        } catch (const FormatException&) {
            return Kind::format;
        } catch (const std::exception&) {
            return Kind::decryption;
        }
    };
    for (const auto& c : noteCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify([&] { (void)await(repo().decryptSyncBlob(id, c.blob)); }), c.expected);
    }
    // Leaving out the optional members is allowed and gives an unpinned note at the root.
    const auto minimal =
        await(repo().decryptSyncBlob(id, seal(R"({"title":"t","contentJson":"c"})", id)));
    EXPECT_FALSE(minimal.isPinned);
    EXPECT_FALSE(minimal.folderId.has_value());

    // Stricter than FolderEntity::fromJson, which cuts 2.9 to 2: in a blob even 1.0 is refused,
    // because it is a real number in JSON.
    const Case folderCases[] = {
        {"minimal", seal(R"({"name":"n"})", id), Kind::ok},
        {"no name", seal(R"({"sortOrder":1})", id), Kind::type},
        {"real sort order", seal(R"({"name":"n","sortOrder":1.0})", id), Kind::type},
    };
    for (const auto& c : folderCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify([&] { (void)await(repo().decryptFolderSyncBlob(id, c.blob)); }),
                  c.expected);
    }
    EXPECT_EQ(await(repo().decryptFolderSyncBlob(id, seal(R"({"name":"n"})", id))).sortOrder, 0);
}

// An import from the server stores the row as synced with the given server time, but does not
// settle a conflict: state 1 set beforehand must still be there.
TEST_F(NoteRepositorySyncTest, ImportSyncNoteKeepsItsTimesAndConflictState)
{
    const auto local = await(repo().createNote(QStringLiteral("local"), ""));
    await(repo().setNoteConflictState(local.id, 1));
    const QDateTime serverTime = QDateTime::fromMSecsSinceEpoch(1600000000999);
    // Moves the present away from the note's creation, so that a row stamped with the current time
    // could not pass for one with the server's time.
    clock.advanceMs(60000);
    await(repo().importSyncNote(
        local.copyWith({.title = QStringLiteral("server"), .updatedAt = serverTime}), 900));

    const Note stored = row(local.id);
    EXPECT_EQ(stored.syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(stored.lastSyncedServerUpdatedAt, 900);
    EXPECT_EQ(stored.conflictState, 1);
    // Compared in whole seconds, so the 999 ms of the server's time play no part.
    EXPECT_EQ(stored.updatedAt.toSecsSinceEpoch(), 1600000000);
    // The search index has to follow the new title too, or searches would still find the old one.
    EXPECT_EQ(indexedRow(*store.search, local.id)->first, QStringLiteral("server"));

    // A blob without times stores the current time.
    NoteEntity bare;
    bare.id = QStringLiteral("dddddddd-0000-4000-8000-000000000005");
    const auto opened = await(repo().decryptSyncBlob(bare.id, await(repo().createSyncBlob(bare))));
    await(repo().importSyncNote(opened, 1));
    EXPECT_EQ(row(bare.id).updatedAt.toSecsSinceEpoch(), clock.now().toSecsSinceEpoch());
    EXPECT_EQ(row(bare.id).conflictState, 0);

    FolderEntity folder;
    folder.id = QStringLiteral("eeeeeeee-0000-4000-8000-000000000006");
    folder.name = QStringLiteral("F");
    // Folders take the same path: the import records 5 as the server time, and marking the folder
    // synced later replaces it with 6.
    await(repo().importSyncFolder(folder, 5));
    const auto folderRow = *await(store.db->getFolderById(folder.id));
    EXPECT_EQ(folderRow.syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(folderRow.lastSyncedServerUpdatedAt, 5);
    await(repo().markFolderSynced(folder.id, 6));
    EXPECT_EQ(await(store.db->getFolderById(folder.id))->lastSyncedServerUpdatedAt, 6);
}

// Unlike the sync import, a plain import leaves the note pending, so it is still to be sent. The
// entity's own id and times are kept, not made anew.
TEST_F(NoteRepositorySyncTest, ImportsStoreEntitiesAsTheyComeAsPending)
{
    const auto target = await(repo().createNote(QStringLiteral("t"), ""));
    NoteEntity note;
    note.id = QStringLiteral("12345678-0000-4000-8000-000000000007");
    note.title = QStringLiteral("imported");
    // The content refers to an existing note, so the import must also record the link in the
    // index.
    note.contentJson = docWith(noteRef(target.id));
    // Whole seconds, so comparing the complete entity below does not depend on milliseconds
    // surviving storage.
    note.createdAt = QDateTime::fromMSecsSinceEpoch(1500000000000);
    note.updatedAt = QDateTime::fromMSecsSinceEpoch(1500000100000);
    note.isPinned = true;
    await(repo().importNote(note));
    const auto readBack = await(repo().getNoteById(note.id));
    EXPECT_EQ(*readBack, note);
    EXPECT_EQ(row(note.id).syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(linkTargets(*store.search, note.id), QStringList{target.id});

    FolderEntity folder;
    folder.id = QStringLiteral("12345678-0000-4000-8000-000000000008");
    folder.name = QStringLiteral("imported");
    folder.sortOrder = 4;
    folder.createdAt = QDateTime::fromMSecsSinceEpoch(1500000000000);
    await(repo().importFolder(folder));
    EXPECT_EQ(*await(repo().getFolderById(folder.id)), folder);
}

TEST_F(NoteRepositorySyncTest, DuplicateForConflictMakesAPendingCopyAndLeavesTheSource)
{
    const auto folder = await(repo().createFolder());
    // The source gets a folder, a pin and a server time, values a new note would not have, so that
    // what the copy takes over can be told from defaults.
    auto source = await(repo().createNote(QStringLiteral("src"), docWith("body"), folder.id));
    source = await(repo().togglePinned(source));
    await(repo().markNoteSynced(source.id, 11));
    // Taken after the last change to the source; the final check compares the whole row with it,
    // sync columns included.
    const Note sourceBefore = row(source.id);
    // Separates the two times: the copy keeps the source's createdAt but gets the current time,
    // seven seconds on, as updatedAt.
    clock.advanceMs(7000);

    const auto copy = await(repo().duplicateNoteForConflict(source, QStringLiteral("src (c)")));
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.title, QStringLiteral("src (c)"));
    EXPECT_EQ(copy.contentJson, source.contentJson);
    EXPECT_EQ(copy.folderId, folder.id);
    EXPECT_TRUE(copy.isPinned);
    EXPECT_EQ(copy.createdAt, source.createdAt);
    EXPECT_EQ(copy.updatedAt, clock.now());
    EXPECT_EQ(row(copy.id).syncStatus, QStringLiteral("pending"));
    EXPECT_TRUE(indexedRow(*store.search, copy.id).has_value());
    EXPECT_EQ(row(source.id), sourceBefore);
}

// Follows one note's conflict state through three values: 0 at first, 2 after the change, and
// nullopt once the note is gone, which keeps "deleted" apart from "no conflict".
TEST_F(NoteRepositorySyncTest, ConflictStateWatchEndsInNoneAfterDeletion)
{
    const auto note = await(repo().createNote(QStringLiteral("n"), ""));
    QObject context;
    std::vector<std::optional<std::int64_t>> seen;
    auto subscription = repo().watchNoteConflictState(note.id).listen(
        &context, [&](const std::optional<std::int64_t>& value) { seen.push_back(value); });
    // The first value must arrive before the state is changed, or the initial 0 could be missed.
    // It also makes seen non-empty for the back() calls further down.
    processEventsUntil([&] { return seen.size() >= 1; });
    await(repo().setNoteConflictState(note.id, 2));
    processEventsUntil([&] { return !seen.empty() && seen.back() == 2; });
    await(repo().deleteNote(note.id));
    processEventsUntil([&] { return !seen.back().has_value(); });
    // ASSERT stops the test here, as seen[1] below would otherwise read past the end. More than
    // three values are accepted, but the second must already be 2, so a repeated 0 fails.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen.back(), std::nullopt);
}

} // namespace
