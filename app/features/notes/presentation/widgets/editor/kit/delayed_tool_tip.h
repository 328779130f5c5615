#pragma once

#include "infra/pure/timer_source.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace varnel {

/// A tooltip that shows once the pointer has rested on a widget for a set time (the editor's
/// buttons and handles wait one second, longer than the application's default), on an injected
/// clock so that tests need not wait.
class DelayedToolTip : public QObject
{
    Q_OBJECT
public:
    DelayedToolTip(QWidget* target, QString text, scrivlet::TimerSource& timers,
                   int delayMs = 1000);
    ~DelayedToolTip() override;

    void setText(QString text);
    [[nodiscard]] const QString& text() const { return m_text; }
    /// Whether the tooltip is up (it stays until the pointer leaves or presses; none shows while a
    /// button is held).
    [[nodiscard]] bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void cancel();
    void show();

    QPointer<QWidget> m_target;
    QString m_text;
    scrivlet::TimerSource& m_timers;
    int m_delayMs;
    scrivlet::TimerSource::TimerId m_timer = 0;
    bool m_shown = false;
    bool m_pressed = false;
};

} // namespace varnel
