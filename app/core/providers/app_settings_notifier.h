#pragma once

#include "core/providers/app_settings.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/providers/settings_notifier.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The application settings. Start-up overrides it with the value `loadInitial` gave;
/// without an override it starts from the defaults.
extern const ProviderKey<AppSettings> appSettingsProvider;

/// Changes the application settings ("app" section) one field at a time.
class AppSettingsNotifier : public SettingsNotifier<AppSettings>
{
public:
    explicit AppSettingsNotifier(ProviderContainer& container);

    /// Reads the "app" section once at start-up; the defaults when it is missing, not an object
    /// or has a member of the wrong type.
    static QCoro::Task<AppSettings> loadInitial(std::shared_ptr<SettingsFile> file);

    void setThemeMode(AppThemeMode mode) { setField(&AppSettings::themeMode, mode); }
    void setAutoLockMinutes(int minutes) { setField(&AppSettings::autoLockMinutes, minutes); }
    void setLockOnBackground(bool lock) { setField(&AppSettings::lockOnBackground, lock); }
    void setLeftPanelWidth(double width) { setField(&AppSettings::leftPanelWidth, width); }
    void setPinAutoConfirm(bool autoConfirm)
    {
        setField(&AppSettings::pinAutoConfirm, autoConfirm);
    }
};

} // namespace varnel
