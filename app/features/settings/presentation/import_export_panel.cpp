/*
 * Builds the settings rows that start an export or an import and reports a finished import. Each
 * click starts a detached coroutine that opens a dialog, so the handler does not block until it
 * closes. The export side ignores how its dialog ended, while the import side waits for a bool and
 * shows a message when it is true.
 */
#include "features/settings/presentation/import_export_panel.h"

#include "core/theme/app_colors.h"
#include "core/utils/detached_task.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "features/settings/presentation/export_dialog.h"
#include "features/settings/presentation/import_dialog.h"

#include <QPointer>

namespace varnel {

ImportExportPanel::ImportExportPanel(ProviderContainer& container, QWidget* parent)
    : SettingsColumn(parent), m_container(container)
{
    setObjectName(QStringLiteral("importExportPanel"));
    add(new SectionHeader(QStringLiteral("Vault"), this));
    m_export = new AppButton(AppButton::Variant::outlined, QStringLiteral("Export"));
    add(new SettingRow(AppIcons::fileUpload, QStringLiteral("Export Notes"),
                       QStringLiteral("Save all notes and folders to an encrypted .vx file."),
                       m_export, this));
    m_import = new AppButton(AppButton::Variant::outlined, QStringLiteral("Import"));
    add(new SettingRow(AppIcons::fileDownload, QStringLiteral("Import Notes"),
                       QStringLiteral("Merge notes from a previously exported .vx file."), m_import,
                       this));
    connect(m_export, &QPushButton::clicked, this, [this] {
        runDetached(showExportDialog(this, m_container), QStringLiteral("Export dialog"));
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        // The panel is an argument, not a capture: a coroutine keeps its parameters in its own
        // frame, while captures would die with this temporary lambda.
        runDetached(
            [](QPointer<ImportExportPanel> self) -> QCoro::Task<void> {
                const bool imported = co_await showImportDialog(self, self->m_container);
                // The panel may be destroyed during the wait; the QPointer is then null and the
                // message is skipped.
                if (imported && self) {
                    showTransientMessage(self,
                                         QStringLiteral("Import complete. Your notes have been "
                                                        "updated."),
                                         4000, [](const AppColors& c) { return c.primary; });
                }
            }(this),
            QStringLiteral("Import dialog"));
    });
}

} // namespace varnel
