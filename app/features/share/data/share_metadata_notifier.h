#pragma once

#include "core/providers/provider_container.h"
#include "features/share/data/local_share_metadata.h"
#include "features/sync/data/shared_note_info.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace varnel {

class SearchCacheDatabase;

/// The share records of this device, by note id: the only reader and writer of the search
/// database's share table. Works on the live search database and touches no table while none
/// is open.
class ShareMetadataNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QMap<QString, LocalShareMetadata>;

    const State& state() const { return m_state; }
    [[nodiscard]] std::optional<LocalShareMetadata> getByNoteId(const QString& noteId) const;

    /// Reads every stored row (only while the search database is open); records start not
    /// syncing.
    QCoro::Task<void> _load();
    /// Completes once the records hold the rows of the open search database: awaits a load
    /// that is running, or loads when the records came from no database or an earlier one.
    QCoro::Task<void> ensureLoaded();
    /// Replaces the note's record by the server's share info, uploaded at `noteUpdatedAt`.
    QCoro::Task<void> markUploaded(QString noteId, SharedNoteInfo info,
                                   std::optional<QDateTime> noteUpdatedAt);
    /// Marks an automatic upload as running (memory only); nothing without a record.
    void markSyncing(const QString& noteId);
    /// Records an upload failure and ends the running upload; nothing without a record.
    QCoro::Task<void> markError(QString noteId, QString error);
    QCoro::Task<void> remove(QString noteId);
    /// Empties the records, and the table while the search database is open.
    QCoro::Task<void> reset();
    /// Makes the records follow the server's live shares (one per note), keeping each note's
    /// upload time and last error, and deletes the rows of notes that no longer have one. The
    /// stored rows are loaded first, so that nothing they hold is lost.
    QCoro::Task<void> syncFromServer(std::vector<SharedNoteInfo> shares);

Q_SIGNALS:
    void changed();
    /// A load ended, loaded or failed.
    void loadFinished();

private:
    void setState(State next);

    State m_state;
    // The search database the records were read from, and the one a running load reads.
    std::weak_ptr<SearchCacheDatabase> m_loadedFrom;
    std::weak_ptr<SearchCacheDatabase> m_loading;
};

/// Lives as long as the application: locking keeps the records.
extern const ProviderKey<std::shared_ptr<ShareMetadataNotifier>> shareMetadataProvider;
/// One note's record or none; changes only when that note's record is replaced.
extern const ProviderFamily<std::optional<LocalShareMetadata>, QString> noteShareMetadataProvider;

} // namespace varnel
