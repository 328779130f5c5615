#pragma once

#include "features/notes/domain/note_entity.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

/// What the tab bar reports; it changes no state itself.
struct EditorTabBarCallbacks {
    std::function<void(const QString& noteId)> onTabSelected;
    std::function<void(const QString& noteId)> onTabClosed;
    std::function<void(int oldIndex, int newIndex)> onTabsReordered;
    std::function<void(int index)> onCloseToTheRight;
    std::function<void()> onCloseAll;
};

/// The strip of open notes above the editor: fixed-width painted tabs, the active one marked,
/// with a menu, reordering by a drag after a 300 ms hold, sideways wheel scrolling and edge
/// fades where tabs are hidden. From the keyboard it is one Tab stop: Left, Right, Home and End
/// move a cursor over the tabs, Space or Enter selects the tab under it and the menu key opens
/// its menu.
class EditorTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kTabSpace = 200;
    static constexpr int kTabWidth = 199;
    static constexpr int kLead = 1;

    EditorTabBar(scrivlet::TimerSource& timers, EditorTabBarCallbacks callbacks,
                 QWidget* parent = nullptr);
    ~EditorTabBar() override;

    void setTabs(const QList<NoteEntity>& notes, const std::optional<QString>& activeNoteId);
    const QList<NoteEntity>& notes() const { return m_notes; }

    double offset() const { return m_offset; }
    double maxOffset() const;
    /// Sets the scroll offset as a scroll notification would (clamped).
    void setOffset(double offset);
    /// Where a running scroll animation ends (the offset when none runs).
    double scrollTarget() const;
    bool leftFade() const { return m_leftFade; }
    bool rightFade() const { return m_rightFade; }
    /// Whether either end is drawn faded (never while all tabs fit).
    bool fadesShown() const;
    QRect tabRect(int index) const;
    QRect closeButtonRect(int index) const;
    bool isDragging() const { return m_dragIndex >= 0; }
    /// The index under the drag, or -1.
    int dropTargetIndex() const { return m_dropIndex; }
    /// The tab under the keyboard cursor while the strip has the focus.
    int keyboardIndex() const { return m_keyIndex; }

    void _updateFadeState();
    void _scrollToActiveTab();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int tabAt(const QPoint& pos) const;
    int activeIndex() const;
    /// Scrolls the tab at `index` just into view.
    void scrollToTab(int index);
    void paintTab(QPainter& p, int index, const QRect& rect, bool asActive) const;
    void showTabMenu(int index, const QPoint& globalPos);
    void onScrolled();
    void animateTo(double offset);
    void stopAnimation();
    void stepAnimation();
    void cancelHold();
    void endDrag();

    scrivlet::TimerSource& m_timers;
    EditorTabBarCallbacks m_callbacks;
    QList<NoteEntity> m_notes;
    std::optional<QString> m_activeNoteId;
    double m_offset = 0;
    bool m_leftFade = false;
    bool m_rightFade = true;
    /// The scroll animation, stepped on the timer source so that tests drive it.
    std::optional<double> m_animTo;
    double m_animFrom = 0;
    qint64 m_animStartMs = 0;
    quint64 m_animTimer = 0;
    int m_hoverIndex = -1;
    bool m_hoverClose = false;
    int m_pressIndex = -1;
    bool m_pressClose = false;
    quint64 m_holdTimer = 0;
    int m_dragIndex = -1;
    int m_dropIndex = -1;
    QPoint m_dragPos;
    int m_keyIndex = -1;
};

} // namespace varnel
