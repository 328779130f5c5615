/*
 * Keeps a root widget and the application in one theme. The mode resolves to a brightness, and
 * both a mode change and a platform palette event pass it to switchTo. The application-wide parts
 * change at once, while the widget's colours blend from m_from to the theme of m_shown, which
 * names the target from the first frame on.
 */
#include "core/theme/app_theme_controller.h"

#include "core/theme/app_colors_context.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariantAnimation>
#include <QWidget>

namespace varnel {

AppThemeController::AppThemeController(QWidget* root, AppThemeMode mode)
    : QObject(root), m_root(root), m_mode(mode), m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!m_root || m_animation->state() != QAbstractAnimation::Running) {
            return;
        }
        const auto to = AppTheme::forBrightness(m_shown).colors;
        AppColorsContext::attach(
            m_root, AppTheme::buildTheme(m_from.lerp(to, v.toDouble()), m_shown), false);
    });
    // Stopping midway does not emit finished, so an interrupted blend never attaches its end theme
    // here.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_root) {
            AppColorsContext::attach(m_root, AppTheme::forBrightness(m_shown));
        }
    });
    m_shown = brightness();
    const auto theme = AppTheme::forBrightness(m_shown);
    AppTheme::applyToApplication(theme);
    AppColorsContext::attach(root, theme);
    qApp->installEventFilter(this);
}

void AppThemeController::setThemeMode(AppThemeMode mode)
{
    m_mode = mode;
    switchTo(brightness(), true);
}

Brightness AppThemeController::brightness() const
{
    switch (m_mode) {
    case AppThemeMode::dark:
        return Brightness::dark;
    case AppThemeMode::light:
        return Brightness::light;
    case AppThemeMode::system:
        break;
    }
    return platformBrightness();
}

Brightness AppThemeController::platformBrightness()
{
    // Qt 6.4 has no colour-scheme query: judge the platform's window colour.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Exactly 0.5 counts as light: #7f7f7f (about 0.498) is dark, #808080 (about 0.502) light.
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

bool AppThemeController::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees other objects' events too, hence the check of the
    // receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        m_mode == AppThemeMode::system) {
        switchTo(brightness(), true);
    }
    return QObject::eventFilter(watched, event);
}

void AppThemeController::switchTo(Brightness target, bool animate)
{
    // During a blend even the same target passes, and restarts it from the colours reached.
    if (!m_root || (target == m_shown && m_animation->state() != QAbstractAnimation::Running)) {
        return;
    }
    // Read before anything new is attached: a switch at 80 of 200 ms starts from the 40% mix,
    // without a jump.
    m_from = AppColorsContext::colors(m_root);
    m_shown = target;
    m_animation->stop();
    AppTheme::applyToApplication(AppTheme::forBrightness(target));
    if (animate) {
        m_animation->start();
    } else {
        AppColorsContext::attach(m_root, AppTheme::forBrightness(target));
    }
    Q_EMIT themeChanged(target);
}

} // namespace varnel
