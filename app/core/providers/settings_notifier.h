#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/settings_file.h"
#include "core/utils/detached_task.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace varnel {

/// Changes one section of the settings file one field at a time: each change replaces the state
/// of the section's provider and writes the whole section without the caller waiting. `S` names
/// its section (`S::section`) and converts with `fromJson`/`toJson`.
template <typename S> class SettingsNotifier
{
public:
    const S& state() const { return m_container.read(m_provider); }

    /// The section in the file's top-level object when it is an object; null otherwise.
    static const nlohmann::ordered_json* sectionIn(const nlohmann::ordered_json& root)
    {
        const auto it = root.find(S::section);
        return it == root.end() || !it->is_object() ? nullptr : &*it;
    }

protected:
    SettingsNotifier(ProviderContainer& container, const ProviderKey<S>& provider)
        : m_container(container), m_provider(provider)
    {}

    // Replaces one field of the current settings and saves the section.
    template <typename V> void setField(V S::*field, V value)
    {
        auto next = state();
        next.*field = std::move(value);
        m_container.get(m_provider).set(std::move(next));
        _save();
    }

private:
    void _save()
    {
        const auto section = state().toJson();
        const auto file = m_container.read(settingsFileProvider);
        const QString name = QLatin1String(S::section);
        runDetached(file->writeSection(name, section),
                    QStringLiteral("Saving the %1 settings").arg(name));
    }

    ProviderContainer& m_container;
    const ProviderKey<S>& m_provider;
};

} // namespace varnel
