#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace varnel {

enum class MarginMode { fixed, responsive };
/// Which count the editor status bar shows.
enum class StatusBarStat { words, chars, blocks };
/// Which date the editor status bar shows.
enum class StatusBarDate { updated, created, uploaded };

QString marginModeName(MarginMode mode);
QString statusBarStatName(StatusBarStat stat);
QString statusBarDateName(StatusBarDate date);

/// The "editor" section of the settings file.
struct EditorSettings {
    static constexpr const char* section = "editor";

    /// Kept as read from the file; nothing uses or changes it.
    double horizontalMargin = 100.0;
    /// Horizontal editor margin in percent of the window width (see `effectiveMargin`).
    double marginPercent = 5.0;
    /// Kept as read from the file; nothing uses or changes it.
    MarginMode marginMode = MarginMode::responsive;
    /// Text scale in percent.
    double fontZoom = 100.0;
    bool showBlockIndicator = true;
    bool showHoverIndicator = true;
    StatusBarStat statusBarStat = StatusBarStat::blocks;
    StatusBarDate statusBarDate = StatusBarDate::updated;

    bool operator==(const EditorSettings&) const = default;

    /// Throws TypeError when a number or boolean member has another JSON type; enumeration
    /// members that match no name read as their defaults.
    static EditorSettings fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    /// The editor's horizontal margin for a window `width` logical pixels wide: the percentage
    /// of the width, kept between 30 and width / 2 - 50. Where the window is so narrow that the
    /// upper limit falls below 30 (under 160 pixels), the margin is 30.
    double effectiveMargin(double width) const;
};

} // namespace varnel
