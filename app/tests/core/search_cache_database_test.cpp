/*
 * Runs the search cache against real database files in a temporary directory, checking its schema,
 * its recovery and upgrades, its search, its link watches and its share records. The cache has one
 * static connection: initialize() opens it under a key, closeConnection() ends it, and the tests
 * close it before they look into the file through a raw handle. Requests are awaited one by one,
 * while the results of watches arrive as posted events, so a test must let the event loop deliver
 * them before it checks them. The extraction of a note's visible text, which decides what a search
 * can find, is tested by itself without a database.
 */
#include "core/storage/note_search_text.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/sql/sql_errors.h"

#include "db_test_support.h"
#include "test_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// A local time from whole seconds, with milliseconds apart so that a test can show what storing
// does to them.
QDateTime at(qint64 secs, int ms = 0)
{
    return QDateTime::fromMSecsSinceEpoch(secs * 1000 + ms, Qt::LocalTime);
}

// Sets what the tests need for a valid row and leaves viewCount, maxViewCount, lastError and
// expiresAt absent, so each test adds just the ones it is about. The 999 milliseconds of createdAt
// are there to be cut off when the row is stored.
ShareMetadataCacheCompanion shareRow(const QString& noteId)
{
    ShareMetadataCacheCompanion row;
    row.noteId = noteId;
    row.shareId = QStringLiteral("share-") + noteId;
    row.publicTitle = QStringLiteral("Title");
    row.updateMode = QStringLiteral("auto");
    row.createdAt = at(100, 999);
    row.updatedAt = at(200);
    return row;
}

// Gives each test its own directory and options. The connection is static, so a test that left it
// open would hand it on to the next one; TearDown prevents that.
class SearchCacheDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
    }
    // Also runs after tests that have closed or reset the cache themselves, so closing must do no
    // harm when nothing is open. It comes before the directory is removed, which happens when the
    // fixture is destroyed.
    void TearDown() override { await(SearchCacheDatabase::closeConnection(options)); }

    // The seed chooses the key: the same letter opens the same file again, another letter stands
    // for a different key.
    std::shared_ptr<SearchCacheDatabase> open(char seed = 'k')
    {
        return await(SearchCacheDatabase::initialize(testKey(seed), options));
    }
    QString path() const { return SearchCacheDatabase::filePath(options); }

    TempVaultDir dir;
    DatabaseOptions options;
};

// Follows isInitialized() through opening and closing, then compares the file's schema with what
// the current version should hold.
TEST_F(SearchCacheDatabaseTest, FreshFileHasTheTablesIndexesAndCurrentVersion)
{
    EXPECT_FALSE(SearchCacheDatabase::isInitialized());
    open();
    EXPECT_TRUE(SearchCacheDatabase::isInitialized());
    // The raw handle below opens the same file, so the cache lets go of it first.
    await(SearchCacheDatabase::closeConnection(options));
    EXPECT_FALSE(SearchCacheDatabase::isInitialized());
    EXPECT_TRUE(path().endsWith(QStringLiteral("varnel/cache/search_cache.db")));

    Database raw = openRawDatabase(path(), testKey());
    EXPECT_EQ(raw.userVersion(), 5);
    // The list from the helper does not name note_search_rowids, so that table is checked through
    // its columns instead.
    EXPECT_EQ(schemaObjects(raw, QStringLiteral("table")),
              QStringList({"note_links", "note_search", "share_metadata_cache"}));
    EXPECT_EQ(columnsOf(raw, QStringLiteral("note_search_rowids")),
              QStringList({"doc_id", "search_rowid"}));
    EXPECT_EQ(schemaObjects(raw, QStringLiteral("index")),
              QStringList({"idx_note_links_source", "idx_note_links_target"}));
    // Compared with the table's own definition, so a new column need not be repeated here, while
    // the upgrade test below does count the columns.
    EXPECT_EQ(columnsOf(raw, QStringLiteral("share_metadata_cache")),
              ShareMetadataCacheTable::info().columnNames());
    EXPECT_EQ(columnsOf(raw, QStringLiteral("note_search")),
              QStringList({"title", "content", "doc_id"}));
}

// The cache can always be rebuilt from the notes: a file it cannot use is created afresh rather
// than keeping the vault from opening.
TEST_F(SearchCacheDatabaseTest, AFileThatDoesNotOpenUnderTheKeyIsCreatedAfresh)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // The first case needs no spoiling, since opening under another key is the fault itself. The
    // second overwrites the first 4096 bytes and leaves the rest of the file as it was.
    const Case cases[] = {
        {"another key", [] {}},
        {"damaged",
         [this] {
             // An ASSERT in a lambda returns from the lambda only; the test goes on after it,
             // though it is marked as failed.
             QFile file(path());
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(0);
             file.write(QByteArray(4096, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves a file written under the key of 'x', which the open with 'k'
        // could not read. Removing it makes each case start from a new file; in the first round
        // there is nothing to remove.
        QFile::remove(path());
        auto db = open('k');
        // Puts a note into the old file, so that an empty index after the next open proves the
        // content was replaced.
        await(db->indexNote(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("c")));
        await(SearchCacheDatabase::closeConnection(options));
        c.spoil();
        // A journal left beside the old file must not be rolled back into the new one.
        QFile journal(path() + QStringLiteral("-journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, 'j'));
        journal.close();

        // Both cases reopen under a key other than the one the file was written with.
        db = open('x');
        EXPECT_TRUE(SearchCacheDatabase::isInitialized());
        EXPECT_FALSE(await(db->hasIndex()));
        // The new file must take writes and not just open. That the raw handle then reads it with
        // the key of 'x' shows it was written under the new key.
        await(db->indexNote(QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("c")));
        await(SearchCacheDatabase::closeConnection(options));
        Database raw = openRawDatabase(path(), testKey('x'));
        EXPECT_EQ(raw.userVersion(), 5);
    }
}

// Every version before 5 indexed each note's document JSON: its index starts empty, so that the
// check after the unlock rebuilds it from the notes, while the links and share records stay.
TEST_F(SearchCacheDatabaseTest, OlderVersionsUpgradeKeepingLinksAndSharesWithAnEmptyIndex)
{
    // Builds a file as each version left it, opens it through the cache and checks what was kept.
    for (int version : {1, 2, 3, 4}) {
        SCOPED_TRACE(version);
        QFile::remove(path());
        // Nothing has opened the cache yet in the first round, so its directory may be missing,
        // and SQLite does not create directories.
        QDir().mkpath(QFileInfo(path()).path());
        {
            Database raw = openRawDatabase(path(), testKey());
            // doc_id is UNINDEXED: FTS5 stores it with the row but does not search it.
            raw.execute(
                QStringLiteral("CREATE VIRTUAL TABLE note_search USING fts5(title, content, "
                               "doc_id UNINDEXED)"));
            raw.execute(NoteLinksTable::info().createSql());
            // The title 'kept' would be found by the search below if the old index survived the
            // upgrade.
            raw.execute(QStringLiteral(
                "INSERT INTO note_search (doc_id, title, content) VALUES ('a', 'kept', "
                "'{\"document\":{\"type\":\"page\"}}')"));
            raw.execute(QStringLiteral("INSERT INTO note_links (source_note_id, target_note_id, "
                                       "created_at) VALUES ('a', 'b', 1)"));
            // Only this version gets a share table with nine columns and a row in it, so only this
            // round can show that a share record outlives the change to twelve columns.
            if (version == 2) {
                raw.execute(QStringLiteral(
                    "CREATE TABLE share_metadata_cache (note_id TEXT NOT NULL, share_id TEXT NOT "
                    "NULL, public_title TEXT NOT NULL, update_mode TEXT NOT NULL, created_at "
                    "INTEGER NOT NULL, updated_at INTEGER NOT NULL, expires_at INTEGER, "
                    "last_uploaded_note_updated_at INTEGER, last_error TEXT, PRIMARY KEY "
                    "(note_id))"));
                raw.execute(QStringLiteral("INSERT INTO share_metadata_cache (note_id, share_id, "
                                           "public_title, update_mode, created_at, updated_at) "
                                           "VALUES ('a', 's', 'p', 'manual', 1, 2)"));
            }
            // From version 3 on the table is created in its current form and left empty; version 1
            // has none at all.
            if (version >= 3) {
                raw.execute(ShareMetadataCacheTable::info().createSql());
            }
            // Version 4 also maps each note to its row in the index. The upgrade must empty this
            // table along with the index, or it would point at rows that are gone.
            if (version == 4) {
                raw.execute(QStringLiteral("CREATE TABLE note_search_rowids (doc_id TEXT NOT NULL "
                                           "PRIMARY KEY, search_rowid INTEGER NOT NULL) WITHOUT "
                                           "ROWID"));
                raw.execute(QStringLiteral("INSERT INTO note_search_rowids SELECT doc_id, rowid "
                                           "FROM note_search"));
            }
            // The version decides which upgrade steps run, so the file would not count as an old
            // one without it.
            raw.setUserVersion(version);
        }
        auto db = open();
        EXPECT_FALSE(await(db->hasIndex()));
        EXPECT_TRUE(await(db->indexedNoteIds()).isEmpty());
        EXPECT_TRUE(await(db->searchNoteIds(QStringLiteral("kept"))).isEmpty());
        // Declared before the subscription, whose callback writes to it for as long as the
        // subscription lives.
        std::vector<NoteLink> links;
        auto sub = db->watchOutgoingLinks(QStringLiteral("a")).listen(nullptr, [&](const auto& v) {
            links = v;
        });
        // The watch's first answer is posted from the database's thread: wait for it, not for
        // another request that may finish before it arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !links.empty(); }, 300000));
        EXPECT_EQ(links.size(), 1u);
        const auto shares = await(db->getAllShareMetadata());
        // One row is expected in the round of version 2 and none in the others, where none was
        // inserted.
        ASSERT_EQ(shares.size(), version == 2 ? 1u : 0u);
        if (version == 2) {
            // The old row had neither of these columns: after the upgrade the count reads 0 and
            // the limit reads as not set.
            EXPECT_EQ(shares[0].viewCount, 0);
            EXPECT_EQ(shares[0].maxViewCount, std::nullopt);
        }
        // The emptied index takes notes as a new one does.
        await(db->indexNote(QStringLiteral("a"), QStringLiteral("again"), QStringLiteral("{}")));
        // Changing a title needs the row written just before to be found by its note id, so this
        // also tests the rebuilt rowid table.
        await(db->indexNoteTitle(QStringLiteral("a"), QStringLiteral("renamed")));
        EXPECT_EQ(await(db->searchNoteIds(QStringLiteral("renamed"))), QStringList({"a"}));
        await(SearchCacheDatabase::closeConnection(options));
        Database raw = openRawDatabase(path(), testKey());
        EXPECT_EQ(raw.userVersion(), 5);
        // The count is twelve whichever way the table came about: created by the upgrade, widened
        // by it, or there already.
        EXPECT_EQ(columnsOf(raw, QStringLiteral("share_metadata_cache")).size(), 12);
        // One row after both writes: the new title replaced the old one and did not add a second
        // row.
        EXPECT_EQ(raw.queryInt(QStringLiteral("SELECT COUNT(*) FROM note_search")), 1);
    }

    {
        // Reuses the file of the last round, which holds the note "a", and marks it as one version
        // newer than the code knows. The empty index after opening shows that the note was
        // dropped.
        Database raw = openRawDatabase(path(), testKey());
        raw.setUserVersion(6);
    }
    auto db = open();
    EXPECT_FALSE(await(db->hasIndex())); // a cache of a newer version starts afresh
    await(SearchCacheDatabase::closeConnection(options));
    Database raw = openRawDatabase(path(), testKey());
    EXPECT_EQ(raw.userVersion(), 5);
}

// Pairs a document with the text a search should see. It needs no database, so it does not use the
// fixture.
TEST(NoteSearchTextTest, TheVisibleTextOfEveryBlockOneBlockPerLine)
{
    struct Case {
        const char* name;
        const char* json;
        const char* text;
    };
    // Each block with text gives one line, a parent before its children: the list item whose
    // children are written first still reads "parent", "child", "after". Only the delta directly
    // in a block's data counts, so one nested under another key is passed over. Valid JSON without
    // a document gives no text, while a text that is not valid JSON comes back unchanged, even
    // when only a trailing comma is wrong. The newline in the code block belongs to its own text
    // and is kept.
    const Case cases[] = {
        {"runs of a block joined, keys and attribute values left out",
         R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":2,)"
         R"("delta":[{"insert":"Bold ","attributes":{"bold":true}},{"insert":"move"}]}}]}})",
         "Bold move"},
        {"a block before its children, although the children are written first",
         R"({"document":{"type":"page","children":[{"type":"bulleted_list","children":[)"
         R"({"type":"bulleted_list","data":{"delta":[{"insert":"child"}]}}],)"
         R"("data":{"delta":[{"insert":"parent"}]}},{"type":"paragraph","data":{"delta":[)"
         R"({"insert":"after"}]}}]}})",
         "parent\nchild\nafter"},
        {"table cells and code",
         R"({"document":{"type":"page","children":[{"type":"table","children":[)"
         R"({"type":"table/cell","data":{"colPosition":0,"rowPosition":0},"children":[)"
         R"({"type":"paragraph","data":{"delta":[{"insert":"cell a"}]}}]},)"
         R"({"type":"table/cell","data":{"colPosition":1,"rowPosition":0},"children":[)"
         R"({"type":"paragraph","data":{"delta":[{"insert":"cell b"}]}}]}],)"
         R"("data":{"rowsLen":1,"colsLen":2}},{"type":"code","data":{"language":"python",)"
         R"("delta":[{"insert":"x = a*b\n"}]}}]}})",
         "cell a\ncell b\nx = a*b\n"},
        {"escapes read, blocks without text give no line",
         R"({"document":{"type":"page","children":[{"type":"divider"},{"type":"paragraph",)"
         R"("data":{"delta":[]}},{"type":"paragraph","data":{"delta":[{"insert":)"
         R"("Gr\u00fc\u00dfe \"x\" \ud83d\ude00"}]}},{"type":"image","data":{"url":"https://e"}}]}})",
         "Grüße \"x\" \xf0\x9f\x98\x80"},
        {"an insert that is no text, a delta elsewhere",
         R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
         R"({"insert":{"image":"x"}},{"insert":"kept"}],"other":{"delta":[{"insert":"no"}]}}}]}})",
         "kept"},
        {"every kind of value is read past",
         R"( {"document" : {"type":"page","data":{"n":-1.5e+3,"t":true,"f":false,"z":null,)"
         R"("a":[[],{},[1,{"delta":[{"insert":"no"}]}]]},"children":[{"type":"paragraph",)"
         R"("data":{"delta":[{"insert":"yes","attributes":{}}]}}]}} )",
         "yes"},
        {"JSON of another form has no text", R"({"type":"paragraph","text":"50 kg"})", ""},
        {"a text that is no JSON is kept as it is", "plain words {", "plain words {"},
        {"a trailing comma is no JSON", R"({"document":{"type":"page",}})",
         R"({"document":{"type":"page",}})"},
        {"nor is a cut text", R"({"document":{"type":"page","children":[{"ty)",
         R"({"document":{"type":"page","children":[{"ty)"},
        {"nor a bad escape", R"({"document":{"type":"p\x"}})", R"({"document":{"type":"p\x"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both overloads, for UTF-8 bytes and for QString, must agree on each case, including the
        // characters outside ASCII.
        EXPECT_EQ(noteSearchText(QByteArrayView(c.json)).toStdString(), std::string(c.text));
        EXPECT_EQ(noteSearchText(QString::fromUtf8(c.json)), QString::fromUtf8(c.text));
    }
}

// Covers the life of an index entry: adding, finding, replacing, renaming and removing it.
TEST_F(SearchCacheDatabaseTest, IndexAndLikeSearch)
{
    auto db = open();
    EXPECT_FALSE(await(db->hasIndex()));
    // The content {} has no visible text, so this note can be found by its title alone.
    await(db->indexNote(QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("{}")));
    await(
        db->indexNote(QStringLiteral("kg"), QStringLiteral("Weights"),
                      QStringLiteral(R"({"document":{"type":"page","children":[{"type":)"
                                     R"("paragraph","data":{"delta":[{"insert":"50 kg"}]}}]}})")));
    await(db->indexNote(QStringLiteral("low"), QStringLiteral("lower case"), QStringLiteral("{}")));
    EXPECT_TRUE(await(db->hasIndex()));

    struct Case {
        const char* query;
        QStringList expected;
    };
    // _ and % act as LIKE wildcards: a_c finds "abc", and 50% finds "50 kg". Letter case is
    // ignored and spaces around the query are trimmed. A query of spaces finds nothing, where an
    // empty pattern between wildcards would match all notes. The query with a quote and a DROP is
    // looked for as plain text, and the later searches show that the table is still there.
    const Case cases[] = {
        {"a_c", {"abc"}},     {"50%", {"kg"}}, {"LOWER", {"low"}},
        {"paragraph", {}}, // a value of the document JSON, not shown
        {"delta", {}},     // a key
        {"  abc  ", {"abc"}}, {"   ", {}},     {"'); DROP TABLE note_search; --", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto ids = await(db->searchNoteIds(QString::fromUtf8(c.query)));
        // Sorted so that the check does not depend on the order in which the ids come back.
        ids.sort();
        EXPECT_EQ(ids, c.expected);
    }

    // Indexing a known id replaces its row. The search for a_c then finds nothing although the id
    // is still "abc", which also shows that ids are not searched.
    await(db->indexNote(QStringLiteral("abc"), QStringLiteral("second"), QStringLiteral("{}")));
    EXPECT_EQ(await(db->searchNoteIds(QStringLiteral("second"))), QStringList({"abc"}));
    EXPECT_TRUE(await(db->searchNoteIds(QStringLiteral("a_c"))).isEmpty());
    await(db->indexNoteTitle(QStringLiteral("abc"), QStringLiteral("renamed")));
    // The id is not in the index, and a new title alone must not add it: the search below finds
    // only "abc".
    await(db->indexNoteTitle(QStringLiteral("never"), QStringLiteral("renamed")));
    EXPECT_EQ(await(db->searchNoteIds(QStringLiteral("renamed"))), QStringList({"abc"}));
    await(db->deindexNote(QStringLiteral("abc")));
    // Removing an id that was not indexed is no error.
    await(db->deindexNote(QStringLiteral("never")));
    EXPECT_TRUE(await(db->searchNoteIds(QStringLiteral("renamed"))).isEmpty());
}

// Counts how often each watch delivers, not just what it delivers, so a needless run shows up as
// an extra element.
TEST_F(SearchCacheDatabaseTest, LinkUpdatesWakeWatchesOnlyWhenTheSetChanges)
{
    auto db = open();
    // A write that finished before it was awaited resumes without a turn of the event loop,
    // so the watch results it queued are delivered here, before they are checked.
    auto settled = [](auto task) {
        static_cast<void>(await(std::move(task)));
        QCoreApplication::sendPostedEvents();
    };
    // One element for each delivery, so sizes count the runs and back() is the latest result.
    std::vector<std::vector<NoteLink>> outgoing;
    std::vector<std::vector<NoteLink>> backlinksOfB;
    auto outSub = db->watchOutgoingLinks(QStringLiteral("a")).listen(nullptr, [&](const auto& v) {
        outgoing.push_back(v);
    });
    auto backSub = db->watchBacklinks(QStringLiteral("b")).listen(nullptr, [&](const auto& v) {
        backlinksOfB.push_back(v);
    });
    // The answer itself is not used. The request is a round trip to the database, after which the
    // first result of each watch is delivered.
    settled(db->hasIndex());
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_TRUE(outgoing[0].empty());

    // The repeated "b" becomes one link, so two rows are written, and both carry the same creation
    // time.
    settled(db->updateNoteLinks(QStringLiteral("a"), {"b", "c", "b"}));
    ASSERT_EQ(outgoing.size(), 2u);
    EXPECT_EQ(outgoing[1].size(), 2u);
    EXPECT_TRUE(sameDateTime(outgoing[1][0].createdAt, outgoing[1][1].createdAt));
    EXPECT_EQ(backlinksOfB.back().size(), 1u);

    settled(db->updateNoteLinks(QStringLiteral("a"), {"c", "b"})); // same set: nothing happens
    EXPECT_EQ(outgoing.size(), 2u);
    // The two deliveries are the first result and the one after the write; writing the same set in
    // another order added none.
    EXPECT_EQ(backlinksOfB.size(), 2u);

    settled(db->updateNoteLinks(QStringLiteral("x"), {"b"})); // another note: watches run again
    // The links of "a" did not change, yet its watch delivers once more: results are not compared
    // with the previous ones before they are sent.
    EXPECT_EQ(outgoing.size(), 3u);
    EXPECT_EQ(backlinksOfB.back().size(), 2u);

    // A note may link to itself, and that link counts among its backlinks.
    settled(db->updateNoteLinks(QStringLiteral("self"), {"self"}));
    std::vector<NoteLink> selfBack;
    auto selfSub = db->watchBacklinks(QStringLiteral("self")).listen(nullptr, [&](const auto& v) {
        selfBack = v;
    });
    settled(db->hasIndex());
    ASSERT_EQ(selfBack.size(), 1u);
    EXPECT_EQ(selfBack[0].sourceNoteId, selfBack[0].targetNoteId);

    settled(
        db->deleteNoteLinks(QStringLiteral("b"))); // also removes the rows of notes linking to b
    // The link from "a" to "b" went with "b", which leaves "a" with its link to "c".
    EXPECT_EQ(outgoing.back().size(), 1u);
    EXPECT_EQ(outgoing.back()[0].targetNoteId, "c");

    const auto before = outgoing.size();
    settled(db->updateNoteLinks(QStringLiteral("empty"), {})); // no rows, none wanted
    EXPECT_EQ(outgoing.size(), before);
    // An empty set removes the links that are left, and unlike the write before it this one
    // changes rows, so the watch delivers again.
    settled(db->updateNoteLinks(QStringLiteral("a"), {}));
    EXPECT_TRUE(outgoing.back().empty());

    bool ended = false;
    auto endSub = db->watchBacklinks(QStringLiteral("q"))
                      .listen(
                          nullptr, [](const auto&) {}, [&] { ended = true; });
    // Closing ends the watches that are still open. The end is delivered through the event loop,
    // so events are processed before the flag is read.
    await(SearchCacheDatabase::closeConnection(options));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
}

TEST_F(SearchCacheDatabaseTest, ShareRecords)
{
    auto db = open();
    EXPECT_TRUE(await(db->getAllShareMetadata()).empty());

    // The first write sets an error and a limit for the second to clear. A field given as an empty
    // optional is present and stores null, which differs from a field left out.
    auto failed = shareRow(QStringLiteral("n1"));
    failed.lastError = std::optional<QString>(QStringLiteral("Share password unavailable"));
    failed.maxViewCount = std::optional<std::int64_t>(5);
    await(db->upsertShareMetadata(failed));
    auto succeeded = shareRow(QStringLiteral("n1"));
    succeeded.lastError = std::optional<QString>();
    succeeded.maxViewCount = std::optional<std::int64_t>();
    succeeded.viewCount = 3;
    await(db->upsertShareMetadata(succeeded));
    const auto rows = await(db->getAllShareMetadata());
    // Both writes used the same note id, so the second updated the row instead of adding one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].lastError, std::nullopt);
    EXPECT_EQ(rows[0].maxViewCount, std::nullopt);
    EXPECT_EQ(rows[0].viewCount, 3);
    EXPECT_TRUE(sameDateTime(rows[0].createdAt, at(100))); // truncated to the second
    EXPECT_EQ(rows[0].expiresAt, std::nullopt);

    await(db->upsertShareMetadata(shareRow(QStringLiteral("n2")))); // viewCount absent: 0
    await(db->upsertShareMetadata(shareRow(QStringLiteral("n3"))));
    const auto all = await(db->getAllShareMetadata());
    ASSERT_EQ(all.size(), 3u);
    for (const auto& row : all) {
        if (row.noteId == "n2") {
            EXPECT_EQ(row.viewCount, 0);
        }
    }

    // A required field is left out, so the write is refused before a row exists. The counts below
    // confirm it: after "n3" is deleted, clearing removes just "n1" and "n2".
    auto missing = shareRow(QStringLiteral("n4"));
    missing.shareId.reset();
    EXPECT_THROW(await(db->upsertShareMetadata(missing)), InvalidDataException);

    EXPECT_EQ(await(db->deleteShareMetadata(QStringLiteral("n3"))), 1);
    EXPECT_EQ(await(db->deleteShareMetadata(QStringLiteral("none"))), 0);
    EXPECT_EQ(await(db->clearShareMetadata()), 2);
    EXPECT_TRUE(await(db->getAllShareMetadata()).empty());

    await(SearchCacheDatabase::closeConnection(options));
    // `db` still holds the object after closing; using it must end in an error the caller can
    // catch.
    EXPECT_THROW(await(db->getAllShareMetadata()), StateError);
}

// Reads the provider before and after the cache is opened, then checks that a reset closes the
// connection and deletes the file.
TEST_F(SearchCacheDatabaseTest, ResetAndProvider)
{
    auto container = makeTestContainer();
    try {
        container->read(searchCacheDatabaseProvider);
        // Reached only if the read did not throw. Without it, a provider that returned normally
        // would pass unnoticed.
        FAIL() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Search cache not initialized. Call "
                                              "SearchCacheDatabase.initialize(password) first."));
    }
    auto db = open();
    // The same container is used again, so the failed read before must not have been remembered as
    // its answer.
    EXPECT_EQ(container->read(searchCacheDatabaseProvider), db);

    options.timers = std::make_shared<FakeTimerSource>(true);
    // Called while the connection is open: reset() has to close it itself before the file can go.
    await(SearchCacheDatabase::reset(options));
    EXPECT_FALSE(SearchCacheDatabase::isInitialized());
    EXPECT_FALSE(QFile::exists(path()));
    // Only the database file is deleted; the directory it was in stays.
    EXPECT_TRUE(QFileInfo(QFileInfo(path()).path()).isDir());
}

} // namespace
