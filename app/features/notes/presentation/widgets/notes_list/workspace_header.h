#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace scrivlet {
class TimerSource;
}

namespace varnel {

/// The application icon at the start of the header; while hovered or while its menu is open a
/// gear slides in over it. A tap, Space or Enter opens the application menu.
class AppIconHomeButton : public QWidget
{
    Q_OBJECT
public:
    AppIconHomeButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setMenuOpen(bool open);
    bool isMenuOpen() const { return m_menuOpen; }
    bool isActive() const { return m_hovered || m_menuOpen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void animate();

    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_menuOpen = false;
    QVariantAnimation* m_slide;
};

/// The round "+" button: a tap (or Space, Enter) asks for a new note; a long press, a right click
/// or the menu key opens "New Note" and "New Folder".
class NewItemSplitButton : public QWidget
{
    Q_OBJECT
public:
    NewItemSplitButton(scrivlet::TimerSource& timers, std::function<void()> onNewNote,
                       std::function<void()> onNewFolder, QWidget* parent = nullptr);
    ~NewItemSplitButton() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showMenu();

    scrivlet::TimerSource& m_timers;
    std::function<void()> m_onNewNote;
    std::function<void()> m_onNewFolder;
    quint64 m_longPress = 0;
    bool m_menuShown = false;
    bool m_hovered = false;
};

} // namespace varnel
