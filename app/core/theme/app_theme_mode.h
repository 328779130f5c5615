#pragma once

namespace varnel {

/// Light, dark or the platform's choice. The application settings store it by name.
enum class AppThemeMode { system, dark, light };

} // namespace varnel
