#pragma once

#include "core/widgets/file_dialogs.h"
#include "fake_timer_source.h"
#include "features/settings/presentation/settings_screen.h"
#include "shell/varnel_app.h"
#include "test_account_server.h"
#include "vault_fixture.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QFileDialog;

namespace varnel {
class AppButton;
class ConfirmDialog;
class ModalDialog;
class SettingRow;
} // namespace varnel

namespace varnel::test {

/// Save and open dialogs that answer what the test set, and note the auto-lock counter while
/// each is "open".
class ScriptedFileDialogs final : public FileDialogs
{
public:
    struct Call {
        QString title;
        QString proposedName;
        QStringList extensions;
        int suppressWhileOpen = 0;
    };

    /// The next answers, used in order; none is a cancel.
    std::vector<std::optional<QString>> answers;
    std::vector<Call> calls;

protected:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget* parent, QString title,
                                                    QString proposedName,
                                                    QStringList extensions) override;
    QCoro::Task<std::optional<QString>> askOpenPath(QWidget* parent, QString title,
                                                    QStringList extensions) override;

private:
    std::optional<QString> next(Call call);
};

/// The real (Qt's own) file dialog open over `window`, once it shows (the export builds the
/// file first); null when none shows.
QFileDialog* openFileDialog(QWidget& window);
/// Answers a real file dialog as a person does: types `name` into its file-name field and
/// presses Save or Open, or presses Cancel when there is no name.
void answerFileDialog(QFileDialog* dialog, const std::optional<QString>& name);

/// An unlocked vault in the application's root view, with manual view timers, scripted file
/// dialogs and, when asked, a loopback account server in the settings file.
class SettingsHarness
{
public:
    static const QString kPassword;

    explicit SettingsHarness(bool withServer = false);
    ~SettingsHarness();

    ProviderContainer& container() { return vault.container(); }
    /// Pushes the settings screen and shows `section`; the window is `width` wide.
    SettingsScreen& open(SettingsSection section, int width = 1000);
    /// Lets queued work, zero-length timers and database work run until `condition` holds.
    bool settle(const std::function<bool()>& condition);
    void shoot(const QString& name);

    /// The visible row with this title in the current page, or null.
    SettingRow* row(const QString& title);
    /// The visible button with this label anywhere in the window (dialogs included), or null.
    AppButton* button(const QString& label);
    void click(QWidget* widget);
    /// The dialog of this type on top of the overlay, or null.
    template <typename T> T* dialog();
    ConfirmDialog* confirmDialog();
    /// Clicks the scrim outside the top dialog.
    void clickOutsideDialog();
    /// The newest transient message, or "".
    QString lastMessage();
    void chooseMenu(const QString& label);

    VaultFixture vault;
    scrivlet::test::FakeTimerSource timers;
    ScriptedFileDialogs files;
    std::unique_ptr<TestAccountServer> server;
    QStringList words;
    std::unique_ptr<VarnelApp> app;
    SettingsScreen* screen = nullptr;

private:
    QWidget* topOverlayContent();
};

template <typename T> T* SettingsHarness::dialog()
{
    return qobject_cast<T*>(topOverlayContent());
}

} // namespace varnel::test
