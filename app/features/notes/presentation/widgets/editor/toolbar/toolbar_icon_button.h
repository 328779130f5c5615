#pragma once

#include "core/theme/app_icon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class DelayedToolTip;

/// The square button of the editor toolbar: an icon centred in 32 × 32 with rounded corners, a
/// hover wash while enabled, drawn at 30 % and inert while not (its tooltip still shows).
class ToolbarIconButton : public QWidget
{
    Q_OBJECT
public:
    ToolbarIconButton(AppIcon icon, std::function<void()> onPressed, QString tooltip,
                      scrivlet::TimerSource& timers, QWidget* parent = nullptr);
    ~ToolbarIconButton() override;

    [[nodiscard]] const AppIcon& icon() const { return m_icon; }
    [[nodiscard]] const QString& tooltip() const;
    [[nodiscard]] int iconSize() const { return m_iconSize; }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    [[nodiscard]] bool isButtonEnabled() const { return m_enabled; }
    [[nodiscard]] const std::optional<QColor>& color() const { return m_color; }
    /// The icon colour as drawn: `color`, else primary while active, else the text colour.
    [[nodiscard]] QColor iconColor() const;
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] DelayedToolTip& toolTipView() const { return *m_toolTip; }

    void setIconSize(int size);
    void setActive(bool active);
    void setButtonEnabled(bool enabled);
    void setColor(std::optional<QColor> color);

    /// Brings the button's state up to date with the editor (the toolbar calls it on every
    /// selection change); plain buttons have nothing to follow.
    virtual void refresh() {}

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppIcon m_icon;
    std::function<void()> m_onPressed;
    DelayedToolTip* m_toolTip;
    int m_iconSize = 20;
    bool m_isActive = false;
    bool m_enabled = true;
    std::optional<QColor> m_color;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace varnel
