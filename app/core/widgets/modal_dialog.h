#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <utility>

class QVBoxLayout;

namespace varnel {

/// The card of a modal dialog: a fixed width, the theme's `surface` with rounded corners, and a
/// content column that `setContent` replaces with a short cross-fade (the dialogs with steps).
class ModalDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 180;

    explicit ModalDialog(int width, QWidget* parent = nullptr);
    ~ModalDialog() override;

    int dialogWidth() const { return m_width; }
    /// Shows `content` in place of the current one and places the dialog again. Gives the old
    /// content back hidden (still a child of the dialog): keep it for later or delete it.
    QWidget* setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    /// Places the dialog again after its height changed.
    void relayout();
    /// Takes the dialog off the screen and ends `execModalDialog`; later calls do nothing.
    void finish();
    bool isFinished() const { return m_finished; }
    /// A click outside or Escape; dialogs that must finish their work first refuse it.
    virtual bool canDismiss() const { return true; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    bool m_finished = false;
};

/// What `untilDialogFinished` waits on: an object of the waiting frame, so that the wake-up
/// outlives the dialog.
class DialogFinishRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void woke();
};

/// Waits until `dialog` emits `finished()` or is destroyed. A coroutine waiting on the dialog's
/// own signal resumes through a queued call to the dialog, and that call dies with it when the
/// dialog is deleted first (by the overlay host, or with its window). The wake-up goes to an
/// object the waiting frame owns instead, queued at the same moment, so what the dialog queues
/// after finishing (a menu entry's action) still runs after its caller has resumed.
template <typename Dialog> QCoro::Task<void> untilDialogFinished(Dialog* dialog)
{
    QPointer<Dialog> guard(dialog);
    if (!guard) {
        co_return;
    }
    DialogFinishRelay relay;
    bool woken = false;
    const auto wake = [&relay, &woken] {
        if (!std::exchange(woken, true)) {
            Q_EMIT relay.woke();
        }
    };
    QObject::connect(dialog, &Dialog::finished, &relay, wake);
    QObject::connect(dialog, &QObject::destroyed, &relay, wake);
    co_await qCoro(&relay, &DialogFinishRelay::woke);
}

/// Shows `dialog` centred over a scrim in `context`'s window and completes once it has
/// finished: by its own buttons, by the window closing every overlay (a lock), or, when
/// `dismissible`, by a click outside or Escape. The dialog is deleted afterwards.
QCoro::Task<void> execModalDialog(QWidget* context, ModalDialog* dialog, bool dismissible);

} // namespace varnel
