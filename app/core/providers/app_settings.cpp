#include "core/providers/app_settings.h"

#include "core/providers/settings_json.h"

namespace varnel {

QString appThemeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

AppSettings AppSettings::fromJson(const nlohmann::ordered_json& json)
{
    using namespace settings_json;
    AppSettings s;
    if (const auto theme = optString(json, "themeMode")) {
        for (auto mode : {AppThemeMode::system, AppThemeMode::dark, AppThemeMode::light}) {
            if (appThemeModeName(mode).toStdString() == *theme) {
                s.themeMode = mode;
            }
        }
    }
    s.autoLockMinutes = optInt(json, "autoLockMinutes").value_or(60);
    s.lockOnBackground = optBool(json, "lockOnBackground").value_or(true);
    s.leftPanelWidth = optDouble(json, "leftPanelWidth").value_or(400.0);
    s.pinAutoConfirm = optBool(json, "pinAutoConfirm").value_or(false);
    return s;
}

nlohmann::ordered_json AppSettings::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["autoLockMinutes"] = autoLockMinutes;
    json["lockOnBackground"] = lockOnBackground;
    json["leftPanelWidth"] = leftPanelWidth;
    json["themeMode"] = appThemeModeName(themeMode).toStdString();
    json["pinAutoConfirm"] = pinAutoConfirm;
    return json;
}

} // namespace varnel
