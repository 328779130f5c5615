/*
 * Runs the emoji picker at three depths: the parsed emoji table with its search and the stored
 * recent list, the popup alone in a small window, and the popup opened from a real note pane. The
 * popup tests share a fixture that seeds a recent file in a temporary folder, builds the menu item
 * over a five-emoji table and collects what is picked. Focus decides where typed keys go, so those
 * tests need an active window and let queued events run before they look at the view. The note
 * tests use the default recent file and therefore redirect the standard paths first.
 */
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_data.h"
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker.h"
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker_views.h"

#include "note_pane_harness.h"
#include "screenshot.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::Selection;

namespace {

// Five emoji in three categories; "pet" and "race" are keywords only.
constexpr char kEmojiTable[] = "1\t😀\tgrinning face\tface|grin\n"
                               "1\t👋\twaving hand\thand|wave\n"
                               "2\t🐶\tdog face\tdog|face|pet\n"
                               "3\t🍎\tred apple\tapple|fruit\n"
                               "8\t🏁\tchequered flag\tcheckered|race\n";

// Parses the table afresh on each call, so a test or popup that asks for it shares no set with
// another.
std::shared_ptr<const EmojiSet> smallSet()
{
    return std::make_shared<const EmojiSet>(EmojiSet::parse(kEmojiTable));
}

// Reduces emoji to their text, so that lists compare in order and a failure shows the characters.
QStringList texts(const std::vector<Emoji>& emoji)
{
    QStringList out;
    for (const auto& e : emoji)
        out << e.emoji;
    return out;
}

// Handling one event can post another, such as a focus change after a view was swapped, so a
// single pass may stop too early. Three passes let such follow-up work run before a test looks at
// the widgets.
void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// Walks the whole built-in table once for its general rules, then looks up single emoji that stand
// for one rule each: merged groups, qualified forms, components and keywords.
TEST(EmojiSetTest, StandardSetKeepsFullyQualifiedEmojiInOrderWithoutSkinTonesOrComponents)
{
    const auto set = EmojiSet::standard();
    std::vector<EmojiCategory> order;
    for (const auto& category : set->categories()) {
        order.push_back(category.category);
        EXPECT_FALSE(category.emoji.empty());
        for (const auto& emoji : category.emoji) {
            // Skin tones lie above U+FFFF and take two UTF-16 units in a QString, so the text is
            // widened to code points before the range test. A tone anywhere in a sequence fails,
            // not just one standing alone.
            for (const char32_t cp : emoji.emoji.toUcs4())
                ASSERT_FALSE(cp >= 0x1F3FB && cp <= 0x1F3FF) << emoji.name.toStdString();
        }
    }
    // The comparison covers order as well as presence. The recent category is not among them: the
    // set holds table data, and the popup puts the recents in front itself.
    EXPECT_EQ(order, (std::vector<EmojiCategory>{EmojiCategory::smileys, EmojiCategory::animals,
                                                 EmojiCategory::foods, EmojiCategory::activities,
                                                 EmojiCategory::travel, EmojiCategory::objects,
                                                 EmojiCategory::symbols, EmojiCategory::flags}));
    // Gives the category of the first exact match of the text. An emoji the set lacks gives
    // nullopt, so presence and absence can be checked with the same call.
    const auto categoryOf = [&](const QString& text) -> std::optional<EmojiCategory> {
        for (const auto& category : set->categories())
            for (const auto& emoji : category.emoji)
                if (emoji.emoji == text)
                    return category.category;
        return std::nullopt;
    };
    EXPECT_EQ(categoryOf(QStringLiteral("😀")), EmojiCategory::smileys);
    // People & Body are merged into the smileys.
    EXPECT_EQ(categoryOf(QStringLiteral("👋")), EmojiCategory::smileys);
    EXPECT_EQ(categoryOf(QStringLiteral("⚽")), EmojiCategory::activities);
    // A flag is a pair of regional indicator letters, so this also shows that an emoji of several
    // code points stays one entry.
    EXPECT_EQ(categoryOf(QStringLiteral("🇯🇵")), EmojiCategory::flags);
    // Fully qualified only: the smiling face with its variation selector, not without.
    EXPECT_EQ(categoryOf(QStringLiteral("☺️")), EmojiCategory::smileys);
    EXPECT_EQ(categoryOf(QStringLiteral("☺")), std::nullopt);
    // Components (skin tones, hair) are not offered alone.
    EXPECT_EQ(categoryOf(QStringLiteral("🏽")), std::nullopt);
    EXPECT_EQ(categoryOf(QStringLiteral("🦰")), std::nullopt);
    // CLDR keywords: "pet" is no word of the dog face's name.
    EXPECT_TRUE(texts(set->search(QStringLiteral("pet"))).contains(QStringLiteral("🐶")));
}

// Runs each text against the five-emoji table. Results come in table order, so "Face" gives the
// grinning face before the dog.
TEST(EmojiSetTest, SearchFindsNamesAndKeywordsIgnoringCaseAndNothingForABlankText)
{
    const auto set = smallSet();
    struct Case {
        const char* text;
        QStringList found;
    };
    // "GRIN" matches despite its capitals, while "pet" and "race" can match through the keywords
    // alone. Empty and blank texts find nothing, although an empty string is contained in every
    // name and a plain substring test would return the whole table.
    for (const auto& c : std::vector<Case>{{"GRIN", {"😀"}},
                                           {"pet", {"🐶"}},
                                           {"Face", {"😀", "🐶"}},
                                           {"race", {"🏁"}},
                                           {"zebra", {}},
                                           {"", {}},
                                           {"  ", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(texts(set->search(QString::fromUtf8(c.text))), c.found);
    }
}

TEST(EmojiSetTest, ParseSkipsUnreadableLinesAndWhatCannotBeShown)
{
    // Two of the six lines survive. 9 is no known category, "x" is no number, and the third line
    // to go has three fields where four are needed. The first two of these do have a fourth, empty
    // field, so it is the category that rejects them. The apple is well formed but refused by the
    // predicate, which stands for a font that cannot draw it.
    const auto set = EmojiSet::parse("1\t😀\tgrinning face\tface\n"
                                     "9\t🙂\tout of range\t\n"
                                     "x\t🙃\tno category\t\n"
                                     "2\t🐶\tthree fields\n"
                                     "2\t🐱\tcat face\tcat\n"
                                     "3\t🍎\tred apple\tapple\n",
                                     [](const QString& e) { return e != QStringLiteral("🍎"); });
    // The apple was the one entry of its category, and a category left without emoji is not
    // listed: two remain, not three. The check stops the test here because the lines below index
    // into the list.
    ASSERT_EQ(set.categories().size(), 2u);
    EXPECT_EQ(texts(set.categories()[0].emoji), QStringList{"😀"});
    EXPECT_EQ(set.categories()[1].category, EmojiCategory::animals);
    EXPECT_EQ(texts(set.categories()[1].emoji), QStringList{"🐱"});
    // A refused emoji cannot be looked up either, so find gives null for it just as for an unknown
    // one.
    EXPECT_EQ(set.find(QStringLiteral("🍎")), nullptr);
}

// Adding 0 to 29 leaves the newest 28, that is 29 down to 2. Adding 5 again moves it to the front
// without lengthening the list, so 2 is still the last entry.
TEST(EmojiRecentStoreTest, MostRecentFirstAtMostTwentyEightARepeatMovedToTheFrontKeptAcrossRuns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recent.ini"));
    {
        // The inner scope ends this store before another one reads the file, as happens between
        // two runs of the application. What is checked afterwards can therefore come from the file
        // alone.
        EmojiRecentStore store(file);
        EXPECT_TRUE(store.load().isEmpty());
        for (int i = 0; i < 30; ++i)
            store.add(QString::number(i));
        store.add(QStringLiteral("5"));
    }
    const QStringList recent = EmojiRecentStore(file).load();
    ASSERT_EQ(recent.size(), 28);
    EXPECT_EQ(recent.mid(0, 3), (QStringList{"5", "29", "28"}));
    EXPECT_EQ(recent.count(QStringLiteral("5")), 1);
    EXPECT_EQ(recent.back(), QStringLiteral("2"));
}

namespace {

// The popup alone in an active themed window, over the small set and a recent list of its own.
struct EmojiPopupFixture {
    // Takes the recents as they should appear, most recent first. Each add puts its emoji at the
    // front, so they are added from last to first: for a dog and an apple, the apple goes in first
    // and the dog ends up ahead of it.
    explicit EmojiPopupFixture(QStringList recent = {})
    {
        // The file is filled before the menu item is built on the same path, so the popup opens
        // with these recents already there.
        const QString file = dir.filePath(QStringLiteral("recent.ini"));
        EmojiRecentStore store(file);
        for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            store.add(*it);
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        auto* layout = new QVBoxLayout(&window);
        item = new EmojiPickerMenuItem([this](const Emoji& e) { picked << e.emoji; }, &window,
                                       smallSet(), file);
        layout->addWidget(item);
        window.show();
        window.activateWindow();
        // An EXPECT rather than an ASSERT, because ASSERT returns from the function and a
        // constructor cannot use it. Without an active window the focus checks of the tests would
        // fail.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        processEvents();
    }
    EmojiPicker* picker() const { return item->picker(); }
    // Null while the search is showing, as search() is while the grid is. The tests use the two to
    // tell which view is current, so the result has to be asked for again after a switch.
    CustomEmojiPickerView* grid() const
    {
        return qobject_cast<CustomEmojiPickerView*>(picker()->currentView());
    }
    CustomSearchView* search() const
    {
        return qobject_cast<CustomSearchView*>(picker()->currentView());
    }
    QStringList cellsOf(QWidget* view) const
    {
        QStringList out;
        // A cell that was explicitly hidden is left out. isHidden looks at the cell's own state,
        // so cells that are merely scrolled out of sight still count.
        for (auto* cell : view->findChildren<CustomEmojiCell*>())
            if (!cell->isHidden())
                out << cell->emoji().emoji;
        return out;
    }
    // Sends a bare key press with exactly the text given, straight to the target whatever has the
    // focus. That lets a test pair a control key with the character a keyboard would deliver for
    // it, such as "\r" for Return.
    void key(QWidget* target, Qt::Key key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        processEvents();
    }

    // The folder is declared before the window so that it is destroyed after it: the popup, a
    // child of the window, is gone before its recent file is removed.
    QTemporaryDir dir;
    QWidget window;
    EmojiPickerMenuItem* item = nullptr;
    QStringList picked;
};

} // namespace

TEST(EmojiPopupTest, OpensOnTheRecentTabWithNoRecentsAndTheTabsJumpToTheirPage)
{
    EmojiPopupFixture f;
    ASSERT_NE(f.grid(), nullptr);
    EXPECT_EQ(f.grid()->currentPage(), 0);
    // Recents plus the four categories that occur in the small table: 1, 2, 3 and 8.
    EXPECT_EQ(f.grid()->state().categories.size(), 5u);
    EXPECT_EQ(f.grid()->state().categories[0].category, EmojiCategory::recent);
    ASSERT_NE(f.grid()->page(0), nullptr);
    EXPECT_EQ(f.grid()->page(0)->objectName(), "emojiNoRecent");
    EXPECT_EQ(f.grid()->page(0)->accessibleName(), "No Recents");
    EXPECT_TRUE(f.grid()->hasFocus());

    auto* bar = f.grid()->findChild<QWidget*>(QStringLiteral("emojiCategoryBar"));
    // The five tabs share the bar evenly. Two and a half tab widths from the left is the middle of
    // the third tab, so the click lands on page 2, the animals, after the recents and the smileys.
    const int tab = bar->width() / 5;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(tab * 2 + tab / 2, bar->height() / 2));
    EXPECT_EQ(f.grid()->currentPage(), 2);
    EXPECT_EQ(f.grid()->page(2)->objectName(), "emojiScrollView");
    EXPECT_EQ(f.cellsOf(f.grid()->page(2)), QStringList{"🐶"});
}

TEST(EmojiPopupTest, ATypedLetterOpensTheSearchWithItButControlKeysDoNot)
{
    EmojiPopupFixture f({QStringLiteral("🐶")});
    // The recent page holds the one recent emoji; its cell has the focus under the keys.
    auto* cell = f.grid()->page(0)->findChild<CustomEmojiCell*>();
    ASSERT_NE(cell, nullptr);
    cell->setFocus();
    // Several of these keys carry text, such as a space, a tab or an escape character. The search
    // must therefore open on printable letters, not on just any key whose text is not empty.
    for (const auto key :
         {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Left,
          Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Backspace}) {
        SCOPED_TRACE(key);
        const QString text = key == Qt::Key_Space       ? QStringLiteral(" ")
                             : key == Qt::Key_Tab       ? QStringLiteral("\t")
                             : key == Qt::Key_Return    ? QStringLiteral("\r")
                             : key == Qt::Key_Backspace ? QStringLiteral("\b")
                             : key == Qt::Key_Escape    ? QStringLiteral("\x1b")
                                                        : QString();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            f.key(f.grid(), key, text); // on the cell they pick; the view passes them on
        else
            f.key(cell, key, text);
        EXPECT_FALSE(f.picker()->isSearchViewShown());
    }
    EXPECT_TRUE(f.picked.isEmpty());

    f.key(cell, Qt::Key_F, QStringLiteral("f"));
    ASSERT_TRUE(f.picker()->isSearchViewShown());
    auto* search = f.search();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->field()->text(), "f");
    // The caret stands behind the letter with the field focused, so the next key continues the
    // word instead of going in front of it.
    EXPECT_EQ(search->field()->cursorPosition(), 1);
    EXPECT_TRUE(search->field()->hasFocus());
    // "f" is in "face" and "fruit" and "flag".
    EXPECT_EQ(texts(search->results()), (QStringList{"😀", "🐶", "🍎", "🏁"}));
    // The cells on screen have to agree with the result list, in the same order.
    EXPECT_EQ(f.cellsOf(search), texts(search->results()));
}

// The second Backspace empties the field but leaves the search open. It takes one more, on the
// already empty field, to return to the grid.
TEST(EmojiPopupTest, BackspaceEditsUntilEmptyThenReturnsAndTheSearchButtonBringsTheLetterBack)
{
    EmojiPopupFixture f;
    f.key(f.grid(), Qt::Key_D, QStringLiteral("d"));
    auto* field = f.search()->field();
    QTest::keyClicks(field, QStringLiteral("o"));
    EXPECT_EQ(field->text(), "do");
    // "d" alone also occurs in "hand", "red" and "chequered"; the second letter narrows the
    // results to the dog.
    EXPECT_EQ(texts(f.search()->results()), QStringList{"🐶"});
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(f.picker()->isSearchViewShown());
    QTest::keyClick(field, Qt::Key_Backspace);
    processEvents();
    ASSERT_NE(f.grid(), nullptr);

    auto* button = f.grid()->findChild<QWidget*>(QStringLiteral("emojiSearchButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
    ASSERT_NE(f.search(), nullptr);
    EXPECT_EQ(f.search()->field()->text(), "d");
    EXPECT_EQ(f.item->pendingSearchText(), "d");
}

// An untouched empty field lists the recents, whereas a field emptied by the close icon lists
// nothing. The two states look alike in the field, so a change to the search must keep them apart.
TEST(EmojiPopupTest, SearchOpensOnTheRecentsAndTheCloseIconEmptiesItToNoResults)
{
    EmojiPopupFixture f({QStringLiteral("🍎"), QStringLiteral("😀")});
    auto* button = f.grid()->findChild<QWidget*>(QStringLiteral("emojiSearchButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
    auto* search = f.search();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(texts(search->results()), (QStringList{"🍎", "😀"}));
    EXPECT_FALSE(search->clearButton()->isVisible());

    QTest::keyClicks(search->field(), QStringLiteral("dog"));
    ASSERT_TRUE(search->clearButton()->isVisible());
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(search->field()->text(), "");
    EXPECT_TRUE(search->results().empty());
    EXPECT_TRUE(f.cellsOf(search).isEmpty());
    EXPECT_FALSE(search->clearButton()->isVisible());
}

// The fixture's callback just records the pick and does not close the popup, so one search can be
// used for two picks, first by mouse and then by keys.
TEST(EmojiPopupTest, PickingFromTheResultsByTapOrKeysPutsItFirstInTheRecents)
{
    EmojiPopupFixture f({QStringLiteral("🍎"), QStringLiteral("😀")});
    f.key(f.grid(), Qt::Key_F, QStringLiteral("f"));
    auto* search = f.search();
    QTest::keyClicks(search->field(), QStringLiteral("lag"));
    auto cells = search->findChildren<CustomEmojiCell*>();
    ASSERT_EQ(f.cellsOf(search), QStringList{"🏁"});
    QTest::mouseClick(cells.back(), Qt::LeftButton);
    EXPECT_EQ(f.picked, QStringList{"🏁"});
    EXPECT_EQ(texts(f.picker()->recentEmoji()), (QStringList{"🏁", "🍎", "😀"}));

    // Arrow Up moves from the field into the results; Enter there picks.
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    // Three Backspaces in all turn "flag" back into "f", which matches four emoji again and gives
    // the arrow keys a row to move along.
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    processEvents();
    ASSERT_EQ(search->field()->text(), "f");
    ASSERT_EQ(texts(search->results()), (QStringList{"😀", "🐶", "🍎", "🏁"}));
    QTest::keyClick(search->field(), Qt::Key_Up);
    // The cast gives null if the focus is still in the field, so the check below it proves that
    // Arrow Up reached a cell.
    auto* focused = qobject_cast<CustomEmojiCell*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->emoji().emoji, "😀");
    // One step right of the grinning face is the dog, the second result, so Return must pick the
    // dog. The focused widget is read again because the focus has moved to another cell.
    QTest::keyClick(focused, Qt::Key_Right);
    focused = qobject_cast<CustomEmojiCell*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(f.picked, (QStringList{"🏁", "🐶"}));
    EXPECT_EQ(texts(f.picker()->recentEmoji()), (QStringList{"🐶", "🏁", "🍎", "😀"}));
}

TEST(EmojiPopupTest, KeysTypedWithThePointerOverTheResultsStayInTheField)
{
    EmojiPopupFixture f;
    f.key(f.grid(), Qt::Key_F, QStringLiteral("f"));
    auto* search = f.search();
    auto* first = search->findChildren<CustomEmojiCell*>().front();
    // The pointer moving onto a cell focuses it; back in the field, typing rebuilds the results
    // under the resting pointer.
    QTest::mouseMove(first, first->rect().center());
    processEvents();
    EXPECT_TRUE(QApplication::focusWidget() == first);
    search->field()->setFocus();
    // Each key goes to whatever has the focus at that moment, not to the field by name. Were a
    // rebuilt cell to take the focus from under the pointer, its letter would be missing from
    // "face". The rows really change here: "f" matches four emoji, "fa" just the two faces.
    for (const char* typed : {"a", "c", "e"}) {
        QTest::keyClick(QApplication::focusWidget(), typed[0]);
        processEvents();
    }
    EXPECT_EQ(search->field()->text(), "face");
    EXPECT_EQ(QApplication::focusWidget(), search->field());
    // Where the pointer last rested is where the next test's first window finds it: a menu
    // opening there would take hover focus. Leave it outside every window.
    QTest::mouseMove(&f.window, QPoint(-200, -200));
}

// ---- in the note editor pane ----

namespace {

// The recent list goes to the test configuration folder, not the user's.
struct TestPaths {
    TestPaths()
    {
        // Test mode has to be on before the path is asked for, otherwise the removal would hit the
        // user's own file. Removing it at the start clears what an aborted run may have left.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(recentFile());
    }
    ~TestPaths()
    {
        // The file goes first and test mode second: the path is worked out anew on each call, and
        // in the other order it would name the user's list.
        QFile::remove(recentFile());
        QStandardPaths::setTestModeEnabled(false);
    }
    static QString recentFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
               QStringLiteral("/emoji_picker.ini");
    }
};

// Opens nothing itself: it finds the popup in the window, or gives null if there is none. The
// tests poll it both for the popup appearing and for it going away.
EmojiPickerMenuItem* openPopup(test::PaneHarness& h)
{
    return h.window->findChild<EmojiPickerMenuItem*>();
}

} // namespace

TEST(NotePaneToolbarTest, ThePaneShowsTheToolbarWhoseButtonsEditTheNote)
{
    test::PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Toolbar"), {QStringLiteral("hello world")});
    h.open(note.id);
    auto* toolbar = h.pane->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    // Compares addresses: the toolbar must work on the pane's own editor state, not on an equal
    // copy.
    EXPECT_EQ(&toolbar->editorState(), h.pane->editorState());

    h.pane->editorState()->updateSelectionWithReason(Selection::single({0}, 0, 5),
                                                     scrivlet::SelectionUpdateReason::uiEvent);
    h.settle([] { return true; });
    auto* bold = toolbar->button(QStringLiteral("Bold (Ctrl+B)"));
    ASSERT_NE(bold, nullptr);
    QTest::mouseClick(bold, Qt::LeftButton, {}, bold->rect().center());
    h.settle([] { return true; });
    const auto delta = h.pane->editorState()->getNodeAtPath({0})->toJson()["data"]["delta"];
    // Bold on the first five characters splits the text into "hello" and the rest, so there are at
    // least two inserts. The check guards the indexing below.
    ASSERT_GE(delta.size(), 2u);
    EXPECT_EQ(delta[0]["insert"], "hello");
    EXPECT_EQ(delta[0]["attributes"]["bold"], true);

    // The debug view takes the toolbar away; back in the editor it returns.
    h.pane->toggleDebugView();
    h.settle([] { return true; });
    EXPECT_FALSE(toolbar->isVisible());
    h.pane->toggleDebugView();
    h.settle([] { return true; });
    EXPECT_TRUE(h.pane->toolbar()->isVisible());
}

// Typing "a::" and a space opens the popup, and the pick replaces the colons, leaving "a😀". The
// toolbar button inserts at the caret and leaves typed text alone, giving "a::😀".
TEST(NotePaneEmojiTest, DoubleColonAndTheToolbarButtonOpenThePopupAndAPickGoesInAtTheCaret)
{
    TestPaths paths;
    struct Case {
        const char* name;
        bool fromToolbar;
        QString text;
    };
    for (const auto& c : {Case{"double colon", false, QStringLiteral("a😀")},
                          Case{"toolbar button", true, QStringLiteral("a::😀")}}) {
        SCOPED_TRACE(c.name);
        test::PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Emoji"), {QString()});
        h.open(note.id);
        h.caretAt({0}, 0);
        h.type(QStringLiteral("a::"));
        if (c.fromToolbar) {
            auto* button = h.pane->toolbar()->button(QStringLiteral("Insert Emoji"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        } else {
            h.type(QStringLiteral(" "));
        }
        ASSERT_TRUE(h.settle([&] { return openPopup(h) != nullptr; }));
        // The hold keeps the editor from giving up its focus state while the popup takes the keys.
        // It must be back at 0 after the pick, or it would outlast the popup.
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 1);
        auto* item = openPopup(h);
        auto* grid = qobject_cast<CustomEmojiPickerView*>(item->picker()->currentView());
        ASSERT_NE(grid, nullptr);
        h.runPending();
        if (!c.fromToolbar) {
            h.shoot(QStringLiteral("emoji_popup_grid"));
            grid->setPage(1);
            h.shoot(QStringLiteral("emoji_popup_smileys"));
            // Puts the focus back on the grid after the change of page and the screenshots, since
            // the next key is meant for it.
            grid->setFocus();
        }
        QTest::keyClick(grid, 'g');
        ASSERT_TRUE(h.settle([&] { return item->picker()->isSearchViewShown(); }));
        auto* search = qobject_cast<CustomSearchView*>(item->picker()->currentView());
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search->field(), QStringLiteral("rinning face"));
        h.settle([] { return true; });
        if (!c.fromToolbar) {
            h.shoot(QStringLiteral("emoji_popup_search"));
        }
        // Names such as "grinning face with big eyes" match as well in the standard set. The plain
        // grinning face comes first in its order, so the first cell is the one wanted.
        auto* cell = search->findChild<CustomEmojiCell*>();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->emoji().emoji, "😀");
        QTest::mouseClick(cell, Qt::LeftButton);
        ASSERT_TRUE(h.settle([&] { return openPopup(h) == nullptr; }));
        EXPECT_EQ(h.text(), c.text);
        // Offsets count UTF-16 units and the emoji takes two, so the caret ends at 3 in "a😀" and
        // at 5 in "a::😀", behind the whole character.
        EXPECT_EQ(h.pane->editorState()->selection(),
                  Selection::collapsed({{0}, int(c.text.size())}));
        EXPECT_EQ(scrivlet::keepEditorFocusNotifier().value(), 0);
    }
    // Both cases picked the same emoji into the same file, so one entry remains. The store is
    // built without a path, which shows that the popup in the pane writes to the default place.
    EXPECT_EQ(EmojiRecentStore().load(), QStringList{"😀"});
}
