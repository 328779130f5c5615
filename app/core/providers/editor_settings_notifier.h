#pragma once

#include "core/providers/editor_settings.h"
#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// Changes the editor settings one field at a time; each change replaces the state of
/// `editorSettingsProvider` and writes the whole "editor" section without the caller waiting.
class EditorSettingsNotifier
{
public:
    explicit EditorSettingsNotifier(ProviderContainer& container);

    const EditorSettings& state() const;

    void setMarginPercent(double percent);
    void setFontZoom(double zoom);
    void setShowBlockIndicator(bool show);
    void setShowHoverIndicator(bool show);
    void setStatusBarStat(StatusBarStat stat);
    void setStatusBarDate(StatusBarDate date);

    /// Reads the "editor" section and, when it is an object that builds, makes it the state.
    static QCoro::Task<void> _load(QPointer<ProviderContainer> container,
                                   std::shared_ptr<SettingsFile> file);

private:
    void replace(EditorSettings next);
    void _save();

    ProviderContainer& m_container;
};

/// The editor settings: the defaults at first, then the stored values once the background
/// load started by the first read has finished.
extern const ProviderKey<EditorSettings> editorSettingsProvider;

} // namespace varnel
