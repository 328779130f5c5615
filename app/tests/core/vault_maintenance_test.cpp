/*
 * Exercises the upkeep of what is derived from notes: the search index with its note links, and
 * the stored images that no note refers to any more. One store fixture supplies the databases, the
 * image store and the repository, and the provider container is overridden with those same
 * objects, so a rebuild started through providers and a row read directly see one state. A typical
 * test writes notes through the repository, which also indexes them, then damages the index or a
 * table directly, runs the maintenance and reads the result back. The order matters: damage done
 * before the notes exist would be undone by their own writes.
 */
#include "core/utils/time_functions.h"
#include "core/utils/uuid.h"
#include "features/notes/data/vault_maintenance.h"
#include "features/notes/presentation/providers/cache_rebuild_provider.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "test_app.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;

namespace {

// Each test gets its own store and container, so rows, images and the published rebuild state do
// not carry over from one test to the next.
class VaultMaintenanceTest : public ::testing::Test
{
protected:
    // The overrides go in before a test first reads a provider, so that whatever the container
    // builds afterwards works on the fixture's databases and images.
    void SetUp() override
    {
        container = makeTestContainer();
        container->overrideWithValue(databaseProvider, store.db);
        container->overrideWithValue(searchCacheDatabaseProvider, store.search);
        container->overrideWithValue(imageRepositoryProvider, store.images);
        container->overrideWithValue(noteRepositoryProvider, store.repo);
    }

    VaultMaintenance& maintenance() { return *container->read(vaultMaintenanceProvider); }
    NoteRepository& repo() { return *store.repo; }

    // Titles are the numbers from 0 and the body is always "n". The notes come back already
    // indexed, so a test that needs a gap has to remove rows itself.
    std::vector<NoteEntity> createNotes(int count)
    {
        std::vector<NoteEntity> notes;
        for (int i = 0; i < count; ++i) {
            notes.push_back(await(repo().createNote(QString::number(i), docWith("n"))));
        }
        return notes;
    }

    /// Every state the rebuild notifier publishes during one `rebuildIfNeeded`.
    std::vector<CacheRebuildState> runRebuild()
    {
        // Declared before the subscription: locals are destroyed in reverse order, so the list the
        // callback writes to outlives the callback.
        std::vector<CacheRebuildState> seen;
        EXPECT_EQ(container->read(cacheRebuildProvider), CacheRebuildState());
        QObject context;
        // Subscribed before the notifier runs, or the opening state would be missed. Only changes
        // arrive here, not the idle value already present, so a run that finds nothing to do gives
        // an empty list.
        auto subscription = listen(*container, cacheRebuildProvider, &context,
                                   [&] { seen.push_back(container->read(cacheRebuildProvider)); });
        CacheRebuildNotifier notifier(*container);
        await(notifier.rebuildIfNeeded());
        return seen;
    }

    // Declared before the container and so destroyed after it: the container goes first, while the
    // objects it was given still exist.
    NoteStoreFixture store;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(VaultMaintenanceTest, RebuildOfAnEmptyIndexPublishesItsProgress)
{
    const auto notes = createNotes(3);
    for (const auto& n : notes) {
        await(store.search->deindexNote(n.id));
    }
    // The fields read as running, done and total. The first state comes before the total is known,
    // then one follows per note, and the last is the idle state again.
    const std::vector<CacheRebuildState> expected{
        {true, 0, 0}, {true, 1, 3}, {true, 2, 3}, {true, 3, 3}, {false, 0, 0}};
    EXPECT_EQ(runRebuild(), expected);
    for (const auto& n : notes) {
        EXPECT_TRUE(indexedRow(*store.search, n.id).has_value());
    }
}

// A rebuild cut short (a lock, a failed search write) must not leave notes out for good.
TEST_F(VaultMaintenanceTest, RebuildRunsWhenSomeNoteLacksAnIndexRow)
{
    const auto target = await(repo().createNote(QStringLiteral("t"), ""));
    const auto linker = await(repo().createNote(QStringLiteral("l"), docWith(noteRef(target.id))));
    // The index row and the links are stored apart, so both are removed to look like a note the
    // rebuild never reached.
    await(store.search->deindexNote(linker.id));
    await(store.search->deleteNoteLinks(linker.id));
    // The target's row is still there, so the index is not empty. A check for emptiness alone
    // would skip the rebuild and leave the linker out.
    ASSERT_TRUE(await(store.search->hasIndex()));

    const auto seen = runRebuild();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (CacheRebuildState{false, 0, 0}));
    EXPECT_TRUE(indexedRow(*store.search, linker.id).has_value());
    // The links come back from the note's own content, since their rows were deleted above.
    EXPECT_EQ(linkTargets(*store.search, linker.id), QStringList{target.id});
}

TEST_F(VaultMaintenanceTest, NothingHappensWhenEveryNoteIsIndexedOrThereAreNone)
{
    EXPECT_TRUE(runRebuild().empty()); // no notes
    createNotes(2);
    // Creating the notes indexed them, so no row is missing and not even the opening state is
    // published.
    EXPECT_TRUE(runRebuild().empty());
    EXPECT_EQ(container->read(cacheRebuildProvider), CacheRebuildState());
}

TEST_F(VaultMaintenanceTest, AFailingIndexTestEndsIdle)
{
    createNotes(1);
    // With the search database closed, the check for missing rows fails before a rebuild begins.
    // The notifier keeps the failure to itself: await would rethrow it here and fail the test.
    await(store.search->close());
    EXPECT_TRUE(runRebuild().empty());
    EXPECT_EQ(container->read(cacheRebuildProvider), CacheRebuildState());
}

TEST_F(VaultMaintenanceTest, AFailedRebuildReturnsToIdle)
{
    const auto notes = createNotes(2);
    await(store.search->deindexNote(notes[0].id));
    // Locked after the row is removed: the check still sees the gap and the rebuild starts, but it
    // fails before the first note is reported. Hence the running state is followed directly by
    // idle, with no progress between.
    store.lock();
    const std::vector<CacheRebuildState> expected{{true, 0, 0}, {false, 0, 0}};
    EXPECT_EQ(runRebuild(), expected);
}

TEST_F(VaultMaintenanceTest, RebuildReportsEveryNote)
{
    createNotes(25);
    std::vector<std::pair<int, int>> progress;
    await(maintenance().rebuildSearchCache(
        [&](int done, int total) { progress.emplace_back(done, total); }));
    ASSERT_EQ(progress.size(), 25u);
    // Progress is counted from 1 and the total stays fixed, so the calls run (1, 25), (2, 25) up
    // to (25, 25).
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(progress[std::size_t(i)], std::make_pair(i + 1, 25));
    }
    // Read a batch at a time: a last batch that is full ends the rebuild too.
    progress.clear();
    // 25 notes in batches of 5 make five full batches, so no short batch marks the end. Progress
    // is still reported per note, 25 calls and not 5.
    VaultMaintenance batched(store.repo, store.db, store.search, store.images, 5);
    await(batched.rebuildSearchCache(
        [&](int done, int total) { progress.emplace_back(done, total); }));
    ASSERT_EQ(progress.size(), 25u);
    EXPECT_EQ(progress.back(), std::make_pair(25, 25));

    int calls = 0;
    // A second store without notes: the callback is not called at all, not even with a total of 0.
    NoteStoreFixture empty;
    VaultMaintenance emptyMaintenance(empty.repo, empty.db, empty.search, empty.images);
    await(emptyMaintenance.rebuildSearchCache([&](int, int) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

// A lost search cache: every note's links are written again. A batch is one transaction and one
// wake of the link watches, not one per note.
TEST_F(VaultMaintenanceTest, RebuildWakesLinkWatchesOncePerBatch)
{
    constexpr int batchSize = 40;
    const auto target = await(repo().createNote(QStringLiteral("target"), ""));
    // 50 linkers and the target make 51 notes, which is one batch of 40 and one of 11.
    const int linkers = batchSize + 10;
    for (int i = 0; i < linkers; ++i) {
        await(repo().createNote(QString::number(i), docWith(noteRef(target.id))));
    }
    // Removes the links directly while the notes keep their content, so the rebuild has all it
    // needs to write them again.
    rawExecute(*store.search, QStringLiteral("DELETE FROM note_links"), {});
    int wakes = 0;
    std::size_t backlinks = 0;
    auto watch = store.search->watchBacklinks(target.id).listen(nullptr, [&](const auto& rows) {
        ++wakes;
        backlinks = rows.size();
    });
    // The watch first reports its current rows, none at this point. Waiting for that wake keeps it
    // from merging with those of the rebuild.
    processEventsUntil([&] { return wakes == 1; });

    VaultMaintenance batched(store.repo, store.db, store.search, store.images, batchSize);
    std::vector<int> progress;
    await(batched.rebuildSearchCache([&](int done, int) { progress.push_back(done); }));
    processEventsUntil([&] { return backlinks == std::size_t(linkers); });
    // One more pass over the event queue gives a surplus wake the chance to arrive and be counted.
    QCoreApplication::processEvents();
    // One wake for the first report and one for each of the two batches. A wake per note would
    // give about fifty.
    EXPECT_EQ(wakes, 1 + 2);
    ASSERT_EQ(progress.size(), std::size_t(linkers + 1));
    EXPECT_EQ(progress.back(), linkers + 1);
}

// The search index finds a note's row without reading the others: one write costs the engine
// about the same on a small index as on a large one.
TEST_F(VaultMaintenanceTest, AnIndexWriteDoesNotScanTheIndex)
{
    // Fills the index with ids n0 up to the given count, then measures only the rewrite of n1.
    // That id exists at both sizes, so both measurements are of an update.
    auto stepsOfOneWrite = [this](int indexed) {
        std::vector<SearchCacheDatabase::IndexedNote> notes;
        for (int i = 0; i < indexed; ++i) {
            notes.push_back(
                {QStringLiteral("n%1").arg(i), QStringLiteral("t"), QStringLiteral("c"), {}});
        }
        await(store.search->indexNotes(std::move(notes)));
        return engineSteps(*store.search, [this] {
            await(store.search->indexNote(QStringLiteral("n1"), QStringLiteral("edited"),
                                          QStringLiteral("c")));
        });
    };
    const auto small = stepsOfOneWrite(10);
    // Writes n0 to n9 again and adds the rest, so the index grows from 10 rows to 4000.
    const auto large = stepsOfOneWrite(4000);
    // The rows grow 400-fold, so a scan would go far past this limit. Three times the small cost
    // plus 50 leaves room for slightly deeper lookups: 100 steps on the small index would allow up
    // to 349 on the large one.
    EXPECT_LT(large, 3 * small + 50) << "small " << small << ", large " << large;
}

// A batch write updates the rows and links the index holds already, wherever their notes stand
// in the batch, and takes a note named twice as written the second time.
TEST_F(VaultMaintenanceTest, ABatchWriteUpdatesWhatTheIndexHoldsAndTakesANoteTwice)
{
    // Wraps the words in the JSON form notes are stored in, so that a search hit shows the text
    // was taken out of it.
    auto text = [](const QString& words) {
        return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                              R"("data":{"delta":[{"insert":"%1"}]}}]}})")
            .arg(words);
    };
    // Held already: one note early in the batch, one in a later group of ids.
    await(store.search->indexNote(QStringLiteral("early"), QStringLiteral("t"), text("oldearly")));
    await(store.search->updateNoteLinks(QStringLiteral("early"), {QStringLiteral("gone")}));
    await(store.search->indexNote(QStringLiteral("late"), QStringLiteral("t"), text("oldlate")));
    // The batch names this same link again, so it must survive the update, while "gone" of the
    // early note must be replaced.
    await(store.search->updateNoteLinks(QStringLiteral("late"), {QStringLiteral("kept")}));

    std::vector<SearchCacheDatabase::IndexedNote> batch;
    batch.push_back({QStringLiteral("early"),
                     QStringLiteral("t"),
                     text("newearly"),
                     {QStringLiteral("added")}});
    batch.push_back({QStringLiteral("twice"),
                     QStringLiteral("t"),
                     text("firsttwice"),
                     {QStringLiteral("first")}});
    // The fillers put distance between the first entries and the last ones, so that "late" and the
    // second "twice" do not share a group of ids with them.
    for (int i = 0; i < 150; ++i) {
        batch.push_back({QStringLiteral("n%1").arg(i), QStringLiteral("t"), text("filler"), {}});
    }
    batch.push_back(
        {QStringLiteral("late"), QStringLiteral("t"), text("newlate"), {QStringLiteral("kept")}});
    batch.push_back({QStringLiteral("twice"),
                     QStringLiteral("t"),
                     text("secondtwice"),
                     {QStringLiteral("second")}});
    // The last field carries text extracted beforehand. It is indexed in place of the words in the
    // JSON, so "taken before" finds this note and "json" finds nothing.
    batch.push_back({QStringLiteral("given"),
                     QStringLiteral("t"),
                     text("json"),
                     {},
                     QByteArray("taken before")});
    await(store.search->indexNotes(std::move(batch)));

    struct Case {
        const char* query;
        QStringList ids;
    };
    // Old words must be gone as well as new ones present: an update that only added text would
    // still find "oldearly" or "firsttwice".
    const Case cases[] = {
        {"oldearly", {}},      {"newearly", {"early"}},     {"oldlate", {}},
        {"newlate", {"late"}}, {"firsttwice", {}},          {"secondtwice", {"twice"}},
        {"json", {}},          {"taken before", {"given"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(await(store.search->searchNoteIds(QString::fromUtf8(c.query))), c.ids);
    }
    // The two notes held before, 150 fillers, and "twice" and "given". The batch has 155 entries
    // but "twice" counts once, which gives 154 ids.
    EXPECT_EQ(await(store.search->indexedNoteIds()).size(), 2 + 150 + 2);
    EXPECT_EQ(linkTargets(*store.search, QStringLiteral("early")), QStringList({"added"}));
    EXPECT_EQ(linkTargets(*store.search, QStringLiteral("late")), QStringList({"kept"}));
    EXPECT_EQ(linkTargets(*store.search, QStringLiteral("twice")), QStringList({"second"}));
}

// Every way a note reaches the search index indexes the text it shows, never its stored JSON.
TEST_F(VaultMaintenanceTest, EveryIndexWriteHoldsTheTextTheNoteShows)
{
    // The visible text is split over two runs, and the word "bold" occurs only as an attribute
    // name, never as text the note shows.
    const QString content = QStringLiteral(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
        R"({"insert":"shown "},{"insert":"words","attributes":{"bold":true}}]}}]}})");
    auto entity = [&](const char* title) {
        NoteEntity note;
        note.id = newUuidV4();
        note.title = QString::fromUtf8(title);
        note.contentJson = content;
        note.createdAt = nowMs();
        note.updatedAt = note.createdAt;
        return note;
    };
    struct Case {
        const char* name;
        std::function<QString()> write; // gives the id written
    };
    const Case cases[] = {
        {"create", [&] { return await(repo().createNote(QStringLiteral("c"), content)).id; }},
        {"save",
         [&] {
             // Saved with other text first, so the row checked below must come from the update and
             // not from the creation.
             auto note = await(repo().createNote(QStringLiteral("s"), docWith("first")));
             note.contentJson = content;
             return await(repo().updateNote(note)).id;
         }},
        {"import",
         [&] {
             const auto note = entity("i");
             await(repo().importNote(note));
             return note.id;
         }},
        {"import in groups",
         [&] {
             const auto note = entity("g");
             const auto group = repo().startImportGroup();
             const auto key = repo().importKey();
             // The note is sealed with the import key before it joins the group, and the group is
             // committed before the id is returned, since the checks look for its row at once.
             group->add(repo().sealImportedNote(note, content.toUtf8(), *key));
             await(group->commit());
             return note.id;
         }},
        {"sync import",
         [&] {
             const auto note = entity("y");
             await(repo().importSyncNote(note, 1));
             return note.id;
         }},
        {"sync pull",
         [&] {
             const auto note = entity("p");
             await(repo().applyPulledNotes({PulledNote{note.id, 1, note}}));
             return note.id;
         }},
        {"rebuild",
         [&] {
             const auto note = await(repo().createNote(QStringLiteral("r"), content));
             // Creation has already indexed the note. Dropping that row makes sure the one found
             // later was written by the rebuild.
             await(store.search->deindexNote(note.id));
             // An empty progress callback is accepted.
             await(maintenance().rebuildSearchCache({}));
             return note.id;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.write();
        const auto indexed = indexedRow(*store.search, id);
        ASSERT_TRUE(indexed);
        EXPECT_EQ(indexed->second, QStringLiteral("shown words"));
        // Would match if the stored JSON had been indexed, because the attribute name is part of
        // it.
        EXPECT_FALSE(await(store.search->searchNoteIds(QStringLiteral("bold"))).contains(id));
        // "n w" spans the border between the two runs, so it matches only when they are joined as
        // shown. The check is for containment because notes of earlier cases hold the same text.
        EXPECT_TRUE(await(store.search->searchNoteIds(QStringLiteral("n w"))).contains(id));
    }
}

TEST_F(VaultMaintenanceTest, ScanAndSweepOrphanedImages)
{
    // The test moves this clock itself, so images can grow older than the grace period without
    // waiting.
    ScopedNowMsClock clock(QDateTime::currentDateTime());
    const QString shared = await(store.images->storeImage("shared"));
    const QString orphan = await(store.images->storeImage("orphan"));
    const auto first = await(repo().createNote(QStringLiteral("a"), docWith(imageRef(shared))));
    const auto second = await(repo().createNote(QStringLiteral("b"), docWith(imageRef(shared))));

    // A fresh image may still wait for its note's save: the sweep spares it, so the preview
    // does not count it either.
    EXPECT_EQ(await(maintenance().scanOrphanedImages()), (OrphanScanResult{0, 0}));
    await(maintenance().sweepOrphanedImages());
    EXPECT_TRUE(QFile::exists(store.images->imagePath(orphan)));
    clock.advanceMs(ImageRepository::sweepGraceMs + 1000);
    // One image and its size on disk: the 6 bytes of "orphan" plus 40 that storing adds, 46 in
    // all. The shared image is just as old but is referred to, so it does not count.
    EXPECT_EQ(await(maintenance().scanOrphanedImages()), (OrphanScanResult{1, 6 + 40}));
    await(maintenance().sweepOrphanedImages());
    EXPECT_TRUE(QFile::exists(store.images->imagePath(shared)));
    EXPECT_FALSE(QFile::exists(store.images->imagePath(orphan)));

    // The shared image is past the grace period too, so only the reference in the second note
    // keeps it from the sweep.
    await(repo().deleteNote(first.id));
    await(maintenance().sweepOrphanedImages());
    EXPECT_TRUE(QFile::exists(store.images->imagePath(shared)));
    EXPECT_EQ(await(maintenance().scanOrphanedImages()), (OrphanScanResult{0, 0}));
    (void)second;
}

TEST_F(VaultMaintenanceTest, SweepWithAnUndecryptableNoteDeletesNothing)
{
    ScopedNowMsClock clock(QDateTime::currentDateTime());
    const QString shown = await(store.images->storeImage("shown"));
    const QString orphan = await(store.images->storeImage("orphan"));
    const auto note = await(repo().createNote(QStringLiteral("a"), docWith(imageRef(shown))));
    const auto broken = await(repo().createNote(QStringLiteral("b"), ""));
    // Replaces the stored title with bytes that do not decrypt, so the note can be listed but not
    // read.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
               {QByteArray(60, 'z'), broken.id});
    // Both images are now old enough to be swept, so their age cannot be the reason they survive.
    clock.advanceMs(ImageRepository::sweepGraceMs + 1000);

    // A note that cannot be read may refer to any image. The sweep therefore fails as a whole
    // instead of treating the note as one without images, and the scan does the same.
    EXPECT_ANY_THROW(await(maintenance().sweepOrphanedImages()));
    EXPECT_ANY_THROW(await(maintenance().scanOrphanedImages()));
    EXPECT_TRUE(QFile::exists(store.images->imagePath(shown)));
    // Even the image that no note refers to stays, which shows that the failure comes before the
    // first deletion.
    EXPECT_TRUE(QFile::exists(store.images->imagePath(orphan)));
    (void)note;
}

} // namespace
