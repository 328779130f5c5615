/*
 * Gives the editor settings their defaults at once and brings in the stored values later. Building
 * the provider queues a call on the container, which gets the settings file and starts `_load`
 * detached; `_load` then sets the provider, and watchers hear of it when the values differ. Both
 * later steps hold the container through a QPointer and stop if it is gone.
 */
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
    : SettingsNotifier(container, editorSettingsProvider)
{}

QCoro::Task<void> EditorSettingsNotifier::_load(QPointer<ProviderContainer> container,
                                                std::shared_ptr<SettingsFile> file)
{
    const auto root = co_await file->read();
    // The container may have been destroyed while the read was suspended.
    if (!container) {
        co_return;
    }
    const auto* section = sectionIn(root);
    if (section == nullptr) {
        co_return;
    }
    try {
        container->get(editorSettingsProvider).set(EditorSettings::fromJson(*section));
    } catch (const Error& e) {
        // A section that does not build leaves the settings as they are.
        qCWarning(lcEditorSettings).noquote()
            << "The editor settings were not applied:" << errorText(e);
    }
}

const ProviderKey<EditorSettings> editorSettingsProvider{
    QStringLiteral("editorSettingsProvider"), [](ProviderRef& ref) {
        // Loaded from the next event-loop turn, once this build has stored the defaults.
        QPointer<ProviderContainer> container = &ref.container();
        // A value set during the build would be overwritten when the provider stores the defaults
        // returned below.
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
                    // Without a settings file to read, the defaults stay in force.
                    return;
                }
                runDetached(EditorSettingsNotifier::_load(container, file),
                            QStringLiteral("Loading the editor settings"));
            },
            Qt::QueuedConnection);
        return EditorSettings{};
    }};

} // namespace varnel
