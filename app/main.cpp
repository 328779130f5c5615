#include "core/crypto/sodium_library.h"
#include "core/providers/app_settings_notifier.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/storage/database_options.h"
#include "core/storage/open_databases.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/exceptions.h"
#include "core/utils/instance_lock.h"
#include "core/utils/startup_locale.h"
#include "extensions/keyboard/keybinding.h"
#include "infra/qt/desktop_services.h"
#include "shell/varnel_app.h"
#include "varnel_version.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>

namespace {

/// Closes the databases still open when it goes, after everything that could write to them.
struct DatabasesClosedAtExit {
    DatabasesClosedAtExit() = default;
    DatabasesClosedAtExit(const DatabasesClosedAtExit&) = delete;
    DatabasesClosedAtExit& operator=(const DatabasesClosedAtExit&) = delete;
    ~DatabasesClosedAtExit() { varnel::blockingWait(varnel::closeOpenDatabases()); }
};

} // namespace

int main(int argc, char** argv)
{
    // 1. The toolkit.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QString::fromLatin1(varnel::varnelVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(varnel::varnelAppId));
    // The editor reaches the clipboard, the browser and the file dialog through these.
    scrivlet::installDesktopServices();

    // One process per vault, before anything of it is read: a second start leaves the data
    // folder as the first one has it.
    const varnel::InstanceLock instance(varnel::DatabaseOptions{}.dataRootIfAvailable());
    if (!instance.isHeld()) {
        qWarning().noquote() << varnel::InstanceLock::alreadyRunningMessage();
        QMessageBox::information(nullptr, QStringLiteral("Varnel"),
                                 varnel::InstanceLock::alreadyRunningMessage());
        return 1;
    }

    // A quit with the vault unlocked leaves its databases open: they close here, once the
    // window and the providers (declared after this) are gone, and before the process's exit.
    const DatabasesClosedAtExit databasesClosed;
    varnel::ProviderContainer providers;
    try {
        // 2. Bare-digit aliases in the editor's key-name table (its names are already lower
        // case), so that key strings such as "ctrl+1" resolve.
        scrivlet::extendKeyToCodeMappingWithDigits();
        // 3–4. The default formatting locale from the regional format (Qt carries the date data
        // of every locale, so there is nothing to load).
        QLocale::setDefault(QLocale(varnel::formattingLocaleName(varnel::regionalFormatLocale())));
        // 5. Fonts, with Orbitron 800 resolved before the first screen.
        varnel::AppFonts::load();
        QFontDatabase::font(varnel::AppFonts::brand(), QString(), 42);
        (void)varnel::AppFonts::font(varnel::AppFonts::brand(), 52, 800);
        // 6. libsodium.
        const auto sodium = varnel::initSodium();
        providers.overrideWithValue(varnel::sodiumProvider, sodium);
        // 7. The "app" section, read once before the interface starts.
        auto appSettings = varnel::blockingWait(
            varnel::AppSettingsNotifier::loadInitial(providers.read(varnel::settingsFileProvider)));
        providers.overrideWithValue(varnel::appSettingsProvider, appSettings);
    } catch (const std::exception& e) {
        qCritical().noquote() << "Start-up failed:" << varnel::errorText(e);
        QMessageBox::critical(nullptr, QStringLiteral("Varnel"),
                              QStringLiteral("Varnel could not start: ") +
                                  varnel::errorDisplayText(e));
        return 1;
    }

    // 8. The interface.
    varnel::AppTheme::applyToApplication(varnel::AppTheme::darkTheme());
    varnel::VarnelApp window(providers);
    window.show();
    return QApplication::exec();
}
