/*
 * Holds the share records in a map and mirrors them to the search database that is open at the
 * time. markUploaded, markError, remove and reset publish the new map through setState and then
 * write to the table, while syncFromServer writes first and publishes last. Two weak pointers, to
 * the database being read and the one last loaded, tell ensureLoaded whether to wait, load or
 * return. The providers start the first load and pass changes on to single notes.
 */
#include "features/share/data/share_metadata_notifier.h"

#include "core/storage/search_cache_database.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_wait.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>

namespace varnel {

namespace {

// Null means that there is nothing to load and that changes stay in memory. A caller that holds
// the pointer across a wait keeps this database object alive until its operation ends.
std::shared_ptr<SearchCacheDatabase> openSearchDatabase()
{
    return SearchCacheDatabase::isInitialized() ? SearchCacheDatabase::instance() : nullptr;
}

} // namespace

void ShareMetadataNotifier::setState(State next)
{
    // An equal map emits nothing, so repeating a mark wakes no listener. Otherwise the map is
    // replaced before the signal, and slots already read the new records.
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

std::optional<LocalShareMetadata> ShareMetadataNotifier::getByNoteId(const QString& noteId) const
{
    const auto it = m_state.find(noteId);
    if (it == m_state.end()) {
        return std::nullopt;
    }
    return *it;
}

QCoro::Task<void> ShareMetadataNotifier::_load()
{
    const auto db = openSearchDatabase();
    if (!db) {
        co_return;
    }
    // Set before the first wait, so that an ensureLoaded call arriving during the read finds this
    // load and waits for it.
    m_loading = db;
    // The notifier goes with its container (the process quitting), also while it reads: then
    // nothing of it may be touched.
    const QPointer<ShareMetadataNotifier> alive(this);
    // Whichever way the read ends, waiters are told and a later load may run.
    const auto finished = qScopeGuard([alive, db] {
        if (!alive) {
            return;
        }
        // A load of another database may have begun meanwhile; its mark must stay.
        if (alive->m_loading.lock() == db) {
            alive->m_loading.reset();
        }
        Q_EMIT alive->loadFinished();
    });
    auto reading = db->getAllShareMetadata();
    const auto rows = co_await std::move(reading);
    if (!alive) {
        co_return;
    }
    State next;
    for (const auto& row : rows) {
        next.insert(row.noteId, LocalShareMetadata::fromRow(row));
    }
    // Reached only after a successful read, so after a failed one ensureLoaded still sees a
    // mismatch and reads again.
    m_loadedFrom = db;
    setState(std::move(next));
}

QCoro::Task<void> ShareMetadataNotifier::ensureLoaded()
{
    const auto db = openSearchDatabase();
    if (!db) {
        co_return;
    }
    // The signal does not say which load ended, so the condition is checked again: the end of a
    // load from an earlier database may arrive while this one is still being read.
    while (m_loading.lock() == db) {
        // The notifier goes with its provider (a lock): then nothing of it may be touched.
        const QPointer<ShareMetadataNotifier> alive(this);
        (void)co_await untilSignal(this, &ShareMetadataNotifier::loadFinished);
        if (!alive) {
            co_return;
        }
    }
    // A weak pointer to a destroyed database locks to null and so differs from db, as an earlier
    // database does; both lead to a load. If that load fails, the exception reaches the caller.
    if (m_loadedFrom.lock() != db) {
        auto loading = _load();
        co_await std::move(loading);
    }
}

QCoro::Task<void> ShareMetadataNotifier::markUploaded(QString noteId, SharedNoteInfo info,
                                                      std::optional<QDateTime> noteUpdatedAt)
{
    // The record is built anew, so an earlier error and the syncing flag are gone with the old
    // one.
    const auto record = LocalShareMetadata::fromServer(noteId, noteUpdatedAt, info);
    State next = m_state;
    next.insert(noteId, record);
    setState(std::move(next));
    const auto db = openSearchDatabase();
    if (db) {
        auto writing = db->upsertShareMetadata(record.toCompanion());
        co_await std::move(writing);
    }
}

QCoro::Task<void> ShareMetadataNotifier::markError(QString noteId, QString error)
{
    // A record removed while its upload ran is not brought back by the failure.
    if (!m_state.contains(noteId)) {
        co_return;
    }
    const auto record = m_state.value(noteId).copyWith({.lastError = error, .isSyncing = false});
    State next = m_state;
    next.insert(noteId, record);
    setState(std::move(next));
    const auto db = openSearchDatabase();
    if (db) {
        auto writing = db->upsertShareMetadata(record.toCompanion());
        co_await std::move(writing);
    }
}

void ShareMetadataNotifier::markSyncing(const QString& noteId)
{
    if (!m_state.contains(noteId)) {
        return;
    }
    State next = m_state;
    // An earlier error stays in the record while the upload runs; only the result replaces it.
    next.insert(noteId, m_state.value(noteId).copyWith({.isSyncing = true}));
    setState(std::move(next));
}

QCoro::Task<void> ShareMetadataNotifier::remove(QString noteId)
{
    State next = m_state;
    next.remove(noteId);
    setState(std::move(next));
    const auto db = openSearchDatabase();
    if (db) {
        auto deleting = db->deleteShareMetadata(noteId);
        co_await std::move(deleting);
    }
}

QCoro::Task<void> ShareMetadataNotifier::reset()
{
    setState({});
    const auto db = openSearchDatabase();
    if (db) {
        auto clearing = db->clearShareMetadata();
        co_await std::move(clearing);
    }
}

QCoro::Task<void> ShareMetadataNotifier::syncFromServer(std::vector<SharedNoteInfo> shares)
{
    auto loading = ensureLoaded();
    co_await std::move(loading);
    const State old = m_state;
    // A later live share of the same note replaces an earlier one.
    QMap<QString, SharedNoteInfo> live;
    for (const auto& info : shares) {
        // A note whose shares are all revoked gets no entry, so its record is dropped and its row
        // deleted below.
        if (!info.revokedAt.has_value()) {
            live.insert(info.sourceNoteId, info);
        }
    }
    State next;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        const auto previous = old.find(it.key());
        const bool known = previous != old.end();
        // The upload time comes from the old record. A note without one gets no time, so
        // isOutdated answers true for it as soon as a note time is given.
        auto record = LocalShareMetadata::fromServer(
            it.key(), known ? previous->lastUploadedNoteUpdatedAt : std::nullopt, it.value());
        record.lastError = known ? previous->lastError : std::nullopt;
        next.insert(record.noteId, record);
    }
    const auto db = openSearchDatabase();
    if (db) {
        for (const auto& record : std::as_const(next)) {
            auto writing = db->upsertShareMetadata(record.toCompanion());
            co_await std::move(writing);
        }
        // With A and B in the old map and B and C in the new one, B and C were written above and
        // only A is deleted here.
        for (auto it = old.begin(); it != old.end(); ++it) {
            if (!next.contains(it.key())) {
                auto deleting = db->deleteShareMetadata(it.key());
                co_await std::move(deleting);
            }
        }
    }
    // Published last: if a write above throws, the records in memory stay as they were.
    setState(std::move(next));
}

const ProviderKey<std::shared_ptr<ShareMetadataNotifier>> shareMetadataProvider{
    QStringLiteral("shareMetadataProvider"), [](ProviderRef&) {
        auto notifier = std::make_shared<ShareMetadataNotifier>();
        // The load runs detached, so the notifier may still be empty when handed out; code that
        // needs the stored rows awaits ensureLoaded.
        runDetached(notifier->_load(), QStringLiteral("share records load"));
        return notifier;
    }};

const ProviderFamily<std::optional<LocalShareMetadata>, QString> noteShareMetadataProvider{
    QStringLiteral("noteShareMetadataProvider"), [](ProviderRef& ref, const QString& noteId) {
        const auto notifier = ref.watch(shareMetadataProvider);
        auto& container = ref.container();
        auto& self = container.get(noteShareMetadataProvider, noteId);
        // One connection per build: a rebuild replaces the one before.
        QObject::disconnect(notifier.get(), &ShareMetadataNotifier::changed, &self, nullptr);
        // With self as the context object, Qt drops the connection when self is destroyed. The
        // weak pointer matters because a shared one, stored in the notifier's own connection,
        // would keep the notifier alive.
        QObject::connect(notifier.get(), &ShareMetadataNotifier::changed, &self,
                         [weak = std::weak_ptr(notifier), &container, &self, noteId] {
                             const auto live = weak.lock();
                             auto& records = container.get(shareMetadataProvider);
                             // A replaced notifier no longer speaks for the records.
                             if (live && records.hasValue() && records.read() == live) {
                                 // The signal carries no note id, so each connected note looks up
                                 // its own record after a change.
                                 self.set(live->getByNoteId(noteId));
                             }
                         });
        return notifier->getByNoteId(noteId);
    }};

} // namespace varnel
