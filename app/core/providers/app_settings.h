#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace varnel {

enum class AppThemeMode { system, dark, light };

QString appThemeModeName(AppThemeMode mode);

/// The "app" section of the settings file.
struct AppSettings {
    static constexpr const char* section = "app";

    /// Idle minutes before the vault locks itself; below 1 there is no idle lock.
    int autoLockMinutes = 60;
    bool lockOnBackground = true;
    /// Width of the notes-tree panel in logical pixels, stored without a limit.
    double leftPanelWidth = 400.0;
    AppThemeMode themeMode = AppThemeMode::system;
    /// The PIN screen submits by itself once the typed PIN has the stored length.
    bool pinAutoConfirm = false;

    bool operator==(const AppSettings&) const = default;

    /// Throws TypeError when a member has the wrong JSON type; an unknown theme name reads as
    /// `system`.
    static AppSettings fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

} // namespace varnel
