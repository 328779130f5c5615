#pragma once

#include "core/utils/signal_wait.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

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

/// Waits until `dialog` emits `finished()` or is destroyed (by the overlay host, or with its
/// window), through a relay of the waiting frame (`untilSignal`), so what the dialog queues after
/// finishing (a menu entry's action) still runs after its caller has resumed.
template <typename Dialog> QCoro::Task<void> untilDialogFinished(Dialog* dialog)
{
    (void)co_await untilSignal(dialog, &Dialog::finished);
}

/// Shows `dialog` centred over a scrim in `context`'s window and completes once it has
/// finished: by its own buttons, by the window closing every overlay (a lock), or, when
/// `dismissible`, by a click outside or Escape. The dialog is deleted afterwards.
QCoro::Task<void> execModalDialog(QWidget* context, ModalDialog* dialog, bool dismissible);

} // namespace varnel
