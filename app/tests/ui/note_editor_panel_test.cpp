// The note editor pane on a temporary vault: loading, auto-save, failures, switching, disposal,
// the share runs and the two selection listeners, driven through the mounted editor.
#include "note_pane_harness.h"
#include "process_memory.h"

#include "core/crypto/wiped_bytes.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/sql/database.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/services/selectable_mixin.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/workspace.h"
#include "scrivlet/core/type_error.h"
#include "service/editor_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::PaneHarness;
using varnel::test::WarningCapture;

namespace {

int count(const QStringList& log, const QString& entry)
{
    return int(log.count(entry));
}

} // namespace

TEST(NoteEditorPanelTest, TypingSavesOnceASecondAfterTheLastKeyAndUndoCounts)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("start")});
    auto& pane = h.open(note.id);
    ASSERT_EQ(pane.view(), NoteEditorPanel::View::editor);
    EXPECT_EQ(h.status(note.id), SaveStatus::saved);
    EXPECT_EQ(pane.titleField()->text(), "Plan");

    // Ten seconds of typing, a key every half second.
    h.caretAt({0}, 5);
    for (int i = 0; i < 20; ++i) {
        h.type(QStringLiteral("x"));
        h.advance(500);
    }
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    EXPECT_EQ(count(h.statusLog, note.id + ":saving"), 0);
    h.advance(499);
    EXPECT_EQ(count(h.statusLog, note.id + ":saving"), 0);
    h.advance(1);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_EQ(count(h.statusLog, note.id + ":saving"), 1);
    EXPECT_EQ(h.stored(note.id).contentJson, pane.note()->contentJson);
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("start") +
                                                       QString(20, QLatin1Char('x'))));
    EXPECT_EQ(h.sync->pushes, 1);
    EXPECT_EQ(h.savedCallbacks, 1);
    EXPECT_FALSE(pane.hasUnsavedContent());

    // An undo is a change like any other.
    QTest::keyClick(pane.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_EQ(count(h.statusLog, note.id + ":saving"), 2);
    EXPECT_EQ(h.stored(note.id).contentJson, pane.note()->contentJson);
}

TEST(NoteEditorPanelTest, ASaveRequestedDuringASaveIsDroppedAndTheLaterEditIsSavedAfterIt)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    h.timers.advance(1000); // the save starts and waits for the store
    ASSERT_TRUE(pane.isSaving());
    h.type(QStringLiteral("d"));
    h.timers.advance(1000); // its timer fires while the first save still runs: dropped
    ASSERT_TRUE(h.settle([&] { return !pane.isSaving(); }));
    EXPECT_EQ(count(h.statusLog, note.id + ":saving"), 1);
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abc")));
    EXPECT_FALSE(h.stored(note.id).contentJson.contains(QStringLiteral("abcd")));
    // The edit made during the save is not reported as saved, and it is saved a second later.
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    EXPECT_TRUE(pane.hasUnsavedContent());
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abcd")));
}

TEST(NoteEditorPanelTest, AReadOnlyPaneTracksAndSavesNothing)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    await(h.store.repo->setNoteConflictState(note.id, 1));
    ASSERT_TRUE(h.settle([&] { return pane.isReadOnly(); }));
    ASSERT_TRUE(h.settle([&] { return pane.view() == NoteEditorPanel::View::editor; }));
    const QStringList before = h.statusLog;
    h.caretAt({0}, 2);
    h.type(QStringLiteral("zz"));
    QTest::keyClick(pane.editor(), Qt::Key_Backspace);
    h.advance(2000);
    h.settle([] { return true; });
    EXPECT_EQ(h.text(), "ab");
    EXPECT_EQ(h.statusLog, before);
    EXPECT_FALSE(pane.hasUnsavedContent());
    EXPECT_EQ(h.stored(note.id).contentJson, note.contentJson);
}

TEST(NoteEditorPanelTest, ALockedVaultFoundOnLoadSaveOrTitleLocksOnceAndChangesNothing)
{
    {
        SCOPED_TRACE("load meets a closed database");
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
        await(AppDatabase::closeConnection(h.store.options()));
        auto& pane = h.open(note.id, false, false);
        h.advance(50);
        ASSERT_TRUE(h.settle([&] { return h.locks == 1; }));
        EXPECT_EQ(pane.view(), NoteEditorPanel::View::loading);
        EXPECT_FALSE(pane.note().has_value());
    }
    {
        SCOPED_TRACE("save without the master key");
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
        auto& pane = h.open(note.id);
        h.caretAt({0}, 2);
        h.type(QStringLiteral("c"));
        h.store.lock();
        WarningCapture warnings;
        h.advance(1000);
        ASSERT_TRUE(h.settle([&] { return h.locks == 1 && !pane.isSaving(); }));
        EXPECT_TRUE(pane.hasUnsavedContent());
        EXPECT_NE(h.status(note.id), SaveStatus::saved);
        EXPECT_EQ(count(h.statusLog, note.id + ":saved"), 1); // the load's only
        EXPECT_FALSE(warnings.contains(QStringLiteral("Auto-save failed")));
    }
    {
        SCOPED_TRACE("title save without the master key");
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
        auto& pane = h.open(note.id);
        pane.titleField()->setFocus();
        QTest::keyClicks(pane.titleField(), QStringLiteral("!"));
        h.store.lock();
        h.caretAt({0}, 0); // the title loses the focus
        ASSERT_TRUE(h.settle([&] { return h.locks == 1; }));
        EXPECT_TRUE(pane.hasUnsavedTitle());
        EXPECT_EQ(pane.note()->title, "Plan");
    }
}

TEST(NoteEditorPanelTest, AnOrdinarySaveFailureShowsEditedAgainAndIsLogged)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    // The note row is written, then the search index is not there: a failure that is no lock.
    await(SearchCacheDatabase::closeConnection(h.store.options()));
    WarningCapture warnings;
    h.advance(1000);
    ASSERT_TRUE(
        h.settle([&] { return !pane.isSaving() && h.status(note.id) == SaveStatus::edited; }));
    EXPECT_EQ(h.locks, 0);
    EXPECT_TRUE(pane.hasUnsavedContent());
    EXPECT_TRUE(warnings.contains(QStringLiteral("Auto-save failed: Bad state: ")));
    EXPECT_EQ(h.sync->pushes, 0);
}

TEST(NoteEditorPanelTest, SwitchingMidSaveKeepsEachNotesContentUnderItsOwnId)
{
    PaneHarness h;
    const auto a = h.createNote(QStringLiteral("A"), {QStringLiteral("alpha")});
    const auto b = h.createNote(QStringLiteral("B"), {QStringLiteral("beta")});
    auto& pane = h.open(a.id);
    h.caretAt({0}, 5);
    h.type(QStringLiteral("!"));
    h.timers.advance(1000); // A's save waits for the store
    ASSERT_TRUE(pane.isSaving());
    pane.setNoteId(b.id);
    // From the switch to the end of B's load the pane shows the loading view, also once A's
    // save has ended and the pane has rebuilt: A is never shown as B.
    ASSERT_TRUE(h.settle([&] { return !pane.isSaving(); }));
    h.settle([] { return true; });
    EXPECT_EQ(pane.view(), NoteEditorPanel::View::loading);
    EXPECT_EQ(*pane.displayedSignature(), "repo:" + a.id);
    h.advance(50);
    ASSERT_TRUE(h.settle([&] { return pane.view() == NoteEditorPanel::View::editor; }));
    EXPECT_EQ(pane.note()->id, b.id);
    EXPECT_EQ(*pane.displayedSignature(), "repo:" + b.id);
    EXPECT_EQ(h.text(), "beta");
    EXPECT_EQ(pane.titleField()->text(), "B");
    EXPECT_TRUE(h.stored(a.id).contentJson.contains(QStringLiteral("alpha!")));
    EXPECT_EQ(h.stored(b.id).contentJson, b.contentJson);
    EXPECT_EQ(h.status(a.id), SaveStatus::saved);
    EXPECT_EQ(h.sync->pushes, 1);
    ASSERT_EQ(h.share->runs.size(), 1u);
    EXPECT_EQ(h.share->runs[0].id, a.id);
}

TEST(NoteEditorPanelTest, DisposalSavesOnceOnlyWhenSomethingIsUnsaved)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    const NoteEntity before = h.stored(note.id);
    h.open(note.id);
    h.closePane();
    EXPECT_EQ(h.stored(note.id), before);

    h.open(note.id);
    h.caretAt({0}, 2);
    h.type(QStringLiteral("c"));
    const QStringList log = h.statusLog;
    h.closePane();
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("abc")));
    // No "saving" on the way: the interface is gone.
    EXPECT_EQ(h.statusLog.mid(log.size()), QStringList{note.id + ":saved"});
    EXPECT_EQ(h.sync->pushes, 1);
    // The auto-save timer went with the pane.
    const auto updatedAt = h.stored(note.id).updatedAt;
    h.advance(2000);
    EXPECT_EQ(h.stored(note.id).updatedAt, updatedAt);
}

TEST(NoteEditorPanelTest, SavesDuringAShareRunLeadToOneMoreRunWithTheNewest)
{
    PaneHarness h;
    h.share->blocking = true;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    h.caretAt({0}, 2);
    const auto saveTyping = [&](const QString& text) {
        h.type(text);
        h.advance(1000);
        ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    };
    saveTyping(QStringLiteral("1"));
    ASSERT_TRUE(h.share->waiting());
    saveTyping(QStringLiteral("2"));
    saveTyping(QStringLiteral("3"));
    saveTyping(QStringLiteral("4"));
    EXPECT_EQ(h.share->runs.size(), 1u);
    h.share->release();
    ASSERT_TRUE(h.settle([&] { return h.share->runs.size() == 2; }));
    h.share->release();
    h.settle([] { return true; });
    ASSERT_EQ(h.share->runs.size(), 2u);
    EXPECT_TRUE(h.share->runs[0].contentJson.contains(QStringLiteral("ab1\"")));
    EXPECT_TRUE(h.share->runs[1].contentJson.contains(QStringLiteral("ab1234\"")));
    EXPECT_EQ(h.share->runs[1], *pane.note());
}

TEST(NoteEditorPanelTest, TheCaretSnapsOutOfNoteLinksOnly)
{
    PaneHarness h;
    // "ab", a four-character run of links to one note, "cd", then a web link "web".
    const QString link = QStringLiteral("varnel://note/") + QString(36, QLatin1Char('a'));
    const scrivlet::Json delta = {
        {{"insert", "ab"}},
        {{"insert", "\xEF\xBF\xBC\xEF\xBF\xBC\xEF\xBF\xBC\xEF\xBF\xBC"},
         {"attributes", {{"href", link.toStdString()}}}},
        {{"insert", "cd"}},
        {{"insert", "web"}, {"attributes", {{"href", "https://example.com"}}}}};
    const scrivlet::Json document = {
        {"document",
         {{"type", "page"},
          {"children", {{{"type", "paragraph"}, {"data", {{"delta", delta}}}}}}}}};
    const auto note = await(
        h.store.repo->createNote(QStringLiteral("Links"), QString::fromStdString(document.dump())));
    auto& pane = h.open(note.id);
    struct Case {
        const char* name;
        scrivlet::Selection selection;
        scrivlet::Selection expected;
    };
    const auto at = [](int offset) { return scrivlet::Selection::collapsed({{0}, offset}); };
    const Case cases[] = {
        {"one inside the start", at(3), at(2)},
        {"a tie goes to the start", at(4), at(2)},
        {"one inside the end", at(5), at(6)},
        {"on the start edge", at(2), at(2)},
        {"on the end edge", at(6), at(6)},
        {"inside a web link", at(9), at(9)},
        {"a range", scrivlet::Selection{{{0}, 3}, {{0}, 5}},
         scrivlet::Selection{{{0}, 3}, {{0}, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.editorState()->updateSelectionWithReason(c.selection,
                                                      scrivlet::SelectionUpdateReason::uiEvent);
        EXPECT_EQ(pane.editorState()->selection(), c.expected);
    }
}

TEST(NoteEditorPanelTest, ShiftClickExtendsARangeFromItsStartButNotFromACaret)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("hello brave world")});
    auto& pane = h.open(note.id);
    auto* editor = pane.editor();
    auto* viewport = editor->list()->viewport();
    const auto pointAt = [&](int offset) {
        auto* view = scrivlet::EditorService::of(*pane.editorState())
                         .viewOf(pane.editorState()->getNodeAtPath({0}).get());
        const auto rect = view->selectable()->getCursorRectInPosition({{0}, offset}, true);
        return view->mapTo(viewport, rect->center().toPoint());
    };
    editor->setFocus();
    pane.editorState()->updateSelectionWithReason(scrivlet::Selection{{{0}, 1}, {{0}, 3}},
                                                  scrivlet::SelectionUpdateReason::uiEvent);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(11));
    EXPECT_EQ(pane.editorState()->selection(), (scrivlet::Selection{{{0}, 1}, {{0}, 11}}));

    // After a plain click the range is gone: Shift+click extends from the caret, as the editor
    // itself does.
    h.advance(1000);
    pane.editorState()->updateSelectionWithReason(scrivlet::Selection{{{0}, 1}, {{0}, 3}},
                                                  scrivlet::SelectionUpdateReason::uiEvent);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(6));
    h.advance(1000);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(11));
    EXPECT_EQ(pane.editorState()->selection(), (scrivlet::Selection{{{0}, 6}, {{0}, 11}}));
}

TEST(NoteEditorPanelTest, TypingRightAfterATitleEditStaysUnsavedUntilItsOwnSave)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    pane.titleField()->setFocus();
    QTest::keyClicks(pane.titleField(), QStringLiteral("s"));
    QTest::keyClick(pane.titleField(), Qt::Key_Tab);
    h.type(QStringLiteral("c"));
    ASSERT_TRUE(h.settle([&] { return h.stored(note.id).title == "Plans"; }));
    // The title is stored; the typing is not yet, and the pane says so.
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    EXPECT_TRUE(pane.hasUnsavedContent());
    // Closed within the second: the disposal saves the typing.
    h.closePane();
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_TRUE(h.stored(note.id).contentJson.contains(QStringLiteral("\"cab\"")));
    EXPECT_EQ(h.stored(note.id).title, "Plans");
}

TEST(NoteEditorPanelTest, ANoteThatCannotBeLoadedNeverReceivesAnotherNotesContent)
{
    PaneHarness h;
    const auto a = h.createNote(QStringLiteral("A"), {QStringLiteral("alpha")});
    const auto broken =
        await(h.store.repo->createNote(QStringLiteral("Broken"), QStringLiteral("not json")));
    auto& pane = h.open(a.id);
    h.caretAt({0}, 5);
    h.type(QStringLiteral("!"));
    WarningCapture warnings;
    pane.setNoteId(broken.id);
    h.advance(50);
    ASSERT_TRUE(h.settle([&] {
        return WarningCapture::contains(
            QStringLiteral("Note %1 could not be opened").arg(broken.id));
    }));
    EXPECT_TRUE(h.settle([&] { return pane.view() == NoteEditorPanel::View::loadError; }));
    // A's auto-save timer fires after the failed load: it stores A's document under A only.
    h.advance(1000);
    h.settle([&] { return !pane.isSaving(); });
    EXPECT_EQ(h.stored(broken.id).contentJson, "not json");
    EXPECT_TRUE(h.stored(a.id).contentJson.contains(QStringLiteral("alpha!")));
}

// A note's content is read in one pass when the direct reader takes it; one it refuses still
// opens as the parsed JSON reads it (a member given twice keeps its last value there), and one
// that is no document still fails.
TEST(NoteEditorPanelTest, ContentTheDirectReaderRefusesOpensAsTheParsedJsonReadsIt)
{
    PaneHarness h;
    const QString twice = QStringLiteral(
        R"({"document":{"type":3,"type":"page","children":[{"type":"paragraph","data":{"delta":)"
        R"([{"insert":"kept"}]}}]}})");
    // Refused by the direct reader, so the pane goes the long way.
    EXPECT_THROW((void)scrivlet::Document::fromJsonText(twice.toUtf8()), scrivlet::TypeError);
    const auto note = await(h.store.repo->createNote(QStringLiteral("Twice"), twice));
    auto& pane = h.open(note.id);
    ASSERT_EQ(pane.view(), NoteEditorPanel::View::editor);
    EXPECT_EQ(h.text(), QStringLiteral("kept"));
    EXPECT_EQ(pane.editorState()->document().root()->type(), QStringLiteral("page"));

    const auto plain =
        h.createNote(QStringLiteral("Plain"), {QStringLiteral("one"), QStringLiteral("two")});
    pane.setNoteId(plain.id);
    h.advance(50);
    ASSERT_TRUE(h.settle([&] {
        return pane.view() == NoteEditorPanel::View::editor &&
               h.text() == QStringLiteral("one\ntwo");
    }));
}

// A note whose row or document does not open says so in place of the editor, for good, and is
// left as it is stored.
TEST(NoteEditorPanelTest, ANoteThatDoesNotOpenShowsAPlainErrorInsteadOfTheSpinner)
{
    PaneHarness h;
    const auto other = h.createNote(QStringLiteral("Other"), {QStringLiteral("x")});
    struct Case {
        const char* name;
        std::function<QByteArray(const NoteEntity&)> content;
    } cases[] = {
        // Another row's ciphertext: it does not decrypt under this note's id.
        {"another row's blob",
         [&](const NoteEntity&) {
             return await(h.store.db->getNoteById(other.id))->encryptedContent;
         }},
        // It decrypts, but holds no document.
        {"not a document",
         [&](const NoteEntity& note) {
             return h.store.crypto->encryptWithAadSync(QByteArray("[1, 2]"), h.store.masterKey(),
                                                       note.id.toUtf8());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = h.createNote(QStringLiteral("Damaged"), {QStringLiteral("text")});
        const QByteArray damaged = c.content(note);
        await(h.store.db->connection()->run(
            [&](Database& db) {
                db.execute(QStringLiteral("UPDATE notes SET encrypted_content = ? WHERE id = ?"),
                           {damaged, note.id});
            },
            {QStringLiteral("notes")}));
        WarningCapture warnings;
        auto& pane = h.open(note.id, false, false);
        h.advance(50);
        ASSERT_TRUE(h.settle([&] { return pane.view() == NoteEditorPanel::View::loadError; }));
        auto* label = pane.findChild<QLabel*>(QStringLiteral("noteLoadError"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), "This note could not be opened.");
        EXPECT_TRUE(WarningCapture::contains(note.id));
        // No spinner comes back, and nothing is written over the note.
        h.advance(5000);
        h.runPending();
        EXPECT_EQ(pane.view(), NoteEditorPanel::View::loadError);
        EXPECT_EQ(await(h.store.db->getNoteById(note.id))->encryptedContent, damaged);
        h.closePane();
    }
}

// Closing the pane (as a lock does) zero-fills the document JSON it loaded: no copy of the
// stored text is left in freed memory by the pane.
TEST(NoteEditorPanelTest, ClosingThePaneLeavesNoLoadedDocumentJsonInMemory)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Note"), {QStringLiteral("placeholder")});
    // The body exists only in its stored, encrypted form: this test's copies are zero-filled.
    test::UniqueText body = test::makeUniqueText(40);
    const std::vector<char16_t> json = test::maskedJsonInsert(body.text);
    QByteArray plain = "{\"document\":{\"type\":\"page\",\"children\":[{\"type\":\"paragraph\","
                       "\"data\":{\"delta\":[{\"insert\":\"" +
                       body.text.toUtf8() + "\"}]}}]}}";
    wipeLastCopy(body.text);
    const QByteArray sealed =
        h.store.crypto->encryptWithAadSync(plain, h.store.masterKey(), note.id.toUtf8());
    wipeByteArray(plain);
    await(h.store.db->connection()->run(
        [&](Database& db) {
            db.execute(QStringLiteral("UPDATE notes SET encrypted_content = ? WHERE id = ?"),
                       {sealed, note.id});
        },
        {QStringLiteral("notes")}));
    auto& pane = h.open(note.id);
    ASSERT_EQ(pane.view(), NoteEditorPanel::View::editor);
    ASSERT_TRUE(test::processMemoryHolds(json));
    h.closePane();
    EXPECT_FALSE(test::processMemoryHolds(json));
}
