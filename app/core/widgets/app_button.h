#pragma once

#include "core/theme/app_icon.h"

#include <QPushButton>

namespace varnel {

/// A push button painted in the theme's colours, without pressed-state ink.
class AppButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Variant {
        primary,  // raised: `primary` background, `background` label
        danger,   // raised: `error` background, white label
        outlined, // 1 px `surfaceLight` outline, `textSecondary` label
        text,     // `textSecondary` label only
    };

    AppButton(Variant variant, const QString& label, QWidget* parent = nullptr);

    void setIcon(AppIcon icon)
    {
        m_icon = icon;
        update();
    }
    Variant variant() const { return m_variant; }
    /// The space left and right of a raised or outlined button's label (24 by default), for a
    /// row that has to fit a narrow pane.
    void setHorizontalPadding(int padding)
    {
        m_padding = padding;
        updateGeometry();
    }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    Variant m_variant;
    AppIcon m_icon;
    bool m_hovered = false;
    int m_padding = 24;
};

} // namespace varnel
