#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace varnel {

/// A full page that paints the theme's background under its content. Tab and Shift+Tab go
/// through its controls in the order they are seen, and an Escape that no control takes goes
/// back as its title bar's back arrow (or the page's own back button) does.
class ThemedPage : public QWidget
{
    Q_OBJECT
public:
    explicit ThemedPage(QWidget* parent = nullptr);

    /// The button Escape presses while it is shown and enabled, before the title bar's back
    /// arrow (a "Go back" link of a page in steps).
    void setEscapeButton(QAbstractButton* button) { m_escapeButton = button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QAbstractButton> m_escapeButton;
};

} // namespace varnel
