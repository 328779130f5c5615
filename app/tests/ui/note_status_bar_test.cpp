// The editor pane's status bar with its items and popups, the viewport settings popup and the
// shortcut reference, driven through the mounted pane.
#include "note_pane_harness.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_functions.h"
#include "core/widgets/icon_button.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/kit/chrome_icons.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_help_dialog.h"
#include "features/notes/presentation/widgets/editor/status_bar/viewport_settings_popup.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "list_and_overlay/overlay_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::Json;
using varnel::test::await;
using varnel::test::PaneHarness;

namespace {

// An empty text leaves the delta as an empty array instead of an insert of an empty string, and
// the "children" key is set only when there are children. A plain paragraph therefore carries
// neither.
Json paragraph(const std::string& text, Json children = Json::array())
{
    Json delta = Json::array();
    if (!text.empty()) {
        delta.push_back({{"insert", text}});
    }
    Json node{{"type", "paragraph"}, {"data", {{"delta", delta}}}};
    if (!children.empty()) {
        node["children"] = children;
    }
    return node;
}

// Wraps the top-level blocks in a page root under "document", the shape that both createNote and
// Document::fromJson are given in these tests.
Json page(Json children)
{
    return Json{{"document", {{"type", "page"}, {"children", children}}}};
}

/// The pane harness with the live databases behind the row and link watches.
struct BarHarness : PaneHarness {
    // The overrides go in while the harness is built, before a test opens a note, so the bar
    // watches the same database objects that the tests write to through store.db and store.search.
    // With other instances behind the providers, a markNoteSynced or updateNoteLinks in a test
    // would not reach the bar.
    BarHarness()
    {
        container().overrideWithValue(databaseProvider, store.db);
        container().overrideWithValue(searchCacheDatabaseProvider, store.search);
    }
    // Dereferences the pane and its bar unchecked, so a note has to be open first. The test
    // without a note builds its own bar instead of calling this.
    EditorStatusBar& bar() { return *pane->statusBar(); }
    // Finds a child by object name and type, and gives null when either does not match. click()
    // turns that null into a test failure, but a direct call such as item(...)->text() needs the
    // item to exist.
    template <typename T = QAbstractButton> T* item(const char* name)
    {
        return bar().findChild<T*>(QString::fromLatin1(name));
    }
    /// The buttons (rows, tiles) of the popup that is open, with their texts.
    QStringList popupTexts()
    {
        // The button texts come first and the label texts after them, so the order is not that on
        // screen, and the list is empty when no popup is open. Most checks therefore ask with
        // contains(); comparing the whole list also proves that the popup holds nothing else.
        QStringList texts;
        if (auto* popup = bar().openPopup()) {
            for (auto* button : popup->findChildren<QAbstractButton*>()) {
                texts << button->text();
            }
            for (auto* label : popup->findChildren<QLabel*>()) {
                texts << label->text();
            }
        }
        return texts;
    }
    /// A click on the barrier outside the popup, in the window's top-left corner.
    void dismissPopup()
    {
        // The entry is looked up at the time of the click, as it is the topmost one that has to
        // go. The assertion leaves only this helper, so a test that relies on the popup being gone
        // still checks that itself.
        auto* entry = scrivlet::OverlayHost::of(window.get())->topEntry();
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(2, 2));
        settle([] { return true; });
    }
    // Clicks the centre unless a point is given. QPoint(0, 0) counts as null, so the exact
    // top-left pixel cannot be asked for. The visibility check makes a click on an item that the
    // compact layout has hidden fail, and the settle lets the effects of the click arrive before
    // the caller looks.
    void click(QWidget* widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle([] { return true; });
    }
};

// Searches all levels below root and takes the first button whose whole text is equal. A missing
// text gives null, which click() reports as a failure.
QAbstractButton* buttonWithText(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// ---- statistics ----

TEST(EditorStatusBarTest, CountsTopLevelBlocksAndTheirJoinedTexts)
{
    // A divider has no delta, so it adds to the block count and leaves words and characters alone.
    const Json divider{{"type", "divider"}};
    struct Case {
        const char* name;
        Json document;
        // The order is words, characters, blocks. "  a b  " gives {2, 7, 1}, as the outer spaces
        // count as characters. "hello" with the child "world" reads as "helloworld": one word, 10
        // characters, one top-level block. The emoji is two UTF-16 units, so "a 😀" has 4
        // characters.
        EditorStatusBar::DocumentStats expected;
    } cases[] = {
        {"new note", page(Json::array({paragraph("")})), {0, 0, 1}},
        {"spaces around", page(Json::array({paragraph("  a b  ")})), {2, 7, 1}},
        {"nested child joins",
         page(Json::array({paragraph("hello", {paragraph("world")})})),
         {1, 10, 1}},
        {"divider adds a block", page(Json::array({paragraph("one two"), divider})), {2, 7, 2}},
        {"outside the basic plane", page(Json::array({paragraph("a 😀")})), {2, 4, 1}},
    };
    BarHarness h;
    // One harness opens the notes one after another, so every case after the first also checks
    // that the counts of the note before it are gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = h.createNote(QStringLiteral("Stats"), c.document);
        auto& pane = h.open(note.id);
        EXPECT_EQ(h.bar().documentStats(), c.expected);
        // With false as the second argument the result is all zeros, even though the editor state
        // holds a loaded document.
        EXPECT_EQ(EditorStatusBar::_computeDocumentStats(pane.editorState(), false),
                  EditorStatusBar::DocumentStats{});
    }
    // The last case left a note with one block open. No statistic was chosen in this test, so the
    // block count is what shows by default, and its label keeps the plural for one.
    EXPECT_EQ(h.item("statItem")->text(), QStringLiteral("1 blocks"));
}

namespace {
/// The statistics as the joined plain texts of the blocks' deltas give them: each top-level
/// block's text with its nested blocks' texts appended, words being the runs between spaces.
EditorStatusBar::DocumentStats joinedTextStats(const scrivlet::Document& document)
{
    // A std::function, as the lambda has to call itself by name. Child texts are appended without
    // a separator, so the last word of a block and the first word of its child become one.
    const std::function<QString(const scrivlet::Node&)> textOf = [&](const scrivlet::Node& node) {
        QString text = node.delta() ? node.delta()->toPlainText() : QString();
        for (const auto& child : node.children()) {
            text += textOf(*child);
        }
        return text;
    };
    EditorStatusBar::DocumentStats stats;
    for (const auto& block : document.root()->children()) {
        const QString text = textOf(*block);
        // QString::size() counts UTF-16 units, so a character outside the basic plane adds 2.
        stats.chars += int(text.size());
        // simplified() turns every run of white space, Unicode spaces included, into one plain
        // space and trims the ends, so splitting at the plain space is enough. SkipEmptyParts
        // matters for a block without text: splitting an empty string gives one empty part, which
        // would count as a word.
        stats.words += int(text.simplified().split(u' ', Qt::SkipEmptyParts).size());
        // Counts the block whether or not it has text. Nested blocks are reached through textOf
        // and do not come by here.
        ++stats.blocks;
    }
    return stats;
}
} // namespace

// The bar counts straight from the stored deltas, eight ASCII bytes at a time: it must give what
// the joined plain texts give, across chunk edges, in every kind of space and outside ASCII.
TEST(EditorStatusBarTest, CountsWhatTheJoinedPlainTextsGive)
{
    const auto insert = [](const std::string& text) { return Json{{"insert", text}}; };
    // Takes the delta as it is, unlike paragraph(), so a case can spread a word over several
    // inserts or put entries in the delta that are not text inserts.
    const auto block = [](Json delta, Json children = Json::array()) {
        Json node{{"type", "paragraph"}, {"data", {{"delta", std::move(delta)}}}};
        if (!children.empty()) {
            node["children"] = std::move(children);
        }
        return node;
    };
    // This is 48 bytes long, six groups of eight, so in the doubled text the second copy starts
    // right at a group edge in the middle of a word. "theta" and "alpha" join there, which makes
    // 15 words and not 16.
    const std::string longWords = "alpha beta\tgamma\ndelta\x0b\x0c\r"
                                  "epsilon  zeta eta theta";
    struct Case {
        const char* name;
        // No expected numbers are listed, as joinedTextStats works them out. In the case across
        // inserts, "one tw", "o thr" and "ee" with the child "four five" read as "one two
        // threefour five": 4 words and 22 characters. With " six " and its child "seven" the total
        // is 6 words, 32 characters and 2 blocks.
        Json blocks;
    } cases[] = {
        {"words at every chunk edge",
         Json::array({block(Json::array({insert("1234567 9abcdef gh ijklmnop qrstuvw xyz")})),
                      block(Json::array({insert("        x       ")})),
                      block(Json::array({insert(longWords + longWords)}))})},
        {"control characters that are no space",
         Json::array({block(Json::array({insert("a\x1f"
                                                "\x08"
                                                "b\x0e"
                                                "c d\x7f")}))})},
        {"a word across inserts and into a child",
         Json::array({block(Json::array({insert("one tw"), insert("o thr"), insert("ee")}),
                            Json::array({block(Json::array({insert("four five")}))})),
                      block(Json::array({insert(" six ")}),
                            Json::array({block(Json::array({insert("seven")}))}))})},
        {"outside ASCII",
         Json::array({block(
             Json::array({insert("caf\u00e9 na\u00efve\u00a0word \u2003em\u2028line \U0001F600x"),
                          insert("\u0085next \u3000ideo \uFFFC link")}))})},
        {"only what the delta reads counts",
         Json::array({block(Json::array({insert("kept"), Json{{"retain", 3}}, Json{{"delete", 2}},
                                         Json{{"insert", 5}}, Json{{"insert", " too"}},
                                         Json{{"insert", "x"}, {"attributes", nullptr}}})),
                      Json{{"type", "divider"}},
                      Json{{"type", "paragraph"}, {"data", {{"delta", "not an array"}}}},
                      block(Json::array())})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is built straight from the JSON, without a pane or a saved note, so only the
        // counting itself is under test.
        scrivlet::EditorState state(scrivlet::Document::fromJson(page(c.blocks)));
        const auto stats = EditorStatusBar::_computeDocumentStats(&state, true);
        EXPECT_EQ(stats, joinedTextStats(state.document()));
    }
    // A block built in memory with a delta that cannot be read has no text, as its delta has
    // none.
    scrivlet::EditorState state(scrivlet::Document(scrivlet::Node::create(
        QStringLiteral("page"), {},
        {scrivlet::Node::create(
             QStringLiteral("paragraph"),
             scrivlet::Attributes{
                 {"delta", Json::array({{{"insert", "hidden words"}, {"attributes", 1}}})}}),
         scrivlet::Node::create(
             QStringLiteral("paragraph"),
             scrivlet::Attributes{{"delta", Json::array({insert("two words")})}})})));
    // The unreadable block still counts as a block, while "hidden words" adds nothing. What is
    // left is "two words" with 2 words and 9 characters.
    EXPECT_EQ(EditorStatusBar::_computeDocumentStats(&state, true),
              (EditorStatusBar::DocumentStats{2, 9, 2}));
    // The reference count is held to the same literal numbers. If the two ways were compared only
    // with each other, both could wrongly count the hidden text and still agree.
    EXPECT_EQ(joinedTextStats(state.document()), (EditorStatusBar::DocumentStats{2, 9, 2}));
}

// Follows one edit from the keys to the bar. The count must stay at its old value while the text
// is unsaved and change after the save.
TEST(EditorStatusBarTest, CountsMoveOnlyOnceTheSaveCompletes)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Typing"), QStringList{QStringLiteral("one")});
    auto& pane = h.open(note.id);
    // The item shows one statistic at a time, so words are chosen first to let its text follow the
    // typed words.
    EditorSettingsNotifier(h.container()).setStatusBarStat(StatusBarStat::words);
    h.settle([] { return true; });
    EXPECT_EQ(h.item("statItem")->text(), QStringLiteral("1 words"));
    h.caretAt({0}, 3);
    h.type(QStringLiteral(" two three"));
    h.settle([] { return true; });
    // The document already holds the new words here, but the bar still counts one, as the typing
    // has not been saved.
    EXPECT_EQ(h.bar().documentStats().words, 1);
    // Moving the time on lets the pending save run. The wait for the saved status is asserted, so
    // a save that does not finish fails there and not as a wrong count further down.
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    h.settle([] { return true; });
    EXPECT_EQ(h.bar().documentStats().words, 3);
    EXPECT_EQ(h.item("statItem")->text(), QStringLiteral("3 words"));
    EXPECT_NE(pane.editorState(), nullptr);
}

// Goes through the whole choice: the item opens the popup, a row writes the setting, the popup
// closes and the item shows the chosen count.
TEST(EditorStatusBarTest, StatisticPopupChoosesTheShownCount)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Pick"), QStringList{QStringLiteral("a bc")});
    h.open(note.id);
    h.click(h.item("statItem"));
    ASSERT_NE(h.bar().openPopup(), nullptr);
    const QStringList texts = h.popupTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Statistics")));
    auto* popup = h.bar().openPopup();
    // The popup sits 4 above the item, its left edge on the item's.
    const QRect item(h.item("statItem")->mapTo(h.window.get(), QPoint()),
                     h.item("statItem")->size());
    // Both rectangles are mapped into the window, so they can be compared whatever parents the
    // popup and the item have.
    const QRect card(popup->mapTo(h.window.get(), QPoint()), popup->size());
    EXPECT_EQ(card.left(), item.left());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so 1 is
    // added before the distance is compared. Without it the gap would come out one too large.
    EXPECT_EQ(card.bottom() + 1, item.top() - 4);
    h.click(buttonWithText(popup, QStringLiteral("4 chars")));
    // The choice has to arrive in the shared editor settings. The item's new text below shows that
    // the bar reads it back from there.
    EXPECT_EQ(h.container().read(editorSettingsProvider).statusBarStat, StatusBarStat::chars);
    EXPECT_EQ(h.bar().openPopup(), nullptr);
    EXPECT_EQ(h.item("statItem")->text(), QStringLiteral("4 chars"));
}

// ---- layout ----

TEST(EditorStatusBarTest, NarrowBarIsCompactFromBelow600)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Narrow"), QStringList{QStringLiteral("x")});
    // The two widths lie on either side of the limit: 599 is compact and 600 is not.
    for (const int width : {599, 600}) {
        SCOPED_TRACE(width);
        h.window->resize(width, 700);
        h.open(note.id);
        h.settle([] { return true; });
        // The limit applies to the width of the bar, so this makes sure that it fills the window.
        // If it did not, the checks below would test some other width.
        ASSERT_EQ(h.bar().width(), width);
        const bool compact = width < 600;
        EXPECT_EQ(h.bar().isCompact(), compact);
        // The two statistic controls replace each other, so exactly one of them is visible at
        // either width.
        EXPECT_EQ(h.item("statButton")->isVisible(), compact);
        EXPECT_EQ(h.item("statItem")->isVisible(), !compact);
        EXPECT_EQ(h.item("dateItem")->text(),
                  compact ? QStringLiteral("just now") : QStringLiteral("Updated just now"));
    }
    // The loop ended at 600 with the note open. This time the window shrinks under a mounted bar,
    // so the switch to compact has to come from the resize and not from opening a note.
    h.window->resize(599, 700);
    h.settle([] { return true; });
    // The compact date popup still has the words.
    h.click(h.item("dateItem"));
    EXPECT_TRUE(h.popupTexts().contains(QStringLiteral("Updated just now")));
}

// Uses a bar of its own in place of the pane's, as this is the state in which there is neither a
// note nor an editor.
TEST(EditorStatusBarTest, WithoutANoteOnlyTheStatisticAndTheButtonsShow)
{
    BarHarness h;
    // isVisible() is true only when all ancestors are shown too, so without showing the window the
    // list below would stay empty.
    h.window->show();
    // The window is the parent and so owns the bar, which goes away with the harness.
    auto* bar = new EditorStatusBar(h.container(), h.timers, {}, h.window.get());
    h.window->layout()->addWidget(bar);
    bar->setInputs(std::nullopt, nullptr, false, false);
    h.settle([] { return true; });
    QStringList shown;
    for (auto* child : bar->findChildren<QAbstractButton*>()) {
        if (child->isVisible()) {
            shown << child->objectName();
        }
    }
    // Sorting makes the comparison independent of the order in which the bar creates its children.
    shown.sort();
    // That statItem is listed and statButton is not also shows that the bar is not compact at the
    // harness's own window size.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("debugToggle"), QStringLiteral("helpButton"),
                                  QStringLiteral("statItem"), QStringLiteral("viewportButton")}));
    EXPECT_EQ(bar->documentStats(), EditorStatusBar::DocumentStats{});
}

// ---- dates ----

TEST(EditorStatusBarTest, DateItemFallsBackAndThePopupListsKnownTimes)
{
    BarHarness h;
    const QDateTime created = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
    // The clock is fixed before the note is created, so that the note gets 5 March as its created
    // and updated time.
    ScopedNowMsClock clock(created);
    const auto note = h.createNote(QStringLiteral("Dates"), QStringList{QStringLiteral("x")});
    // Eight days later both times show as full dates. The upload time further down is one day old
    // and shows as a relative one, so the test covers both forms.
    clock.set(created.addDays(8));
    h.open(note.id);
    EXPECT_EQ(h.item("dateItem")->text(), QStringLiteral("Updated 5.3.2025"));

    // The upload time is asked for while the note has none, so the item falls back to the updated
    // time. The setting stays on uploaded, and the item changes over by itself once an upload time
    // exists.
    EditorSettingsNotifier(h.container()).setStatusBarDate(StatusBarDate::uploaded);
    h.settle([] { return true; });
    EXPECT_EQ(h.item("dateItem")->text(), QStringLiteral("Updated 5.3.2025"));
    h.click(h.item("dateItem"));
    QStringList rows;
    for (auto* row : h.bar().openPopup()->findChildren<QAbstractButton*>()) {
        rows << row->text();
    }
    // The whole list is compared, to show that the popup leaves out the upload row instead of
    // showing it empty.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Created 5.3.2025"),
                                 QStringLiteral("Updated 5.3.2025")}));
    h.dismissPopup();
    h.settle([] { return true; });
    EXPECT_EQ(h.bar().openPopup(), nullptr);

    // Once the note took part in a sync, the upload time shows and is listed.
    await(h.store.db->markNoteSynced(note.id, created.addDays(7).toMSecsSinceEpoch()));
    // The change reaches the item through the watch on the note's row, so it is waited for. The
    // sync is set 7 days after creation and the clock stands at 8, which gives "1d ago".
    ASSERT_TRUE(h.settle([&] { return h.item("dateItem")->text().startsWith(u"Uploaded"); }));
    EXPECT_EQ(h.item("dateItem")->text(), QStringLiteral("Uploaded 1d ago"));
    h.click(h.item("dateItem"));
    EXPECT_TRUE(h.popupTexts().contains(QStringLiteral("Uploaded 1d ago")));
    h.click(buttonWithText(h.bar().openPopup(), QStringLiteral("Created 5.3.2025")));
    // Choosing a row replaces the uploaded setting, so the item moves to the created time although
    // an upload time is now known.
    EXPECT_EQ(h.container().read(editorSettingsProvider).statusBarDate, StatusBarDate::created);
    EXPECT_EQ(h.item("dateItem")->text(), QStringLiteral("Created 5.3.2025"));
}

// ---- share and save ----

TEST(EditorStatusBarTest, ShareItemShowsTheFirstMatchingStateAndOpensThePanel)
{
    // The share record is put straight into the note's provider, so the states can be shown
    // without sharing anything.
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Shared"), QStringList{QStringLiteral("x")});
    LocalShareMetadata base;
    base.noteId = note.id;
    base.shareId = QStringLiteral("s1");
    base.updateMode = QStringLiteral("auto");
    // An upload time equal to the note's own updated time means that the share is current.
    // Clearing it is what makes the outdated cases.
    base.lastUploadedNoteUpdatedAt = note.updatedAt;
    // Changes a copy of the base record, so a case names just the fields that make it differ and
    // the base stays intact for the next one.
    const auto with = [&](auto change) {
        auto record = base;
        change(record);
        return std::optional(record);
    };
    // The error case clears the upload time as well, so it matches both error and outdated, and
    // its tip shows which of the two wins. The other changed records differ from the base in one
    // field.
    struct Case {
        const char* name;
        std::optional<LocalShareMetadata> record;
        QString tip;
    } cases[] = {
        {"none", std::nullopt, QStringLiteral("Share this note")},
        {"syncing", with([](auto& r) { r.isSyncing = true; }),
         QStringLiteral("Shared note updating")},
        {"error beats outdated", with([](auto& r) {
             r.lastError = QStringLiteral("boom");
             r.lastUploadedNoteUpdatedAt.reset();
         }),
         QStringLiteral("Share update failed: boom")},
        {"outdated", with([](auto& r) { r.lastUploadedNoteUpdatedAt.reset(); }),
         QStringLiteral("Shared note is outdated — tap to update")},
        {"auto", base, QStringLiteral("Shared note auto-updates after saves")},
        {"manual", with([](auto& r) { r.updateMode = QStringLiteral("manual"); }),
         QStringLiteral("Shared note updates manually — tap to update")},
    };
    h.open(note.id);
    // This is the provider for this one note, held by reference, so that set() in the loop reaches
    // the open bar.
    auto& record = h.container().get(noteShareMetadataProvider, note.id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.set(c.record);
        h.settle([] { return true; });
        EXPECT_EQ(h.item("shareItem")->accessibleDescription(), c.tip);
    }
    // The click happens in the manual state that the last case left. It asks for the panel by
    // putting the note into sharePanelNoteProvider.
    h.click(h.item("shareItem"));
    const auto& opened = h.container().read(sharePanelNoteProvider);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->id, note.id);
}

// Takes one note through saved, sync on, unsaved, synced and conflict in that order. Later steps
// build on earlier ones: sync has to be on before a tap can push, and the typed text has to be
// saved before the note can show as synced.
TEST(EditorStatusBarTest, SaveItemLooksAndTaps)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Save"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    // Fetched as a StatusBarItem, since the icon, its colour and whether the item can be tapped
    // are not part of QAbstractButton.
    auto* save = h.item<StatusBarItem>("saveItem");
    ASSERT_TRUE(h.settle([&] { return h.status(note.id).has_value(); }));

    // Saved, never synced, sync off: "Saved" and nothing to tap.
    EXPECT_EQ(save->accessibleDescription(), QStringLiteral("Saved"));
    EXPECT_FALSE(save->isTappable());
    // The item is visible but not tappable, so the click does reach it, and the push count shows
    // that nothing came of it.
    h.click(save);
    EXPECT_EQ(h.sync->pushes, 0);

    // Sync on: a tap queues one push.
    h.sync->setSyncEnabled(true);
    h.settle([] { return true; });
    EXPECT_TRUE(save->isTappable());
    h.click(save);
    EXPECT_EQ(h.sync->pushes, 1);

    // Typing: unsaved, a dot in the warning colour, not tappable.
    h.caretAt({0}, 1);
    h.type(QStringLiteral("y"));
    h.settle([] { return true; });
    EXPECT_EQ(save->accessibleDescription(), QStringLiteral("Unsaved changes"));
    EXPECT_EQ(save->appIcon(), ChromeIcons::circle);
    EXPECT_FALSE(save->isTappable());
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));

    // Synced: the filled check in the primary colour, nothing to push.
    await(h.store.db->markNoteSynced(note.id, 1000));
    // Marking the note as synced writes to the database, and the item follows through the row
    // watch, hence the wait.
    ASSERT_TRUE(h.settle(
        [&] { return save->accessibleDescription() == QStringLiteral("Saved & synced"); }));
    // The expected colour is taken from the theme in force at the widget, so the check holds in
    // light and dark.
    EXPECT_EQ(save->iconColor(), AppColorsContext::colors(save).primary);
    EXPECT_FALSE(save->isTappable());

    // A deferred conflict still shows the conflict, and a tap opens the local side. The pane
    // reloads the note for the conflict first; the bar is back once that has ended.
    await(h.store.repo->setNoteConflictState(note.id, 2));
    // All three conditions are needed together. The view and the item can each look right before
    // the reload has started, and the signature tells that it is the conflict version that is
    // displayed.
    ASSERT_TRUE(h.settle([&] {
        return h.pane->displayedSignature().value_or(QString()).startsWith(u"conflict:") &&
               h.pane->view() == NoteEditorPanel::View::editor &&
               save->accessibleDescription() == QStringLiteral("Sync conflict — tap to resolve");
    }));
    // The save of the typing pushed too; the tap in conflict pushes nothing.
    const int pushes = h.sync->pushes;
    h.click(save);
    const WorkspaceData& workspace = Workspace(h.container()).state();
    EXPECT_EQ(workspace.activeConflictSide, ConflictSide::local);
    ASSERT_TRUE(workspace.activeNoteId.has_value());
    EXPECT_EQ(*workspace.activeNoteId, note.id);
    // Compared with the count taken just before the tap, so pushes made by earlier saves do not
    // matter.
    EXPECT_EQ(h.sync->pushes, pushes);
}

// ---- links ----

TEST(EditorStatusBarTest, LinksPopupListsBothDirectionsAndOpensANote)
{
    // The three notes cover the cases: Lonely has no links, Source has one going out, and Target
    // has one each way.
    BarHarness h;
    const auto target = h.createNote(QStringLiteral("Target"), QStringList{QStringLiteral("t")});
    const auto source = h.createNote(QStringLiteral("Source"), QStringList{QStringLiteral("s")});
    const auto lonely = h.createNote(QStringLiteral("Lonely"), QStringList{QStringLiteral("l")});
    // The titles the notes tree puts in the cache once it has loaded.
    for (const auto& note : {target, source, lonely}) {
        NoteTitleCache(h.container()).set(note.id, note.title);
    }
    // Stores the complete list of outgoing links for one note. The incoming side is not written
    // anywhere here and has to be found from the other notes' lists.
    const auto link = [&](const QString& from, const QString& to) {
        await(h.store.search->updateNoteLinks(from, QStringList{to}));
    };
    link(source.id, target.id);
    link(target.id, QStringLiteral("gone"));

    h.open(lonely.id);
    h.click(h.item("linksItem"));
    // Comparing the whole list proves that there are no headings or tiles next to the text.
    EXPECT_EQ(h.popupTexts(), QStringList{QStringLiteral("No links")});

    h.open(source.id);
    // The counts come in from the search database after the note has opened, so they are waited
    // for before the popup is read.
    ASSERT_TRUE(h.settle([&] { return h.item("linksItem")->text() == u"1 out / 0 in"; }));
    h.click(h.item("linksItem"));
    EXPECT_TRUE(h.popupTexts().contains(QStringLiteral("Linked to (1)")));
    EXPECT_FALSE(h.popupTexts().contains(QStringLiteral("Linked from (1)")));
    // The rule divides the two sections, so it is missing while just one of them is shown and
    // present for Target below.
    EXPECT_EQ(h.bar().openPopup()->findChild<QWidget*>(QStringLiteral("linksRule")), nullptr);
    h.dismissPopup();
    h.settle([] { return true; });

    h.open(target.id);
    ASSERT_TRUE(h.settle([&] { return h.item("linksItem")->text() == u"1 out / 1 in"; }));
    h.click(h.item("linksItem"));
    auto* popup = h.bar().openPopup();
    EXPECT_NE(popup->findChild<QWidget*>(QStringLiteral("linksRule")), nullptr);
    EXPECT_TRUE(h.popupTexts().contains(QStringLiteral("Linked from (1)")));
    // A tile of a note that does not exist closes the popup and opens nothing.
    h.click(buttonWithText(popup, QStringLiteral("Untitled")));
    EXPECT_EQ(h.bar().openPopup(), nullptr);
    // Opening notes through the harness does not touch the workspace, so its list is still empty
    // here. An active note after the next click can therefore only come from the tile.
    EXPECT_TRUE(Workspace(h.container()).state().openNotes.isEmpty());

    // The click on the tile above closed the popup, so it is opened again and looked up anew; the
    // old pointer must not be used.
    h.click(h.item("linksItem"));
    h.click(buttonWithText(h.bar().openPopup(), QStringLiteral("Source")));
    ASSERT_TRUE(
        h.settle([&] { return Workspace(h.container()).state().activeNoteId.has_value(); }));
    EXPECT_EQ(*Workspace(h.container()).state().activeNoteId, source.id);
}

// ---- viewport settings ----

namespace {

// Looks in the overlay host for the popup instead of asking the bar. It gives null when nothing
// opened or when the top entry holds something else, so callers assert on the result.
ViewportSettingsPopup* openViewport(BarHarness& h)
{
    h.click(h.item("viewportButton"));
    auto* entry = scrivlet::OverlayHost::of(h.window.get())->topEntry();
    return entry ? qobject_cast<ViewportSettingsPopup*>(entry->content()) : nullptr;
}

} // namespace

// Stored values can lie outside what the sliders offer. The popup must show the nearest allowed
// value and leave the stored one alone until the user moves a slider.
TEST(ViewportSettingsPopupTest, StartsFromClampedValuesAndWritesNothingUntilMoved)
{
    // Zoom runs from 75 to 150 in steps of 5, so its position is (zoom - 75) / 5: 150 gives 15 and
    // 100 gives 5. Margin runs from 1 to 20 in steps of 1, so its position is margin - 1. A zoom
    // of 200 is held at 150, and a margin of 0.5 is raised to 1.
    struct Case {
        const char* name;
        double zoom;
        double margin;
        int zoomPosition;
        int marginPosition;
        QString zoomLabel;
        QString marginLabel;
    } cases[] = {
        {"too large", 200, 30, 15, 19, QStringLiteral("150%"), QStringLiteral("20%")},
        {"too small", 10, 0.5, 0, 0, QStringLiteral("75%"), QStringLiteral("1%")},
        {"defaults", 100, 5, 5, 4, QStringLiteral("100%"), QStringLiteral("5%")},
    };
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("View"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the settings is changed and put straight into the provider, not through
        // EditorSettingsNotifier, so the out-of-range numbers are in place when the popup opens.
        auto settings = h.container().read(editorSettingsProvider);
        settings.fontZoom = c.zoom;
        settings.marginPercent = c.margin;
        h.container().get(editorSettingsProvider).set(settings);
        h.settle([] { return true; });
        int writes = 0;
        // Subscribed after the values are set and before the popup opens, so the counter sees what
        // the popup does and not the preparation. It lives for one pass of the loop, which keeps
        // the next case's preparation out as well.
        ProviderSubscription watch(&h.container().get(editorSettingsProvider), h.window.get(),
                                   [&] { ++writes; });
        auto* popup = openViewport(h);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->zoomSlider()->value(), c.zoomPosition);
        EXPECT_EQ(popup->marginSlider()->value(), c.marginPosition);
        EXPECT_EQ(popup->zoomLabel()->text(), c.zoomLabel);
        EXPECT_EQ(popup->marginLabel()->text(), c.marginLabel);
        const bool defaults = c.zoom == 100;
        EXPECT_EQ(popup->zoomReset()->isVisible(), !defaults);
        // Zero here means that showing a clamped value did not store it, neither while the popup
        // was built nor while its sliders were set.
        EXPECT_EQ(writes, 0);
        // Closed before the next case, so that the popup found then is a new one that starts from
        // the new values.
        h.dismissPopup();
        h.settle([] { return true; });
    }
}

// The listener collects the zoom at every change, so both the number of writes and their order can
// be checked afterwards.
TEST(ViewportSettingsPopupTest, EachStepWritesOnceInOrderAndAppliesAtOnce)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Zoom"), QStringList{QStringLiteral("x")});
    auto& pane = h.open(note.id);
    auto* popup = openViewport(h);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->zoomReset()->isVisible());
    std::vector<double> written;
    ProviderSubscription watch(&h.container().get(editorSettingsProvider), h.window.get(), [&] {
        written.push_back(h.container().read(editorSettingsProvider).fontZoom);
    });
    // Three steps to the right with the keyboard, as a drag over three steps.
    popup->zoomSlider()->setFocus();
    // The slider starts at 5 and goes to 6, 7 and 8, which is 105, 110 and 115.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(popup->zoomSlider(), Qt::Key_Right);
    }
    h.settle([] { return true; });
    // Exactly three entries: steps are neither merged into the last value nor written twice.
    EXPECT_EQ(written, (std::vector<double>{105, 110, 115}));
    EXPECT_TRUE(popup->zoomReset()->isVisible());
    // The reset buttons are separate, so moving the zoom must not bring up the one for the margin.
    EXPECT_FALSE(popup->marginReset()->isVisible());
    // The open editor has already taken over the zoom as a factor, 115 / 100, with the popup still
    // open.
    EXPECT_DOUBLE_EQ(pane.scale(), 1.15);
    // Read back through the settings file, to show that the value was stored and not just held in
    // the provider.
    const auto file = await(h.container().read(settingsFileProvider)->read());
    EXPECT_EQ(file["editor"]["fontZoom"].get<double>(), 115);

    h.click(popup->zoomReset());
    EXPECT_EQ(written.back(), 100);
    EXPECT_FALSE(popup->zoomReset()->isVisible());
    // Position 5 is 100%. The slider has to follow the reset, or the next key press would start
    // from the old place.
    EXPECT_EQ(popup->zoomSlider()->value(), 5);
}

// Both indicators start switched on, so the first tap on a row has to switch its indicator off.
TEST(ViewportSettingsPopupTest, RowTapTogglesAsTheSwitchDoes)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Rows"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    auto* popup = openViewport(h);
    ASSERT_NE(popup, nullptr);
    auto* row = popup->hoverIndicatorRow();
    // On the label, far from the switch.
    h.click(row, QPoint(row->width() - 10, row->height() / 2));
    EXPECT_FALSE(h.container().read(editorSettingsProvider).showHoverIndicator);
    EXPECT_FALSE(popup->hoverIndicatorSwitch()->isChecked());
    // A click on the switch must toggle once. If the row acted on the same click as well, the
    // value would flip twice and end up false.
    h.click(popup->hoverIndicatorSwitch());
    EXPECT_TRUE(h.container().read(editorSettingsProvider).showHoverIndicator);
    h.click(popup->blockIndicatorRow(), QPoint(row->width() - 10, row->height() / 2));
    EXPECT_FALSE(h.container().read(editorSettingsProvider).showBlockIndicator);
}

// Checks both directions: the open popup follows outside changes, and its own actions start from
// the changed values.
TEST(ViewportSettingsPopupTest, ShowsTheStoredSettingsWhenTheyChangeElsewhere)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Live"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    auto* popup = openViewport(h);
    ASSERT_NE(popup, nullptr);
    // Another writer of the same settings while the popup is open.
    EditorSettingsNotifier(h.container()).setFontZoom(120);
    EditorSettingsNotifier(h.container()).setShowHoverIndicator(false);
    // 120% is position (120 - 75) / 5 = 9. There is no settle in between, so the popup has to
    // update as part of the change itself.
    EXPECT_EQ(popup->zoomSlider()->value(), 9);
    EXPECT_EQ(popup->zoomLabel()->text(), QStringLiteral("120%"));
    EXPECT_TRUE(popup->zoomReset()->isVisible());
    EXPECT_FALSE(popup->hoverIndicatorSwitch()->isChecked());
    // The row's tap starts from what is stored, not from what the popup saw when it opened.
    auto* row = popup->hoverIndicatorRow();
    // The stored value is false by now, so the tap makes it true. A popup that went by the value
    // it saw on opening, true, would write false again.
    h.click(row, QPoint(row->width() - 10, row->height() / 2));
    EXPECT_TRUE(h.container().read(editorSettingsProvider).showHoverIndicator);
}

TEST(ViewportSettingsPopupTest, RightEdgeFollowsTheButtonButStays3FromTheWindow)
{
    BarHarness h;
    const auto note = h.createNote(QStringLiteral("Place"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    auto* button = h.item("viewportButton");
    // Shows the popup directly with a given anchor, so that a plain widget can stand in for the
    // button. The rectangle is returned by value because the popup is removed before the caller
    // looks at it.
    const auto place = [&](QWidget* anchor) {
        auto* popup = showViewportSettingsPopup(h.container(), anchor, &h.bar());
        h.settle([] { return true; });
        const QRect card(popup->mapTo(h.window.get(), QPoint()), popup->size());
        scrivlet::OverlayHost::of(h.window.get())->remove(popup);
        h.settle([] { return true; });
        return card;
    };
    const QRect card = place(button);
    const QRect anchor(button->mapTo(h.window.get(), QPoint()), button->size());
    // Both sides are inclusive right edges, so they are compared without the extra 1 that the line
    // below needs.
    EXPECT_EQ(card.right(), anchor.right());
    // Upwards, the popup keeps its distance from the top of the whole bar and not from the button
    // inside it.
    EXPECT_EQ(card.bottom() + 1, h.bar().mapTo(h.window.get(), QPoint()).y() - 3);
    // An anchor at the window's right edge: the popup keeps 3 free.
    QWidget edge(h.window.get());
    // The anchor is 2 wide and ends flush with the window, so following it exactly would leave no
    // space at the right. It lives on the stack and is declared after the harness, so it is
    // destroyed before the window that is its parent.
    edge.setGeometry(h.window->width() - 2, 0, 2, 2);
    edge.show();
    // The last column of the window is width - 1. Taking away the popup's last column leaves the
    // number of free columns.
    EXPECT_EQ(h.window->width() - 1 - place(&edge).right(), 3);
}

// ---- help ----

TEST(StatusBarHelpDialogTest, OpensWithTheSectionsAndScrollsInALowWindow)
{
    BarHarness h;
    // The window is kept low so that the sections cannot all fit and the body has to scroll.
    h.window->resize(1000, 500);
    const auto note = h.createNote(QStringLiteral("Help"), QStringList{QStringLiteral("x")});
    h.open(note.id);
    h.click(h.item("helpButton"));
    auto* dialog = scrivlet::OverlayHost::of(h.window.get())->findChild<StatusBarHelpDialog*>();
    ASSERT_NE(dialog, nullptr);
    h.settle([] { return true; });
    EXPECT_LE(dialog->height(), 420);
    EXPECT_LE(dialog->width(), 640);
    // A maximum above 0 means that the content is taller than the visible part of the body.
    EXPECT_GT(dialog->body()->verticalScrollBar()->maximum(), 0);

    QStringList headings;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("sectionHeading"))) {
        headings << label->text();
    }
    // Asserted, as front() and back() below need a list that is not empty.
    ASSERT_EQ(headings.size(), 9);
    EXPECT_EQ(headings.front(), QStringLiteral("BLOCK TYPE"));
    EXPECT_EQ(headings.back(), QStringLiteral("EDITOR ACTIONS"));

    // An empty string means that the cell must have no chip. Image has none in either column,
    // while Emoji has one for typing and none for a key.
    struct Cells {
        const char* title;
        QString key;
        QString typed;
    } cells[] = {
        {"Paragraph", QStringLiteral("Ctrl+0"), QString()},
        {"Image", QString(), QString()},
        {"Emoji", QString(), QStringLiteral(":: + ⎵")},
        {"Slash Menu", QString(), QStringLiteral("/ at start")},
        {"Merge Up", QStringLiteral("⌫ at start"), QString()},
    };
    // Gives an empty text when there is no cell or no chip in it, which matches how the table
    // above marks a missing shortcut.
    const auto chipIn = [](QWidget* cell) {
        auto* chip = cell ? cell->findChild<QLabel*>(QStringLiteral("shortcutChip")) : nullptr;
        return chip ? chip->text() : QString();
    };
    int rows = 0;
    for (auto* row : dialog->findChildren<QWidget*>(QStringLiteral("helpEntry"))) {
        ++rows;
        for (const auto& c : cells) {
            // Rows are recognised by their entryTitle property. Those not in the table are just
            // counted.
            if (row->property("entryTitle").toString() == QLatin1String(c.title)) {
                SCOPED_TRACE(c.title);
                EXPECT_EQ(chipIn(row->findChild<QWidget*>(QStringLiteral("keyCell"))), c.key);
                EXPECT_EQ(chipIn(row->findChild<QWidget*>(QStringLiteral("typedCell"))), c.typed);
            }
        }
    }
    EXPECT_EQ(rows, 37);

    // In either theme the body shows the card's colour and the headings are drawn in primary.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        h.setDark(dark);
        // Fetched again for each theme, after the switch, so the expected colours are those now in
        // force.
        const AppColors& colors = AppColorsContext::colors(dialog);
        const QImage card = dialog->grab().toImage();
        // A point close to the left edge at half height, mapped into the dialog because the
        // picture is taken of the dialog and not of the body.
        const QPoint inBody =
            dialog->body()->mapTo(dialog, QPoint(4, dialog->body()->height() / 2));
        EXPECT_EQ(card.pixelColor(inBody).rgb(), colors.surface.rgb());
        const QImage heading = dialog->findChildren<QLabel*>(QStringLiteral("sectionHeading"))
                                   .front()
                                   ->grab()
                                   .toImage();
        // Smoothed glyph edges are blends of text and background, so one pixel with exactly the
        // primary colour is enough. The loops stop at the first.
        bool primary = false;
        for (int y = 0; y < heading.height() && !primary; ++y) {
            for (int x = 0; x < heading.width() && !primary; ++x) {
                primary = heading.pixelColor(x, y).rgb() == colors.primary.rgb();
            }
        }
        EXPECT_TRUE(primary);
    }
    h.shoot(QStringLiteral("status_bar_help_dialog"));
    h.click(dialog->findChild<QAbstractButton*>(QStringLiteral("helpClose")));
    // Closing has to take the entry out of the overlay host, not merely hide the dialog.
    EXPECT_EQ(scrivlet::OverlayHost::of(h.window.get())->count(), 0);
}

// ---- screenshots ----

TEST(EditorStatusBarTest, Screenshots)
{
    BarHarness h;
    const auto target = h.createNote(QStringLiteral("Target"), QStringList{QStringLiteral("t")});
    const auto note =
        h.createNote(QStringLiteral("Chrome"), QStringList{QStringLiteral("Some words in a note"),
                                                           QStringLiteral("and another block")});
    // Gives the note one outgoing link, so that the links item and its popup have something to
    // show.
    await(h.store.search->updateNoteLinks(note.id, QStringList{target.id}));
    h.open(note.id);
    // The link count arrives late, so the picture waits for it.
    h.settle([&] { return h.item("linksItem")->text() == u"1 out / 0 in"; });
    h.shoot(QStringLiteral("status_bar_full"));
    // The object name serves both to find the item and to name the picture.
    for (const char* item : {"statItem", "dateItem", "linksItem"}) {
        h.click(h.item(item));
        h.shoot(QStringLiteral("status_bar_popup_") + QLatin1String(item));
        h.dismissPopup();
        h.settle([] { return true; });
    }
    openViewport(h);
    h.shoot(QStringLiteral("status_bar_viewport_popup"));
    h.dismissPopup();
    // 560 is below the limit of 600, so the bar turns compact and the popup is opened from
    // statButton instead of statItem.
    h.window->resize(560, 500);
    h.settle([] { return true; });
    h.shoot(QStringLiteral("status_bar_compact"));
    h.click(h.item("statButton"));
    h.shoot(QStringLiteral("status_bar_compact_stat_popup"));
}

// Checks the icon table against the font itself. Shaping an icon's name must give the very glyph
// that the code point stored for it gives.
TEST(EditorStatusBarTest, ChromeGlyphsMatchTheFontLigatures)
{
    // The fonts have to be loaded before the font is built, or Qt could put another family in its
    // place and the glyphs would not be those of the icon font.
    AppFonts::load();
    QFont font(AppFonts::materialIcons());
    font.setPixelSize(24);
    // Made from the same font as the layout below, since glyph indexes can only be compared within
    // one font.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    for (const auto& [name, icon] : chromeIconNames) {
        SCOPED_TRACE(name);
        QTextLayout layout(QString::fromLatin1(name), font);
        // A text layout has no glyph runs until it has been given a line between beginLayout() and
        // endLayout().
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        // With the ligature the whole name shrinks to a single glyph. Without it there would be
        // one for each letter, and comparing the first would say nothing about the icon.
        ASSERT_EQ(runs[0].glyphIndexes().size(), 1) << "no ligature";
        // value(0) gives 0 when the lookup returns no glyph, so an icon with an empty text fails
        // the comparison instead of reading past the end of the list.
        EXPECT_EQ(runs[0].glyphIndexes()[0], raw.glyphIndexesForString(icon.text()).value(0));
    }
}
