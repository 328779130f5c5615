#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace varnel {

/// The application's keyboard conventions for every control: the control that holds the focus
/// shows a mark (a 2 px outline in the theme's primary colour) unless a pointer press gave it the
/// focus, and Return or Enter presses a focused button as Space does.
class FocusMarks : public QObject
{
    Q_OBJECT
public:
    /// Starts the conventions for the application; later calls do nothing.
    static void install();

    /// The control shows its focus itself (the editor's caret, a list's cursor row, a menu's
    /// highlighted row): no mark is drawn over it.
    static void setDrawsOwnMark(QWidget* control);
    /// The mark follows a round control's outline instead of a rounded rectangle.
    static void setRound(QWidget* control);
    /// The corner radius of the mark (6 unless set).
    static void setRadius(QWidget* control, qreal radius);
    /// The control is filled with the primary colour: a ring of the surface colour inside the
    /// mark keeps it visible.
    static void setFilled(QWidget* control);

    /// Hands the focus from a control that is being replaced to its replacement (a row that
    /// rebuilds its control), with the mark shown as it was. Nothing when `from` has no focus.
    static void handOver(QWidget* from, QWidget* to);

    /// The control that shows the mark now, or null.
    static QWidget* markedControl();
    /// Whether `control` holds the focus and got it from the keyboard or the program rather than
    /// a pointer press (for controls that draw their own mark).
    static bool focusShownFor(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusMarks();
    void focusIn(QWidget* widget, Qt::FocusReason reason);
    void revealOnKeyboardUse(QWidget* widget, int key);
    void showMarkOn(QWidget* control);
    void hideMark();

    QPointer<QWidget> m_mark;
    QPointer<QWidget> m_marked;
};

} // namespace varnel
