#include "core/providers/editor_settings.h"

#include "core/providers/settings_json.h"

#include <algorithm>
#include <initializer_list>

namespace varnel {

namespace {

template <typename E>
E enumByName(const std::optional<std::string>& text, std::initializer_list<E> values,
             QString (*name)(E), E fallback)
{
    if (text.has_value()) {
        for (const E value : values) {
            if (name(value).toStdString() == *text) {
                return value;
            }
        }
    }
    return fallback;
}

} // namespace

QString marginModeName(MarginMode mode)
{
    return mode == MarginMode::fixed ? QStringLiteral("fixed") : QStringLiteral("responsive");
}

QString statusBarStatName(StatusBarStat stat)
{
    switch (stat) {
    case StatusBarStat::words:
        return QStringLiteral("words");
    case StatusBarStat::chars:
        return QStringLiteral("chars");
    case StatusBarStat::blocks:
        break;
    }
    return QStringLiteral("blocks");
}

QString statusBarDateName(StatusBarDate date)
{
    switch (date) {
    case StatusBarDate::created:
        return QStringLiteral("created");
    case StatusBarDate::uploaded:
        return QStringLiteral("uploaded");
    case StatusBarDate::updated:
        break;
    }
    return QStringLiteral("updated");
}

EditorSettings EditorSettings::fromJson(const nlohmann::ordered_json& json)
{
    using namespace settings_json;
    EditorSettings s;
    s.horizontalMargin = optDouble(json, "horizontalMargin").value_or(100.0);
    s.marginPercent = optDouble(json, "marginPercent").value_or(5.0);
    s.fontZoom = optDouble(json, "fontZoom").value_or(100.0);
    s.marginMode = textOrNothing(json, "marginMode") == std::optional<std::string>("fixed")
                       ? MarginMode::fixed
                       : MarginMode::responsive;
    s.showBlockIndicator = optBool(json, "showBlockIndicator").value_or(true);
    s.showHoverIndicator = optBool(json, "showHoverIndicator").value_or(true);
    s.statusBarStat =
        enumByName(textOrNothing(json, "statusBarStat"),
                   {StatusBarStat::words, StatusBarStat::chars, StatusBarStat::blocks},
                   &statusBarStatName, StatusBarStat::blocks);
    s.statusBarDate =
        enumByName(textOrNothing(json, "statusBarDate"),
                   {StatusBarDate::updated, StatusBarDate::created, StatusBarDate::uploaded},
                   &statusBarDateName, StatusBarDate::updated);
    return s;
}

nlohmann::ordered_json EditorSettings::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["horizontalMargin"] = horizontalMargin;
    json["marginPercent"] = marginPercent;
    json["marginMode"] = marginModeName(marginMode).toStdString();
    json["fontZoom"] = fontZoom;
    json["showBlockIndicator"] = showBlockIndicator;
    json["showHoverIndicator"] = showHoverIndicator;
    json["statusBarStat"] = statusBarStatName(statusBarStat).toStdString();
    json["statusBarDate"] = statusBarDateName(statusBarDate).toStdString();
    return json;
}

double EditorSettings::effectiveMargin(double width) const
{
    const double margin = marginPercent * width / 100.0;
    const double upper = width / 2.0 - 50.0;
    return std::max(30.0, std::min(margin, upper));
}

} // namespace varnel
