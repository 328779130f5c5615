#pragma once

#include <QWidget>

namespace varnel {

/// A full page that paints the theme's background under its content.
class ThemedPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varnel
