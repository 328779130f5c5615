#include "core/providers/app_settings_notifier.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"

#include <QDebug>

namespace varnel {

AppSettingsNotifier::AppSettingsNotifier(ProviderContainer& container) : m_container(container) {}

QCoro::Task<AppSettings> AppSettingsNotifier::loadInitial(std::shared_ptr<SettingsFile> file)
{
    const auto root = co_await file->read();
    const auto it = root.find("app");
    if (it == root.end() || !it->is_object()) {
        co_return AppSettings{};
    }
    try {
        co_return AppSettings::fromJson(*it);
    } catch (const Error&) {
        co_return AppSettings{};
    }
}

const AppSettings& AppSettingsNotifier::state() const
{
    return m_container.read(appSettingsProvider);
}

void AppSettingsNotifier::replace(AppSettings next)
{
    m_container.get(appSettingsProvider).set(std::move(next));
    _save();
}

void AppSettingsNotifier::_save()
{
    const auto section = state().toJson();
    const auto file = m_container.read(settingsFileProvider);
    runDetached(file->writeSection(QStringLiteral("app"), section),
                QStringLiteral("Saving the app settings"));
}

void AppSettingsNotifier::setThemeMode(AppThemeMode mode)
{
    auto next = state();
    next.themeMode = mode;
    replace(next);
}

void AppSettingsNotifier::setAutoLockMinutes(int minutes)
{
    auto next = state();
    next.autoLockMinutes = minutes;
    replace(next);
}

void AppSettingsNotifier::setLockOnBackground(bool lock)
{
    auto next = state();
    next.lockOnBackground = lock;
    replace(next);
}

void AppSettingsNotifier::setLeftPanelWidth(double width)
{
    auto next = state();
    next.leftPanelWidth = width;
    replace(next);
}

void AppSettingsNotifier::setPinAutoConfirm(bool autoConfirm)
{
    auto next = state();
    next.pinAutoConfirm = autoConfirm;
    replace(next);
}

const ProviderKey<AppSettings> appSettingsProvider{QStringLiteral("appSettingsProvider"),
                                                   [](ProviderRef&) { return AppSettings{}; }};

} // namespace varnel
