/*
 * Drives the slash menu, the link menu and the question asked before several links are opened,
 * from the key press that opens each to the state it leaves behind. Most tests mount a focused
 * editor, select text, send keys and then settle, which runs queued layout and deferred deletions,
 * before checking the document. The recurring rule is that an open popup holds the global
 * keep-focus counter at one, and closing it brings the counter to zero and leaves the selection in
 * place. Two table tests check placement from plain rectangles, and another writes screenshots in
 * both themes.
 */
#include "editor_test_fixture.h"

#include "extensions/services/keep_editor_focus_notifier.h"
#include "infra/pure/file_picker.h"
#include "infra/pure/link_launch_hooks.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/url_utils.h"
#include "infra/qt/desktop_services.h"
#include "list_and_overlay/link_menu.h"
#include "list_and_overlay/link_menu_opener.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/selection_menu.h"
#include "list_and_overlay/selection_menu_widget.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Roles that are not set here keep the values of the default palette.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x22));
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x30));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x3a));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x3a));
    p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    return p;
}

// Builds a paragraph of one run that is linked over its whole length, so a selection of any part
// of it touches the link.
NodePtr linked(const QString& text, const char* href)
{
    Json delta =
        Json::array({Json{{"insert", text.toStdString()}, {"attributes", {{"href", href}}}}});
    return Node::create(QStringLiteral("paragraph"), Attributes{{"delta", delta}});
}

// A mounted editor with the standard commands and characters, focused in an active window.
struct PopupEditor : EditorFixture {
    explicit PopupEditor(NodeList blocks, bool dark = false)
        : EditorFixture(std::move(blocks), dark, 520, std::nullopt)
    {
        // Both are global state: the switch applies to later tests as well, and the counter could
        // carry a value over from an earlier one.
        OverlayHost::setAnimationsEnabled(false);
        keepEditorFocusNotifier().reset();
        if (dark)
            editor->setPalette(darkPalette());
        // The placement test counts on this size of 520 by 420.
        editor->resize(520, 420);
        editor->activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so the focus checks would
        // be unreliable without this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->setFocus();
        flush();
    }
    // Runs before the base fixture is destroyed, so open popups are removed and deleted while the
    // editor and its state still exist.
    ~PopupEditor()
    {
        if (auto* host = OverlayHost::find(editor.get()))
            host->removeAll();
        settle();
    }
    void select(const Selection& selection)
    {
        state->updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
        flush();
    }
    // Runs the queued frame callbacks and the deferred deletions.
    void settle()
    {
        // A deletion or a layout pass can queue further work, so one round may not be enough.
        for (int i = 0; i < 3; ++i) {
            flush();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    SelectionMenu* slashMenu() const
    {
        // The cast gives null when no slash menu has been opened, and the widget lookup below
        // passes that null on.
        return dynamic_cast<SelectionMenu*>(EditorService::of(*state).slashMenu().get());
    }
    SelectionMenuWidget* slashWidget() const
    {
        return slashMenu() ? slashMenu()->widget() : nullptr;
    }
    // Reads the widget without a null check, so it may be called only while the menu is open.
    QStringList shownNames() const
    {
        QStringList names;
        for (const auto& item : slashWidget()->showItems())
            names << item.name();
        return names;
    }
    QString text(const Path& path) const { return node(path)->delta()->toPlainText(); }
    std::string deltaJson(const Path& path) const { return node(path)->delta()->toJson().dump(); }
    void typeSlash()
    {
        QTest::keyClick(editor.get(), Qt::Key_Slash, Qt::NoModifier);
        settle();
    }
    void saveScreenshot(const QString& name)
    {
        // The pictures go next to the test binary and are not compared with anything; the checks
        // are only that the grab is not empty and that saving works.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QImage image = editor->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name));
    }
};

} // namespace

TEST(SlashMenu, SlashOpensTypingFiltersAndEnterPicks)
{
    PopupEditor f({block("paragraph", {})});
    f.select(Selection::collapsed({{0}, 0}));
    f.typeSlash();
    ASSERT_NE(f.slashWidget(), nullptr);
    EXPECT_TRUE(f.slashWidget()->hasFocus());
    EXPECT_EQ(f.text({0}), QStringLiteral("/"));
    // An empty keyword filters nothing out, so the list holds all the standard items.
    EXPECT_EQ(f.slashWidget()->showItems().size(), standardSelectionMenuItems().size());
    EXPECT_TRUE(keepEditorFocusNotifier().shouldKeepFocus());

    // The keys go to the menu's widget, which has the focus, and not to the editor. "Checkbox"
    // does not contain "list", so the match must look at more than the item's name.
    QTest::keyClicks(f.slashWidget(), QStringLiteral("list"));
    EXPECT_EQ(f.shownNames(),
              (QStringList{QStringLiteral("Bulleted List"), QStringLiteral("Numbered List"),
                           QStringLiteral("Checkbox")}));
    // The keyword is written after the slash, and the menu stays open while it types.
    EXPECT_EQ(f.text({0}), QStringLiteral("/list"));
    // The selection starts at index 0, so one step down picks "Numbered List".
    QTest::keyClick(f.slashWidget(), Qt::Key_Down);
    EXPECT_EQ(f.slashWidget()->selectedIndex(), 1);
    QTest::keyClick(f.slashWidget(), Qt::Key_Return);
    f.settle();

    EXPECT_EQ(f.slashMenu()->isShown(), false);
    EXPECT_EQ(f.node({0})->type(), QStringLiteral("numbered_list"));
    // Picking an item also removes the "/list" that was typed to find it, which leaves an empty
    // block with the caret at 0.
    EXPECT_EQ(f.text({0}), QString());
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 0}));
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    EXPECT_TRUE(f.editor->hasFocus());
}

TEST(SlashMenu, OutsideClickEscapeAndBackspaceCloseAndTheEditorKeepsItsSelection)
{
    // The text is what the block holds after closing. Escape and an outside click keep what was
    // typed, while the backspaces take it away.
    struct Case {
        const char* name;
        std::function<void(PopupEditor&)> close;
        QString text;
    };
    const Case cases[] = {
        {"outside click",
         [](PopupEditor& f) {
             QTest::mouseClick(OverlayHost::find(f.editor.get())->topEntry(), Qt::LeftButton, {},
                               QPoint(5, 400));
         },
         QStringLiteral("ab/t")},
        {"escape", [](PopupEditor& f) { QTest::keyClick(f.slashWidget(), Qt::Key_Escape); },
         QStringLiteral("ab/t")},
        {"backspace past the slash",
         [](PopupEditor& f) {
             // The first backspace removes the "t" and the menu stays; the second removes the
             // slash itself and closes it.
             QTest::keyClick(f.slashWidget(), Qt::Key_Backspace);
             QTest::keyClick(f.slashWidget(), Qt::Key_Backspace);
         },
         QStringLiteral("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopupEditor f({block("paragraph", QStringLiteral("ab"))});
        f.select(Selection::collapsed({{0}, 2}));
        f.typeSlash();
        ASSERT_NE(f.slashWidget(), nullptr);
        QTest::keyClick(f.slashWidget(), Qt::Key_T);
        c.close(f);
        f.settle();
        EXPECT_FALSE(f.slashMenu()->isShown());
        EXPECT_EQ(f.text({0}), c.text);
        // The caret stands at the end of what is left: offset 4 for "ab/t" and 2 for "ab".
        EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, int(c.text.size())}));
        EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
        EXPECT_TRUE(f.editor->hasFocus());
        // Typing goes to the editor again.
        QTest::keyClick(f.editor.get(), Qt::Key_Z);
        f.flush();
        EXPECT_EQ(f.text({0}), c.text + QStringLiteral("z"));
    }
}

TEST(SlashMenu, UnmatchedKeywordShowsNoResultsThenCloses)
{
    PopupEditor f({block("paragraph", {})});
    f.select(Selection::collapsed({{0}, 0}));
    f.typeSlash();
    ASSERT_NE(f.slashWidget(), nullptr);
    // Two letters that match nothing leave the menu open with an empty list and a visible label.
    // The third one closes it, and all three stay in the document.
    QTest::keyClicks(f.slashWidget(), QStringLiteral("jj"));
    ASSERT_TRUE(f.slashMenu()->isShown());
    EXPECT_TRUE(f.slashWidget()->showItems().empty());
    EXPECT_TRUE(f.slashWidget()->findChild<QLabel*>()->isVisible());
    QTest::keyClick(f.slashWidget(), Qt::Key_J);
    f.settle();
    EXPECT_FALSE(f.slashMenu()->isShown());
    EXPECT_EQ(f.text({0}), QStringLiteral("/jjj"));
}

TEST(SlashMenu, ArrowKeysMoveThroughColumnsOfFive)
{
    EditorState state(Document(Node::create(QStringLiteral("page"), {}, {block("paragraph", {})})));
    std::vector<SelectionMenuItem> items;
    // Twelve items fill columns of 0 to 4, 5 to 9 and 10 to 11, so the last column is short. The
    // cases below depend on that shape.
    for (int i = 0; i < 12; ++i)
        items.emplace_back([i] { return QStringLiteral("Item %1").arg(i); },
                           SelectionMenuIcon{QStringLiteral("text")}, QStringList{},
                           SelectionMenuAction{});
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // Left and Right move by five, as from 2 to 7. From 9, Right would reach 14, which does not
    // exist, and wraps to 4 in the same row of the first column. Left from 2 lands on the last
    // item, 11. Down, Up and Tab wrap between 11 and 0.
    const Case cases[] = {{2, Qt::Key_Left, 11}, {9, Qt::Key_Right, 4}, {2, Qt::Key_Right, 7},
                          {11, Qt::Key_Down, 0}, {0, Qt::Key_Up, 11},   {11, Qt::Key_Tab, 0},
                          {7, Qt::Key_Left, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SelectionMenuWidget menu(items, state, nullptr, {}, {}, true);
        // A new menu starts at index 0, so the starting item is reached by pressing Down that many
        // times.
        for (int i = 0; i < c.from; ++i)
            QTest::keyClick(&menu, Qt::Key_Down);
        ASSERT_EQ(menu.selectedIndex(), c.from);
        QTest::keyClick(&menu, c.key);
        EXPECT_EQ(menu.selectedIndex(), c.to);
        const auto views = menu.itemWidgets();
        ASSERT_EQ(views.size(), 12);
        EXPECT_TRUE(views[c.to]->isSelected());
    }
    // A held key repeats nothing.
    SelectionMenuWidget menu(items, state, nullptr, {}, {}, true);
    // The last argument marks the event as an auto-repeat. The event is built by hand because a
    // simulated key click is a fresh press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&menu, &repeat);
    EXPECT_EQ(menu.selectedIndex(), 0);
}

TEST(SlashMenu, PlacementFlipsNearTheEditorsBottomAndRightEdges)
{
    PopupEditor f({block("paragraph", {})});
    // This menu is never opened by the test, only asked where it would go for a given caret.
    SelectionMenu menu(f.editor.get(), *f.state, {}, true);
    const QRectF box = boxInWindow(f.editor.get()); // 520 by 420 at the origin
    ASSERT_EQ(box, QRectF(0, 0, 520, 420));
    struct Case {
        const char* name;
        QRectF caret;
        SelectionMenu::Alignment alignment;
        OverlayPosition position;
    };
    // Below the caret the top is 20 + 18 + 10 = 48 and the left is the caret's right edge, 20 + 2
    // = 22. Near the bottom the inset is 420 - 300 + 10 = 130, which puts the menu 10 above the
    // caret. Near the right the inset is 520 - 402 = 118.
    const Case cases[] = {
        {"top left", {20, 20, 2, 18}, SelectionMenu::Alignment::topLeft, {48, {}, 22, {}}},
        {"near the bottom",
         {20, 300, 2, 18},
         SelectionMenu::Alignment::bottomLeft,
         {{}, 130, 22, {}}},
        {"near the right with room on the left",
         {400, 20, 2, 18},
         SelectionMenu::Alignment::topRight,
         {48, {}, {}, 118}},
        {"near the right without room",
         {250, 20, 2, 18},
         SelectionMenu::Alignment::topLeft,
         {48, {}, 252, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One menu serves all the cases, so each calculation has to replace the alignment and
        // offset left by the one before.
        menu.calculateSelectionMenuOffset(c.caret);
        EXPECT_EQ(menu.alignment, c.alignment);
        EXPECT_EQ(menu.getPosition(), c.position);
    }
}

TEST(LinkMenu, CtrlKAddsAndRemovesALinkWithinOneBlock)
{
    PopupEditor f({block("paragraph", QStringLiteral("hello world"))});
    // Offsets 6 to 11 cover "world".
    const Selection word{{{0}, 6}, {{0}, 11}};
    f.select(word);
    QTest::keyClick(f.editor.get(), Qt::Key_K, Qt::ControlModifier);
    LinkMenu* menu = currentLinkMenu(*f.state);
    ASSERT_NE(menu, nullptr);
    // The selected text carries no link yet, so there is nothing to open, copy or remove.
    EXPECT_TRUE(menu->buttons().isEmpty());
    EXPECT_TRUE(menu->field()->hasFocus());
    EXPECT_EQ(keepEditorFocusNotifier().value(), 1);

    // Not a link: the menu stays open and says so.
    QTest::keyClicks(menu->field(), QStringLiteral("nodot"));
    EXPECT_TRUE(menu->errorLabel()->isVisible());
    QTest::keyClick(menu->field(), Qt::Key_Return);
    f.settle();
    // The same pointer as before shows that the menu stayed open, and was not closed and opened
    // again.
    ASSERT_EQ(currentLinkMenu(*f.state), menu);
    EXPECT_EQ(f.deltaJson({0}), R"([{"insert":"hello world"}])");

    // Replaces the rejected text. An address without a scheme is accepted, and it is stored just
    // as typed.
    menu->field()->setText(QStringLiteral("example.com"));
    QTest::keyClick(menu->field(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(currentLinkMenu(*f.state), nullptr);
    EXPECT_EQ(f.deltaJson({0}),
              R"([{"insert":"hello "},{"insert":"world","attributes":{"href":"example.com"}}])");
    EXPECT_EQ(f.state->selection(), word);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    EXPECT_TRUE(f.editor->hasFocus());

    // The selection was kept, so the same key now finds the link, fills the field with its address
    // and adds three buttons, the last of which removes it.
    QTest::keyClick(f.editor.get(), Qt::Key_K, Qt::ControlModifier);
    menu = currentLinkMenu(*f.state);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->field()->text(), QStringLiteral("example.com"));
    ASSERT_EQ(menu->buttons().size(), 3);
    EXPECT_EQ(menu->buttons()[2]->label()->text(), QStringLiteral("Remove link"));
    menu->buttons()[2]->click();
    f.settle();
    EXPECT_EQ(currentLinkMenu(*f.state), nullptr);
    // Without the link the two runs have equal attributes again and are joined into one.
    EXPECT_EQ(f.deltaJson({0}), R"([{"insert":"hello world"}])");
    EXPECT_EQ(f.state->selection(), word);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

TEST(LinkMenu, RemoveLinkAcrossBlocksTakesTheLinkOffTheSelectionOnly)
{
    PopupEditor f({linked(QStringLiteral("abcdef"), "https://a.b"),
                   linked(QStringLiteral("ghijkl"), "https://a.b")});
    // The selection takes "ef" from the first block and "gh" from the second, so each block should
    // end up with one plain part and one part still linked.
    const Selection selection{{{0}, 4}, {{1}, 2}};
    f.select(selection);
    // The menu offers the link rows only for a selection inside one block.
    ASSERT_TRUE(showLinkMenu(*f.state, selection, true));
    ASSERT_NE(currentLinkMenu(*f.state), nullptr);
    EXPECT_TRUE(currentLinkMenu(*f.state)->buttons().isEmpty());
    // Called directly, because a selection across blocks gives the menu no remove button to click.
    removeLinkInSelection(*f.state, selection);
    f.settle();
    EXPECT_EQ(f.deltaJson({0}),
              R"([{"insert":"abcd","attributes":{"href":"https://a.b"}},{"insert":"ef"}])");
    EXPECT_EQ(f.deltaJson({1}),
              R"([{"insert":"gh"},{"insert":"ijkl","attributes":{"href":"https://a.b"}}])");
}

TEST(LinkMenu, EveryWayOfClosingLowersTheCounterOnceAndKeepsTheSelection)
{
    struct Case {
        const char* name;
        std::function<void(PopupEditor&, LinkMenu*)> close;
    };
    const Case cases[] = {
        {"escape", [](PopupEditor&, LinkMenu* m) { QTest::keyClick(m->field(), Qt::Key_Escape); }},
        {"outside click",
         [](PopupEditor& f, LinkMenu*) {
             QTest::mouseClick(OverlayHost::find(f.editor.get())->topEntry(), Qt::LeftButton, {},
                               QPoint(500, 400));
         }},
        {"copy",
         [](PopupEditor&, LinkMenu* m) {
             // The middle one of the three buttons copies the address. Checking the count first
             // keeps the index in range.
             ASSERT_EQ(m->buttons().size(), 3);
             m->buttons()[1]->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopupEditor f({linked(QStringLiteral("linked"), "https://a.b")});
        const Selection all{{{0}, 0}, {{0}, 6}};
        f.select(all);
        QTest::keyClick(f.editor.get(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_NE(currentLinkMenu(*f.state), nullptr);
        // Each way of closing starts from a fresh editor with one open menu, so the counter has
        // been raised exactly once.
        c.close(f, currentLinkMenu(*f.state));
        f.settle();
        EXPECT_EQ(currentLinkMenu(*f.state), nullptr);
        EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
        EXPECT_EQ(f.state->selection(), all);
        // Closing is not an edit, so the link must come through unchanged.
        EXPECT_EQ(f.deltaJson({0}), R"([{"insert":"linked","attributes":{"href":"https://a.b"}}])");
    }
}

TEST(LinkMenu, PositionFollowsTheSelectionAndFlipsNearTheEdges)
{
    const QRectF editor(0, 0, 800, 600);
    const QSize window(800, 600);
    struct Case {
        const char* name;
        QRectF rect;
        OverlayPosition position;
    };
    // For the first case the top is 30 + 20 + 5 = 55 and the left stays at 40. For the second the
    // insets are 600 - 500 - 5 = 95 from the bottom and 800 - 600 - 5 = 195 from the right.
    const Case cases[] = {
        {"top left", {40, 30, 60, 20}, {55, {}, 40, {}}},
        {"lower right", {600, 500, 60, 20}, {{}, 95, {}, 195}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linkMenuPosition(c.rect, editor, window), c.position);
    }
}

TEST(PopupScreenshots, SlashAndLinkMenusInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme becomes part of the file name, so the second pass does not overwrite the
        // pictures of the first.
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            PopupEditor f({block("paragraph", QStringLiteral("Pick a block: ")),
                           block("paragraph", QStringLiteral("Next paragraph"))},
                          dark);
            // Offset 14 is the end of the text, after the trailing space.
            f.select(Selection::collapsed({{0}, 14}));
            f.typeSlash();
            ASSERT_NE(f.slashWidget(), nullptr);
            f.settle();
            f.saveScreenshot(QStringLiteral("slash_menu_%1.png").arg(theme));
        }
        {
            // The slash menu's editor went out of scope above, so this one can become the active
            // window with no other popup open.
            PopupEditor f({linked(QStringLiteral("A linked phrase"), "https://example.com"),
                           block("paragraph", QStringLiteral("Next paragraph"))},
                          dark);
            f.select(Selection{{{0}, 0}, {{0}, 15}});
            QTest::keyClick(f.editor.get(), Qt::Key_K, Qt::ControlModifier);
            ASSERT_NE(currentLinkMenu(*f.state), nullptr);
            f.settle();
            f.saveScreenshot(QStringLiteral("link_menu_%1.png").arg(theme));
        }
    }
}

TEST(LinkMenu, OpeningSeveralLinksAsksTheDesktopServicesQuestionFirst)
{
    // Records the addresses and opens nothing, so the test never starts a browser.
    struct Launcher : UrlLauncher {
        bool canLaunch(const QString&) override { return true; }
        void launch(const QString& url) override { opened << url; }
        QStringList opened;
    } launcher;
    setConfirmOpenLinks({});
    installDesktopServices();
    // Set after the desktop services are installed, so that the recording launcher is the one in
    // force.
    UrlLauncher::setCurrent(&launcher);
    // The deleter runs for the null pointer too, so the global hooks are cleared even if an ASSERT
    // ends the test early. The launcher is declared earlier and is still alive at that point,
    // while the editor below is already gone.
    const std::shared_ptr<void> restore(nullptr, [](void*) {
        UrlLauncher::setCurrent(nullptr);
        ScrivletClipboard::setBackend(nullptr);
        FilePicker::setCurrent(nullptr);
        setConfirmOpenLinks({});
    });
    PopupEditor f({linked(QStringLiteral("one"), "https://a.example"),
                   linked(QStringLiteral("two"), "https://b.example")});
    const Selection both{{{0}, 0}, {{1}, 3}};
    struct Case {
        const char* name;
        std::function<void(QWidget* panel)> answer;
        QStringList opened;
    };
    // Makes an answer that clicks the button with the given text. The inner lambda keeps only the
    // pointer, which is enough because the labels are string literals.
    const auto press = [](const char* label) {
        return [label](QWidget* panel) {
            for (auto* button : panel->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String(label))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        };
    };
    // Cancel and Escape must open nothing, and Open must launch both addresses in document order.
    const Case cases[] = {
        {"cancel", press("Cancel"), {}},
        {"escape", [](QWidget* panel) { QTest::keyClick(panel, Qt::Key_Escape); }, {}},
        {"open", press("Open"), {"https://a.example", "https://b.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opened.clear();
        f.select(both);
        QTest::keyClick(f.editor.get(), Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
        f.settle();
        OverlayHost* host = OverlayHost::find(f.editor.get());
        // A missing host stops the check before its count is read. One entry means that the
        // question is the only popup.
        ASSERT_TRUE(host && host->count() == 1);
        QWidget* panel = host->topEntry()->content();
        ASSERT_NE(panel->findChild<QLabel*>(), nullptr);
        EXPECT_EQ(panel->findChild<QLabel*>()->text(), QStringLiteral("Open 2 links?"));
        // Nothing may be launched before the question is answered.
        EXPECT_TRUE(launcher.opened.isEmpty());
        EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
        // Both refusing cases write the same file, and the later one replaces the earlier.
        if (c.opened.isEmpty())
            f.saveScreenshot(QStringLiteral("open_links_question.png"));
        c.answer(panel);
        f.settle();
        EXPECT_EQ(host->count(), 0);
        EXPECT_EQ(launcher.opened, c.opened);
        EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
        // All three cases share one editor, so each answer has to leave the selection and the
        // counter as it found them.
        EXPECT_EQ(f.state->selection(), both);
    }
}
