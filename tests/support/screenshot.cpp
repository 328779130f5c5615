/*
 * Grabs widgets into PNG files in a directory fixed at build time, either one at a time or as a
 * dark and light pair of the application window.
 */
#include "screenshot.h"

#include "core/theme/app_theme_controller.h"
#include "shell/varnel_app.h"

#include <QDir>
#include <QVariantAnimation>
#include <QWidget>

namespace varnel::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QDir dir(QStringLiteral(VARNEL_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    // An empty string tells the caller that the file could not be written.
    return widget->grab().save(path) ? path : QString();
}

void saveThemedScreenshots(VarnelApp& app, const QString& name, const std::function<void()>& settle)
{
    const auto switchTo = [&](AppThemeMode mode) {
        app.themeController()->setThemeMode(mode);
        // Moving the animation to its end applies the final colours at once, so the grab doesn't
        // catch a blend of both themes.
        if (auto* animation = app.themeController()->animation()) {
            animation->setCurrentTime(animation->duration());
        }
        settle();
    };
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        switchTo(mode);
        saveScreenshot(&app, name + (mode == AppThemeMode::dark ? QStringLiteral("_dark")
                                                                : QStringLiteral("_light")));
    }
    switchTo(AppThemeMode::dark);
}

} // namespace varnel::test
