#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"

#include <QAbstractButton>

#include <functional>

namespace varnel {

/// A round, borderless button showing one icon in a theme colour, with a hover circle.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Color = std::function<QColor(const AppColors&)>;

    IconButton(AppIcon icon, int iconSize, Color color, QWidget* parent = nullptr);

    void setIconColor(Color color);
    AppIcon appIcon() const { return m_icon; }
    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    int m_iconSize;
    Color m_color;
};

} // namespace varnel
