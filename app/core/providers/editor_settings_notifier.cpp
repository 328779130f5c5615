#include "core/providers/editor_settings_notifier.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcEditorSettings, "varnel.settings")
} // namespace

EditorSettingsNotifier::EditorSettingsNotifier(ProviderContainer& container)
    : m_container(container)
{}

QCoro::Task<void> EditorSettingsNotifier::_load(QPointer<ProviderContainer> container,
                                                std::shared_ptr<SettingsFile> file)
{
    const auto root = co_await file->read();
    if (!container) {
        co_return;
    }
    const auto it = root.find("editor");
    if (it == root.end() || !it->is_object()) {
        co_return;
    }
    try {
        container->get(editorSettingsProvider).set(EditorSettings::fromJson(*it));
    } catch (const Error& e) {
        // A section that does not build leaves the settings as they are.
        qCWarning(lcEditorSettings).noquote()
            << "The editor settings were not applied:" << errorText(e);
    }
}

const EditorSettings& EditorSettingsNotifier::state() const
{
    return m_container.read(editorSettingsProvider);
}

void EditorSettingsNotifier::replace(EditorSettings next)
{
    m_container.get(editorSettingsProvider).set(std::move(next));
    _save();
}

void EditorSettingsNotifier::_save()
{
    const auto section = state().toJson();
    const auto file = m_container.read(settingsFileProvider);
    runDetached(file->writeSection(QStringLiteral("editor"), section),
                QStringLiteral("Saving the editor settings"));
}

void EditorSettingsNotifier::setMarginPercent(double percent)
{
    setField(&EditorSettings::marginPercent, percent);
}

void EditorSettingsNotifier::setFontZoom(double zoom)
{
    setField(&EditorSettings::fontZoom, zoom);
}

void EditorSettingsNotifier::setShowBlockIndicator(bool show)
{
    setField(&EditorSettings::showBlockIndicator, show);
}

void EditorSettingsNotifier::setShowHoverIndicator(bool show)
{
    setField(&EditorSettings::showHoverIndicator, show);
}

void EditorSettingsNotifier::setStatusBarStat(StatusBarStat stat)
{
    setField(&EditorSettings::statusBarStat, stat);
}

void EditorSettingsNotifier::setStatusBarDate(StatusBarDate date)
{
    setField(&EditorSettings::statusBarDate, date);
}

const ProviderKey<EditorSettings> editorSettingsProvider{
    QStringLiteral("editorSettingsProvider"), [](ProviderRef& ref) {
        // Loaded from the next event-loop turn, once this build has stored the defaults.
        QPointer<ProviderContainer> container = &ref.container();
        QMetaObject::invokeMethod(
            container.data(),
            [container] {
                if (!container) {
                    return;
                }
                std::shared_ptr<SettingsFile> file;
                try {
                    file = container->read(settingsFileProvider);
                } catch (const std::exception&) {
                    return;
                }
                runDetached(EditorSettingsNotifier::_load(container, file),
                            QStringLiteral("Loading the editor settings"));
            },
            Qt::QueuedConnection);
        return EditorSettings{};
    }};

} // namespace varnel
