#include "core/crypto/sodium_library.h"
#include "core/providers/app_settings_notifier.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/utils/async.h"
#include "core/utils/exceptions.h"
#include "core/widgets/placeholder_window.h"

#include <QApplication>
#include <QDebug>


int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));

    varnel::ProviderContainer providers;
    try {
        const auto sodium = varnel::initSodium();
        providers.overrideWithValue(varnel::sodiumProvider, sodium);

        // The "app" section is read once, before the interface starts.
        auto appSettings = varnel::blockingWait(
            varnel::AppSettingsNotifier::loadInitial(providers.read(varnel::settingsFileProvider)));
        providers.overrideWithValue(varnel::appSettingsProvider, appSettings);
    } catch (const std::exception& e) {
        qCritical().noquote() << varnel::errorText(e);
        return 1;
    }

    varnel::PlaceholderWindow window;
    window.show();
    return QApplication::exec();
}
