#pragma once

#include "core/theme/app_icon.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace varnel {

class AppButton;

/// The confirmation dialog's surface: icon, title, message, the confirming button (error
/// colour) and "Cancel". Shown modally over a scrim by showConfirmDialog.
class ConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    ConfirmDialog(QString confirmLabel, QString message, AppIcon icon, QString title,
                  QWidget* parent = nullptr);
    ~ConfirmDialog() override;

    AppButton* confirmButton() const { return m_confirm; }
    AppButton* cancelButton() const { return m_cancel; }
    /// Closes with true, false or none (dismissed). Later calls do nothing.
    void finish(std::optional<bool> result);
    std::shared_ptr<std::optional<std::optional<bool>>> result() const { return m_result; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    AppButton* m_confirm = nullptr;
    AppButton* m_cancel = nullptr;
    std::shared_ptr<std::optional<std::optional<bool>>> m_result =
        std::make_shared<std::optional<std::optional<bool>>>();
};

/// Asks before a destructive action. Completes with true (confirmed), false ("Cancel") or none
/// (a click outside or Escape). Callers go ahead only on true.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString confirmLabel,
                                                   QString message, AppIcon icon, QString title);

} // namespace varnel
