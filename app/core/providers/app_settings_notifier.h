#pragma once

#include "core/providers/app_settings.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// Changes the application settings one field at a time; each change replaces the state of
/// `appSettingsProvider` and writes the whole "app" section without the caller waiting.
class AppSettingsNotifier
{
public:
    explicit AppSettingsNotifier(ProviderContainer& container);

    /// Reads the "app" section once at start-up; the defaults when it is missing, not an object
    /// or has a member of the wrong type.
    static QCoro::Task<AppSettings> loadInitial(std::shared_ptr<SettingsFile> file);

    const AppSettings& state() const;

    void setThemeMode(AppThemeMode mode);
    void setAutoLockMinutes(int minutes);
    void setLockOnBackground(bool lock);
    void setLeftPanelWidth(double width);
    void setPinAutoConfirm(bool autoConfirm);

private:
    void replace(AppSettings next);
    void _save();

    ProviderContainer& m_container;
};

/// The application settings. Start-up overrides it with the value `loadInitial` gave;
/// without an override it starts from the defaults.
extern const ProviderKey<AppSettings> appSettingsProvider;

} // namespace varnel
