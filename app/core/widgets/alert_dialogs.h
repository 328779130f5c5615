#pragma once

#include "infra/pure/timer_source.h"

#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace varnel {

class AppButton;
struct AppColors;

/// A modal message with a title and one closing button, over a scrim in the window's overlay.
class AlertDialog : public QWidget
{
    Q_OBJECT
public:
    AlertDialog(QString title, QString message, QString buttonLabel, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    AppButton* button() const { return m_button; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_message;
    AppButton* m_button;
};

/// Shows an alert and completes when it is closed (by its button, a click outside or Escape).
QCoro::Task<void> showAlertDialog(QWidget* context, QString title, QString message,
                                  QString buttonLabel);

/// The dialog after a restore: "Not now" (false) or "Enable sync" (true). Taps outside it are
/// ignored.
class RestoreSuccessDialog : public QWidget
{
    Q_OBJECT
public:
    explicit RestoreSuccessDialog(QWidget* parent = nullptr);
    AppButton* notNowButton() const { return m_notNow; }
    QWidget* enableSyncButton() const { return m_enable; }
    bool answer() const { return m_answer; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppButton* m_notNow;
    QWidget* m_enable;
    bool m_answer = false;
};

QCoro::Task<bool> showRestoreSuccessDialog(QWidget* context);

/// A transient message at the bottom of the window that stays `durationMs` (4 s by default, on
/// `timers`), on `surfaceLight`, or on `fill` (its text then in the theme's background colour).
void showTransientMessage(QWidget* context, const QString& text, int durationMs = 4000,
                          std::function<QColor(const AppColors&)> fill = {},
                          scrivlet::TimerSource& timers = scrivlet::TimerSource::system());

} // namespace varnel
