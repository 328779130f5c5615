#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_mode.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace varnel {

/// Keeps a root widget in the theme its mode asks for. A switch blends the colours over 200 ms;
/// the system mode follows the platform palette (dark when its window colour is dark).
class AppThemeController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    explicit AppThemeController(QWidget* root, AppThemeMode mode = AppThemeMode::system);

    void setThemeMode(AppThemeMode mode);
    AppThemeMode themeMode() const { return m_mode; }
    /// The brightness the mode resolves to now.
    Brightness brightness() const;
    /// The running blend between two themes (tests drive it by setCurrentTime).
    QVariantAnimation* animation() const { return m_animation; }

    static Brightness platformBrightness();

Q_SIGNALS:
    void themeChanged(varnel::Brightness brightness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void switchTo(Brightness target, bool animate);

    QPointer<QWidget> m_root;
    AppThemeMode m_mode;
    Brightness m_shown;
    AppColors m_from;
    QVariantAnimation* m_animation;
};

} // namespace varnel
