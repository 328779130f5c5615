/*
 * Exercises the note repository against a temporary store: notes and folders are written through
 * the repository, then checked both through its own reads and through the raw rows, search index,
 * link table and image files beneath it. Time comes from a manual clock, so stamps and orderings
 * are exact and move when a test advances it. Several tests reach under the repository to delete
 * or overwrite a row, which leaves the index stale or a blob unreadable, and then check how reads,
 * searches and deletions cope. The JSON helpers in the middle build documents with real block
 * structure for the test that separates visible words from stored keys.
 */
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "features/notes/data/note_repository.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "test_app.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The 123 ms part makes a time cut to whole seconds visibly different from the time that was set:
// 10:00:00.123 becomes 10:00:00.000.
const QDateTime kClockStart = QDateTime(QDate(2025, 3, 5), QTime(10, 0, 0, 123));

// Gives each test its own store and clock. The helpers go to the database and the image store
// directly, so a check does not depend on the repository method under test.
class NoteRepositoryTest : public ::testing::Test
{
protected:
    NoteStoreFixture store;
    // Stands still until advanceMs is called, so everything created between two advances carries
    // the same stamp. Tests that rely on newest-first order must step by at least a second,
    // because stored times keep no milliseconds.
    ScopedNowMsClock clock{kClockStart};
    NoteRepository& repo() { return *store.repo; }

    // Returns the row as stored, with its blobs still encrypted. The optional is dereferenced
    // unchecked, so call it only for an id that has a row; use getNoteById where absence is what
    // is tested.
    Note row(const QString& id) { return *await(store.db->getNoteById(id)); }
    Folder folderRow(const QString& id) { return *await(store.db->getFolderById(id)); }
    // Reduces a result to its ids in the given order, so one comparison checks both membership and
    // ordering.
    QStringList ids(const std::vector<NoteEntity>& notes)
    {
        QStringList result;
        for (const auto& n : notes) {
            result << n.id;
        }
        return result;
    }
    QString storeImage(const QByteArray& bytes) { return await(store.images->storeImage(bytes)); }
    // Looks only for the file on disk; image tombstones are checked separately through the
    // database.
    bool imageFileExists(const QString& id) { return QFile::exists(store.images->imagePath(id)); }
};

TEST_F(NoteRepositoryTest, CreateNoteEncryptsEachFieldBoundToTheIdAndIndexesAndLinks)
{
    const auto target = await(repo().createNote(QStringLiteral("Target"), docWith("x")));
    // Moves the second note off the clock's start, so its createdAt can only match if the time was
    // read at its own creation.
    clock.advanceMs(5);
    const QString content = docWith(noteRef(target.id));
    const auto note = await(repo().createNote(QStringLiteral("Grüße"), content));

    EXPECT_EQ(note.createdAt, kClockStart.addMSecs(5));
    EXPECT_EQ(note.updatedAt, note.createdAt);
    EXPECT_FALSE(note.isPinned);
    EXPECT_FALSE(note.folderId.has_value());

    const Note stored = row(note.id);
    // A new note waits for its first push: pending, without conflict, and with no server time to
    // compare against.
    EXPECT_EQ(stored.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(stored.conflictState, 0);
    EXPECT_FALSE(stored.lastSyncedServerUpdatedAt.has_value());
    // The note's id, as UTF-8, is the associated data of both blobs. Opening a field needs the
    // master key and this exact id, which is why a blob moved to another row fails to open.
    const QByteArray aad = note.id.toUtf8();
    EXPECT_EQ(rawOpen(stored.encryptedTitle, store.masterKey(), aad), QString("Grüße").toUtf8());
    EXPECT_EQ(rawOpen(stored.encryptedContent, store.masterKey(), aad), content.toUtf8());
    // A blob is 40 bytes longer than its plain text. "Grüße" has five characters but seven UTF-8
    // bytes, since ü and ß take two each, so the stored title is 47 bytes.
    EXPECT_EQ(stored.encryptedTitle.size(), QString("Grüße").toUtf8().size() + 40);
    // The first 24 bytes differ between title and content although key and id are the same, so the
    // two fields do not share a nonce.
    EXPECT_NE(stored.encryptedTitle.left(24), stored.encryptedContent.left(24));
    // Bound to the row: another id does not open it.
    EXPECT_FALSE(rawOpen(stored.encryptedTitle, store.masterKey(), target.id.toUtf8()));

    const auto indexed = indexedRow(*store.search, note.id);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->first, QStringLiteral("Grüße"));
    EXPECT_EQ(indexed->second, noteRef(target.id)); // the text the note shows
    // The link row comes from the reference inside the content; createNote was given no separate
    // list of targets.
    EXPECT_EQ(linkTargets(*store.search, note.id), QStringList{target.id});
}

TEST_F(NoteRepositoryTest, UpdateNoteStampsMillisecondsStoresSecondsAndDrawsFreshNonces)
{
    auto note = await(repo().createNote(QStringLiteral("T"), docWith("a")));
    const Note before = row(note.id);
    clock.advanceMs(2500);
    // The title is the same text as before, so any change in the stored blob must come from
    // encrypting it again and not from new content.
    const auto updated = await(repo().updateNote(note.copyWith({.title = QStringLiteral("T")})));

    // The returned entity keeps full precision, 10:00:02.623, while the row read back gives
    // 10:00:02.000. Code that compares the two must compare seconds, as done below.
    EXPECT_EQ(updated.updatedAt, kClockStart.addMSecs(2500));
    EXPECT_EQ(updated.createdAt, note.createdAt);
    const auto readBack = await(repo().getNoteById(note.id));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->updatedAt->time().msec(), 0);
    EXPECT_EQ(readBack->updatedAt->toSecsSinceEpoch(), updated.updatedAt->toSecsSinceEpoch());
    EXPECT_NE(row(note.id).encryptedTitle, before.encryptedTitle);

    // A note whose row went meanwhile is written anew.
    await(store.db->deleteNote(note.id));
    // updateNote inserts when there is no row to update, so saving an entity that outlived its row
    // brings the note back. renameNote behaves differently and leaves a missing note missing.
    await(repo().updateNote(updated));
    EXPECT_TRUE(await(repo().getNoteById(note.id)).has_value());
}

TEST_F(NoteRepositoryTest, EmptyTitleIsStoredAsIs)
{
    const auto note = await(repo().createNote(QString(), QString()));
    const auto readBack = await(repo().getNoteById(note.id));
    ASSERT_TRUE(readBack);
    // QString treats a null and an empty string as equal, so these two checks accept either form.
    EXPECT_EQ(readBack->title, QString());
    EXPECT_EQ(readBack->contentJson, QString());
}

TEST_F(NoteRepositoryTest, RenameChangesTitleTimeAndStatusOnly)
{
    const auto target = await(repo().createNote(QStringLiteral("B"), docWith("b")));
    const QString content = docWith(noteRef(target.id));
    const auto note = await(repo().createNote(QStringLiteral("A"), content));
    // Puts the row in a synced state with server time 77. Without this it would still be pending
    // from its creation, and the check after the rename would prove nothing.
    await(store.db->markNoteSynced(note.id, 77));
    clock.advanceMs(3000);

    const auto renamed = await(repo().renameNote(note, QStringLiteral("A2")));
    EXPECT_EQ(renamed.title, QStringLiteral("A2"));
    EXPECT_EQ(renamed.updatedAt, kClockStart.addMSecs(3000));
    EXPECT_EQ(renamed.contentJson, content);

    const Note stored = row(note.id);
    EXPECT_EQ(stored.syncStatus, QStringLiteral("pending"));
    // The rename marks the row for another push but keeps the server time of the last sync.
    EXPECT_EQ(stored.lastSyncedServerUpdatedAt, 77);
    EXPECT_EQ(rawOpen(stored.encryptedTitle, store.masterKey(), note.id.toUtf8()), "A2");
    const auto indexed = indexedRow(*store.search, note.id);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->first, QStringLiteral("A2"));
    // Renaming replaces the title in the index and must leave the indexed text and the links as
    // they were, since the content did not change.
    EXPECT_EQ(indexed->second, noteRef(target.id));
    EXPECT_EQ(linkTargets(*store.search, note.id), QStringList{target.id});

    // A note without a row stays without one.
    NoteEntity ghost;
    // A well-formed id that was never stored.
    ghost.id = QStringLiteral("00000000-0000-4000-8000-000000000000");
    await(repo().renameNote(ghost, QStringLiteral("x")));
    EXPECT_FALSE(await(store.db->getNoteById(ghost.id)).has_value());
}

TEST_F(NoteRepositoryTest, MoveAndPin)
{
    const auto folder = await(repo().createFolder());
    const auto note = await(repo().createNote(QStringLiteral("N"), docWith("n")));

    await(repo().moveNoteToFolder(QStringLiteral("missing"), folder.id)); // nothing, no error
    await(repo().moveNoteToFolder(note.id, folder.id));
    EXPECT_EQ(await(repo().getNoteById(note.id))->folderId, folder.id);
    await(repo().moveNoteToFolder(note.id, std::nullopt));
    EXPECT_FALSE(await(repo().getNoteById(note.id))->folderId.has_value());

    // Clears the pending status left by creation and the moves, so that the status checked at the
    // end can only come from pinning.
    await(store.db->markNoteSynced(note.id, 1));
    clock.advanceMs(1000);
    const auto pinned = await(repo().togglePinned(note));
    clock.advanceMs(1000);
    // Takes the entity returned by the first toggle, whose isPinned is true, so this call turns
    // the pin off again.
    const auto unpinned = await(repo().togglePinned(pinned));
    EXPECT_TRUE(pinned.isPinned);
    EXPECT_FALSE(unpinned.isPinned);
    // Pinning counts as a change to the note: each toggle stamps the time, here two steps of 1000
    // ms after the start.
    EXPECT_EQ(unpinned.updatedAt, kClockStart.addMSecs(2000));
    EXPECT_EQ(row(note.id).syncStatus, QStringLiteral("pending"));
}

TEST_F(NoteRepositoryTest, GetAllNotesOrdersPinnedThenNewestAndFiltersByDirectFolder)
{
    const auto folder = await(repo().createFolder());
    const auto sub = await(repo().createFolder(folder.id));
    const auto oldest = await(repo().createNote(QStringLiteral("old"), "", folder.id));
    clock.advanceMs(2000);
    // Stamps the oldest note at 2 s. The others follow at 4 s and 6 s, so by time alone it would
    // still come last.
    const auto pinned = await(repo().togglePinned(oldest));
    clock.advanceMs(2000);
    const auto middle = await(repo().createNote(QStringLiteral("mid"), "", sub.id));
    clock.advanceMs(2000);
    const auto newest = await(repo().createNote(QStringLiteral("new"), ""));

    // The pinned note leads despite the earliest time of the three; the rest follow newest first,
    // 6 s before 4 s.
    EXPECT_EQ(ids(await(repo().getAllNotes())), (QStringList{pinned.id, newest.id, middle.id}));
    // The note in the sub-folder is left out: the filter takes a folder's own notes and does not
    // descend.
    EXPECT_EQ(ids(await(repo().getAllNotes(folder.id))), QStringList{pinned.id});
}

TEST_F(NoteRepositoryTest, SearchNotes)
{
    const auto apple = await(repo().createNote(QStringLiteral("Apple pie"), docWith("sweet")));
    clock.advanceMs(1000);
    const auto pear = await(repo().createNote(QStringLiteral("Pear"), docWith("also sweet")));

    // A query of nothing but white space counts as no query and lists the notes newest first.
    EXPECT_EQ(ids(await(repo().searchNotes(QStringLiteral("  \t ")))),
              (QStringList{pear.id, apple.id}));
    // Surrounding spaces are trimmed before matching; taken literally, the leading space would not
    // match a title that starts with "Apple". Case is ignored as well.
    EXPECT_EQ(ids(await(repo().searchNotes(QStringLiteral(" apple ")))), QStringList{apple.id});
    const auto sweet = ids(await(repo().searchNotes(QStringLiteral("sweet"))));
    // Only the number of hits is checked here; the order of hits has its own test further down.
    EXPECT_EQ(sweet.size(), 2);

    // An index entry that outlived its note is skipped.
    await(store.db->deleteNote(apple.id));
    EXPECT_EQ(ids(await(repo().searchNotes(QStringLiteral("sweet")))), QStringList{pear.id});
}

namespace {

using Json = nlohmann::ordered_json;

// Builds a delta, the list of text runs in a block. A null attributes value leaves the key out of
// the run altogether, which is how plain text is written, instead of storing a JSON null.
Json runs(std::initializer_list<std::pair<const char*, Json>> texts)
{
    Json delta = Json::array();
    for (const auto& [text, attributes] : texts) {
        Json run{{"insert", text}};
        if (!attributes.is_null()) {
            run["attributes"] = attributes;
        }
        delta.push_back(run);
    }
    return delta;
}

// Builds one block. The children key is written only when there are children, and ordered_json
// keeps keys in insertion order, so the text always reads type, children, data.
Json block(const char* type, Json data, std::vector<Json> children = {})
{
    Json node{{"type", type}};
    if (!children.empty()) {
        node["children"] = children;
    }
    node["data"] = std::move(data);
    return node;
}

Json textBlock(const char* type, const char* text)
{
    return block(type, {{"delta", runs({{text, nullptr}})}});
}

// Wraps the blocks in a page node under the "document" key and serialises the whole as the JSON
// text that createNote takes.
QString documentOf(std::vector<Json> blocks)
{
    return QString::fromStdString(Json{{"document", block("page", Json::object(), blocks)}}.dump());
}

// A table cell holds no text of its own; the text sits in a paragraph below it. Finding a cell's
// words therefore needs a walk down two levels from the table. The row is fixed at 0, so only
// one-row tables can be built.
Json cell(int col, const char* text)
{
    return block("table/cell", {{"colPosition", col}, {"rowPosition", 0}},
                 {textBlock("paragraph", text)});
}

} // namespace

// The index holds what each note shows: a search for a key or a value of the stored JSON finds
// nothing, a visible word finds its notes, with the engine's LIKE rules as they were.
TEST_F(NoteRepositoryTest, SearchFindsTheWordsANoteShowsNotItsStoredJson)
{
    // Covers headings, lists, a nested item, a to-do and a divider without text. The last
    // paragraph splits "A strong move" over three runs with different styles, so that query only
    // matches if runs are joined with nothing between them.
    const auto outline = await(repo().createNote(
        QStringLiteral("Plans"),
        documentOf(
            {block("heading", {{"level", 1}, {"delta", runs({{"Quarterly plan", nullptr}})}}),
             block("bulleted_list", {{"delta", runs({{"ship the release", nullptr}})}},
                   {textBlock("bulleted_list", "nested item")}),
             block("numbered_list", {{"number", 3}, {"delta", runs({{"third step", nullptr}})}}),
             block("todo_list", {{"checked", false}, {"delta", runs({{"water plants", nullptr}})}}),
             block("paragraph", {{"delta", runs({{"A ", nullptr},
                                                 {"strong", {{"bold", true}}},
                                                 {" move", {{"italic", true}}}})}}),
             block("divider", Json::object())})));
    const auto table = await(repo().createNote(
        QStringLiteral("Figures"),
        documentOf({block("table", {{"rowsLen", 1}, {"colsLen", 2}, {"colDefaultWidth", 160.0}},
                          {cell(0, "alpha cell"), cell(1, "beta cell")})})));
    // The language is an attribute and not shown, so "python" must find nothing, while both lines
    // of the code itself must be found.
    const auto code = await(repo().createNote(
        QStringLiteral("Snippet"),
        documentOf({block(
            "code", {{"language", "python"},
                     {"delta", runs({{"def __init__(self, *args):\n    pass", nullptr}})}})})));
    const auto umlauts = await(repo().createNote(
        QStringLiteral("Reise"), documentOf({textBlock("paragraph", "Grüße aus Köln ✓")})));
    // Its visible text contains "insert" and "type", which are also JSON keys in every one of
    // these documents. A search over the raw JSON would return all five notes for them instead of
    // this one.
    const auto keyWord = await(repo().createNote(
        QStringLiteral("Arcade"), documentOf({textBlock("quote", "insert coin, type fast")})));

    // The query is UTF-8 source text and is converted with fromUtf8 below, which the umlaut and
    // check mark cases depend on.
    struct Case {
        const char* query;
        QStringList expected;
    };
    // In the LIKE cases "_" stands for one character, so "al_ha" finds "alpha", and "%" for any
    // stretch, so "cell%beta" reaches from the first cell into the second. "planship" would match
    // only if the heading "Quarterly plan" ran straight into the list item "ship the release".
    const Case cases[] = {
        // Keys and attribute values of the stored JSON.
        {"children", {}},
        {"delta", {}},
        {"attributes", {}},
        {"bold", {}},
        {"paragraph", {}},
        {"bulleted_list", {}},
        {"language", {}},
        {"python", {}},
        {"rowPosition", {}},
        {"table/cell", {}},
        {"checked", {}},
        {"document", {}},
        // Words that are keys too, shown by one note.
        {"insert", {keyWord.id}},
        {"type", {keyWord.id}},
        // Every kind of block, by a word it shows.
        {"quarterly", {outline.id}},
        {"nested item", {outline.id}},
        {"third step", {outline.id}},
        {"water", {outline.id}},
        {"A strong move", {outline.id}},
        {"beta cell", {table.id}},
        {"__init__(self, *args)", {code.id}},
        {"pass", {code.id}},
        {"Köln", {umlauts.id}},
        {"KÖLN", {}}, // only ASCII letters match in any case
        {"grüße", {umlauts.id}},
        {"✓", {umlauts.id}},
        // Titles as before; LIKE wildcards as before.
        {"figures", {table.id}},
        {"al_ha", {table.id}},
        {"cell%beta", {table.id}},
        // Lines of two blocks do not run together.
        {"planship", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QStringList found = ids(await(repo().searchNotes(QString::fromUtf8(c.query))));
        // Both sides are sorted, because these cases are about which notes match and not about
        // their order.
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
        // The summary search must find the same notes as the full search for every query.
        QStringList summaries =
            ids(await(repo().searchNoteSummaries(QString::fromUtf8(c.query))).notes);
        summaries.sort();
        EXPECT_EQ(summaries, expected);
    }
}

// The hits' rows come in one pass, a statement per group of ids, not a read per hit: every hit,
// in the order of the index, an index entry without a row left out.
TEST_F(NoteRepositoryTest, SearchHitsComeInTheIndexOrderWhateverTheirNumber)
{
    QStringList created;
    for (int i = 0; i < 230; ++i) {
        // The clock does not move in this loop, so the 230 notes share one time, and sorting by
        // time could not reproduce the expected order.
        created << await(repo().createNote(QStringLiteral("n%1").arg(i), docWith("common"))).id;
    }
    // Asks the index itself for its order before a row is removed, which makes it the reference
    // for both searches.
    const QStringList order = await(store.search->searchNoteIds(QStringLiteral("common")));
    ASSERT_EQ(order.size(), created.size());
    // Deletes the row beneath the repository, so the index entry remains. The 230 ids from the
    // index then lead to 229 notes.
    await(store.db->deleteNote(created.at(150)));
    QStringList expected = order;
    expected.removeAll(created.at(150));

    std::vector<NoteEntity> notes;
    // Counts the statements the database runs inside the callback. A read per hit would need well
    // over 200, so the limit of 3 fails clearly if the grouped read is lost.
    const auto noteReads = engineStatements(
        *store.db, [&] { notes = await(repo().searchNotes(QStringLiteral("common"))); });
    EXPECT_EQ(ids(notes), expected);
    NoteSummaries summaries;
    const auto summaryReads = engineStatements(*store.db, [&] {
        summaries = await(repo().searchNoteSummaries(QStringLiteral("common")));
    });
    EXPECT_EQ(ids(summaries.notes), expected);
    // Not one read per hit.
    EXPECT_LE(noteReads, 3);
    EXPECT_LE(summaryReads, 3);
    EXPECT_EQ(summaries.notes.at(0).title, QStringLiteral("n0"));
    // Summaries leave the body empty; the full search, checked next, returns it.
    EXPECT_TRUE(summaries.notes.at(0).contentJson.isEmpty());
    EXPECT_EQ(await(repo().searchNotes(QStringLiteral("common"))).at(0).contentJson,
              docWith("common"));
}

TEST_F(NoteRepositoryTest, DeleteNoteRemovesRowIndexLinksImagesAndRecordsTombstone)
{
    const QString imageA = storeImage("png-a");
    const QString imageB = storeImage("png-b");
    const auto other = await(repo().createNote(QStringLiteral("other"), ""));
    const auto note = await(repo().createNote(
        QStringLiteral("N"),
        docWith(imageRef(imageA) + " " + imageRef(imageB) + " " + noteRef(other.id))));
    // Links to the note that is about to go, so the deletion has an incoming link to clear as well
    // as an outgoing one.
    const auto linker = await(repo().createNote(QStringLiteral("L"), docWith(noteRef(note.id))));
    clock.advanceMs(10);

    // The flag suppresses the note's own tombstone only. The two images still get theirs, as the
    // counts at the end show.
    await(repo().deleteNote(note.id, /*recordTombstone=*/false));

    EXPECT_FALSE(await(store.db->getNoteById(note.id)).has_value());
    EXPECT_FALSE(indexedRow(*store.search, note.id).has_value());
    EXPECT_TRUE(linkTargets(*store.search, note.id).isEmpty());
    // The linking note itself is not deleted; only its link to the vanished target goes.
    EXPECT_TRUE(linkTargets(*store.search, linker.id).isEmpty());
    EXPECT_FALSE(imageFileExists(imageA));
    EXPECT_FALSE(imageFileExists(imageB));
    EXPECT_EQ(await(store.db->getPendingImageTombstones()).size(), 2u);
    EXPECT_TRUE(await(store.db->getPendingTombstones()).empty());
}

TEST_F(NoteRepositoryTest, DeleteOfAnUnknownNoteStillRecordsItsTombstone)
{
    const QString id = QStringLiteral("11111111-1111-4111-8111-111111111111");
    // With no row and no tombstone asked for, the call leaves no record and raises no error.
    await(repo().deleteNote(id, false));
    EXPECT_TRUE(await(store.db->getPendingTombstones()).empty());

    await(repo().deleteNote(id));
    clock.advanceMs(500);
    // Deleting the same id again keeps a single tombstone and moves its time to the later call.
    await(repo().deleteNote(id));
    const auto tombstones = await(store.db->getPendingTombstones());
    ASSERT_EQ(tombstones.size(), 1u);
    EXPECT_EQ(tombstones[0].noteId, id);
    // Tombstone times keep their milliseconds, unlike the note times in the rows: 10:00:00.623
    // here.
    EXPECT_EQ(tombstones[0].deletedAt, kClockStart.addMSecs(500).toMSecsSinceEpoch());
    EXPECT_TRUE(await(store.db->getPendingImageTombstones()).empty());
}

// Conflict copies and import copies carry the same image ids as their source.
TEST_F(NoteRepositoryTest, DeleteNoteKeepsImagesThatAnotherNoteStillShows)
{
    const QString shared = storeImage("shared");
    const QString own = storeImage("own");
    const auto source = await(
        repo().createNote(QStringLiteral("S"), docWith(imageRef(shared) + " " + imageRef(own))));
    // The copy shows only the shared image, so after the source is deleted one image still has a
    // user and the other has none.
    const auto copy = await(repo().duplicateNoteForConflict(
        source.copyWith({.contentJson = docWith(imageRef(shared))}), QStringLiteral("S (copy)")));

    await(repo().deleteNote(source.id));
    EXPECT_TRUE(imageFileExists(shared));
    EXPECT_FALSE(imageFileExists(own));
    // The file must also still open and give back its bytes, not merely exist.
    EXPECT_EQ(await(store.images->loadImageBytes(shared)), "shared");

    // Removes the last note that shows the image, and the file goes with it.
    await(repo().deleteNote(copy.id));
    EXPECT_FALSE(imageFileExists(shared));
}

// A damaged row never blocks a deletion: it is skipped, and while some row cannot be read no
// image can be proved unused, so the images stay for the orphaned-image clean-up.
TEST_F(NoteRepositoryTest, DeleteNoteGoesAheadPastRowsThatDoNotOpenAndKeepsUnprovenImages)
{
    const QString image = storeImage("img");
    const QString other = storeImage("other");
    const auto note = await(repo().createNote(QStringLiteral("N"), docWith(imageRef(image))));
    const auto broken = await(repo().createNote(QStringLiteral("B"), ""));
    const auto withOther = await(repo().createNote(QStringLiteral("O"), docWith(imageRef(other))));
    // A blob copied from another row does not open under this row's id.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_content = ? WHERE id = ?"),
               {row(note.id).encryptedContent, broken.id});

    // The list does not name the notes to read: `other` is reported although only a note outside
    // the list shows it. The damaged row makes the result incomplete, and unusedOf then returns
    // nothing, even for an image that no readable note outside the list shows.
    const auto refs = await(repo().getImageReferences({note.id}));
    EXPECT_FALSE(refs.complete);
    EXPECT_TRUE(refs.ids.contains(other));
    EXPECT_TRUE(refs.unusedOf({image}).isEmpty());

    await(repo().deleteNote(note.id));
    EXPECT_FALSE(await(store.db->getNoteById(note.id)).has_value());
    // The note is gone and its tombstone recorded, but its image file stays, because the damaged
    // row might show it too.
    EXPECT_TRUE(imageFileExists(image));
    EXPECT_EQ(await(store.db->getPendingTombstones()).size(), 1u);

    // The damaged row itself can be deleted too; what it showed is unknown and stays.
    await(repo().deleteNote(broken.id));
    EXPECT_FALSE(await(store.db->getNoteById(broken.id)).has_value());
    // Every row opens again: an unused image goes with its note.
    await(repo().deleteNote(withOther.id));
    // With the damaged row deleted, the references are complete again and image removal works as
    // usual.
    EXPECT_FALSE(imageFileExists(other));
}

// The tree's lists read no note body, and a row that does not open is listed by itself.
TEST_F(NoteRepositoryTest, SummariesReadNoBodyAndListARowThatDoesNotOpenAsUnreadable)
{
    const auto folder = await(repo().createFolder());
    const auto good = await(repo().createNote(QStringLiteral("good"), docWith("word"), folder.id));
    clock.advanceMs(2000);
    const auto bad = await(repo().createNote(QStringLiteral("bad"), docWith("word")));
    // Gives the newer note a title blob sealed for the older one's id, so it cannot open under its
    // own.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
               {row(good.id).encryptedTitle, bad.id});
    // A body that does not open is no concern of a list.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_content = ? WHERE id = ?"),
               {QByteArray(10, 'x'), good.id});

    const auto all = await(repo().getNoteSummaries());
    ASSERT_EQ(ids(all.notes), (QStringList{bad.id, good.id}));
    // Only the title decides whether a summary is readable. The other note's body is now ten bytes
    // of rubbish, yet it is listed normally.
    EXPECT_EQ(all.unreadable, QSet<QString>{bad.id});
    EXPECT_EQ(all.notes[1].title, "good");
    EXPECT_EQ(all.notes[1].folderId, folder.id);
    EXPECT_TRUE(all.notes[1].contentJson.isEmpty());
    EXPECT_EQ(all.notes[0].title, "");
    // Columns stored in plain form, such as the time, are still filled in for an unreadable row,
    // so it keeps its place in the order.
    EXPECT_EQ(all.notes[0].updatedAt, row(bad.id).updatedAt);

    const auto one = await(repo().getNoteSummaryById(good.id));
    ASSERT_EQ(one.notes.size(), 1u);
    EXPECT_EQ(one.notes[0].title, "good");
    EXPECT_TRUE(await(repo().getNoteSummaryById(QStringLiteral("missing"))).notes.empty());
    const auto hits = await(repo().searchNoteSummaries(QStringLiteral("word")));
    EXPECT_EQ(hits.notes.size(), 2u);
    // The index was filled when the notes were created and still finds the damaged one, which is
    // then reported as unreadable and not dropped.
    EXPECT_EQ(hits.unreadable, QSet<QString>{bad.id});

    rawExecute(*store.db, QStringLiteral("UPDATE folders SET encrypted_name = ? WHERE id = ?"),
               {QByteArray(30, 'y'), folder.id});
    const auto folders = await(repo().getFolderSummaries());
    ASSERT_EQ(folders.folders.size(), 1u);
    EXPECT_EQ(folders.unreadable, QSet<QString>{folder.id});

    // A locked vault is no damaged row: the list fails as before.
    store.lock();
    // Without the key no title would open. Returning every note as unreadable would make a locked
    // vault look like a damaged one, so the call throws.
    EXPECT_ANY_THROW(await(repo().getNoteSummaries()));
}

// The tree's listing of a large vault opens its titles in shares side by side: every row keeps
// its place and its fields, and each row that does not open is named, wherever it falls.
TEST_F(NoteRepositoryTest, LargeListingKeepsTheOrderAndNamesEachRowThatDoesNotOpen)
{
    const auto folder = await(repo().createFolder());
    const int count = 9001;
    {
        // The scope ends the import group and the key before the rows are read and altered.
        const auto group = repo().startImportGroup();
        const auto key = repo().importKey();
        for (int i = 0; i < count; ++i) {
            NoteEntity note;
            // Pads the number to five digits, as in "note-00042", so the checks below can recover
            // it from the id.
            note.id = QStringLiteral("note-%1").arg(i, 5, 10, QLatin1Char('0'));
            note.title = QStringLiteral("Title %1").arg(i);
            note.createdAt = kClockStart;
            // Every seventh note goes back in time and the others forward: number 7 is stamped 7 s
            // before the start, number 8 is 8 s after it. The listing order therefore differs from
            // the order of insertion.
            note.updatedAt = kClockStart.addSecs(i % 7 == 0 ? -i : i);
            note.isPinned = i % 1000 == 0;
            if (i % 3 == 0) {
                note.folderId = folder.id;
            }
            group->add(repo().sealImportedNote(note, docWith("x").toUtf8(), *key));
            // Commits in batches; the commit after the loop writes what is left over from the last
            // one.
            if (group->waiting() >= 1000) {
                await(group->commit());
            }
        }
        await(group->commit());
    }
    // Two titles sealed for other rows, one at each end of the listing.
    const auto order = await(store.db->getAllNotes());
    ASSERT_EQ(order.size(), std::size_t(count));
    const QString first = order.front().id;
    const QString last = order.back().id;
    // `order` was read before either update, so order[1] still holds an intact blob, valid only
    // for its own id.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
               {order[1].encryptedTitle, first});
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
               {order[1].encryptedTitle, last});

    const auto listing = await(repo().getNoteListing());
    ASSERT_EQ(listing.notes.size(), order.size());
    // Exactly the two altered rows are named, one at each end, so a share that loses or shifts its
    // results at the edges is caught.
    EXPECT_EQ(listing.unreadable, (QSet<QString>{first, last}));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& item = listing.notes[i];
        ASSERT_EQ(item.id, order[i].id) << "at " << i;
        // Skips the five characters of "note-" and reads the rest as decimal, so "note-00042"
        // gives 42. Title, folder and pin are then worked out from that number by the rules used
        // when the notes were made.
        const int n = item.id.mid(5).toInt();
        const bool unreadable = item.id == first || item.id == last;
        EXPECT_EQ(item.title, unreadable ? QString() : QStringLiteral("Title %1").arg(n));
        EXPECT_EQ(item.folderId.has_value(), n % 3 == 0);
        EXPECT_EQ(item.isPinned, n % 1000 == 0);
        EXPECT_EQ(item.updatedMs, order[i].updatedAt.toMSecsSinceEpoch());
    }

    store.lock();
    EXPECT_ANY_THROW(await(repo().getNoteListing()));
}

TEST_F(NoteRepositoryTest, ListingsFailAsAWholeOnOneUndecryptableRow)
{
    const auto good = await(repo().createNote(QStringLiteral("good"), docWith("word")));
    const auto bad = await(repo().createNote(QStringLiteral("bad"), docWith("word")));
    struct Case {
        const char* name;
        QByteArray title;
    };
    // The blobs are read from the rows while this array is built, before the loop overwrites the
    // title, so each case starts from the original one. Byte 30 lies past the 24 leading bytes of
    // a 43-byte blob, and 24 bytes in total is less than the 40 that even an empty title takes.
    const Case cases[] = {
        {"blob of another row", row(good.id).encryptedTitle},
        {"altered byte",
         [&] {
             QByteArray b = row(bad.id).encryptedTitle;
             b[30] = char(b[30] ^ 1);
             return b;
         }()},
        {"too short", QByteArray(24, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
                   {c.title, bad.id});
        // Unlike the summaries, the full reads throw for the whole list on one bad row, even
        // though the other note opens.
        EXPECT_ANY_THROW(await(repo().getAllNotes()));
        EXPECT_ANY_THROW(await(repo().searchNotes(QStringLiteral("word"))));
        EXPECT_ANY_THROW(await(repo().getNoteById(bad.id)));
    }
    // Invalid UTF-8 inside a valid blob fails too.
    rawExecute(*store.db, QStringLiteral("UPDATE notes SET encrypted_title = ? WHERE id = ?"),
               {rawSeal(QByteArray("\xff\xfe"), store.masterKey(), bad.id.toUtf8()), bad.id});
    // Decryption succeeds here and the failure comes from decoding the text, hence the more
    // specific exception type.
    EXPECT_THROW(await(repo().getAllNotes()), FormatException);
}

TEST_F(NoteRepositoryTest, LockedVaultWritesNothing)
{
    const auto note = await(repo().createNote(QStringLiteral("N"), ""));
    const auto folder = await(repo().createFolder());
    store.lock();
    // Accepts only StateError with this exact text. Another exception type is not caught here and
    // fails the test, and so does a call that returns normally.
    const auto expectLocked = [](auto&& fn) {
        try {
            fn();
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.toString(),
                      QStringLiteral("Bad state: Master key not available. User must be "
                                     "authenticated."));
        }
    };
    expectLocked([&] { await(repo().createNote(QStringLiteral("x"), "")); });
    expectLocked([&] { await(repo().updateNote(note.copyWith({.title = QStringLiteral("x")}))); });
    expectLocked([&] { await(repo().renameNote(note, QStringLiteral("x"))); });
    expectLocked([&] { await(repo().createFolder()); });
    expectLocked([&] { await(repo().getAllNotes()); });
    // Reading needs the key again, and shows that the refused calls left nothing behind: one note
    // with its old title and one folder.
    store.unlock();
    const auto notes = await(repo().getAllNotes());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, QStringLiteral("N"));
    EXPECT_EQ(await(repo().getAllFolders()).size(), 1u);
    (void)folder;
}

TEST_F(NoteRepositoryTest, FolderOperations)
{
    const auto a = await(repo().createFolder());
    EXPECT_EQ(a.name, QStringLiteral("New Folder"));
    EXPECT_EQ(a.sortOrder, 0);
    EXPECT_EQ(a.createdAt, kClockStart);
    EXPECT_EQ(folderRow(a.id).syncStatus, QStringLiteral("pending"));
    // Folder names are sealed the same way as note fields, with the folder's own id as associated
    // data.
    EXPECT_EQ(rawOpen(folderRow(a.id).encryptedName, store.masterKey(), a.id.toUtf8()),
              "New Folder");

    const auto renamed = await(repo().renameFolder(a.id, QStringLiteral("Work")));
    EXPECT_EQ(renamed.name, QStringLiteral("Work"));
    EXPECT_EQ(await(repo().getFolderById(a.id))->name, QStringLiteral("Work"));

    const auto b = await(repo().createFolder());
    await(repo().moveFolder(b.id, a.id));
    EXPECT_EQ(await(repo().getFolderById(b.id))->parentId, a.id);
    await(repo().moveFolder(b.id, std::nullopt));
    EXPECT_FALSE(await(repo().getFolderById(b.id))->parentId.has_value());

    // Renaming and moving an unknown folder both raise StateError, whereas moving an unknown note
    // is silently ignored.
    for (auto op : {0, 1}) {
        try {
            if (op == 0) {
                await(repo().renameFolder(QStringLiteral("nope"), QStringLiteral("x")));
            } else {
                await(repo().moveFolder(QStringLiteral("nope"), a.id));
            }
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No element"));
        }
    }
    EXPECT_EQ(await(repo().getAllFolders()).size(), 2u);
    EXPECT_FALSE(await(repo().getFolderById(QStringLiteral("nope"))).has_value());
}

// Sub-folders of a deleted folder must stay reachable from the tree.
TEST_F(NoteRepositoryTest, DeleteFolderMovesNotesToRootAndSubFoldersToItsParent)
{
    const auto top = await(repo().createFolder());
    const auto doomed = await(repo().createFolder(top.id));
    const auto child = await(repo().createFolder(doomed.id));
    const auto grandchild = await(repo().createFolder(child.id));
    // The child folder and the notes are marked synced first, so a pending status afterwards can
    // only come from the deletion.
    await(store.db->markFolderSynced(child.id, 5));
    std::vector<NoteEntity> notes;
    for (int i = 0; i < 3; ++i) {
        notes.push_back(await(repo().createNote(QString::number(i), "", doomed.id)));
        await(store.db->markNoteSynced(notes.back().id, 5));
    }
    // Lies one level below the folder to be deleted and must stay where it is.
    const auto childNote = await(repo().createNote(QStringLiteral("c"), "", child.id));
    clock.advanceMs(4000);

    await(repo().deleteFolder(doomed.id));

    for (const auto& n : notes) {
        const auto moved = await(repo().getNoteById(n.id));
        EXPECT_FALSE(moved->folderId.has_value());
        // Moving a note out of the deleted folder stamps it with the current time. The comparison
        // is in seconds because the stored time has no milliseconds.
        EXPECT_EQ(moved->updatedAt->toSecsSinceEpoch(),
                  kClockStart.addMSecs(4000).toSecsSinceEpoch());
        EXPECT_EQ(row(n.id).syncStatus, QStringLiteral("pending"));
    }
    EXPECT_FALSE(await(repo().getFolderById(doomed.id)).has_value());
    EXPECT_EQ(await(repo().getFolderById(child.id))->parentId, top.id);
    EXPECT_EQ(folderRow(child.id).syncStatus, QStringLiteral("pending"));
    // Only direct sub-folders are given a new parent; deeper ones stay attached to theirs and move
    // along with it.
    EXPECT_EQ(await(repo().getFolderById(grandchild.id))->parentId, child.id);
    EXPECT_EQ(await(repo().getNoteById(childNote.id))->folderId, child.id);
    const auto tombstones = await(store.db->getPendingFolderTombstones());
    ASSERT_EQ(tombstones.size(), 1u);
    EXPECT_EQ(tombstones[0].folderId, doomed.id);

    // A root folder's sub-folders go to the root; without a tombstone when asked.
    await(repo().deleteFolder(top.id, false));
    EXPECT_FALSE(await(repo().getFolderById(child.id))->parentId.has_value());
    // Still the one tombstone from the first deletion, since the second asked for none.
    EXPECT_EQ(await(store.db->getPendingFolderTombstones()).size(), 1u);
}

} // namespace
