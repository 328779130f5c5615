#include "settings_harness.h"

#include "core/theme/app_fonts.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "list_and_overlay/overlay_host.h"
#include "remote_account.h"
#include "screenshot.h"
#include "test_app.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel::test {

const QString SettingsHarness::kPassword = QStringLiteral("correct horse battery");

// Answers are used up front to back, and once none are left the result is nullopt. With two
// answers and three calls, the third gets nullopt, yet all three calls are recorded.
std::optional<QString> ScriptedFileDialogs::next(Call call)
{
    // Sampled while the request is being handled, because the caller may change the flag once it
    // has its answer.
    call.suppressWhileOpen = suppressAutoLockNotifier().value();
    calls.push_back(std::move(call));
    if (answers.empty()) {
        return std::nullopt;
    }
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::askSavePath(QWidget*, QString title,
                                                                     QString proposedName,
                                                                     QStringList extensions)
{
    co_return next({title, proposedName, extensions});
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::askOpenPath(QWidget*, QString title,
                                                                     QStringList extensions)
{
    co_return next({title, QString(), extensions});
}

QFileDialog* openFileDialog(QWidget& window)
{
    QFileDialog* found = nullptr;
    waitUntil([&] {
        found = window.findChild<QFileDialog*>();
        return found && found->isVisible();
    });
    // The wait can end without success, so visibility is tested again; a null result then fails
    // the first assertion in answerFileDialog().
    return found && found->isVisible() ? found : nullptr;
}

// Passing nullopt presses Cancel; a name is entered and accepted.
void answerFileDialog(QFileDialog* dialog, const std::optional<QString>& name)
{
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    if (!name) {
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return;
    }
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Typed in one go: keys would open the field's completer, whose popup takes the next click.
    field->setText(*name);
    // The button box is asked for the button that fits the dialog's mode, as a save dialog is
    // confirmed with Save and an open dialog with Open.
    const auto accept = dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                        : QDialogButtonBox::Open;
    QTest::mouseClick(box->button(accept), Qt::LeftButton);
}

SettingsHarness::SettingsHarness(bool withServer)
{
    AppFonts::load();
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    vault.autoAdvanceTimers();
    // Must come before VarnelApp is built from this container, so that what it creates reads the
    // timers that settle() advances.
    container().overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider, &timers);
    if (withServer) {
        TestAccountServer::Limits limits;
        limits.maxRequests = 5000;
        server = std::make_unique<TestAccountServer>(limits);
        configureServer(vault, server->baseUrl());
    }
    words = vault.setUpThroughWizard(kPassword);
    VaultFixture::drainEvents();
    FileDialogs::setCurrent(&files);
    app = std::make_unique<VarnelApp>(container());
    app->resize(1000, 720);
    app->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    settle([] { return true; });
}

SettingsHarness::~SettingsHarness()
{
    // The static pointer to `files` is cleared before that member is destroyed. The window then
    // goes explicitly, while the other members it may use are still alive.
    FileDialogs::setCurrent(nullptr);
    app.reset();
    VaultFixture::drainEvents();
}

// The section is selected only in the wide layout; in a narrow window the argument has no effect.
// The first settle() lets the new width reach the screen before isWide() is asked.
SettingsScreen& SettingsHarness::open(SettingsSection section, int width)
{
    app->resize(width, 720);
    screen = new SettingsScreen(container());
    app->pages()->push(screen);
    settle([] { return true; });
    if (screen->isWide()) {
        screen->selectSection(section);
    }
    settle([] { return true; });
    return *screen;
}

// Returns whether the condition was met during the wait. Passing a condition that is already true
// is the way to just flush pending work.
bool SettingsHarness::settle(const std::function<bool()>& condition)
{
    const bool met = waitUntil([&] {
        timers.advance(0);
        return condition();
    });
    // Further rounds run even after success, because an event can start a zero-delay timer whose
    // callback posts another event. Advancing by 0 adds no time.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        timers.advance(0);
    }
    return met;
}

void SettingsHarness::shoot(const QString& name)
{
    saveThemedScreenshots(*app, name, [this] { settle([] { return true; }); });
}

// Looks only at the current page and skips hidden rows, so a row in an overlay or on a covered
// page gives null.
SettingRow* SettingsHarness::row(const QString& title)
{
    for (auto* row : app->pages()->currentPage()->findChildren<SettingRow*>()) {
        if (row->title() == title && row->isVisible()) {
            return row;
        }
    }
    return nullptr;
}

AppButton* SettingsHarness::button(const QString& label)
{
    AppButton* found = nullptr;
    for (auto* b : app->findChildren<AppButton*>()) {
        if (b->text() == label && b->isVisible()) {
            found = b; // the last one: overlays are created after the page
        }
    }
    return found;
}

// A failed assertion leaves only this function, so the calling test carries on after it.
void SettingsHarness::click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle([] { return true; });
}

QWidget* SettingsHarness::topOverlayContent()
{
    auto* host = scrivlet::OverlayHost::find(app.get());
    if (!host) {
        return nullptr;
    }
    // Transient messages are not modal and may lie above the dialog.
    QWidget* modal = nullptr;
    // There is no early exit: the last visible modal entry in child order wins, so a dialog opened
    // from another dialog is the one returned.
    for (auto* entry : host->findChildren<scrivlet::OverlayEntry*>()) {
        if (entry->options().modal && entry->content() && entry->isVisible()) {
            modal = entry->content();
        }
    }
    return modal;
}

ConfirmDialog* SettingsHarness::confirmDialog()
{
    return dialog<ConfirmDialog>();
}

void SettingsHarness::clickOutsideDialog()
{
    auto* host = scrivlet::OverlayHost::find(app.get());
    ASSERT_NE(host, nullptr);
    auto* entry = host->topEntry();
    ASSERT_NE(entry, nullptr);
    // The point is in the entry's own coordinates, close to its top left corner, where a centred
    // dialog does not reach.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(4, 4));
    settle([] { return true; });
}

QString SettingsHarness::lastMessage()
{
    auto* host = scrivlet::OverlayHost::find(app.get());
    if (!host) {
        return {};
    }
    // The last message found wins. An empty result also stands for no overlay host or no message.
    QString text;
    for (auto* message : host->findChildren<QWidget*>(QStringLiteral("transientMessage"))) {
        text = message->property("messageText").toString();
    }
    return text;
}

void SettingsHarness::chooseMenu(const QString& label)
{
    auto* host = scrivlet::OverlayHost::find(app.get());
    ASSERT_NE(host, nullptr);
    for (auto* row : host->findChildren<MenuActionRow*>()) {
        if (row->label() == label) {
            QTest::mouseClick(row, Qt::LeftButton);
            settle([] { return true; });
            // Leaves the loop at once, since handling the click may close the menu and delete the
            // rows still in the list.
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
}

} // namespace varnel::test
