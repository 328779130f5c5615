#pragma once

#include <QWidget>
#include <functional>

namespace scrivlet {

// An add strip: a hover area of a given size; while hovered a small card with the add icon
// shows in its middle, and a click on the card runs the action.
class TableActionButton : public QWidget
{
    Q_OBJECT

public:
    TableActionButton(QString icon, int iconSize, std::function<void()> onPressed, QWidget* parent);

    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_icon;
    int m_iconSize;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
};

} // namespace scrivlet
