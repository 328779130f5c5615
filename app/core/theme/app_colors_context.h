#pragma once

#include "core/theme/app_theme.h"

#include <QObject>

class QWidget;

namespace varnel {

/// Where views read their colours: the theme attached to the nearest enclosing widget.
class AppColorsContext
{
public:
    /// The colours of the nearest enclosing theme of `widget` (itself or an ancestor).
    /// Throws StateError when no enclosing widget carries a theme (a programming error).
    static const AppColors& colors(const QWidget* widget);
    static const AppThemeData& theme(const QWidget* widget);
    static bool hasTheme(const QWidget* widget);

    /// Makes `root` a theme scope: its palette, default font, style sheet and background follow
    /// the theme, and every descendant repaints.
    /// `withStyleSheet` false keeps the current style sheet (the frames of a theme animation).
    static void attach(QWidget* root, const AppThemeData& theme, bool withStyleSheet = true);
};

} // namespace varnel
