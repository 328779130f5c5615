#pragma once

#include "core/providers/editor_settings.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/providers/settings_notifier.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The editor settings: the defaults at first, then the stored values once the background
/// load started by the first read has finished.
extern const ProviderKey<EditorSettings> editorSettingsProvider;

/// Changes the editor settings ("editor" section) one field at a time.
class EditorSettingsNotifier : public SettingsNotifier<EditorSettings>
{
public:
    explicit EditorSettingsNotifier(ProviderContainer& container);

    void setMarginPercent(double percent) { setField(&EditorSettings::marginPercent, percent); }
    void setFontZoom(double zoom) { setField(&EditorSettings::fontZoom, zoom); }
    void setShowBlockIndicator(bool show) { setField(&EditorSettings::showBlockIndicator, show); }
    void setShowHoverIndicator(bool show) { setField(&EditorSettings::showHoverIndicator, show); }
    void setStatusBarStat(StatusBarStat stat) { setField(&EditorSettings::statusBarStat, stat); }
    void setStatusBarDate(StatusBarDate date) { setField(&EditorSettings::statusBarDate, date); }

    /// Reads the "editor" section and, when it is an object that builds, makes it the state.
    static QCoro::Task<void> _load(QPointer<ProviderContainer> container,
                                   std::shared_ptr<SettingsFile> file);
};

} // namespace varnel
