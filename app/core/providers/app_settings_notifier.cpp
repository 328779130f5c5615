/*
 * Builds the application settings from the stored section for start-up and falls back to the
 * defaults when that section cannot be used.
 */
#include "core/providers/app_settings_notifier.h"

#include "core/utils/exceptions.h"

namespace varnel {

AppSettingsNotifier::AppSettingsNotifier(ProviderContainer& container)
    : SettingsNotifier(container, appSettingsProvider)
{}

QCoro::Task<AppSettings> AppSettingsNotifier::loadInitial(std::shared_ptr<SettingsFile> file)
{
    const auto root = co_await file->read();
    const auto* section = sectionIn(root);
    if (section == nullptr) {
        co_return AppSettings{};
    }
    // One bad member gives up the whole section: members that were read before it are not kept.
    try {
        co_return AppSettings::fromJson(*section);
    } catch (const Error&) {
        co_return AppSettings{};
    }
}

const ProviderKey<AppSettings> appSettingsProvider{QStringLiteral("appSettingsProvider"),
                                                   [](ProviderRef&) { return AppSettings{}; }};

} // namespace varnel
