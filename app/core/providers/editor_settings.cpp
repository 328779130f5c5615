/*
 * Ties each editor setting to its JSON key, and each enumeration value to its stored name, in
 * constant tables that both loading and saving go through. A member added to the struct is neither
 * loaded nor saved until it is listed in the field tuple. The name functions use the same tables,
 * so the names they give match those in the file.
 */
#include "core/providers/editor_settings.h"

#include "core/providers/settings_fields.h"

#include <algorithm>

namespace varnel {

namespace {

using namespace settingsfields;

// Each list starts with the name a value outside it writes as.
constexpr EnumNames<MarginMode, 2> kMarginModes{{
    {MarginMode::responsive, "responsive"},
    {MarginMode::fixed, "fixed"},
}};
constexpr EnumNames<StatusBarStat, 3> kStatusBarStats{{
    {StatusBarStat::blocks, "blocks"},
    {StatusBarStat::words, "words"},
    {StatusBarStat::chars, "chars"},
}};
constexpr EnumNames<StatusBarDate, 3> kStatusBarDates{{
    {StatusBarDate::updated, "updated"},
    {StatusBarDate::created, "created"},
    {StatusBarDate::uploaded, "uploaded"},
}};

// The section's members in file order.
constexpr auto kEditorFields = std::make_tuple(
    field("horizontalMargin", &EditorSettings::horizontalMargin),
    field("marginPercent", &EditorSettings::marginPercent),
    enumField("marginMode", &EditorSettings::marginMode, kMarginModes, NonText::keepsDefault),
    field("fontZoom", &EditorSettings::fontZoom),
    field("showBlockIndicator", &EditorSettings::showBlockIndicator),
    field("showHoverIndicator", &EditorSettings::showHoverIndicator),
    enumField("statusBarStat", &EditorSettings::statusBarStat, kStatusBarStats,
              NonText::keepsDefault),
    enumField("statusBarDate", &EditorSettings::statusBarDate, kStatusBarDates,
              NonText::keepsDefault));

} // namespace

QString marginModeName(MarginMode mode)
{
    return nameOf(kMarginModes, mode);
}

QString statusBarStatName(StatusBarStat stat)
{
    return nameOf(kStatusBarStats, stat);
}

QString statusBarDateName(StatusBarDate date)
{
    return nameOf(kStatusBarDates, date);
}

EditorSettings EditorSettings::fromJson(const nlohmann::ordered_json& json)
{
    return settingsfields::fromJson<EditorSettings>(json, kEditorFields);
}

nlohmann::ordered_json EditorSettings::toJson() const
{
    return settingsfields::toJson(*this, kEditorFields);
}

double EditorSettings::effectiveMargin(double width) const
{
    // At 5 percent a width of 1000 gives 50, while 400 gives 20 and is raised to 30. At 60 percent
    // a width of 1000 gives 600, cut to 450. The lower limit is applied last, so it wins where the
    // two cross: at width 140 the upper limit is only 20.
    const double margin = marginPercent * width / 100.0;
    const double upper = width / 2.0 - 50.0;
    return std::max(30.0, std::min(margin, upper));
}

} // namespace varnel
