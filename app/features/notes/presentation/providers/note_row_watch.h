#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnel {

/// One value of a note's row in the vault database, followed live while some view watches it.
class NoteRowWatch : public QObject
{
    Q_OBJECT
public:
    const std::optional<QString>& text() const { return m_text; }
    const std::optional<std::int64_t>& number() const { return m_number; }

    void setText(const std::optional<QString>& value);
    void setNumber(const std::optional<std::int64_t>& value);
    /// Keeps the database subscription for as long as this value lives.
    void hold(std::shared_ptr<void> subscription) { m_subscription = std::move(subscription); }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_text;
    std::optional<std::int64_t> m_number;
    std::shared_ptr<void> m_subscription;
};

/// The note row's sync status ("synced" is what the status bar looks for); dropped when nobody
/// watches it.
extern const ProviderFamily<std::shared_ptr<NoteRowWatch>, QString> _noteSyncStatusProvider;
/// The server's update time of the note as the last sync recorded it (ms since the epoch).
extern const ProviderFamily<std::shared_ptr<NoteRowWatch>, QString> _noteLastSyncedAtProvider;

} // namespace varnel
