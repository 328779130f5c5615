#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QString>

namespace varnel {

/// Where a note's editor content stands against the store.
enum class SaveStatus {
    saved,  ///< the store holds what the editor shows
    edited, ///< the editor holds changes not stored yet
    saving, ///< a save is running
};

struct NoteSaveState {
    SaveStatus status = SaveStatus::saved;
    bool operator==(const NoteSaveState&) const = default;
};

/// Note id → save state. A note without an entry has no known state.
using SaveStatusMap = QHash<QString, NoteSaveState>;

/// Sets the save state of one note; every call replaces the map and notifies.
class SaveStatusNotifier
{
public:
    explicit SaveStatusNotifier(ProviderContainer& container);

    const SaveStatusMap& state() const;
    void updateStatus(const QString& noteId, SaveStatus status);

private:
    ProviderContainer& m_container;
};

/// The save states of the session; always notifies. The lock invalidates it.
extern const ProviderKey<SaveStatusMap> saveStatusProvider;

} // namespace varnel
