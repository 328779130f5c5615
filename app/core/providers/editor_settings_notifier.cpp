#include "core/providers/editor_settings_notifier.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"

#include <QMetaObject>

namespace varnel {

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
    } catch (const Error&) {
        // A section that does not build leaves the settings as they are.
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
    auto next = state();
    next.marginPercent = percent;
    replace(next);
}

void EditorSettingsNotifier::setFontZoom(double zoom)
{
    auto next = state();
    next.fontZoom = zoom;
    replace(next);
}

void EditorSettingsNotifier::setShowBlockIndicator(bool show)
{
    auto next = state();
    next.showBlockIndicator = show;
    replace(next);
}

void EditorSettingsNotifier::setShowHoverIndicator(bool show)
{
    auto next = state();
    next.showHoverIndicator = show;
    replace(next);
}

void EditorSettingsNotifier::setStatusBarStat(StatusBarStat stat)
{
    auto next = state();
    next.statusBarStat = stat;
    replace(next);
}

void EditorSettingsNotifier::setStatusBarDate(StatusBarDate date)
{
    auto next = state();
    next.statusBarDate = date;
    replace(next);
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
