#pragma once

#include "core/theme/app_colors.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace varnel {

enum class Brightness { dark, light };

/// A complete theme: the colour set it carries, the toolkit palette and default font, and the
/// style sheet of the standard controls.
struct AppThemeData {
    Brightness brightness = Brightness::dark;
    AppColors colors;
    QPalette palette;
    QFont font;
    QString styleSheet;
};

/// The dark and the light theme, each built anew from its colour set on every read.
class AppTheme
{
public:
    static AppThemeData darkTheme();
    static AppThemeData lightTheme();
    static AppThemeData forBrightness(Brightness b);

    /// Builds a theme from any colour set (also the in-between sets of a theme animation).
    static AppThemeData buildTheme(const AppColors& colors, Brightness brightness);

    /// Installs the application-wide parts of the theme: the bundled fonts, the application's
    /// default font, the proxy style (tooltip delay, no pressed-state effects) and the tooltip
    /// look. Call once the QApplication exists and before the first widget is built (the root
    /// view's theme controller does so first thing).
    static void applyToApplication(const AppThemeData& theme);
};

} // namespace varnel
