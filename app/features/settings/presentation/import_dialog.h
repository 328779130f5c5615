#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/modal_dialog.h"
#include "features/archive/data/import_service.h"
#include "features/settings/presentation/archive_dialog_parts.h"

#include <QByteArray>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class AppButton;

/// Imports an export file: the conflict mode and the file, the password for a container, the
/// import with its progress, and the counts. A click outside does not close it.
class ImportDialog : public ModalDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    /// The shortest time between two redraws of the progress.
    static constexpr int kProgressRedrawMs = 50;

    enum class Step { fileSelection, password, importing, done, error };

    explicit ImportDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~ImportDialog() override;

    Step step() const { return m_step; }
    bool canDismiss() const override { return false; }
    /// True after "Done".
    std::shared_ptr<bool> result() const { return m_result; }

    ImportConflictMode mode() const { return m_mode; }
    ChoiceRow* modeRow(ImportConflictMode mode) const;
    AppButton* selectFileButton() const { return m_select; }
    /// "File loaded", with " (password protected)" for a container; empty before a file.
    QString loadedText() const;
    AppButton* nextButton() const { return m_next; }
    AuthTextField* passwordField() const { return m_password; }
    QString passwordError() const;
    /// The button of the current step with this label, or null.
    AppButton* button(const QString& label) const;
    /// The importing step's text and bar.
    QString progressText() const;
    ProgressLine* progressBar() const { return m_bar; }
    /// The done step's rows as "label=number".
    QStringList resultRows() const;
    QString shownError() const;
    /// The error step's line on what the import stored before it failed, or "".
    QString shownStored() const;
    /// "2 notes and 1 folder were imported before the failure and stay in your vault."; empty
    /// when nothing was.
    static QString storedBeforeFailureText(int notes, int folders);

Q_SIGNALS:
    /// Each progress report of the running import (0 of 0 when it starts).
    void progressChanged(int current, int total);

private:
    void buildFileSelection();
    void buildPassword();
    void showStep(Step step);
    QWidget* importingPage();
    QWidget* donePage();
    QWidget* errorPage();
    void setMode(ImportConflictMode mode);
    void setProgress(int current, int total);
    /// Shows the progress, at most once per kProgressRedrawMs.
    void redrawProgress();
    void showProgress();
    void updateLoaded();
    static QCoro::Task<void> pickFile(QPointer<ImportDialog> self);
    static QCoro::Task<void> runImport(QPointer<ImportDialog> self);

    ProviderContainer& m_container;
    scrivlet::TimerSource* m_timers;
    quint64 m_progressTimer = 0;
    Step m_step = Step::fileSelection;
    std::optional<QByteArray> m_bytes;
    bool m_encrypted = false;
    ImportConflictMode m_mode = ImportConflictMode::skip;
    bool m_passwordVisible = false;
    std::optional<QString> m_error;
    int m_current = 0;
    int m_total = 0;
    std::optional<ImportResult> m_importResult;
    ImportResult m_storedBeforeFailure;
    std::shared_ptr<bool> m_result = std::make_shared<bool>(false);

    DialogStepPage* m_files = nullptr;
    DialogStepPage* m_passwordPage = nullptr;
    QList<QPair<ImportConflictMode, ChoiceRow*>> m_modes;
    AppButton* m_select = nullptr;
    ThemedLabel* m_loaded = nullptr;
    QWidget* m_loadedMark = nullptr;
    AppButton* m_next = nullptr;
    AuthTextField* m_password = nullptr;
    ThemedLabel* m_passwordError = nullptr;
    QPointer<ThemedLabel> m_progressText;
    QPointer<ProgressLine> m_bar;
    QPointer<ThemedLabel> m_errorText;
    QPointer<ThemedLabel> m_storedText;
    QPointer<QWidget> m_resultRows;
};

/// Opens the import dialog; true when it closed with "Done" after an import.
QCoro::Task<bool> showImportDialog(QWidget* context, ProviderContainer& container);

} // namespace varnel
