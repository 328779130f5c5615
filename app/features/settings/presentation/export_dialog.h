#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/settings_rows.h"
#include "features/settings/presentation/archive_dialog_parts.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class AppButton;

/// Exports the vault: the format, an optional password, the build, the save dialog, the
/// written file's path. A click outside does not close it.
class ExportDialog : public ModalDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kCopiedMs = 2000;

    enum class Step { options, exporting, done, error };

    explicit ExportDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~ExportDialog() override;

    Step step() const { return m_step; }
    bool canDismiss() const override { return false; }

    // The options step.
    AuthTextField* passwordField() const { return m_password; }
    AuthTextField* confirmField() const { return m_confirm; }
    ChoiceRow* formatRow(int index) const;
    QString passwordError() const;
    AppButton* exportButton() const { return m_export; }
    AppButton* cancelButton() const { return m_cancel; }
    /// The button of the current step with this label, or null.
    AppButton* button(const QString& label) const;
    /// The done step's path and copy button.
    const std::optional<QString>& savedPath() const { return m_savedPath; }
    SmallIconButton* copyButton() const { return m_copy; }
    /// The error step's text.
    QString shownError() const;

private:
    void buildOptions();
    void showStep(Step step);
    QWidget* exportingPage();
    QWidget* donePage();
    QWidget* errorPage();
    void toggleVisibility();
    void startExport();
    static QCoro::Task<void> runExport(QPointer<ExportDialog> self, QString password);

    ProviderContainer& m_container;
    scrivlet::TimerSource* m_timers;
    Step m_step = Step::options;
    DialogStepPage* m_options = nullptr;
    AuthTextField* m_password = nullptr;
    AuthTextField* m_confirm = nullptr;
    ThemedLabel* m_passwordError = nullptr;
    QList<ChoiceRow*> m_formats;
    AppButton* m_export = nullptr;
    AppButton* m_cancel = nullptr;
    bool m_passwordVisible = false;
    std::optional<QString> m_savedPath;
    std::optional<QString> m_error;
    QPointer<SmallIconButton> m_copy;
    QPointer<ThemedLabel> m_errorText;
    quint64 m_copiedTimer = 0;
};

/// Opens the export dialog and completes when it has closed.
QCoro::Task<void> showExportDialog(QWidget* context, ProviderContainer& container);

} // namespace varnel
