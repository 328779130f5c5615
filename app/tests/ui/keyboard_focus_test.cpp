// The application used from the keyboard: where a click on a field puts the focus, the Tab order
// of dialogs and of the workspace, the focus after a tab is chosen, the focus mark, and menus
// wide enough for their labels.
#include "core/app_state.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/context_menu/menu_header_row.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/auth/presentation/seed_display_screen.h"
#include "features/auth/presentation/setup_welcome_screen.h"
#include "features/auth/presentation/unlock_screen.h"
#include "features/auth/presentation/widgets/word_field.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "features/notes/presentation/widgets/editor/table/table_handle.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"
#include "features/notes/presentation/widgets/notes_list/editor_tab_bar.h"
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"
#include "features/notes/presentation/widgets/notes_list/workspace_header.h"
#include "features/settings/presentation/export_dialog.h"
#include "features/settings/presentation/security_dialogs.h"
#include "list_and_overlay/overlay_host.h"
#include "settings_harness.h"
#include "shell/auto_lock_listener.h"
#include "shell/varnel_app.h"
#include "table_editor_fixture.h"
#include "vault_fixture.h"
#include "workspace_harness.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

QString describe(const QWidget* w)
{
    if (!w) {
        return QStringLiteral("(none)");
    }
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) {
        name += QLatin1Char('#') + w->objectName();
    }
    return name;
}

// The labelled fields `root` shows, top to bottom.
QList<AuthTextField*> shownFields(QWidget* root)
{
    QList<AuthTextField*> out;
    for (auto* field : root->findChildren<AuthTextField*>()) {
        if (field->isVisible()) {
            out.append(field);
        }
    }
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return out;
}

// Clicks a point of `field` as the window system delivers it: to the innermost child there.
void clickFieldAt(AuthTextField* field, QPoint at)
{
    QWidget* target = field->childAt(at);
    if (!target) {
        target = field;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(field, at));
}

// Each field of `root`, clicked on its label line and on its bottom padding with the focus
// elsewhere, takes the typing in its box.
void expectClicksReachTheBoxes(QWidget* root, int expectedFields)
{
    const auto fields = shownFields(root);
    ASSERT_EQ(fields.size(), expectedFields);
    for (auto* field : fields) {
        SCOPED_TRACE(field->label().toStdString());
        const QPoint points[] = {{field->width() / 2, 2},
                                 {field->width() / 2, field->height() - 2}};
        for (const QPoint at : points) {
            // Start from another field, as the faulty dialog did.
            QWidget* other = fields.front() == field ? fields.back() : fields.front();
            other->setFocus(Qt::OtherFocusReason);
            clickFieldAt(field, at);
            EXPECT_TRUE(field->lineEdit()->hasFocus())
                << "click at y=" << at.y() << " left the focus in "
                << describe(QApplication::focusWidget()).toStdString();
        }
    }
}

SettingsSwitch* switchOf(SettingRow* row)
{
    return row ? qobject_cast<SettingsSwitch*>(row->control()) : nullptr;
}

// Presses Tab (or Shift+Tab) on the focused widget `steps` times and returns the widgets the
// focus landed on.
QList<QWidget*> pressTab(int steps, bool forward, const std::function<void()>& settle)
{
    QList<QWidget*> visited;
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            break;
        }
        QTest::keyClick(focus, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        settle();
        visited.append(QApplication::focusWidget());
    }
    return visited;
}

} // namespace

TEST(LabelledFieldsTest, AClickOnTheLabelOrThePaddingOfAFieldFocusesItsBoxOnEveryScreen)
{
    SettingsHarness h;
    // The dialogs of Settings, each opened as a person does.
    struct DialogCase {
        const char* name;
        SettingsSection section;
        std::function<void()> open;
        int fields;
    };
    const DialogCase dialogs[] = {
        {"PIN set-up", SettingsSection::security,
         [&] { h.click(switchOf(h.row(QStringLiteral("PIN unlock")))); }, 3},
        {"recovery phrase", SettingsSection::security,
         [&] { h.click(h.button(QStringLiteral("Reveal"))); }, 1},
        {"export", SettingsSection::importExport,
         [&] { h.click(h.button(QStringLiteral("Export"))); }, 2},
    };
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.name);
        h.open(c.section);
        c.open();
        auto* host = scrivlet::OverlayHost::find(h.app.get());
        ASSERT_TRUE(host && host->topEntry());
        expectClicksReachTheBoxes(host->topEntry()->content(), c.fields);
        host->removeAll();
        h.settle([] { return true; });
        h.app->pages()->pop();
        h.settle([] { return true; });
    }

    // The set-up and unlock screens.
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create password" : "unlock");
        QWidget window;
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        auto* layout = new QVBoxLayout(&window);
        auto* screen = new UnlockScreen([](QString) -> QCoro::Task<void> { co_return; }, false,
                                        create, {}, std::nullopt);
        layout->addWidget(screen);
        window.resize(700, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        expectClicksReachTheBoxes(screen, create ? 2 : 1);
    }
}

TEST(LabelledFieldsTest, ThePinDialogsTabOrderFollowsItsLayoutAndWraps)
{
    SettingsHarness h;
    h.open(SettingsSection::security);
    h.click(switchOf(h.row(QStringLiteral("PIN unlock"))));
    auto* dialog = h.dialog<PinSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->passwordField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    const QList<QWidget*> order = {dialog->pinField()->lineEdit(),
                                   dialog->confirmField()->lineEdit(), dialog->mainButton(),
                                   dialog->cancelButton(), dialog->passwordField()->lineEdit()};
    const auto settle = [&] { h.settle([] { return true; }); };
    EXPECT_EQ(pressTab(order.size(), true, settle), order);
    QList<QWidget*> back = order;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back.append(dialog->passwordField()->lineEdit());
    EXPECT_EQ(pressTab(back.size(), false, settle), back);

    // Typed digits land where the focus shows them: the right password is accepted.
    QTest::keyClicks(QApplication::focusWidget(), SettingsHarness::kPassword);
    pressTab(1, true, settle);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2468"));
    pressTab(1, true, settle);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2468"));
    pressTab(1, true, settle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(h.settle([&] { return h.container().read(pinEnabledProvider); }))
        << dialog->errorText().toStdString();
}

namespace {

// Sync on, so that the footer shows.
SyncState syncOn()
{
    return SyncState{.isEnabled = true,
                     .lastSyncAt = QDateTime(QDate(2025, 3, 7), QTime(14, 0), Qt::LocalTime)};
}

bool isIn(const QWidget* w, const QWidget* area)
{
    return w && area && (w == area || area->isAncestorOf(w));
}

// The workspace with "First" and "Second" open as tabs, "Second" in front.
struct OpenWorkspace {
    WorkspaceHarness h;
    NoteEntity first;
    NoteEntity second;
    NotesListScreen* screen = nullptr;

    OpenWorkspace()
    {
        first = h.note(QStringLiteral("First"));
        second = h.note(QStringLiteral("Second"));
        h.sync->set(syncOn());
        screen = &h.mount(1200, 700);
        h.clickRow(first.id);
        h.clickRow(second.id);
        EXPECT_TRUE(until([&] { return editorOf(second.id) != nullptr; }));
    }
    // Settles until `condition` holds, running the pane's 50 ms loading view on the way.
    bool until(const std::function<bool()>& condition)
    {
        return h.settle([&] {
            h.advance(50);
            return condition();
        });
    }
    NoteEditorPanel* panel() const { return screen->editorPanel(); }
    // The editor of the note in front once it shows `id`, else null.
    QWidget* editorOf(const QString& id) const
    {
        auto* p = panel();
        return p && p->noteId() == id && p->view() == NoteEditorPanel::View::editor ? p->editor()
                                                                                    : nullptr;
    }
    void settle()
    {
        h.settle([] { return true; });
    }
    // Presses Tab (Shift+Tab) until the focus comes back to where it was; the editor keeps Tab
    // for indenting, so Escape (which ends the selection) comes first there.
    QList<QWidget*> walk(bool forward)
    {
        QWidget* start = QApplication::focusWidget();
        QList<QWidget*> visited{start};
        for (int i = 0; i < 100; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) {
                break;
            }
            if (isIn(focus, panel()->editor())) {
                QTest::keyClick(focus, Qt::Key_Escape);
                settle();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            settle();
            if (QApplication::focusWidget() == start) {
                return visited;
            }
            visited.append(QApplication::focusWidget());
        }
        ADD_FAILURE() << "Tab never came back to " << describe(start).toStdString();
        return visited;
    }
};

QStringList describeAll(const QList<QWidget*>& widgets)
{
    QStringList out;
    for (auto* w : widgets) {
        out << describe(w);
    }
    return out;
}

} // namespace

TEST(WorkspaceKeyboardTest, TabVisitsEveryControlOnceInVisualOrderAndShiftTabGoesBack)
{
    OpenWorkspace w;
    auto* panel = w.panel();
    ASSERT_NE(panel, nullptr);
    w.screen->appIconButton()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> forward = w.walk(true);
    const std::string shown = describeAll(forward).join(QStringLiteral(", ")).toStdString();

    // Once each.
    EXPECT_EQ(QSet<QWidget*>(forward.begin(), forward.end()).size(), forward.size()) << shown;
    // Down the tree's column, then across to the note: each of these in this order.
    const auto byX = [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    };
    // The buttons of a bar, left to right.
    const auto buttonsOf = [&](QWidget* bar) {
        QList<QWidget*> buttons;
        for (auto* b : bar->findChildren<QWidget*>()) {
            if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) {
                buttons.append(b);
            }
        }
        std::sort(buttons.begin(), buttons.end(), byX);
        return buttons;
    };
    const QList<QWidget*> toolbarButtons = buttonsOf(panel->toolbar());
    const QList<QWidget*> statusButtons = buttonsOf(panel->statusBar());
    EXPECT_GE(toolbarButtons.size(), 20);
    EXPECT_FALSE(statusButtons.isEmpty());
    QList<QWidget*> landmarks = {w.screen->appIconButton(),         w.screen->searchField(),
                                 w.screen->newItemButton(),         &w.h.list(),
                                 w.screen->visibleTree()->footer(), w.screen->tabBar()};
    landmarks += toolbarButtons;
    landmarks += {panel->titleField(), panel->editor()};
    landmarks += statusButtons;
    // The panel's collapse button sits at the foot of the splitter, over the note's corner.
    landmarks += w.screen->collapseButton();
    qsizetype last = -1;
    for (auto* mark : landmarks) {
        const qsizetype at = forward.indexOf(mark);
        EXPECT_GT(at, last) << describe(mark).toStdString() << " in " << shown;
        last = std::max(last, at);
    }
    EXPECT_EQ(forward.size(), landmarks.size()) << shown;
    // No stop for what a person does not see or cannot use by keys.
    for (auto* v : forward) {
        EXPECT_TRUE(v->isVisible()) << describe(v).toStdString();
        EXPECT_FALSE(qobject_cast<QScrollBar*>(v)) << shown;
    }

    // Shift+Tab walks the same stops backwards.
    QList<QWidget*> backward = w.walk(false);
    ASSERT_FALSE(backward.isEmpty());
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward) << describeAll(backward).join(QStringLiteral(", ")).toStdString();
}

TEST(WorkspaceKeyboardTest, FocusedHeaderAndFooterButtonsActOnSpaceAndEnter)
{
    struct Case {
        const char* name;
        int key;
    };
    for (const Case c : {Case{"space", Qt::Key_Space}, Case{"enter", Qt::Key_Return}}) {
        SCOPED_TRACE(c.name);
        WorkspaceHarness h;
        h.sync->set(syncOn());
        auto& screen = h.mount(1000, 700);
        // Each button is reached with Tab from its neighbour.
        const auto tabFrom = [&](QWidget* from, bool forward) {
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            h.settle([] { return true; });
        };
        tabFrom(screen.searchField(), false);
        ASSERT_EQ(QApplication::focusWidget(), screen.appIconButton());
        h.pressKey(c.key);
        EXPECT_TRUE(h.menuLabels().contains(QStringLiteral("Settings")))
            << h.menuLabels().join(",").toStdString();
        h.pressKey(Qt::Key_Escape);
        EXPECT_TRUE(h.settle([&] { return h.menuLabels().isEmpty(); }));
        // The focus is back on the button the menu came from.
        EXPECT_EQ(QApplication::focusWidget(), screen.appIconButton());

        tabFrom(screen.searchField(), true);
        ASSERT_EQ(QApplication::focusWidget(), screen.newItemButton());
        h.pressKey(c.key);
        // The new note's rename takes the focus once the note is written: Escape ends it.
        EXPECT_TRUE(h.settle(
            [&] { return h.tree().notes().size() == 1 && h.list().renameField()->hasFocus(); }));
        h.pressKey(Qt::Key_Escape);

        auto* footer = screen.visibleTree()->footer();
        tabFrom(&h.list(), true);
        ASSERT_EQ(QApplication::focusWidget(), footer);
        h.pressKey(c.key);
        EXPECT_EQ(h.sync->syncs, 1);
    }
}

TEST(WorkspaceKeyboardTest, DownInTheSearchBoxEntersTheTreeAndUpFromItsFirstRowReturns)
{
    WorkspaceHarness h;
    const auto note = h.note(QStringLiteral("Alpha"));
    h.note(QStringLiteral("Beta"), std::nullopt, 5);
    auto& screen = h.mount(1000, 700);
    screen.searchField()->setFocus(Qt::TabFocusReason);
    h.pressKey(Qt::Key_Down);
    EXPECT_TRUE(h.list().hasFocus());
    EXPECT_TRUE(h.tree().cursorOnFirstItem());
    h.pressKey(Qt::Key_Down);
    EXPECT_FALSE(h.tree().cursorOnFirstItem());
    EXPECT_TRUE(h.list().hasFocus());
    h.pressKey(Qt::Key_Up);
    EXPECT_TRUE(h.list().hasFocus());
    h.pressKey(Qt::Key_Up);
    EXPECT_TRUE(screen.searchField()->hasFocus());

    // With a query, Down enters the results.
    QTest::keyClicks(screen.searchField(), QStringLiteral("Alp"));
    h.settle([] { return true; });
    h.advance(300);
    ASSERT_TRUE(h.settle([&] { return h.rows() == QStringList{QStringLiteral("Alpha")}; }));
    h.pressKey(Qt::Key_Down);
    EXPECT_TRUE(h.list().hasFocus());
    h.pressKey(Qt::Key_Return);
    EXPECT_TRUE(h.settle(
        [&] { return screen.editorPanel() && screen.editorPanel()->noteId() == note.id; }));
}

TEST(WorkspaceKeyboardTest, ChoosingATabByClickOrKeysPutsTheTypingInThatNote)
{
    OpenWorkspace w;
    auto* bar = w.screen->tabBar();
    ASSERT_EQ(bar->notes().size(), 2);
    // A click on "First": its editor takes the keys, not the search box.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_TRUE(w.until([&] { return isIn(QApplication::focusWidget(), w.editorOf(w.first.id)); }))
        << describe(QApplication::focusWidget()).toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    w.settle();
    EXPECT_EQ(w.screen->searchField()->text(), "");
    EXPECT_TRUE(w.panel()->documentJson().contains(QStringLiteral("typed")));

    // From the keyboard: the strip's cursor starts on the tab in front; Right and Space.
    bar->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(bar->keyboardIndex(), 0);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->keyboardIndex(), 1);
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_TRUE(w.until([&] { return isIn(QApplication::focusWidget(), w.editorOf(w.second.id)); }))
        << describe(QApplication::focusWidget()).toStdString();

    // A note without a title asks for one first.
    const auto untitled = w.h.note(QString());
    w.h.reload();
    w.h.clickRow(untitled.id);
    int untitledTab = -1;
    for (int i = 0; i < bar->notes().size(); ++i) {
        if (bar->notes()[i].id == untitled.id) {
            untitledTab = i;
        }
    }
    ASSERT_GE(untitledTab, 0);
    // Back to "First", then to the new note by its tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    w.until([&] { return w.editorOf(w.first.id) != nullptr; });
    w.screen->searchField()->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(untitledTab).center());
    EXPECT_TRUE(w.until([&] { return w.panel()->titleField()->hasFocus(); }))
        << describe(QApplication::focusWidget()).toStdString();
}

namespace {

// The open menu of the window `w` is in, or null.
ContextMenuPanel* openMenu(QWidget* w)
{
    auto* host = scrivlet::OverlayHost::find(w);
    auto* entry = host ? host->topEntry() : nullptr;
    return entry ? qobject_cast<ContextMenuPanel*>(entry->content()) : nullptr;
}

// The labels the open menu cuts; a title row may be cut only once it asks for its widest.
QStringList cutLabels(ContextMenuPanel* panel)
{
    QStringList cut;
    for (auto* row : panel->findChildren<MenuRow*>()) {
        const bool capped = qobject_cast<MenuHeaderRow*>(row) &&
                            row->sizeHint().width() >= MenuHeaderRow::kMaxWidth;
        if (row->isVisible() && row->labelCut() && !capped) {
            cut << row->label();
        }
    }
    return cut;
}

} // namespace

TEST(MenuWidthTest, TableRowAndColumnMenusShowTheirWholeLabels)
{
    for (const bool row : {true, false}) {
        SCOPED_TRACE(row ? "row" : "column");
        TableEditorFixture f({tableNode({{"a", "b"}, {"c", "d"}}), scrivlet::paragraphNode()});
        f.select({0, 2, 0});
        TableHandle* handle = row ? f.table()->rowHandle() : f.table()->columnHandle();
        ASSERT_TRUE(handle);
        QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
        f.settle();
        ASSERT_TRUE(f.menu());
        EXPECT_EQ(cutLabels(f.menu()), QStringList());
    }
}

TEST(MenuWidthTest, WorkspaceMenusShowTheirWholeLabelsAndCutOnlyALongTitle)
{
    WorkspaceHarness h;
    const auto shortTitle = h.note(QStringLiteral("HTML paste library"));
    const auto longTitle = h.note(QStringLiteral("A very long note title that goes on and on past "
                                                 "any width a menu should take"));
    auto& screen = h.mount(1000, 700);
    const auto closeMenu = [&] {
        scrivlet::OverlayHost::find(h.window.get())->removeAll();
        h.settle([] { return true; });
    };
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"note", [&] { h.clickRow(shortTitle.id, Qt::RightButton); }},
        {"app", [&] { QTest::mouseClick(screen.appIconButton(), Qt::LeftButton); }},
        {"new item",
         [&] {
             screen.newItemButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(screen.newItemButton(), Qt::Key_Menu);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        h.settle([] { return true; });
        ContextMenuPanel* menu = openMenu(h.window.get());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(cutLabels(menu), QStringList());
        closeMenu();
    }

    // A long title is cut at the title's widest, the menu no wider than that.
    h.clickRow(longTitle.id, Qt::RightButton);
    ContextMenuPanel* menu = openMenu(h.window.get());
    ASSERT_NE(menu, nullptr);
    auto* title = menu->findChild<MenuHeaderRow*>();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->labelCut());
    EXPECT_EQ(cutLabels(menu), QStringList());
    EXPECT_LE(menu->width(), MenuHeaderRow::kMaxWidth + 2);
}

namespace {

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           60;
}

struct MarkPixels {
    int changed = 0; // pixels that differ between the two grabs
    int primary = 0; // of those, pixels drawn in the primary colour with the focus
};

// `control` grabbed with the keyboard focus and again once `elsewhere` holds it.
MarkPixels markPixels(QWidget* control, QWidget* elsewhere, const std::function<void()>& settle)
{
    control->setFocus(Qt::TabFocusReason);
    settle();
    const QImage on = control->grab().toImage();
    elsewhere->setFocus(Qt::TabFocusReason);
    settle();
    const QImage off = control->grab().toImage();
    const QColor primary = AppColorsContext::colors(control).primary;
    MarkPixels out;
    for (int y = 0; y < on.height(); ++y) {
        for (int x = 0; x < on.width(); ++x) {
            const QColor a = on.pixelColor(x, y);
            if (!near(a, off.pixelColor(x, y))) {
                ++out.changed;
                out.primary += near(a, primary) ? 1 : 0;
            }
        }
    }
    return out;
}

} // namespace

TEST(FocusMarkTest, EveryKindOfControlShowsAMarkInBothThemesWhenTheKeyboardFocusesIt)
{
    OpenWorkspace w;
    auto* panel = w.panel();
    ASSERT_NE(panel, nullptr);
    QWidget* toolbarButton = panel->toolbar()->findChild<ToolbarIconButton*>();
    struct Case {
        const char* name;
        QWidget* control;
        bool filled; // no primary ring: a ring inside a filled button, or a fill of its own
    };
    const Case cases[] = {
        {"app icon", w.screen->appIconButton(), false},
        {"new item", w.screen->newItemButton(), true},
        {"search box", w.screen->searchField(), false},
        {"tree", &w.h.list(), false},
        {"sync footer", w.screen->visibleTree()->footer(), false},
        {"tab strip", w.screen->tabBar(), false},
        {"toolbar button", toolbarButton, false},
        // The title shows its focus by its fill.
        {"title", panel->titleField(), true},
    };
    for (const bool dark : {true, false}) {
        w.h.setDark(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            ASSERT_NE(c.control, nullptr);
            QWidget* elsewhere = c.control == w.screen->appIconButton()
                                     ? w.screen->newItemButton()
                                     : static_cast<QWidget*>(w.screen->appIconButton());
            const MarkPixels mark = markPixels(c.control, elsewhere, [&] { w.settle(); });
            // At least a line around a small control, the outline of a row or tab, or a fill.
            EXPECT_GE(mark.changed, 60);
            if (!c.filled) {
                EXPECT_GE(mark.primary, 40);
            }
        }
    }

    // A click gives the focus without a mark.
    QTest::mouseClick(w.screen->searchField(), Qt::LeftButton);
    EXPECT_EQ(FocusMarks::markedControl(), nullptr);
    QTest::keyClick(w.screen->searchField(), Qt::Key_Tab);
    EXPECT_EQ(FocusMarks::markedControl(), QApplication::focusWidget());
}

TEST(FocusMarkTest, FieldsAndButtonsOfTheUnlockScreenShowTheMark)
{
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget window;
        AppColorsContext::attach(&window, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        auto* layout = new QVBoxLayout(&window);
        auto* screen = new UnlockScreen([](QString) -> QCoro::Task<void> { co_return; }, true,
                                        false, {}, std::nullopt);
        layout->addWidget(screen);
        window.resize(700, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto settle = [] { QCoreApplication::processEvents(); };
        // A typed password enables the button.
        screen->passwordField()->lineEdit()->setText(QStringLiteral("secret"));
        ASSERT_TRUE(screen->submitButton()->isEnabled());
        const MarkPixels field =
            markPixels(screen->passwordField(), screen->submitButton(), settle);
        EXPECT_GE(field.primary, 100);
        const MarkPixels submit =
            markPixels(screen->submitButton(), screen->passwordField(), settle);
        EXPECT_GE(submit.changed, 100);
        const MarkPixels link =
            markPixels(screen->forgotPasswordButton(), screen->passwordField(), settle);
        EXPECT_GE(link.primary, 60);
    }
}

namespace {

// The root view over a new vault, driven by keys alone.
struct KeyboardOnly {
    VaultFixture vault;
    std::unique_ptr<VarnelApp> app;

    KeyboardOnly()
    {
        vault.autoAdvanceTimers();
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        app = std::make_unique<VarnelApp>(vault.container());
        app->resize(1100, 760);
        app->show();
        app->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
    ~KeyboardOnly()
    {
        app.reset();
        VaultFixture::drainEvents();
    }
    AppStatus status() { return vault.state().status(); }
    template <typename T> T* page() { return qobject_cast<T*>(app->pages()->currentPage()); }
    template <typename T> T* home() { return qobject_cast<T*>(app->homePage()); }
    static bool wait(const std::function<bool()>& condition) { return test::waitUntil(condition); }
    QWidget* focus() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : app.get();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), Qt::Key(key), modifiers);
        QTest::qWait(1);
    }
    void type(const QString& text)
    {
        QTest::keyClicks(focus(), text);
        QTest::qWait(1);
    }
    // Presses Tab until `target` has the focus; an editor is left with Escape and Tab.
    bool tabTo(const QWidget* target)
    {
        for (int i = 0; i < 60 && !isIn(QApplication::focusWidget(), target); ++i) {
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
                if (qobject_cast<scrivlet::ScrivletEditor*>(w)) {
                    press(Qt::Key_Escape);
                    break;
                }
            }
            press(Qt::Key_Tab);
            // Every stop is a control: a page's scroll area with nothing to scroll is none.
            EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
                << describe(QApplication::focusWidget()).toStdString();
        }
        return isIn(QApplication::focusWidget(), target);
    }
    // With a menu open: Down until the entry `label` is highlighted, then Return.
    bool choose(const QString& label)
    {
        for (int i = 0; i < 20; ++i) {
            if (focus()->objectName() == QStringLiteral("action:") + label) {
                press(Qt::Key_Return);
                return true;
            }
            press(Qt::Key_Down);
        }
        return false;
    }
};

} // namespace

TEST(KeyboardOnlyTest, SetUpWriteTwoNotesSwitchSearchOpenSettingsAndLock)
{
    KeyboardOnly k;
    ASSERT_TRUE(k.wait([&] { return k.home<SetupWelcomeScreen>() != nullptr; }));
    auto* welcome = k.home<SetupWelcomeScreen>();
    // The first Tab marks "Create new vault", and Space presses what is marked.
    k.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), welcome->createButton());
    EXPECT_EQ(FocusMarks::markedControl(), welcome->createButton());
    k.press(Qt::Key_Space);
    ASSERT_NE(k.page<NewVaultScreen>(), nullptr);
    // Escape goes back, to the button that opened the page.
    k.press(Qt::Key_Escape);
    ASSERT_TRUE(k.wait([&] { return k.page<SetupWelcomeScreen>() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), welcome->createButton());
    k.press(Qt::Key_Return);
    auto* intro = k.page<NewVaultScreen>();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(k.tabTo(intro->button()));
    k.press(Qt::Key_Space);

    ASSERT_TRUE(k.wait([&] { return k.home<SeedDisplayScreen>() != nullptr; }));
    const QStringList words = k.vault.bootstrap().wizard().words.value();
    ASSERT_TRUE(k.tabTo(k.home<SeedDisplayScreen>()->confirmButton()));
    k.press(Qt::Key_Space);
    ASSERT_TRUE(k.wait([&] { return k.home<SeedVerificationScreen>() != nullptr; }));
    auto* check = k.home<SeedVerificationScreen>();
    ASSERT_TRUE(k.tabTo(check->field(0)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(isIn(QApplication::focusWidget(), check->field(i)));
        k.type(words[check->verifyIndices()[i]]);
        k.press(i < 2 ? Qt::Key_Tab : Qt::Key_Return);
    }

    ASSERT_TRUE(k.wait([&] { return k.home<UnlockScreen>() != nullptr; }));
    auto* create = k.home<UnlockScreen>();
    ASSERT_TRUE(k.tabTo(create->passwordField()));
    k.type(QStringLiteral("correct horse"));
    k.press(Qt::Key_Tab);
    EXPECT_TRUE(isIn(QApplication::focusWidget(), create->confirmField()));
    k.type(QStringLiteral("correct horse"));
    k.press(Qt::Key_Return);
    ASSERT_TRUE(k.wait([&] { return k.status() == AppStatus::authenticated; }));
    ASSERT_TRUE(k.wait([&] { return k.home<AutoLockListener>() != nullptr; }));
    auto* workspace = qobject_cast<NotesListScreen*>(k.home<AutoLockListener>()->child());
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(k.wait([&] {
        return workspace->visibleTree() && workspace->visibleTree()->state()->hasLoaded();
    }));

    // Two notes, each named in the tree and written in its editor.
    QStringList ids;
    for (const QString& title : {QStringLiteral("Groceries"), QStringLiteral("Chores")}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(k.tabTo(workspace->newItemButton()));
        const auto before = workspace->visibleTree()->state()->notes().size();
        k.press(Qt::Key_Space);
        ASSERT_TRUE(k.wait([&] {
            return workspace->visibleTree()->state()->notes().size() == before + 1 &&
                   workspace->visibleTree()->list()->renameField()->hasFocus();
        }));
        k.press(Qt::Key_A, Qt::ControlModifier);
        k.type(title);
        k.press(Qt::Key_Return);
        // The workspace gives each active note a pane of its own: it is read on every check.
        ASSERT_TRUE(k.wait([&] {
            auto* shown = workspace->editorPanel();
            return shown && shown->view() == NoteEditorPanel::View::editor && shown->note() &&
                   shown->note()->title == title;
        }));
        auto* panel = workspace->editorPanel();
        ids << *panel->noteId();
        ASSERT_TRUE(k.tabTo(panel->editor()));
        k.type(title == QStringLiteral("Groceries") ? QStringLiteral("milk and bread")
                                                    : QStringLiteral("sweep the floor"));
        EXPECT_TRUE(panel->documentJson().contains(QStringLiteral("milk")) ||
                    panel->documentJson().contains(QStringLiteral("sweep")));
    }

    // Back to the first through the tab strip.
    ASSERT_TRUE(k.tabTo(workspace->tabBar()));
    k.press(Qt::Key_Home);
    k.press(Qt::Key_Return);
    ASSERT_TRUE(k.wait([&] {
        return workspace->editorPanel()->noteId() == ids[0] &&
               isIn(QApplication::focusWidget(), workspace->editorPanel()->editor());
    }));
    EXPECT_TRUE(workspace->editorPanel()->documentJson().contains(QStringLiteral("milk")));

    // Search, and open the result from the keyboard.
    ASSERT_TRUE(k.tabTo(workspace->searchField()));
    k.type(QStringLiteral("Chor"));
    ASSERT_TRUE(
        k.wait([&] { return workspace->visibleTree()->state()->searchResults().size() == 1; }));
    k.press(Qt::Key_Down);
    k.press(Qt::Key_Return);
    ASSERT_TRUE(k.wait([&] { return workspace->editorPanel()->noteId() == ids[1]; }));

    // Settings from the app menu; Escape comes back.
    ASSERT_TRUE(k.tabTo(workspace->appIconButton()));
    k.press(Qt::Key_Space);
    ASSERT_TRUE(k.choose(QStringLiteral("Settings")));
    ASSERT_TRUE(k.wait([&] { return k.page<SettingsScreen>() != nullptr; }));
    // The theme from its list: the rebuilt list keeps the focus and its mark.
    const auto themeList = [&]() -> QWidget* {
        for (auto* row : k.page<SettingsScreen>()->findChildren<SettingRow*>()) {
            if (row->title() == QStringLiteral("Theme") && row->isVisible()) {
                return row->control();
            }
        }
        return nullptr;
    };
    ASSERT_NE(themeList(), nullptr);
    ASSERT_TRUE(k.tabTo(themeList()));
    k.press(Qt::Key_Space);
    ASSERT_TRUE(k.choose(QStringLiteral("Dark")));
    ASSERT_TRUE(k.wait([&] {
        auto* list = qobject_cast<StyledDropdown*>(themeList());
        return list && list->currentText() == QStringLiteral("Dark");
    }));
    EXPECT_EQ(QApplication::focusWidget(), themeList());
    EXPECT_EQ(FocusMarks::markedControl(), themeList());
    k.press(Qt::Key_Escape);
    ASSERT_TRUE(k.wait([&] { return k.page<AutoLockListener>() != nullptr; }));

    // Lock.
    ASSERT_TRUE(k.tabTo(workspace->appIconButton()));
    k.press(Qt::Key_Return);
    ASSERT_TRUE(k.choose(QStringLiteral("Lock")));
    ASSERT_TRUE(k.wait([&] { return k.status() == AppStatus::unauthenticated; }));
    // The lock is finished first: this clock passes every timed wait at once, so an unlock
    // would stop waiting for a lock still closing the vault and run alongside it.
    ASSERT_TRUE(k.wait([&] { return !k.vault.state().hasPendingLock(); }));

    // Unlocked again, the workspace holds the focus: Ctrl+K reaches the search box at once.
    const auto unlockScreen = [&]() -> UnlockScreen* {
        auto* gate = k.home<UnauthenticatedGate>();
        return gate ? qobject_cast<UnlockScreen*>(gate->screen()) : nullptr;
    };
    ASSERT_TRUE(k.wait(
        [&] { return unlockScreen() && unlockScreen()->passwordField()->lineEdit()->hasFocus(); }));
    k.type(QStringLiteral("correct horse"));
    k.press(Qt::Key_Return);
    ASSERT_TRUE(k.wait([&] { return k.home<AutoLockListener>() != nullptr; }))
        << (unlockScreen() ? unlockScreen()->errorMessage().value_or(QStringLiteral("no error"))
                           : QStringLiteral("no unlock screen"))
               .toStdString();
    k.press(Qt::Key_K, Qt::ControlModifier);
    auto* again = qobject_cast<NotesListScreen*>(k.home<AutoLockListener>()->child());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->searchField()->hasFocus())
        << describe(QApplication::focusWidget()).toStdString();
}
