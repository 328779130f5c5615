/*
 * Exercises the encrypted vault database from creating and upgrading its file to reads, sync
 * marks, watches, closing and reset. AppDatabase::initialize opens the file and fills a static
 * instance slot, and closeConnection empties it again. Tests that look at the bytes or the schema
 * first close the store, then open the same file raw with the same key. Races are staged with
 * semaphores that hold the database worker, and waiting times are read from fake timers.
 */
#include "core/storage/app_database.h"
#include "core/storage/open_databases.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/sql/sql_errors.h"
#include "core/storage/sql/wait_source.h"

#include "db_test_support.h"
#include "test_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureInterface>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Compared as a whole list in this order, for fresh and for upgraded files. A table added to or
// dropped from the schema has to be changed here too.
const QStringList currentTables{
    QStringLiteral("folders"),
    QStringLiteral("image_sync_statuses"),
    QStringLiteral("note_tombstones"),
    QStringLiteral("notes"),
    QStringLiteral("pending_folder_tombstones"),
    QStringLiteral("pending_image_tombstones"),
};

QDateTime at(qint64 secs, int ms = 0)
{
    // Takes whole seconds, the unit the database stores, plus milliseconds to test what gets cut
    // off: at(5000, 900) is 5000900 ms.
    return QDateTime::fromMSecsSinceEpoch(secs * 1000 + ms, Qt::LocalTime);
}

// Fills the slots an upsert requires and marks the note pending. Folder, pin, conflict state and
// server stamp stay absent, so saving over an existing row keeps what it holds there.
NotesCompanion noteRow(const QString& id, QDateTime updatedAt, const QByteArray& title = "t",
                       const QByteArray& content = "c")
{
    NotesCompanion row;
    row.id = id;
    row.encryptedTitle = title;
    row.encryptedContent = content;
    row.createdAt = at(1000);
    row.updatedAt = updatedAt;
    row.syncStatus = QStringLiteral("pending");
    return row;
}

// The sync slots stay absent, so a new folder takes the column default and counts as pending.
FoldersCompanion folderRow(const QString& id, std::int64_t sortOrder)
{
    FoldersCompanion row;
    row.id = id;
    row.encryptedName = QByteArray("n");
    row.sortOrder = sortOrder;
    row.createdAt = at(1000);
    return row;
}

// Gives each test its own temporary vault folder. The options carry its location, so they have to
// be passed to every open, close and reset.
class AppDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
    }
    // Keeps an open instance from leaking into the next test through the static slot. It runs
    // before the members are destroyed, so the file is closed before its folder object goes. Tests
    // that have closed already simply close again.
    void TearDown() override { await(AppDatabase::closeConnection(options)); }

    // The seed picks the key. The default 'k' gives the key that testKey() gives without an
    // argument, which the raw opens below rely on.
    std::shared_ptr<AppDatabase> open(char seed = 'k')
    {
        return await(AppDatabase::initialize(testKey(seed), options));
    }
    QString path() const { return AppDatabase::filePath(options); }

    TempVaultDir dir;
    DatabaseOptions options;
};

// Like the table list, compared whole and in order, so a new or dropped index has to be entered
// here.
const QStringList readIndexes{
    QStringLiteral("idx_folders_conflicts"),
    QStringLiteral("idx_notes_conflicts"),
    QStringLiteral("idx_notes_summaries"),
};

TEST_F(AppDatabaseTest, FreshFileIsEncryptedAtVersion11WithTheSixTablesAndTheReadIndexes)
{
    auto db = open();
    EXPECT_EQ(AppDatabase::instance(), db);
    // Closed before the file is examined, so that the bytes and the schema are read from a file
    // nobody is writing.
    await(AppDatabase::closeConnection(options));
    EXPECT_EQ(AppDatabase::instance(), nullptr);

    ASSERT_TRUE(QFile::exists(path()));
    // A plain SQLite file begins with this text, so finding it would mean that the file was not
    // encrypted.
    EXPECT_FALSE(fileBytes(path()).startsWith("SQLite format 3"));
    {
        // Opening without a key does not fail by itself; the first read does. The inner scope
        // closes this handle before the file is opened with the real key.
        Database raw = openRawDatabase(path(), {});
        EXPECT_THROW(raw.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_master")),
                     SqliteException);
    }
    Database raw = openRawDatabase(path(), testKey());
    EXPECT_EQ(raw.userVersion(), 11);
    EXPECT_EQ(schemaObjects(raw, QStringLiteral("table")), currentTables);
    EXPECT_EQ(schemaObjects(raw, QStringLiteral("index")), readIndexes);
    // The order of the columns is checked too, because the upgrade test compares upgraded files
    // with the declared order.
    EXPECT_EQ(columnsOf(raw, QStringLiteral("notes")),
              QStringList({"id", "encrypted_title", "encrypted_content", "folder_id", "is_pinned",
                           "created_at", "updated_at", "sync_status",
                           "last_synced_server_updated_at", "conflict_state"}));
    EXPECT_EQ(columnsOf(raw, QStringLiteral("folders")),
              QStringList({"id", "encrypted_name", "parent_id", "sort_order", "created_at",
                           "sync_status", "last_synced_server_updated_at", "conflict_state"}));
    EXPECT_EQ(columnsOf(raw, QStringLiteral("image_sync_statuses")),
              QStringList({"image_id", "sync_status", "last_synced_server_updated_at"}));
    // The pinned flag carries its check.
    EXPECT_THROW(raw.execute(QStringLiteral("INSERT INTO notes (id, encrypted_title, "
                                            "encrypted_content, is_pinned, created_at, updated_at) "
                                            "VALUES ('a', x'00', x'00', 2, 1, 1)")),
                 SqliteException);
}

TEST_F(AppDatabaseTest, WrongKeyAndBadFilesFailToOpenAndStayUntouched)
{
    auto db = open('k');
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(2000))));
    await(AppDatabase::closeConnection(options));
    // Taken after the close, so this is the final state that the failed opens have to leave byte
    // for byte.
    const QByteArray before = fileBytes(path());

    // A wrong key must not make the store start a new file over the old one: the open throws, the
    // slot stays empty and the bytes do not change.
    EXPECT_THROW(open('x'), SqliteException);
    EXPECT_EQ(AppDatabase::instance(), nullptr);
    EXPECT_EQ(fileBytes(path()), before);

    struct Case {
        const char* name;
        QByteArray content;
    };
    // The first content was never a database. The second is the real file cut to a third, so it
    // begins correctly and ends too early.
    const Case cases[] = {
        {"not a database",
         QByteArray("hello, this is plain text and not a database").repeated(200)},
        {"truncated", before.left(before.size() / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path());
        // Truncate replaces the old content completely. Otherwise a shorter case would leave the
        // tail of the previous one behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // Which exception comes is left open here, as it may differ with the kind of damage. What
        // counts is that the open fails and the file survives.
        EXPECT_ANY_THROW(open('k'));
        EXPECT_EQ(AppDatabase::instance(), nullptr);
        EXPECT_EQ(fileBytes(path()), c.content);
    }
}

TEST_F(AppDatabaseTest, NewerVersionIsRefusedAndLeftAsItIs)
{
    open();
    await(AppDatabase::closeConnection(options));
    {
        // The scope closes the raw handle, so the new version number is on disk before the bytes
        // are read for comparison.
        Database raw = openRawDatabase(path(), testKey());
        raw.setUserVersion(AppDatabase::schemaVersion + 1);
    }
    const QByteArray before = fileBytes(path());
    // Caught by hand because the text is checked as well, and EXPECT_THROW checks just the type.
    try {
        open();
        FAIL() << "opened a newer file";
    } catch (const VarnelException& e) {
        EXPECT_EQ(e.toString(),
                  QStringLiteral("Exception: This vault was written by a newer version of Varnel"));
    }
    EXPECT_EQ(AppDatabase::instance(), nullptr);
    // The refusal has to come before any change to the file, so that the newer program can still
    // open it.
    EXPECT_EQ(fileBytes(path()), before);
}

// The layouts of the earlier versions, as the upgrade steps describe them.
void buildLegacyFile(const QString& path, int version)
{
    // The store has not been opened at this path yet, so its folder may not exist.
    QDir().mkpath(QFileInfo(path).path());
    Database db = openRawDatabase(path, testKey());
    // Both CREATE statements are left without their closing bracket, so that the later versions
    // can append columns before the primary key is added.
    QString notes = QStringLiteral(
        "CREATE TABLE notes (id TEXT NOT NULL, encrypted_title BLOB NOT NULL, encrypted_content "
        "BLOB NOT NULL, folder_id TEXT, is_pinned INTEGER NOT NULL DEFAULT 0 CHECK (is_pinned IN "
        "(0, 1)), created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL");
    QString folders = QStringLiteral(
        "CREATE TABLE folders (id TEXT NOT NULL, encrypted_name BLOB NOT NULL, parent_id TEXT, "
        "sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL");
    const QString syncColumns = QStringLiteral(
        ", sync_status TEXT NOT NULL DEFAULT 'pending', last_synced_server_updated_at INTEGER");
    // Notes have the two sync columns from version 5 and folders from version 6. In a version-5
    // file the notes therefore have them and the folders do not.
    if (version >= 5) {
        notes += syncColumns;
    }
    if (version >= 6) {
        folders += syncColumns;
    }
    db.execute(notes + QStringLiteral(", PRIMARY KEY (id))"));
    db.execute(folders + QStringLiteral(", PRIMARY KEY (id))"));
    // The search and link tables exist up to version 3. The upgrade has to drop them, since the
    // final table list does not contain them.
    if (version < 4) {
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE note_search USING fts5(title, content, "
                                  "doc_id UNINDEXED)"));
        db.execute(QStringLiteral("CREATE TABLE note_links (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "source_note_id TEXT NOT NULL, target_note_id TEXT NOT NULL, "
                                  "created_at INTEGER NOT NULL)"));
        db.execute(
            QStringLiteral("CREATE INDEX idx_note_links_source ON note_links(source_note_id)"));
        db.execute(
            QStringLiteral("CREATE INDEX idx_note_links_target ON note_links(target_note_id)"));
    }
    if (version >= 5) {
        // The table is called pending_tombstones in versions 5 to 7 and note_tombstones from 8 on.
        const QString name =
            version < 8 ? QStringLiteral("pending_tombstones") : QStringLiteral("note_tombstones");
        db.execute(QStringLiteral("CREATE TABLE %1 (note_id TEXT NOT NULL, deleted_at INTEGER NOT "
                                  "NULL, PRIMARY KEY (note_id))")
                       .arg(name));
        // This row shows whether the rename keeps the content: after the upgrade one tombstone
        // must still be there.
        db.execute(QStringLiteral("INSERT INTO %1 VALUES ('gone', 123456)").arg(name));
    }
    if (version >= 6) {
        db.execute(
            QStringLiteral("CREATE TABLE pending_folder_tombstones (folder_id TEXT NOT NULL, "
                           "deleted_at INTEGER NOT NULL, PRIMARY KEY (folder_id))"));
    }
    if (version >= 7) {
        db.execute(
            QStringLiteral("CREATE TABLE image_sync_statuses (image_id TEXT NOT NULL, "
                           "sync_status TEXT NOT NULL DEFAULT 'pending', "
                           "last_synced_server_updated_at INTEGER, PRIMARY KEY (image_id))"));
        db.execute(QStringLiteral("CREATE TABLE pending_image_tombstones (image_id TEXT NOT NULL, "
                                  "deleted_at INTEGER NOT NULL, PRIMARY KEY (image_id))"));
    }
    // Added with ALTER TABLE, which puts the column last. That is also where the current schema
    // has it.
    if (version >= 10) {
        db.execute(QStringLiteral(
            "ALTER TABLE notes ADD COLUMN conflict_state INTEGER NOT NULL DEFAULT 0"));
        db.execute(QStringLiteral(
            "ALTER TABLE folders ADD COLUMN conflict_state INTEGER NOT NULL DEFAULT 0"));
    }
    // Names just the columns that exist in every version, so one statement serves them all. The
    // times are in seconds, and the 20 reads back as at(20).
    db.execute(QStringLiteral("INSERT INTO notes (id, encrypted_title, encrypted_content, "
                              "created_at, updated_at) VALUES ('n1', x'01', x'02', 10, 20)"));
    // A mark that differs from the column default, so the test can tell a kept row from one that
    // was reset.
    if (version >= 5) {
        db.execute(QStringLiteral("UPDATE notes SET sync_status = 'synced', "
                                  "last_synced_server_updated_at = 77"));
    }
    // No sync columns are set here, so the folder is pending at every version, by the default of
    // the old file or of the upgrade.
    db.execute(QStringLiteral("INSERT INTO folders (id, encrypted_name, created_at) VALUES ('f1', "
                              "x'03', 10)"));
    // The number stored in the file is what tells the store which upgrade steps are still to run.
    db.setUserVersion(version);
}

TEST_F(AppDatabaseTest, EveryOlderVersionUpgradesToTheCurrentSchemaKeepingRows)
{
    for (int version = 1; version <= 10; ++version) {
        SCOPED_TRACE(version);
        // The previous round left an upgraded file, in which the CREATE statements would fail.
        QFile::remove(path());
        buildLegacyFile(path(), version);

        auto db = open();
        const auto note = await(db->getNoteById(QStringLiteral("n1")));
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(note->encryptedTitle, QByteArray("\x01"));
        EXPECT_TRUE(sameDateTime(note->updatedAt, at(20)));
        EXPECT_EQ(note->conflictState, 0);
        // Notes that predate the sync columns start pending; later ones keep their marks.
        EXPECT_EQ(note->syncStatus, version < 5 ? "pending" : "synced");
        // The stamp 77 was written from version 5 on. Older files had no column for it, so there
        // it must be empty and not 0.
        EXPECT_EQ(note->lastSyncedServerUpdatedAt,
                  version < 5 ? std::nullopt : std::optional<std::int64_t>(77));
        const auto folders = await(db->getAllFolders());
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].syncStatus, "pending");
        EXPECT_EQ(folders[0].conflictState, 0);
        const auto tombstones = await(db->getPendingTombstones());
        EXPECT_EQ(tombstones.size(), version < 5 ? 0u : 1u);
        // Closed before the raw open, so that the version and schema below are what the upgrade
        // left in the file.
        await(AppDatabase::closeConnection(options));

        Database raw = openRawDatabase(path(), testKey());
        EXPECT_EQ(raw.userVersion(), 11);
        EXPECT_EQ(schemaObjects(raw, QStringLiteral("table")), currentTables);
        EXPECT_EQ(schemaObjects(raw, QStringLiteral("index")), readIndexes);
        // Compares the upgraded file with the columns the table classes declare, so an upgrade
        // step that forgets or misplaces a column shows up here.
        EXPECT_EQ(columnsOf(raw, QStringLiteral("notes")), NotesTable::info().columnNames());
        EXPECT_EQ(columnsOf(raw, QStringLiteral("folders")), FoldersTable::info().columnNames());
    }
}

// The reads of every unlock go through their indexes: the listing never sorts nor reads a row
// (whose body shares its pages), and the conflict reads see only the rows in conflict.
TEST_F(AppDatabaseTest, UnlockReadsAreServedByTheirIndexesAlone)
{
    open();
    await(AppDatabase::closeConnection(options));
    Database raw = openRawDatabase(path(), testKey());
    // Column 3 of SQLite's EXPLAIN QUERY PLAN is the readable description of a step. The steps are
    // joined into one text, so a query over two tables can be searched at once.
    const auto plan = [&](const QString& sql) {
        QStringList steps;
        raw.forEachRow(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {},
                       [&](Statement& stmt) { steps << stmt.text(3); });
        return steps.join(QLatin1String("; "));
    };
    struct Case {
        const char* name;
        QString sql;
        QStringList uses;
    };
    // "COVERING INDEX" in a plan means that the index alone answers the query. The conflict
    // entries leave out the leading SCAN or SEARCH, so either way through the index passes.
    const Case cases[] = {
        {"summaries",
         unlock_reads::noteSummaries,
         {QStringLiteral("SCAN notes USING COVERING INDEX idx_notes_summaries")}},
        {"listing",
         unlock_reads::noteListing,
         {QStringLiteral("SCAN notes USING COVERING INDEX idx_notes_summaries")}},
        {"conflict ids",
         unlock_reads::pendingConflicts,
         {QStringLiteral("notes USING COVERING INDEX idx_notes_conflicts"),
          QStringLiteral("folders USING COVERING INDEX idx_folders_conflicts")}},
        {"conflict count",
         unlock_reads::pendingConflictCount,
         {QStringLiteral("notes USING COVERING INDEX idx_notes_conflicts"),
          QStringLiteral("folders USING COVERING INDEX idx_folders_conflicts")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString steps = plan(c.sql);
        for (const QString& use : c.uses) {
            EXPECT_TRUE(steps.contains(use)) << steps.toStdString();
        }
        // SQLite names a TEMP B-TREE when it has to sort or group by itself. Without one, the rows
        // come out of the index in the order needed.
        EXPECT_FALSE(steps.contains(QLatin1String("TEMP B-TREE"))) << steps.toStdString();
    }
}

TEST_F(AppDatabaseTest, FailingUpgradeLeavesVersionAndSchemaUnchanged)
{
    // A version-5 file whose tombstone table is missing: the rename step fails.
    buildLegacyFile(path(), 5);
    {
        // Closed at the end of the scope, so the store meets the damaged file with no other handle
        // on it.
        Database raw = openRawDatabase(path(), testKey());
        raw.execute(QStringLiteral("DROP TABLE pending_tombstones"));
    }
    EXPECT_THROW(open(), SqliteException);
    Database raw = openRawDatabase(path(), testKey());
    EXPECT_EQ(raw.userVersion(), 5);
    // Folders get their sync columns in version 6, before the rename of version 8 that fails. That
    // they are missing shows that the earlier steps were rolled back too, not just the failing
    // one.
    EXPECT_FALSE(columnsOf(raw, QStringLiteral("folders")).contains("sync_status"));
}

TEST_F(AppDatabaseTest, UpsertsTouchPresentSlotsOnlyAndCheckRequiredOnes)
{
    auto db = open();
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(2000))));
    auto fresh = await(db->getNoteById(QStringLiteral("n1")));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->conflictState, 0);
    EXPECT_EQ(fresh->lastSyncedServerUpdatedAt, std::nullopt);
    EXPECT_FALSE(fresh->isPinned);
    EXPECT_EQ(fresh->folderId, std::nullopt);

    // Sets a conflict state and a server stamp that noteRow does not carry, to see whether the
    // next save overwrites them.
    await(db->markNoteConflictState(QStringLiteral("n1"), 2));
    await(db->markNoteSynced(QStringLiteral("n1"), 55));
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(3000), "t2", "c2")));
    auto saved = await(db->getNoteById(QStringLiteral("n1")));
    // The slots absent from the second row kept their values, 2 and 55, while the status went back
    // to pending because noteRow sets it.
    EXPECT_EQ(saved->conflictState, 2);
    EXPECT_EQ(saved->lastSyncedServerUpdatedAt, 55);
    EXPECT_EQ(saved->syncStatus, "pending");
    EXPECT_EQ(saved->encryptedContent, "c2");

    // The row itself says "pending", but this call stores "synced" and the stamp 99 in its place.
    // The conflict state is absent from the row and stays 2.
    await(db->upsertSyncedNote(noteRow(QStringLiteral("n1"), at(3000)), 99));
    auto pulled = await(db->getNoteById(QStringLiteral("n1")));
    EXPECT_EQ(pulled->syncStatus, "synced");
    EXPECT_EQ(pulled->lastSyncedServerUpdatedAt, 99);
    EXPECT_EQ(pulled->conflictState, 2);

    // Required slots are checked before any SQL, also when the row would end as an update.
    NotesCompanion partial;
    partial.id = QStringLiteral("n1");
    partial.encryptedTitle = QByteArray("x");
    EXPECT_THROW(await(db->upsertNote(partial)), InvalidDataException);
    // The title is still the "t" of the last full save, so the refused row wrote nothing, not even
    // the title it did have.
    EXPECT_EQ(await(db->getNoteById(QStringLiteral("n1")))->encryptedTitle, "t");
    // A present none on a nullable column writes NULL; on a non-null one it is refused.
    auto moved = noteRow(QStringLiteral("n1"), at(3000));
    moved.folderId = std::optional<QString>(QStringLiteral("f"));
    await(db->upsertNote(moved));
    // The slot is present here but holds none, which clears the folder. An absent slot would have
    // kept "f".
    moved.folderId = std::optional<QString>();
    await(db->upsertNote(moved));
    EXPECT_EQ(await(db->getNoteById(QStringLiteral("n1")))->folderId, std::nullopt);
    auto nulled = noteRow(QStringLiteral("n1"), at(3000));
    nulled.conflictState = std::optional<std::int64_t>();
    nulled.conflictState.reset();
    nulled.isPinned.reset();
    // Both slots are absent again by now, so the upsert passes their columns over and the conflict
    // state is still 2.
    EXPECT_NO_THROW(await(db->upsertNote(nulled)));
    EXPECT_EQ(await(db->getNoteById(QStringLiteral("n1")))->conflictState, 2);
}

TEST_F(AppDatabaseTest, DateTimesStoreWholeSecondsAndReadBackLocal)
{
    auto db = open();
    // A UTC time with 123 ms left over: both the kind and the fraction are expected to change on
    // the way through the database.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(5000123, Qt::UTC);
    await(db->upsertNote(noteRow(QStringLiteral("n1"), utc)));
    const auto note = await(db->getNoteById(QStringLiteral("n1")));
    EXPECT_EQ(note->updatedAt.timeSpec(), Qt::LocalTime);
    // 5000123 ms is stored as 5000 seconds and reads back as 5000000 ms.
    EXPECT_EQ(note->updatedAt.toMSecsSinceEpoch(), 5000000);

    Note a = *note;
    Note b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.updatedAt = b.updatedAt.toUTC(); // same instant, another kind
    // Two QDateTime values of the same instant are equal whatever their kind. Note's own
    // comparison is stricter and tells local time from UTC.
    EXPECT_NE(a, b);
    // The title is printed as a list of byte values; 116 is the letter t.
    EXPECT_TRUE(a.toString().startsWith("Note(id: n1, encryptedTitle: [116], "));
    // JSON carries milliseconds, although the column holds seconds.
    EXPECT_EQ(a.toJson()["updatedAt"], 5000000);
}

TEST_F(AppDatabaseTest, NotesListFiltersAndOrders)
{
    auto db = open();
    auto pinnedOld = noteRow(QStringLiteral("pinned-old"), at(100));
    pinnedOld.isPinned = true;
    auto inFolder = noteRow(QStringLiteral("in-folder"), at(300));
    inFolder.folderId = std::optional<QString>(QStringLiteral("f1"));
    await(db->upsertNote(noteRow(QStringLiteral("plain-old"), at(200))));
    await(db->upsertNote(pinnedOld));
    await(db->upsertNote(inFolder));

    QStringList ids;
    for (const auto& n : await(db->getAllNotes())) {
        ids << n.id;
    }
    // Pinned notes come first whatever their age, then the newest: the pinned note from second 100
    // stands above those from 300 and 200.
    EXPECT_EQ(ids, QStringList({"pinned-old", "in-folder", "plain-old"}));
    EXPECT_EQ(await(db->getAllNotes(QStringLiteral("f1"))).size(), 1u);
    EXPECT_TRUE(await(db->getAllNotes(QStringLiteral("empty"))).empty());

    EXPECT_EQ(await(db->updateNoteTitle(QStringLiteral("plain-old"), "T", at(400))), 1);
    // The new title came with the time 400, so the note moves ahead of the one from 300 but stays
    // below the pinned one.
    EXPECT_EQ(await(db->getAllNotes()).at(1).id, "plain-old");
    EXPECT_EQ(await(db->deleteNote(QStringLiteral("plain-old"))), 1);
    // The result is the number of rows deleted, so deleting a note that is gone gives 0 and no
    // error.
    EXPECT_EQ(await(db->deleteNote(QStringLiteral("plain-old"))), 0);
}

// The unlock reads the tree's listing ahead; a write that lands before the listing is asked
// for makes it read afresh, so no listing is older than the rows.
TEST_F(AppDatabaseTest, ListingReadAheadIsHandedOutOnlyWhileNoRowChanged)
{
    auto db = open();
    await(db->upsertNote(noteRow(QStringLiteral("a"), at(100), "ta")));
    await(db->upsertNote(noteRow(QStringLiteral("b"), at(200), "tb")));
    // Turns a listing into "id:title" texts, so that one comparison covers the rows, their order
    // and whether the titles are current.
    const auto listed = [&] {
        QStringList out;
        for (const auto& r : await(db->getNoteListing())) {
            out << r.id + ':' + QString::fromUtf8(r.encryptedTitle);
        }
        return out;
    };
    db->prefetchNoteListing();
    // The newest note comes first: b from second 200 stands before a from 100.
    EXPECT_EQ(listed(), QStringList({"b:tb", "a:ta"}));
    // Taken once: the next listing reads the rows again.
    EXPECT_EQ(listed(), QStringList({"b:tb", "a:ta"}));

    struct Case {
        const char* name;
        std::function<void()> write;
        QStringList expected;
    };
    // The cases build on each other, so their order matters. The changed title moves a to the
    // front with time 400, and the last case still expects it there after c.
    const Case cases[] = {
        {"a new note",
         [&] { await(db->upsertNote(noteRow(QStringLiteral("c"), at(300), "tc"))); },
         {"c:tc", "b:tb", "a:ta"}},
        {"a changed title",
         [&] { await(db->updateNoteTitle(QStringLiteral("a"), "TA", at(400))); },
         {"a:TA", "c:tc", "b:tb"}},
        {"a deleted note", [&] { await(db->deleteNote(QStringLiteral("b"))); }, {"a:TA", "c:tc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The read ahead is started before the write, so handing it out unchecked could give the
        // rows as they were before.
        db->prefetchNoteListing();
        c.write();
        EXPECT_EQ(listed(), c.expected);
    }
}

// The listing keeps its rows' bytes in blocks of its own: rows across several blocks, one row
// larger than a block, an empty title and folders shared by their notes all read back as added.
TEST(NoteListingRowsTest, RowsReadBackAsAddedAcrossBlocks)
{
    struct Added {
        QByteArray id;
        QByteArray title;
        std::optional<QByteArray> folder;
    };
    std::vector<Added> added;
    for (int i = 0; i < 3000; ++i) {
        std::optional<QByteArray> folder;
        if (i % 3 != 0) {
            // Gives seven different ids for about 2000 notes with a folder. Rows 1 and 8 both get
            // "folder-1", which the check of shared ids at the end relies on.
            folder = "folder-" + QByteArray::number(i % 7);
        }
        added.push_back({"note-" + QByteArray::number(i), QByteArray(200, char('a' + i % 26)),
                         folder});
    }
    // 300 KB in a single title, to go beyond what one block holds.
    added.push_back({"huge", QByteArray(300 * 1024, 'h'), std::nullopt});
    // The folder id is present but empty, which must not read back as no folder. The first field
    // of the row before it shows the other case, none.
    added.push_back({"blank", QByteArray(""), QByteArray("")});
    NoteListingRows rows;
    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto& a = added[i];
        // The optional has to be built by hand to keep none apart from an empty id. The pin
        // alternates and the time is the index, so a row that got mixed up with its neighbour is
        // noticed.
        rows.append(a.id, a.title,
                    a.folder ? std::optional<QByteArrayView>(*a.folder) : std::nullopt, i % 2 == 0,
                    qint64(i));
    }
    // An ASSERT, since the loop below indexes the added rows by the position in the listing.
    ASSERT_EQ(rows.size(), qsizetype(added.size()));
    qsizetype i = 0;
    for (const NoteListingRow& row : rows) {
        const auto& a = added[std::size_t(i)];
        SCOPED_TRACE(a.id.toStdString());
        EXPECT_EQ(row.id, QString::fromUtf8(a.id));
        EXPECT_EQ(row.encryptedTitle, a.title);
        // An empty and a null QByteArray compare equal, so the check before this one would not
        // notice a blank title that came back null.
        EXPECT_FALSE(row.encryptedTitle.isNull());
        EXPECT_EQ(row.folderId.has_value(), a.folder.has_value());
        if (a.folder) {
            EXPECT_EQ(*row.folderId, QString::fromUtf8(*a.folder));
        }
        EXPECT_EQ(row.isPinned, i % 2 == 0);
        EXPECT_EQ(row.updatedAtSecs, i);
        // The bytes of the id can also be fetched by row number, and must be the same as those the
        // iterated row was made from.
        EXPECT_EQ(rows.idUtf8(i), a.id);
        ++i;
    }
    // One copy of each folder's id serves all its notes.
    EXPECT_TRUE(rows.folderId(1)->isSharedWith(*rows.folderId(8)));
}

TEST_F(AppDatabaseTest, ConditionalSyncMarkNeedsTheVersionThatWasPushed)
{
    auto db = open();
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(5000, 100), "title-v1", "body-v1")));
    const auto pending = await(db->getPendingNotes());
    ASSERT_EQ(pending.size(), 1u);
    // A copy of the row as the database gave it, so its time is already cut to the whole second
    // 5000.
    const Note pushed = pending[0];

    // Saved again within the same second while the push was in flight.
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(5000, 900), "title-v2", "body-v2")));
    // Both saves are stored with the second 5000, so the time cannot tell them apart. The title
    // and content passed along do, and the newer text stays pending.
    EXPECT_FALSE(await(db->markNoteSyncedIfUnchanged(
        pushed.id, 42, pushed.updatedAt, pushed.encryptedTitle, pushed.encryptedContent)));
    EXPECT_EQ(await(db->getNoteById(QStringLiteral("n1")))->syncStatus, "pending");

    // Saved in a later second: the time alone already differs.
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(5001), "title-v1", "body-v1")));
    // The title and content are those that were pushed, and the time 5001 instead of 5000 is
    // enough to refuse the mark.
    EXPECT_FALSE(await(db->markNoteSyncedIfUnchanged(
        pushed.id, 42, pushed.updatedAt, pushed.encryptedTitle, pushed.encryptedContent)));

    const Note current = await(db->getPendingNotes()).at(0);
    // With the row as it is now, time and bytes match: the note becomes synced, takes the stamp 42
    // and leaves the pending list.
    EXPECT_TRUE(await(db->markNoteSyncedIfUnchanged(
        current.id, 42, current.updatedAt, current.encryptedTitle, current.encryptedContent)));
    const auto synced = await(db->getNoteById(QStringLiteral("n1")));
    EXPECT_EQ(synced->syncStatus, "synced");
    EXPECT_EQ(synced->lastSyncedServerUpdatedAt, 42);
    EXPECT_TRUE(await(db->getPendingNotes()).empty());

    // Puts a synced note back in line for a push. The result is the number of rows changed, as the
    // 0 for an unknown id below also shows.
    EXPECT_EQ(await(db->markNotePendingAgainstServer(QStringLiteral("n1"), 50)), 1);
    EXPECT_EQ(await(db->getNoteById(QStringLiteral("n1")))->syncStatus, "pending");
    EXPECT_EQ(await(db->markNoteSynced(QStringLiteral("nobody"), 1)), 0);
}

TEST_F(AppDatabaseTest, ConflictsTombstonesAndImages)
{
    auto db = open();
    for (const auto* id : {"a", "b", "c"}) {
        await(db->upsertNote(noteRow(QString::fromLatin1(id), at(100))));
    }
    await(db->markNoteConflictState(QStringLiteral("a"), 1));
    await(db->markNoteConflictState(QStringLiteral("b"), 2));
    await(db->upsertFolder(folderRow(QStringLiteral("f1"), 1)));
    await(db->upsertFolder(folderRow(QStringLiteral("f0"), 0)));
    await(db->markFolderConflictState(QStringLiteral("f1"), 1));
    // Two notes and one folder. States 1 and 2 both count as a conflict; the untouched note c with
    // state 0 does not.
    EXPECT_EQ(await(db->getPendingConflictCount()), 3);
    auto noteIds = await(db->getPendingNoteConflictIds());
    // Sorted here because the test makes no promise about the order in which the ids come.
    noteIds.sort();
    EXPECT_EQ(noteIds, QStringList({"a", "b"}));
    EXPECT_EQ(await(db->getPendingFolderConflictIds()), QStringList({"f1"}));
    auto both = await(db->getPendingConflicts());
    both.noteIds.sort();
    EXPECT_EQ(both, (PendingConflicts{{"a", "b"}, {"f1"}}));
    // Out of conflict again: the rows leave the conflict indexes.
    await(db->markNoteConflictState(QStringLiteral("b"), 0));
    EXPECT_EQ(await(db->getPendingConflicts()), (PendingConflicts{{"a"}, {"f1"}}));
    EXPECT_EQ(await(db->getPendingConflictCount()), 2);
    // Folders follow their sort order, not the order of insertion: f0 was added after f1.
    EXPECT_EQ(await(db->getAllFolders()).at(0).id, "f0");
    await(db->markFolderSynced(QStringLiteral("f0"), 9));
    // Marking f0 synced leaves f1 as the one pending folder.
    EXPECT_EQ(await(db->getPendingFolders()).size(), 1u);
    EXPECT_EQ(await(db->getFolderById(QStringLiteral("f0")))->lastSyncedServerUpdatedAt, 9);
    await(db->upsertSyncedFolder(folderRow(QStringLiteral("f1"), 5), 10));
    // Taking over a folder from the server does not settle its conflict; the state 1 set above is
    // kept.
    EXPECT_EQ(await(db->getFolderById(QStringLiteral("f1")))->conflictState, 1);
    EXPECT_EQ(await(db->deleteFolderRow(QStringLiteral("f1"))), 1);

    await(db->insertTombstone(QStringLiteral("a"), 1000));
    // A second tombstone for the same id replaces the first instead of failing or adding a row, so
    // one remains, with the time 2000.
    await(db->insertTombstone(QStringLiteral("a"), 2000));
    const auto tombstones = await(db->getPendingTombstones());
    ASSERT_EQ(tombstones.size(), 1u);
    EXPECT_EQ(tombstones[0].deletedAt, 2000);
    EXPECT_EQ(await(db->deleteTombstone(QStringLiteral("a"))), 1);
    await(db->insertFolderTombstone(QStringLiteral("f9"), 5));
    EXPECT_EQ(await(db->getPendingFolderTombstones()).at(0).folderId, "f9");
    EXPECT_EQ(await(db->deleteFolderTombstone(QStringLiteral("f9"))), 1);
    await(db->insertImageTombstone(QStringLiteral("i9"), 6));
    EXPECT_EQ(await(db->getPendingImageTombstones()).at(0).deletedAt, 6);
    EXPECT_EQ(await(db->deleteImageTombstone(QStringLiteral("i9"))), 1);

    await(db->upsertImageSyncStatus(QStringLiteral("img"), QStringLiteral("pending")));
    EXPECT_EQ(await(db->getPendingImages()).size(), 1u);
    await(db->markImageSynced(QStringLiteral("img"), 77));
    // Writing a status leaves the server stamp alone. It is set to 77 once, and must still be
    // there when the image turns pending again below.
    await(db->upsertImageSyncStatus(QStringLiteral("img"), QStringLiteral("synced")));
    EXPECT_TRUE(await(db->getPendingImages()).empty());
    await(db->upsertImageSyncStatus(QStringLiteral("img"), QStringLiteral("pending")));
    const auto images = await(db->getPendingImages());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].lastSyncedServerUpdatedAt, 77);
    EXPECT_EQ(await(db->deleteImageSyncStatus(QStringLiteral("img"))), 1);
}

TEST_F(AppDatabaseTest, ClosedDatabaseTextsAndFallbacks)
{
    auto db = open();
    await(AppDatabase::closeConnection(options));

    struct Case {
        const char* label;
        std::function<void()> read;
    };
    // These reads report a closed database with an exception of their own, whose label names the
    // read that was cut off.
    const Case cases[] = {
        {"getAllNotes", [&] { await(db->getAllNotes()); }},
        {"getNoteById", [&] { await(db->getNoteById(QStringLiteral("x"))); }},
        {"getAllFolders", [&] { await(db->getAllFolders()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.read();
            ADD_FAILURE() << "no exception";
        } catch (const DatabaseConnectionClosedException& e) {
            EXPECT_EQ(e.label(), c.label);
            EXPECT_EQ(e.toString(), QStringLiteral("DatabaseConnectionClosedException: database "
                                                   "connection closed during ") +
                                        QLatin1String(c.label));
        }
    }
    // The conflict reads behave differently: on a closed database they answer with zero or an
    // empty list instead of throwing.
    EXPECT_EQ(await(db->getPendingConflictCount()), 0);
    EXPECT_TRUE(await(db->getPendingNoteConflictIds()).isEmpty());
    EXPECT_TRUE(await(db->getPendingFolderConflictIds()).isEmpty());
    EXPECT_EQ(await(db->getPendingConflicts()), PendingConflicts());
    try {
        await(db->getFolderById(QStringLiteral("x")));
        ADD_FAILURE() << "no exception";
    } catch (const StateError& e) {
        // This read has no labelled exception. Its StateError has to be recognised by the helper
        // as a closed connection.
        EXPECT_TRUE(isConnectionClosedError(e));
    }
    EXPECT_THROW(await(db->upsertNote(noteRow(QStringLiteral("n"), at(1)))), StateError);
}

TEST_F(AppDatabaseTest, CloseDuringAReadRaisesTheClosedException)
{
    auto db = open();
    // The two semaphores are shared with the job by value, so they live until the worker is done
    // with them, even if the test leaves early.
    auto gate = std::make_shared<QSemaphore>(0);
    auto started = std::make_shared<QSemaphore>(0);
    auto blocker = db->connection()->run([gate, started](Database&) {
        started->release();
        gate->acquire();
    });
    // Without this wait the read could reach the worker before the blocker, and would simply
    // succeed.
    started->acquire();            // the worker is busy from here on
    auto read = db->getAllNotes(); // queued behind the blocker
    // Asked for while the read is still queued. The gate opens after this, so the read gets its
    // turn on a database that is already closing.
    auto closing = AppDatabase::closeConnection(options);
    gate->release();
    await(std::move(blocker));
    try {
        await(std::move(read));
        ADD_FAILURE() << "read succeeded on a closing database";
    } catch (const DatabaseConnectionClosedException& e) {
        // A read that was already queued gets the same labelled exception as one started after the
        // close.
        EXPECT_EQ(e.label(), "getAllNotes");
    }
    await(std::move(closing));
}

TEST_F(AppDatabaseTest, CloseGivesUpAfterThreeSeconds)
{
    auto db = open();
    // The fake timers keep a list of the delays asked for, which is how the three seconds are
    // checked without waiting for them.
    auto timers = std::make_shared<FakeTimerSource>(true);
    // A copy, so that the fixture's own options, and with them the close in TearDown, keep their
    // normal timers.
    auto options3s = options;
    options3s.timers = timers;
    auto gate = std::make_shared<QSemaphore>(0);
    auto started = std::make_shared<QSemaphore>(0);
    auto blocker = db->connection()->run([gate, started](Database&) {
        started->release();
        gate->acquire();
    });
    started->acquire();                             // the worker is busy from here on
    await(AppDatabase::closeConnection(options3s)); // returns although the worker is busy
    // The slot is emptied even though the close gave up, so nobody is handed an instance that is
    // going away.
    EXPECT_EQ(AppDatabase::instance(), nullptr);
    ASSERT_EQ(timers->delays().size(), 1u);
    EXPECT_EQ(timers->delays()[0], std::chrono::milliseconds(3000));
    // The worker is still held by the gate. It has to be released and awaited, or the job would
    // outlive the test.
    gate->release();
    await(std::move(blocker));
}

// At exit both databases close, with what they held back for the close written first.
TEST_F(AppDatabaseTest, ClosingTheOpenDatabasesAtExitWritesWhatIsHeldAndEmptiesBothSlots)
{
    await(closeOpenDatabases()); // nothing open: nothing to do
    auto db = open();
    auto search = await(SearchCacheDatabase::initialize(testKey('k'), options));
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(100))));
    // Registers work to be done at the close. It writes a pin that nothing else in this test sets,
    // so finding it later shows that the callback ran and was stored.
    db->connection()->addCloseFlush([](Database& held) {
        held.execute(QStringLiteral("UPDATE notes SET is_pinned = 1 WHERE id = 'n1'"));
    });

    await(closeOpenDatabases());
    EXPECT_EQ(AppDatabase::instance(), nullptr);
    EXPECT_EQ(SearchCacheDatabase::instance(), nullptr);
    // Objects still held by the caller are closed as well: both refuse to work, each with its own
    // kind of error.
    EXPECT_THROW(await(db->getAllNotes()), DatabaseConnectionClosedException);
    EXPECT_THROW(await(search->hasIndex()), StateError);
    // Opens the file again from disk, because the pin has to be in the file and not just in the
    // closed instance.
    const auto reopened = await(open()->getNoteById(QStringLiteral("n1")));
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(reopened->isPinned);
}

// Work that finishes within its time limit ends the limit's wait too: none is left on the real
// clock to outlive it (at exit, memory that nothing frees).
TEST(AwaitWithinTest, WorkInTimeLeavesNoWaitOnTheClock)
{
    const auto clock = realWaitSource();
    // The clock may be shared with others, so the count is compared with this starting value and
    // not with a fixed number.
    const long holders = clock.use_count();
    QFutureInterface<void> work;
    work.reportStarted();
    // With a limit of one hour, a wait that was not ended would keep its hold on the clock far
    // beyond the end of the test.
    auto racing = awaitWithin(work.future(), clock, std::chrono::hours(1));
    EXPECT_GT(clock.use_count(), holders);
    work.reportFinished();
    // True means that the work was finished before the limit.
    EXPECT_TRUE(await(std::move(racing)));
    // Polled, because the wait may let go of the clock slightly after the result is delivered.
    EXPECT_TRUE(test::waitUntil([&] { return clock.use_count() == holders; }));
}

TEST_F(AppDatabaseTest, InitializeWhileOpenClosesTheOldInstance)
{
    auto first = open();
    auto second = open();
    // The same options are opened twice without a close between. The first connection must be
    // closed by the second open, so that two do not write to one file.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->connection()->isClosed());
    EXPECT_EQ(AppDatabase::instance(), second);
    EXPECT_TRUE(await(second->getAllNotes()).empty());
}

TEST_F(AppDatabaseTest, ResetDeletesTheFileOrGivesUpAfterFiveAttempts)
{
    auto timers = std::make_shared<FakeTimerSource>(true);
    options.timers = timers;
    await(AppDatabase::reset(options)); // nothing open, no file
    // With nothing to close and nothing to delete, the reset must not wait at all.
    EXPECT_TRUE(timers->delays().empty());

    open();
    // A file that is not the database's but lies in the same folder, to show that the reset does
    // not clear the whole folder.
    const QString other = QDir(options.dataRoot).filePath(QStringLiteral("other.txt"));
    // A journal a crash left behind would be rolled back into the next file of that name.
    for (const QString& file : {other, path() + QStringLiteral("-journal")}) {
        QFile leftover(file);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("left over");
    }
    await(AppDatabase::reset(options));
    EXPECT_EQ(AppDatabase::instance(), nullptr);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(other));
    // The close of the open instance may have waited; the deletion itself did not.
    const auto closeWaits = timers->delays().size();
    // Remembered so that the wait of this close can be left out when the retries are counted
    // below.
    EXPECT_LE(closeWaits, 1u);

    // A folder in the file's place cannot be deleted as a file.
    QDir().mkpath(path());
    // The reset comes back without throwing although the deletion never succeeds.
    await(AppDatabase::reset(options));
    using ms = std::chrono::milliseconds;
    // The fake timers still hold the delays of the earlier reset, so counting starts after them.
    const std::vector<ms> retries(timers->delays().begin() + long(closeWaits),
                                  timers->delays().end());
    // Each attempt is followed by a wait 200 ms longer than the last, which adds up to 3 seconds
    // before the reset gives up.
    EXPECT_EQ(retries, (std::vector<ms>{ms(200), ms(400), ms(600), ms(800), ms(1000)}));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(AppDatabaseTest, WatchesDeliverAfterEveryNotesWriteAndEndOnClose)
{
    auto db = open();
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(100))));
    // The outer optional is empty when the watched note has no row. The values are collected in
    // order, so repeats count too.
    std::vector<std::optional<QString>> statuses;
    std::vector<std::optional<std::int64_t>> conflicts;
    std::vector<std::optional<std::int64_t>> lastSynced;
    bool ended = false;
    auto statusSub =
        db->watchNoteSyncStatus(QStringLiteral("n1"))
            .listen(
                nullptr, [&](const auto& v) { statuses.push_back(v); }, [&] { ended = true; });
    auto conflictSub =
        db->watchNoteConflictState(QStringLiteral("n1")).listen(nullptr, [&](const auto& v) {
            conflicts.push_back(v);
        });
    auto syncedSub =
        db->watchNoteLastSyncedAt(QStringLiteral("n1")).listen(nullptr, [&](const auto& v) {
            lastSynced.push_back(v);
        });
    // The first results are posted before this query ends. Its result can be ready before the
    // await even starts (a busy machine), and then no event has run: run the posted ones.
    await(db->getPendingTombstones());
    // Watch results arrive as posted events, so they have to be run before the lists are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses, (std::vector<std::optional<QString>>{QStringLiteral("pending")}));

    // The four writes should give three deliveries after the first one: the mark, the write to
    // another note and the deletion. The tombstone lies in a table that is not watched.
    await(db->markNoteSynced(QStringLiteral("n1"), 7));
    await(db->upsertNote(noteRow(QStringLiteral("other"), at(100)))); // value unchanged
    await(db->insertTombstone(QStringLiteral("x"), 1));               // another table: no run
    await(db->deleteNote(QStringLiteral("n1")));
    QCoreApplication::processEvents();
    // "synced" appears twice because the write to the other note runs the query again, and an
    // unchanged value is still delivered. The deletion gives none.
    EXPECT_EQ(statuses, (std::vector<std::optional<QString>>{
                            QStringLiteral("pending"), QStringLiteral("synced"),
                            QStringLiteral("synced"), std::nullopt}));
    EXPECT_EQ(conflicts, (std::vector<std::optional<std::int64_t>>{0, 0, 0, std::nullopt}));
    // Here none has two meanings: at the start the note was never synced, at the end it no longer
    // exists.
    EXPECT_EQ(lastSynced,
              (std::vector<std::optional<std::int64_t>>{std::nullopt, 7, 7, std::nullopt}));

    conflictSub.cancel();
    await(db->upsertNote(noteRow(QStringLiteral("n1"), at(100))));
    QCoreApplication::processEvents();
    // The cancelled watch stays at its four values, while the status watch gets a fifth from the
    // same write.
    EXPECT_EQ(conflicts.size(), 4u);
    EXPECT_EQ(statuses.size(), 5u);

    await(AppDatabase::closeConnection(options));
    QCoreApplication::processEvents();
    // Closing the database ends the watches that are still listening. The status one was not
    // cancelled, so its end callback has to run.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(statusSub.isActive());
}

TEST_F(AppDatabaseTest, ProviderGivesTheLiveInstanceOrAStateError)
{
    auto container = makeTestContainer();
    try {
        // Nothing has been opened in this test yet, so the provider finds the slot empty and
        // throws.
        container->read(databaseProvider);
        FAIL() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Bad state: Database not initialized. Call "
                                               "AppDatabase.initialize(password) first."));
    }
    auto db = open();
    // Drops what the container kept from the failed read, so that the next read asks the provider
    // again and finds the open instance.
    container->invalidate(databaseProvider);
    EXPECT_EQ(container->read(databaseProvider), db);
}

} // namespace
