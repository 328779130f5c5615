/*
 * Checks links in a note's text from the stored run up to the mouse. The edit tests call the link
 * functions directly on a bare NoteEditor and compare text, selection and delta. The other tests
 * mostly work on a whole note pane, where menus and messages appear later, so they poll with
 * `settle` and drain queued work with `runPending` before reading the note. Addresses meant for
 * the desktop end in a recording launcher, which replaces the current one for as long as it lives.
 * The chip, tap, hover and pulled-note tests share one prepared paragraph and name its links by
 * fixed character offsets.
 */
#include "note_editor_harness.h"
#include "note_pane_harness.h"

#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_button.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "editor/block_component/text_block_component_widget.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/link_decorator.h"
#include "infra/pure/url_utils.h"
#include "infra/qt/desktop_services.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/positioned_list.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Json;
using scrivlet::Selection;

namespace {

// A note link is one character in the text, so it takes one offset however long the title drawn
// for it is. The expected strings below contain this character where a note link must stand.
const QString kLink(QChar(0xFFFC));
const QString kNoteA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");

/// Records what the launch function hands to the desktop.
class RecordingUrlLauncher : public scrivlet::UrlLauncher
{
public:
    // `m_previous` is read in the initialiser, before the body makes this object current; the
    // destructor depends on that order to put the earlier launcher back. Nested recorders must
    // therefore end in the reverse order of their creation.
    RecordingUrlLauncher() : m_previous(scrivlet::UrlLauncher::current()) { setCurrent(this); }
    ~RecordingUrlLauncher() override { setCurrent(m_previous); }
    // Agrees to whatever it is asked about, so an address missing from `launched` was held back by
    // the code under test and not by this class.
    bool canLaunch(const QString&) override { return true; }
    void launch(const QString& url) override { launched << url; }
    QStringList launched;

private:
    scrivlet::UrlLauncher* m_previous;
};

// Searches the window afresh at each call and gives null while no panel exists, so the same lookup
// serves to wait for a menu to open and for it to go. Don't keep the result past the menu's
// closing.
ContextMenuPanel* linkMenu(PaneHarness& h)
{
    return h.window->findChild<ContextMenuPanel*>();
}

// Goes through the node's JSON form, so the tests can index runs and read stored attributes: in
// "x" followed by a link, `[1]` is the link's run. `path` must name an existing block that has a
// delta.
Json deltaAt(PaneHarness& h, const scrivlet::Path& path)
{
    return h.pane->editorState()->getNodeAtPath(path)->toJson()["data"]["delta"];
}

} // namespace

// Each case gets its own editor because the insertion changes the document. The selected text
// goes, the link takes its place in the start block, and what the end block held after the
// selection is joined on behind the link.
TEST(NoteLinkEditsTest, NewLinkOverSelectionsDeletesEveryBlockUpToTheEnd)
{
    struct Case {
        const char* name;
        Json document;
        Selection selection;
        QString text; // top-level blocks' text, children after their parent, "|"-joined
    };
    // Lists the blocks depth first, a parent before its children. A block without a delta adds an
    // empty piece, so the number of pieces still shows how many blocks are left: "ab" with the
    // children "cd" and "ef", then "after", gives "ab|cd|ef|after".
    const auto texts = [](const scrivlet::EditorState& state) {
        QStringList out;
        // A lambda can't name itself, so the walk is handed itself as `self` to go down into the
        // children.
        const auto walk = [&](const scrivlet::NodePtr& node, const auto& self) -> void {
            for (const auto& child : node->children()) {
                out << (child->delta() ? child->delta()->toPlainText() : QString());
                self(child, self);
            }
        };
        walk(state.document().root(), walk);
        return out.join(u'|');
    };
    // In the first case the selection runs from offset 1 in "ab" to offset 1 in "cd": "a" stays,
    // "mid" goes whole, "d" moves up behind the link, and "after" is untouched. The last case has
    // its start behind its end (3, then 1) and must still cut "bc".
    const std::vector<Case> cases = {
        {"top-level blocks", page({para("ab"), para("mid"), para("cd"), para("after")}),
         Selection{{{0}, 1}, {{2}, 1}}, "a" + kLink + "d|after"},
        // Both ends in one top-level block: the end block goes, its tail is not doubled.
        {"nested ends", page({para("ab", {para("cd"), para("ef")}), para("after")}),
         Selection{{{0, 0}, 1}, {{0, 1}, 1}}, "ab|c" + kLink + "f|after"},
        {"end nested under the start", page({para("ab", {para("cd")}), para("after")}),
         Selection{{{0}, 1}, {{0, 0}, 1}}, "a" + kLink + "d|after"},
        {"backward, in one block", page({para("abcd")}), Selection{{{0}, 3}, {{0}, 1}},
         "a" + kLink + "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditor editor(c.document);
        auto& state = editor.editor.state();
        // The range to replace travels in `place`; the state's own selection is not set here. With
        // `isNoteLink` the inserted text is the single link character, while the full address goes
        // into the run's href.
        NewLinkPlace place{.isNoteLink = true, .replaceSelection = c.selection};
        ASSERT_TRUE(insertNewLink(state, place, kNoteLinkPrefix + kNoteA));
        EXPECT_EQ(texts(state), c.text);
    }
}

// The runs start out as "see " (0 to 4), "docs" (4 to 8), the note link (8 to 9) and "!" (9 to
// 10). The steps build on one another, so the offsets in each later call count on the text the
// earlier ones left.
TEST(NoteLinkEditsTest, RemoveAndUpdateReplaceOnlyTheLinkRun)
{
    NoteEditor editor(page({runsBlock("paragraph", {{"see ", nullptr},
                                                    {"docs", {{"href", "example.org/docs"}}},
                                                    {kLink, {{"href", "varnel://note/x"}}},
                                                    {"!", nullptr}})}));
    auto& state = editor.editor.state();
    // The new address becomes the visible text as well as the target. It has 19 characters, so the
    // run now spans 4 to 23, the caret lands at 23 behind it, and the note link beside it has
    // moved from 8 to 23.
    _updateUrlLink(state, Selection{{{0}, 4}, {{0}, 8}}, QStringLiteral("https://example.org"));
    EXPECT_EQ(state.getNodeAtPath({0})->delta()->toPlainText(),
              "see https://example.org" + kLink + "!");
    EXPECT_EQ(state.selection(), Selection::collapsed({{0}, 23}));

    // A run that does not start at the selection's start stays as it is.
    _removeLink(state, Selection{{{0}, 5}, {{0}, 6}}, QStringLiteral("zzz"));
    EXPECT_EQ(state.getNodeAtPath({0})->delta()->toPlainText(),
              "see https://example.org" + kLink + "!");

    // The link at 23 goes first: putting "Title" in its place moves nothing before it, so 4 to 23
    // still names the web link for the next call.
    _removeLink(state, Selection{{{0}, 23}, {{0}, 24}}, QStringLiteral("Title"));
    _removeLink(state, Selection{{{0}, 4}, {{0}, 23}}, QStringLiteral("https://example.org"));
    const Json delta = state.getNodeAtPath({0})->toJson()["data"]["delta"];
    EXPECT_EQ(state.getNodeAtPath({0})->delta()->toPlainText(), "see https://example.orgTitle!");
    // Plain text must have no "attributes" key at all; an empty one would fail here too. How the
    // text is divided into runs is left open.
    for (const auto& run : delta)
        EXPECT_FALSE(run.contains("attributes")) << delta.dump();
}

TEST(NoteLinkOpenTest, SchemeLessAddressesOpenWithHttpAndOnlySafeSchemesReachTheDesktop)
{
    EXPECT_EQ(addressToOpen(QStringLiteral(" example.org/a ")), "http://example.org/a");
    EXPECT_EQ(addressToOpen(QStringLiteral("https://example.org")), "https://example.org");
    RecordingUrlLauncher launcher;
    for (const char* href : {"example.org", "https://a.example", "file:///etc/passwd",
                             "javascript:alert(1)", "mailto:me@example.org"}) {
        // Opening is a detached task. Giving the event loop a turn after each one lets it finish
        // before the next starts, which the comparison of the whole list in order relies on.
        runDetached(_openUrl(QString::fromLatin1(href)), QStringLiteral("open"));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(launcher.launched,
              (QStringList{"http://example.org", "https://a.example", "mailto:me@example.org"}));
}

// "@ " typed after "x" opens the note picker without adding the space to the text. A choice swaps
// the "@" for the link; Escape leaves "x@".
TEST(NoteLinkMenusTest, AtSpaceChoosesANoteAndDismissingKeepsTheAt)
{
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        PaneHarness h;
        // No note is stored under `kNoteA` here: its entry in the title cache is enough for the
        // picker to offer "Alpha". The cache object is a temporary, so what it is given has to
        // live in the container.
        NoteTitleCache(h.container()).populate({{kNoteA, QStringLiteral("Alpha")}});
        const auto note = h.createNote(QStringLiteral("Links"), {QStringLiteral("x")});
        h.open(note.id);
        h.caretAt({0}, 1);
        h.type(QStringLiteral("@ "));
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) != nullptr; }));
        if (choose) {
            h.shoot(QStringLiteral("note_link_picker_light"));
            auto* row = linkMenu(h)->findChild<MenuActionRow*>(QStringLiteral("action:Alpha"));
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(row, Qt::LeftButton);
        } else {
            // The key goes to whatever has the focus, because an open menu takes the focus away
            // from the editor.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) == nullptr; }));
        // The panel being gone doesn't yet mean that the note is edited, so queued work is run
        // before the text is read.
        h.runPending();
        if (choose) {
            EXPECT_EQ(h.text(), "x" + kLink);
            // Run 0 is "x" and run 1 the link. The caret belongs behind the link's one character,
            // at offset 2.
            EXPECT_EQ(deltaAt(h, {0})[1]["attributes"]["href"],
                      (kNoteLinkPrefix + kNoteA).toStdString());
            EXPECT_EQ(h.pane->editorState()->selection(), Selection::collapsed({{0}, 2}));
        } else {
            EXPECT_EQ(h.text(), "x@");
        }
    }
}

// The selection covers "read", offsets 0 to 4. A new web link doesn't replace it but goes in at 4,
// which gives "read", "example.org", " me". An address of spaces closes the menu and leaves the
// note as it was.
TEST(NoteLinkMenusTest, CtrlKInsertsAtTheSelectionsEndAndABlankAddressInsertsNothing)
{
    for (const QString typed : {QStringLiteral("example.org"), QStringLiteral("   ")}) {
        SCOPED_TRACE(typed.toStdString());
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Links"), {QStringLiteral("read me")});
        auto& pane = h.open(note.id);
        pane.editor()->setFocus();
        pane.editorState()->updateSelectionWithReason(Selection{{{0}, 0}, {{0}, 4}},
                                                      scrivlet::SelectionUpdateReason::uiEvent);
        QTest::keyClick(pane.editor(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) != nullptr; }));
        auto* field = linkMenu(h)->findChild<QLineEdit*>(QStringLiteral("menuTextField"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) == nullptr; }));
        h.runPending();
        if (typed.trimmed().isEmpty()) {
            EXPECT_EQ(h.text(), "read me");
        } else {
            EXPECT_EQ(h.text(), "readexample.org me");
            // The address is stored as it was typed, without a scheme; one is added when the link
            // is opened.
            EXPECT_EQ(deltaAt(h, {0})[1]["attributes"]["href"], "example.org");
        }
    }
}

TEST(NoteLinkMenusTest, ExistingLinkMenusNameTheNoteAndRemoveTheLink)
{
    struct Case {
        QString href;
        QString rowLabel; // empty: a web link's address field
        bool hasOpenNote;
        QString textAfterRemove;
    };
    // Removing a link leaves what the reader can still use: the title of a known note, nothing for
    // an unknown one, the bare prefix for a link with no note chosen, and the text of a web link.
    // "Open Note" is offered as soon as the address has an id, even an unknown one.
    const std::vector<Case> cases = {
        {kNoteLinkPrefix + kNoteA, "Alpha", true, "xAlpha"},
        {kNoteLinkPrefix + "bbbbbbbb-0000-4000-8000-000000000002", "Unknown Note", true, "x"},
        {kNoteLinkPrefix, "Select Note...", false, "x" + kNoteLinkPrefix},
        {"example.org", "", false, "xexample.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href.toStdString());
        PaneHarness h;
        NoteTitleCache(h.container()).populate({{kNoteA, QStringLiteral("Alpha")}});
        // A note link is one placeholder character, a web link shows its own address. The length
        // sets the range given to the menu: 1 to 2 for a note link, 1 to 12 for "example.org".
        const QString linkText = c.href.startsWith(kNoteLinkPrefix) ? kLink : c.href;
        const auto note = h.createNote(
            QStringLiteral("Links"),
            page({runsBlock("paragraph",
                            {{"x", nullptr}, {linkText, {{"href", c.href.toStdString()}}}})}));
        auto& pane = h.open(note.id);
        const Selection link{{{0}, 1}, {{0}, 1 + int(linkText.size())}};
        // The menu is opened by a direct call, without a tap, so there is no tap delay to wait
        // out. `link` has to cover exactly the link's run, since the menu's actions work on that
        // range.
        runDetached(showCustomLinkMenu(pane.editor(), h.container(), *pane.editorState(), link,
                                       c.href, pane.editor()->mapToGlobal(QPoint(20, 20))),
                    QStringLiteral("link menu"));
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) != nullptr; }));
        auto* menu = linkMenu(h);
        if (c.rowLabel.isEmpty()) {
            auto* field = menu->findChild<QLineEdit*>(QStringLiteral("menuTextField"));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), c.href);
        } else {
            // The label is part of the row's object name, so finding the row also proves which
            // title it shows.
            EXPECT_NE(menu->findChild<QWidget*>(QStringLiteral("buttonRow:") + c.rowLabel),
                      nullptr);
        }
        // Turns "was the button found" into a bool and compares it with the flag, which checks
        // both its presence and its absence.
        EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("actionButton:Open Note")) != nullptr,
                  c.hasOpenNote);
        if (c.href == kNoteLinkPrefix + kNoteA)
            h.shoot(QStringLiteral("note_link_menu_light"));
        auto* remove = menu->findChild<QWidget*>(QStringLiteral("actionButton:Remove Link"));
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(remove, Qt::LeftButton);
        ASSERT_TRUE(h.settle([&] { return linkMenu(h) == nullptr; }));
        h.runPending();
        EXPECT_EQ(h.text(), c.textAfterRemove);
    }
}

// The id belongs to no stored note. The lookup runs as a detached task, so the message is polled
// for, and its label is tested for null before its text is read.
TEST(NoteLinkOpenTest, OpeningAMissingNoteSaysItWasDeleted)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Links"), {QStringLiteral("x")});
    auto& pane = h.open(note.id);
    runDetached(_openNote(&pane, h.container(), QStringLiteral("missing")), QStringLiteral("open"));
    ASSERT_TRUE(h.settle([&] {
        auto* message = h.window->findChild<QWidget*>(QStringLiteral("transientMessage"));
        return message && message->findChild<QLabel*>() &&
               message->findChild<QLabel*>()->text() == "This note has been deleted";
    }));
}

namespace {

/// A note "x", a link to `linked` ("Alpha" in the title cache), " ", a link to a note the cache
/// does not know, " ", an empty note link, " " and a web link to "example.org".
struct LinkPane {
    // Offsets in the paragraph: "x" at 0, the linked note at 1, the missing note at 3, the empty
    // link at 5 and "example.org" from 7 to 18, with a space between neighbouring links. The tests
    // rely on these numbers, so a change to the runs means changing them too. Without
    // `withDesktop` the launcher that was current stays in place.
    explicit LinkPane(bool withDesktop = true)
    {
        if (withDesktop)
            launcher = std::make_unique<RecordingUrlLauncher>();
        // The linked note has to exist first, because its id goes into the other note's href.
        linked = h.createNote(QStringLiteral("Alpha"), {QStringLiteral("linked body")});
        NoteTitleCache(h.container()).populate({{linked.id, QStringLiteral("Alpha")}});
        note = h.createNote(
            QStringLiteral("Links"),
            page({runsBlock("paragraph",
                            {{"x", nullptr},
                             {kLink, {{"href", (kNoteLinkPrefix + linked.id).toStdString()}}},
                             {" ", nullptr},
                             {kLink, {{"href", "varnel://note/gone"}}},
                             {" ", nullptr},
                             {kLink, {{"href", "varnel://note/"}}},
                             {" ", nullptr},
                             {"example.org", {{"href", "example.org"}}}})}));
        h.open(note.id);
        h.pane->editor()->setFocus();
    }
    // Asks the current editor state each time, so it follows the pane when that state is replaced.
    // The result is null if the first block's view is not a text block's.
    scrivlet::TextBlockComponentWidget* view() const
    {
        return dynamic_cast<scrivlet::TextBlockComponentWidget*>(
            scrivlet::EditorService::of(*h.pane->editorState())
                .viewOf(h.pane->editorState()->getNodeAtPath({0}).get()));
    }
    // Null where no chip is drawn, as inside the web link. The pointer owns nothing, so the tests
    // ask again after a title changes instead of holding on to it.
    const LinkWidget* chipAt(int offset) const
    {
        return dynamic_cast<const LinkWidget*>(view()->richText().inlinePainterAt(offset).get());
    }
    QWidget* viewport() const { return h.pane->editor()->list()->viewport(); }
    /// The viewport point in the middle of the character at `offset`.
    QPoint pointAt(int offset) const
    {
        // Takes the caret rectangles before and after the character and goes halfway: with left
        // edges at 10 and 18, x is 14. Both must lie on the same line, and the block must be laid
        // out, since the results are used without a check.
        auto* selectable = view()->selectable();
        const QRectF from = *selectable->getCursorRectInPosition({{0}, offset}, true);
        const QRectF to = *selectable->getCursorRectInPosition({{0}, offset + 1}, true);
        return view()->mapTo(viewport(),
                             QPointF((from.left() + to.left()) / 2, from.center().y()).toPoint());
    }
    ContextMenuPanel* menu() { return linkMenu(h); }
    // Recognises messages by their `messageText` property. Widgets that lack it return an invalid
    // QVariant and are passed over.
    QStringList transientTexts() const
    {
        QStringList texts;
        for (const auto* w : h.window->findChildren<QWidget*>())
            if (const QVariant text = w->property("messageText"); text.isValid())
                texts << text.toString();
        return texts;
    }

    // Members are destroyed from the last to the first, so the launcher goes before the harness
    // and restores its predecessor while the pane still exists.
    PaneHarness h;
    NoteEntity linked;
    NoteEntity note;
    std::unique_ptr<RecordingUrlLauncher> launcher;
};

} // namespace

TEST(NoteLinkChipsTest, ChipsNameTheNoteOrSayMissingOrSelectAndFollowRenames)
{
    LinkPane p;
    struct Case {
        int offset;
        LinkWidget::Kind kind;
        QString title;
        AppIcon icon;
    };
    const AppIcon broken = AppIcons::material(0xe3ad);
    for (const Case& c :
         {Case{1, LinkWidget::Kind::linked, "Alpha", AppIcons::description},
          Case{3, LinkWidget::Kind::missing, "Missing Note", broken},
          Case{5, LinkWidget::Kind::unset, "Select Note...", AppIcons::description}}) {
        SCOPED_TRACE(c.offset);
        const auto* chip = p.chipAt(c.offset);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->kind(), c.kind);
        EXPECT_EQ(chip->title(), c.title);
        EXPECT_EQ(chip->icon(), c.icon);
    }
    // A web link keeps its text, drawn by the renderer.
    EXPECT_EQ(p.chipAt(8), nullptr);
    // The linked chip uses the theme's primary colour, the missing one has to differ from it. The
    // colour comes from the pane's own theme, so no fixed value is needed here.
    const QColor accent = AppColorsContext::colors(p.h.pane).primary;
    EXPECT_EQ(p.chipAt(1)->chipColor(), accent);
    EXPECT_NE(p.chipAt(3)->chipColor(), accent);

    // The chip takes room on the line: the text after it moves right.
    const auto* selectable = p.view()->selectable();
    // The chip is a single character, so the distance between the carets at 1 and 2 is the full
    // width the chip takes on the line.
    const qreal before = selectable->getCursorRectInPosition({{0}, 1})->left();
    const qreal after = selectable->getCursorRectInPosition({{0}, 2})->left();
    EXPECT_GT(after - before, 40);

    p.h.shoot(QStringLiteral("link_chips"));

    // The title changes in the cache alone; the note isn't saved or reloaded. A chip follows the
    // cache, so giving "gone" a title turns the missing chip into a linked one although no such
    // note was stored. The chips are fetched again after queued work has run.
    NoteTitleCache(p.h.container()).set(p.linked.id, QStringLiteral("Renamed note"));
    p.h.runPending();
    EXPECT_EQ(p.chipAt(1)->title(), "Renamed note");
    NoteTitleCache(p.h.container()).set(QStringLiteral("gone"), QStringLiteral("Back"));
    p.h.runPending();
    EXPECT_EQ(p.chipAt(3)->kind(), LinkWidget::Kind::linked);
}

TEST(NoteLinkTapsTest, ATapOpensTheMenuAfter200MsAndADoubleTapCtrlOrReadOnlyOpensTheLink)
{
    struct Case {
        const char* name;
        int offset;
        Qt::KeyboardModifiers modifiers;
        int clicks;
        bool readOnly;
        bool menu; // else the link opens
    };
    // Offset 9 lies inside the web link (7 to 18), 1 is the linked note and 3 the missing one. A
    // plain tap waits to see whether a second one follows; a modifier or a read-only editor leaves
    // nothing to wait for.
    const std::vector<Case> cases = {
        {"web link, one tap", 9, Qt::NoModifier, 1, false, true},
        {"web link, double tap", 9, Qt::NoModifier, 2, false, false},
        {"web link, Ctrl", 9, Qt::ControlModifier, 1, false, false},
        {"web link, Meta", 9, Qt::MetaModifier, 1, false, false},
        {"web link, read-only", 9, Qt::NoModifier, 1, true, false},
        {"note link, one tap", 1, Qt::NoModifier, 1, false, true},
        {"note link, double tap", 1, Qt::NoModifier, 2, false, false},
        {"missing note, Ctrl", 3, Qt::ControlModifier, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPane p;
        auto* state = p.h.pane->editorState();
        state->setEditable(!c.readOnly);
        // The clock moves 50 ms after each click, so a second click comes 50 ms after the first,
        // well within the 200 ms wait.
        for (int i = 0; i < c.clicks; ++i) {
            QTest::mouseClick(p.viewport(), Qt::LeftButton, c.modifiers, p.pointAt(c.offset));
            p.h.advance(50);
        }
        if (c.offset == 3) {
            const auto shown = [&] {
                return p.transientTexts().contains("This note has been deleted");
            };
            EXPECT_TRUE(p.h.settle(shown));
            // The message stays 2 s on the pane's clock.
            p.h.advance(1999);
            EXPECT_TRUE(shown());
            p.h.advance(1);
            EXPECT_TRUE(p.h.settle([&] { return !shown(); }));
        }
        // After a single tap this brings the clock to 50 + 149 = 199 ms, the last moment without a
        // menu. The 1 ms added below completes the 200.
        p.h.advance(149);
        p.h.runPending();
        const bool web = c.offset == 9;
        if (c.menu) {
            EXPECT_EQ(p.menu(), nullptr) << "before 200 ms";
            p.h.advance(1);
            ASSERT_TRUE(p.h.settle([&] { return p.menu() != nullptr; }));
            // The menu selects the whole link, wherever in it the tap fell: 7 to 18 for the web
            // link, 1 to 2 for the note link.
            const int length = web ? 11 : 1;
            const int start = web ? 7 : c.offset;
            EXPECT_EQ(state->selection(), Selection::single({0}, start, start + length));
            if (!web) {
                EXPECT_NE(p.menu()->findChild<QWidget*>(QStringLiteral("buttonRow:Alpha")),
                          nullptr);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(p.h.settle([&] { return p.menu() == nullptr; }));
            EXPECT_TRUE(p.launcher->launched.isEmpty());
            continue;
        }
        // Goes well past the 200 ms, so a menu that was merely delayed and not called off would
        // show up here.
        p.h.advance(500);
        p.h.runPending();
        EXPECT_EQ(p.menu(), nullptr);
        if (web) {
            // The stored address has no scheme: "http://" goes in front only to open it.
            EXPECT_EQ(p.launcher->launched, QStringList{"http://example.org"});
            EXPECT_EQ(deltaAt(p.h, {0})[7]["attributes"]["href"], "example.org");
        } else if (c.offset == 1) {
            // Opening a note link makes the linked note the workspace's active one. That happens
            // after the click, so it is polled for.
            EXPECT_TRUE(p.h.settle(
                [&] { return Workspace(p.h.container()).state().activeNoteId == p.linked.id; }));
        }
    }
}

// A link's menu is open when a pull brings the note changed on another device: the pane drops
// the editor state the menu was opened on and shows the pulled one. The menu goes with the state
// it edits; what was left of it, acted on, would edit the state that went.
TEST(NoteLinkMenusTest, AMenuOpenWhenTheNoteIsReplacedFromOutsideGoesWithItsState)
{
    enum class Act { removeLink, submitAddress, chooseNote, insertNewLink };
    struct Case {
        const char* name;
        int offset; // the tapped link; -1: a new link through Ctrl+K
        Act act;
    };
    const std::vector<Case> cases = {
        {"web link, Remove Link", 9, Act::removeLink},
        {"web link, Enter in the address field", 9, Act::submitAddress},
        {"note link, Remove Link", 1, Act::removeLink},
        {"note link, another note chosen", 1, Act::chooseNote},
        {"new link, Enter in the address field", -1, Act::insertNewLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPane p;
        if (c.offset >= 0) {
            // Opened as a person does: one tap, the menu 200 ms later, in the window's overlay.
            QTest::mouseClick(p.viewport(), Qt::LeftButton, Qt::NoModifier, p.pointAt(c.offset));
            p.h.advance(200);
        } else {
            p.h.caretAt({0}, 0);
            QTest::keyClick(p.h.pane->editor(), Qt::Key_K, Qt::ControlModifier);
        }
        ASSERT_TRUE(p.h.settle([&] { return p.menu() != nullptr; }));
        // Confirms that the menu hangs in the same overlay host as the pane, which is the
        // situation this test is about.
        ASSERT_EQ(scrivlet::OverlayHost::find(p.h.pane), scrivlet::OverlayHost::find(p.menu()));
        // A QPointer turns null when its widget is destroyed. After the pull it therefore tells
        // whether there is still something to click, and it can't dangle. A control this menu
        // doesn't have is null from the start.
        QPointer<QWidget> remove =
            p.menu()->findChild<QWidget*>(QStringLiteral("actionButton:Remove Link"));
        QPointer<QLineEdit> field =
            p.menu()->findChild<QLineEdit*>(QStringLiteral("menuTextField"));
        QPointer<QWidget> other;
        // Choosing another note takes two steps: the "Alpha" row opens the list of notes, and the
        // entry found there is kept in `other` but not clicked before the pull. The wait's
        // condition both stores the entry and tests it.
        if (c.act == Act::chooseNote) {
            QTest::mouseClick(p.menu()->findChild<QWidget*>(QStringLiteral("buttonRow:Alpha")),
                              Qt::LeftButton);
            ASSERT_TRUE(p.h.settle([&] {
                return (other = p.menu()->findChild<QWidget*>(QStringLiteral("action:Alpha")));
            }));
        }
        // Leaves an unsent address in the field, so an edit made by the old menu would have
        // something to write.
        if (field)
            QTest::keyClicks(field, QStringLiteral("elsewhere.org"));
        // Node ids are drawn anew for every load: the root's tells the editor states apart.
        const QString replaced = p.h.pane->editorState()->document().root()->id();

        // The pull: the stored note changes, the workspace signals a refresh.
        const QString pulled = QStringLiteral(
            R"({"document":{"type":"page","children":[)"
            R"({"type":"paragraph","data":{"delta":[{"insert":"pulled text"}]}}]}})");
        // The write is awaited before the refresh is signalled; otherwise the pane could read the
        // old content again.
        await(p.h.store.repo->updateNote(p.h.stored(p.note.id).copyWith({.contentJson = pulled})));
        Workspace(p.h.container()).signalRefresh();
        ASSERT_TRUE(p.h.settle([&] { return p.h.text() == "pulled text"; }));
        // A new root id proves that the pane loaded another editor state and did not edit the old
        // one, without which the checks below would mean little.
        ASSERT_NE(p.h.pane->editorState()->document().root()->id(), replaced);

        // Whatever is left of the menu is acted on.
        if (c.act == Act::removeLink && remove)
            QTest::mouseClick(remove, Qt::LeftButton);
        if ((c.act == Act::submitAddress || c.act == Act::insertNewLink) && field)
            QTest::keyClick(field, Qt::Key_Return);
        if (c.act == Act::chooseNote && other)
            QTest::mouseClick(other, Qt::LeftButton);
        p.h.runPending();
        EXPECT_EQ(p.menu(), nullptr);
        // The controls must be destroyed, not just hidden, for these pointers to be null.
        EXPECT_TRUE(remove.isNull());
        EXPECT_TRUE(field.isNull());
        EXPECT_TRUE(other.isNull());
        EXPECT_EQ(p.h.text(), "pulled text");
        // The new state takes keys as before.
        p.h.caretAt({0}, 0);
        p.h.type(QStringLiteral(">"));
        EXPECT_EQ(p.h.text(), ">pulled text");
    }
}

TEST(NoteLinkHoverTest, ThePointerOverALinkShowsAClickCursorAndLightsUpAChip)
{
    LinkPane p;
    // The condition is true at once; the call is there to let queued work run before the view is
    // taken, because that pointer is used to the end of the test.
    p.h.settle([] { return true; });
    auto* view = p.view();
    ASSERT_NE(view, nullptr);
    // Inside the chip's box, between its border and its icon: its background.
    const auto chipBackground = [&] {
        // The caret at offset 1 marks the chip's left edge, and 5 to its right is plain
        // background. The grabbed image is in device pixels, so the point is scaled: on a screen
        // with ratio 2, x = 15 is read at pixel 30.
        const QRectF caret = *view->selectable()->getCursorRectInPosition({{0}, 1}, true);
        const QPointF inside(caret.center().x() + 5, caret.center().y());
        return view->grab().toImage().pixelColor((inside * view->devicePixelRatio()).toPoint());
    };
    // Taken before the pointer has moved over the view, as the unhovered colour for both
    // comparisons below.
    const QColor plain = chipBackground();

    struct Case {
        const char* name;
        int offset;
        bool onLink;
    };
    // Plain text comes last, so the hover has ended when the loop does and the move onto the chip
    // below starts a new one.
    for (const auto& c : {Case{"linked note chip", 1, true}, Case{"missing note chip", 3, true},
                          Case{"web link", 9, true}, Case{"plain text", 0, false}}) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(p.viewport(), p.pointAt(c.offset));
        EXPECT_EQ(view->richText().hoveredSpan().has_value(), c.onLink);
        EXPECT_EQ(view->cursor().shape(), c.onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }

    QTest::mouseMove(p.viewport(), p.pointAt(1));
    EXPECT_NE(chipBackground(), plain);
    p.h.shoot(QStringLiteral("link_chip_hovered"));
    // Leaving the editor ends the hover: the chip is drawn plain again.
    QEvent leave(QEvent::Leave);
    // `sendEvent` delivers the event before it returns, so the hover can be checked straight away.
    QCoreApplication::sendEvent(p.viewport(), &leave);
    EXPECT_EQ(view->richText().hoveredSpan(), std::nullopt);
    EXPECT_EQ(chipBackground(), plain);

    p.h.setDark(true);
    // The leave event ended the hover, so the pointer has to move onto the chip again for the dark
    // picture.
    QTest::mouseMove(p.viewport(), p.pointAt(1));
    p.h.shoot(QStringLiteral("link_chip_hovered"));
}
