#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/context_menu/menu_button_row_widget.h"
#include "core/widgets/context_menu/menu_header_row.h"
#include "core/widgets/context_menu/menu_text_field_row.h"
#include "core/widgets/context_menu/show_context_menu.h"

#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "test_app.h"

#include <gtest/gtest.h>

namespace varnel {

namespace {

using Entries = std::vector<MenuEntry<QString>>;

MenuAction<QString> action(const char* label, bool enabled = true)
{
    return MenuAction<QString>{.value = QString::fromLatin1(label).toLower(),
                               .icon = AppIcons::edit,
                               .label = QString::fromLatin1(label),
                               .enabled = enabled};
}

/// A themed window with one menu opened in it; the menu's result lands in `result`.
struct MenuFixture {
    explicit MenuFixture(ContextMenuOptions<QString> options, QPoint at = {20, 20},
                         QSize size = {600, 400})
    {
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        window.resize(size);
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        window.show();
        // A pointer left over a row by an earlier test would hover it, and so focus it.
        QTest::mouseMove(&window, QPoint(size.width() - 2, size.height() - 2));
        task = run(options, at);
        test::settleEvents();
    }
    // A menu still open wakes `run` as it goes: close it while the fixture `run` writes to is
    // still here.
    ~MenuFixture()
    {
        if (auto* host = scrivlet::OverlayHost::find(&window)) {
            host->removeAll();
        }
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            test::settleEvents();
        }
    }
    MenuFixture(const MenuFixture&) = delete;
    MenuFixture& operator=(const MenuFixture&) = delete;

    QCoro::Task<void> run(ContextMenuOptions<QString> options, QPoint at)
    {
        result = co_await showContextMenu<QString>(
            &window, scrivlet::RelativeRect{double(at.x()), double(at.y()), 0, 0},
            std::move(options));
        done = true;
    }

    ContextMenuPanel* panel() const
    {
        auto* host = scrivlet::OverlayHost::find(&window);
        auto* entry = host ? host->topEntry() : nullptr;
        return entry ? qobject_cast<ContextMenuPanel*>(entry->content()) : nullptr;
    }
    QStringList labels() const
    {
        QStringList out;
        for (auto* row : panel()->rows()) {
            out << row->label();
        }
        return out;
    }
    QString focusedName() const
    {
        auto* f = QApplication::focusWidget();
        return f ? f->objectName() : QString();
    }
    void key(Qt::Key k, const QString& text = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : panel();
        QTest::keyClick(target, k, Qt::NoModifier);
        Q_UNUSED(text);
        test::settleEvents();
    }
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(QApplication::focusWidget(), *c);
            test::settleEvents();
        }
    }

    QWidget window;
    QCoro::Task<void> task;
    std::optional<QString> result;
    bool done = false;
};

ContextMenuOptions<QString> noteMenu()
{
    ContextMenuOptions<QString> o;
    o.entries = Entries{MenuHeader{QStringLiteral("Note"), {}}, action("Rename"), MenuDivider{},
                        action("Delete"), action("Share note")};
    return o;
}

} // namespace

TEST(ContextMenuPlacement, ClampsToTheWindowEdges)
{
    struct Case {
        const char* name;
        QPointF anchor;
        QSizeF panel;
        bool upward;
        QPointF expected;
    };
    const QSizeF window(800, 600);
    const Case cases[] = {
        {"fits", {100, 100}, {150, 200}, false, {100, 100}},
        {"past the right edge", {700, 100}, {150, 200}, false, {642, 100}},
        {"past the bottom", {100, 500}, {150, 200}, false, {100, 392}},
        {"taller than the window", {100, 50}, {150, 700}, false, {100, 8}},
        {"wider than the window", {100, 50}, {900, 100}, false, {8, 50}},
        {"upward ends at the anchor top", {100, 300}, {150, 200}, true, {100, 100}},
        {"upward crossing the top", {100, 100}, {150, 200}, true, {100, 8}},
        {"left of the window", {-20, 3}, {150, 100}, false, {8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeContextMenu(window, c.panel, c.anchor, c.upward), c.expected);
    }
}

TEST(ContextMenu, WidthAndHeightLimits)
{
    {
        MenuFixture f(noteMenu());
        EXPECT_EQ(f.panel()->width(), 150);
    }
    {
        auto o = noteMenu();
        o.maxWidth = 500;
        MenuFixture f(o);
        EXPECT_EQ(f.panel()->width(), 500);
    }
    {
        ContextMenuOptions<QString> o;
        std::vector<MenuAction<QString>> many;
        for (int i = 0; i < 30; ++i) {
            many.push_back(action("Item"));
        }
        o.entries = Entries{MenuSubmenu<QString>{AppIcons::link, QStringLiteral("Link"), many}};
        o.maxHeight = 2000;
        MenuFixture f(o, {20, 20}, {600, 900});
        EXPECT_GT(f.panel()->height(), 0);
        QTest::mouseClick(f.panel()->rows().first(), Qt::LeftButton);
        test::settleEvents();
        EXPECT_LE(f.panel()->height(), ContextMenuPanel::kNestedMaxHeight + 2 + 40);
        EXPECT_LE(f.panel()->findChild<QScrollArea*>()->height(),
                  ContextMenuPanel::kNestedMaxHeight);
    }
}

TEST(ContextMenu, ALongTitleIsCutInsteadOfWideningTheMenu)
{
    ContextMenuOptions<QString> o;
    const QString title = QString(5000, QLatin1Char('m'));
    o.entries =
        Entries{MenuHeader{title, AppIcons::description}, action("Rename"), action("Delete")};
    MenuFixture f(o, {20, 20}, {1000, 400});
    ASSERT_NE(f.panel(), nullptr);
    EXPECT_LE(f.panel()->width(), MenuHeaderRow::kMaxWidth + 2);
    // Right of the menu the window shows through: nothing of the menu is drawn there.
    const QImage shot = f.window.grab().toImage();
    const QColor background = AppColorsContext::colors(&f.window).background;
    const int y = f.panel()->mapTo(&f.window, QPoint(0, 10)).y();
    for (const int x : {400, 700, 980}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(shot.pixelColor(x, y), background);
    }
}

TEST(ContextMenu, TypingFiltersAndBackspaceRestores)
{
    MenuFixture f(noteMenu());
    EXPECT_EQ(f.labels().size(), 5);
    f.type("re");
    EXPECT_EQ(f.labels(), (QStringList{"Rename", "Share note"}));
    EXPECT_NE(f.panel()->findChild<QWidget*>(QStringLiteral("menuSearchRow")), nullptr);
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:Rename"));
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.labels().size(), 5);
    EXPECT_FALSE(f.done);

    f.type("zq");
    EXPECT_TRUE(f.panel()->showsNoResults());
    f.key(Qt::Key_Escape); // clears the query, keeps the menu
    EXPECT_EQ(f.labels().size(), 5);
    EXPECT_FALSE(f.done);

    f.key(Qt::Key_Backspace); // empty query at the top level closes
    test::settleEvents();
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.result.has_value());
}

TEST(ContextMenu, NotSearchableTopLevelButSubmenusFilter)
{
    auto o = noteMenu();
    o.searchable = false;
    o.entries.push_back(MenuSubmenu<QString>{
        AppIcons::link, QStringLiteral("Link"), {action("Copy"), action("Open")}});
    MenuFixture f(o);
    f.type("r");
    EXPECT_EQ(f.panel()->query(), QString());
    f.panel()->findChild<QWidget*>(QStringLiteral("submenu:Link"))->setFocus();
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.panel()->depth(), 1);
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:Copy"));
    f.type("pe");
    EXPECT_EQ(f.labels(), (QStringList{"Open"}));
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.panel()->depth(), 1);
    f.key(Qt::Key_Backspace); // empty query in a nested level goes back
    EXPECT_EQ(f.panel()->depth(), 0);
    EXPECT_EQ(f.focusedName(), QStringLiteral("submenu:Link"));
    EXPECT_FALSE(f.done);
}

// A menu deleted with its window (a closed editor, a lock) still wakes its caller, with no
// choice, so that what the caller holds while it waits (the editor's focus) is let go.
TEST(ContextMenu, ACallerWakesWhenTheMenuGoesWithItsWindow)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    auto window = std::make_unique<QWidget>();
    window->resize(600, 400);
    AppColorsContext::attach(window.get(), AppTheme::darkTheme());
    window->show();
    ContextMenuOptions<QString> o;
    o.entries = Entries{action("One")};
    auto outcome = std::make_shared<std::optional<std::optional<QString>>>();
    const auto run =
        [](QWidget* context, ContextMenuOptions<QString> options,
           std::shared_ptr<std::optional<std::optional<QString>>> outcome) -> QCoro::Task<void> {
        *outcome = co_await showContextMenu<QString>(context, scrivlet::RelativeRect{20, 20, 0, 0},
                                                     std::move(options));
    };
    auto task = run(window.get(), o, outcome);
    test::settleEvents();
    ASSERT_NE(scrivlet::OverlayHost::find(window.get())->topEntry(), nullptr);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::settleEvents();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, std::nullopt);
}

TEST(ContextMenu, ArrowKeysWrapAndSkipDisabledRows)
{
    ContextMenuOptions<QString> o;
    o.entries = Entries{action("One"), action("Off", false), action("Two")};
    MenuFixture f(o);
    EXPECT_EQ(QApplication::focusWidget(), f.panel());
    f.key(Qt::Key_Up); // nothing focused: the last
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:Two"));
    f.key(Qt::Key_Down); // wraps to the first
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:One"));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:Two"));
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:One"));

    auto* off = f.panel()->findChild<MenuActionRow*>(QStringLiteral("action:Off"));
    QTest::mouseClick(off, Qt::LeftButton);
    test::settleEvents();
    EXPECT_FALSE(f.done);
    f.key(Qt::Key_Return); // on "One"
    test::settleEvents();
    EXPECT_TRUE(f.done);
    EXPECT_EQ(f.result, QStringLiteral("one"));
}

TEST(ContextMenu, EnterWithNothingFocusedCancels)
{
    MenuFixture f(noteMenu());
    f.key(Qt::Key_Return);
    test::settleEvents();
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.result.has_value());
}

TEST(ContextMenu, OnTapRunsAfterTheMenuClosed)
{
    bool closedWhenTapped = false;
    bool tapped = false;
    MenuFixture* fixture = nullptr;
    ContextMenuOptions<QString> o;
    o.entries = Entries{MenuAction<QString>{.label = QStringLiteral("No value"), .onTap = [&] {
                                                tapped = true;
                                                closedWhenTapped = fixture->done;
                                            }}};
    MenuFixture f(o);
    fixture = &f;
    QTest::mouseClick(f.panel()->rows().first(), Qt::LeftButton);
    EXPECT_FALSE(tapped); // queued, not run inside the click
    test::settleEvents();
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(closedWhenTapped);
    EXPECT_FALSE(f.result.has_value());
}

TEST(ContextMenu, ClickOutsideCancels)
{
    MenuFixture f(noteMenu(), {20, 20});
    auto* entry = scrivlet::OverlayHost::find(&f.window)->topEntry();
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(500, 350));
    test::settleEvents();
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.result.has_value());
    EXPECT_EQ(scrivlet::OverlayHost::find(&f.window)->count(), 0);
}

TEST(ContextMenuTextField, SubmitAndDiscardRules)
{
    struct Case {
        const char* name;
        QString initial;
        const char* typed; // nullptr: leave untouched
        bool pressEnter;
        QStringList expected;
    };
    const Case cases[] = {
        {"enter submits the trimmed text",
         "https://a.org",
         "  https://b.org ",
         true,
         {"https://b.org"}},
        {"closing with a change submits",
         "https://a.org",
         "https://c.org",
         false,
         {"https://c.org"}},
        {"closing unchanged calls nothing", "https://a.org", nullptr, false, {}},
        {"trailing space counts as a change", "https://a.org ", nullptr, false, {"https://a.org"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList submitted;
        ContextMenuOptions<QString> o;
        o.entries = Entries{MenuTextField{.text = c.initial,
                                          .hint = QStringLiteral("Link"),
                                          .onSubmit = [&](const QString& t) { submitted << t; }}};
        MenuFixture f(o);
        auto* field = f.panel()->findChild<QLineEdit*>();
        ASSERT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->selectedText(), c.initial);
        if (c.typed) {
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
        }
        if (c.pressEnter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(field, Qt::Key_Escape);
        }
        test::settleEvents();
        EXPECT_TRUE(f.done);
        EXPECT_FALSE(f.result.has_value());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::settleEvents();
        EXPECT_EQ(submitted, c.expected);
    }
}

TEST(ContextMenuTextField, ArrowKeysMoveCaretThenFocus)
{
    ContextMenuOptions<QString> o;
    o.entries = Entries{action("Above"), MenuTextField{.text = QStringLiteral("abc")}};
    MenuFixture f(o);
    auto* field = f.panel()->findChild<QLineEdit*>();
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(f.focusedName(), QStringLiteral("action:Above"));
    f.key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->cursorPosition(), 3);
    QTest::keyClick(field, Qt::Key_Down); // at the end, nothing below: stays
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(ContextMenuButtonRow, OpensChildrenAndActionsClose)
{
    bool pressed = false;
    ContextMenuOptions<QString> o;
    o.entries = Entries{MenuButtonRow<QString>{QStringLiteral("Empty"), {}, {}, {}},
                        MenuButtonRow<QString>{
                            QStringLiteral("Pick note"),
                            {action("Groceries")},
                            {},
                            {MenuTextFieldAction{AppIcons::openInNew, QStringLiteral("Open Note"),
                                                 [&] { pressed = true; }}}}};
    MenuFixture f(o);
    QTest::mouseClick(f.panel()->findChild<QWidget*>(QStringLiteral("buttonRow:Empty")),
                      Qt::LeftButton);
    test::settleEvents();
    EXPECT_EQ(f.panel()->depth(), 0);
    auto* pick = f.panel()->findChild<QWidget*>(QStringLiteral("buttonRow:Pick note"));
    pick->setFocus();
    f.key(Qt::Key_Right); // not an opener
    EXPECT_EQ(f.panel()->depth(), 0);
    QTest::keyClick(pick, Qt::Key_Space);
    test::settleEvents();
    EXPECT_EQ(f.panel()->depth(), 1);
    EXPECT_EQ(f.labels(), QStringList{"Groceries"});
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.panel()->depth(), 0);
    QTest::mouseClick(f.panel()->findChild<QWidget*>(QStringLiteral("actionButton:Open Note")),
                      Qt::LeftButton);
    test::settleEvents();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.result.has_value());
}

} // namespace varnel
