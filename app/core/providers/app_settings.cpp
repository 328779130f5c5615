/*
 * Converts the settings to and from JSON through one table, kAppFields, which drives both
 * directions. A member left out of it would be neither read nor saved, though it would still count
 * in comparisons.
 */
#include "core/providers/app_settings.h"

#include "core/providers/settings_fields.h"

namespace varnel {

namespace {

using namespace settingsfields;

// These strings are what gets stored: after a rename, files holding the old name would read as the
// system theme.
constexpr EnumNames<AppThemeMode, 3> kThemeModes{{
    {AppThemeMode::system, "system"},
    {AppThemeMode::dark, "dark"},
    {AppThemeMode::light, "light"},
}};

// The section's members in file order.
constexpr auto kAppFields = std::make_tuple(
    field("autoLockMinutes", &AppSettings::autoLockMinutes),
    field("lockOnBackground", &AppSettings::lockOnBackground),
    field("leftPanelWidth", &AppSettings::leftPanelWidth),
    enumField("themeMode", &AppSettings::themeMode, kThemeModes, NonText::typeError),
    field("pinAutoConfirm", &AppSettings::pinAutoConfirm));

} // namespace

QString appThemeModeName(AppThemeMode mode)
{
    return nameOf(kThemeModes, mode);
}

AppSettings AppSettings::fromJson(const nlohmann::ordered_json& json)
{
    return settingsfields::fromJson<AppSettings>(json, kAppFields);
}

nlohmann::ordered_json AppSettings::toJson() const
{
    return settingsfields::toJson(*this, kAppFields);
}

} // namespace varnel
