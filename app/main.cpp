#include "core/crypto/sodium_library.h"
#include "core/providers/app_settings_notifier.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/utils/exceptions.h"
#include "core/widgets/placeholder_window.h"

#include <QApplication>
#include <QDebug>

#include <exception>
#include <optional>

namespace {

// QCoro::waitFor does not return when its task throws, so the outcome is caught here.
QCoro::Task<void> loadAppSettings(std::shared_ptr<varnel::SettingsFile> file,
                                  std::optional<varnel::AppSettings>* result,
                                  std::exception_ptr* failure)
{
    try {
        result->emplace(co_await varnel::AppSettingsNotifier::loadInitial(file));
    } catch (...) {
        *failure = std::current_exception();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));

    varnel::ProviderContainer providers;
    try {
        const auto sodium = varnel::initSodium();
        providers.overrideWithValue(varnel::sodiumProvider, sodium);

        std::optional<varnel::AppSettings> appSettings;
        std::exception_ptr failure;
        QCoro::waitFor(
            loadAppSettings(providers.read(varnel::settingsFileProvider), &appSettings, &failure));
        if (failure) {
            std::rethrow_exception(failure);
        }
        providers.overrideWithValue(varnel::appSettingsProvider, *appSettings);
    } catch (const std::exception& e) {
        qCritical().noquote() << varnel::errorText(e);
        return 1;
    }

    varnel::PlaceholderWindow window;
    window.show();
    return QApplication::exec();
}
