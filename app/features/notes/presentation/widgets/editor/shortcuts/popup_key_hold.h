#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace varnel {

/// Holds the keys typed into a widget while a popup opened from it is still on its way (the
/// slash menu opens a frame after the "/"), so that they reach the popup, not the widget: from
/// construction every key press sent to the target is kept, and when the focus moves on (the
/// popup takes it) they are sent, in order, to whatever has the focus then. `release` hands them
/// back to the target instead, when no popup comes. Either way the hold then deletes itself.
class PopupKeyHold : public QObject
{
    Q_OBJECT
public:
    /// Parented to `target`, so it goes with it.
    explicit PopupKeyHold(QWidget* target);
    ~PopupKeyHold() override;

    /// Types what it holds into the target and ends the hold.
    void release();
    /// Key presses held so far (tests).
    [[nodiscard]] int heldCount() const { return int(m_held.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handOn(QWidget* receiver, bool followFocus);

    QPointer<QWidget> m_target;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
    bool m_holding = true;
};

} // namespace varnel
