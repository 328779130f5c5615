#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/settings_rows.h"

namespace varnel {

class AppButton;

/// The Import / Export section: "Export Notes" opens the export dialog, "Import Notes" the
/// import dialog, and a completed import is announced.
class ImportExportPanel : public SettingsColumn
{
    Q_OBJECT
public:
    explicit ImportExportPanel(ProviderContainer& container, QWidget* parent = nullptr);
    AppButton* exportButton() const { return m_export; }
    AppButton* importButton() const { return m_import; }

private:
    ProviderContainer& m_container;
    AppButton* m_export;
    AppButton* m_import;
};

} // namespace varnel
