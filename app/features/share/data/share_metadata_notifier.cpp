#include "features/share/data/share_metadata_notifier.h"

#include "core/storage/search_cache_database.h"
#include "core/utils/detached_task.h"

#include <QScopeGuard>
#include <QSet>

#include <qcoro/qcorosignal.h>

namespace varnel {

namespace {

std::shared_ptr<SearchCacheDatabase> openSearchDatabase()
{
    return SearchCacheDatabase::isInitialized() ? SearchCacheDatabase::instance() : nullptr;
}

} // namespace

void ShareMetadataNotifier::setState(State next)
{
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<void> ShareMetadataNotifier::load()
{
    const auto db = openSearchDatabase();
    if (!db) {
        co_return;
    }
    m_loading = db;
    // Whichever way the read ends, waiters are told and a later load may run.
    const auto finished = qScopeGuard([this, db] {
        if (m_loading.lock() == db) {
            m_loading.reset();
        }
        Q_EMIT loadFinished();
    });
    auto reading = db->getAllShareMetadata();
    const auto rows = co_await std::move(reading);
    State next;
    for (const auto& row : rows) {
        next.insert(row.noteId, LocalShareMetadata::fromRow(row));
    }
    m_loadedFrom = db;
    setState(std::move(next));
}

QCoro::Task<void> ShareMetadataNotifier::ensureLoaded()
{
    const auto db = openSearchDatabase();
    if (!db) {
        co_return;
    }
    while (m_loading.lock() == db) {
        co_await qCoro(this, &ShareMetadataNotifier::loadFinished);
    }
    if (m_loadedFrom.lock() != db) {
        auto loading = load();
        co_await std::move(loading);
    }
}

QCoro::Task<void> ShareMetadataNotifier::markUploaded(QString noteId, SharedNoteInfo info,
                                                      QDateTime noteUpdatedAt)
{
    auto record = LocalShareMetadata::fromServer(info);
    record.noteId = noteId;
    record.lastUploadedNoteUpdatedAt = noteUpdatedAt;
    record.lastError.reset();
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
    if (!m_state.contains(noteId)) {
        co_return;
    }
    auto record = m_state.value(noteId);
    record.lastError = error;
    State next = m_state;
    next.insert(noteId, record);
    setState(std::move(next));
    const auto db = openSearchDatabase();
    if (db) {
        auto writing = db->upsertShareMetadata(record.toCompanion());
        co_await std::move(writing);
    }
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
    State next;
    for (const auto& info : shares) {
        if (info.revokedAt.has_value() || next.contains(info.sourceNoteId)) {
            continue;
        }
        auto record = LocalShareMetadata::fromServer(info);
        const auto previous = old.find(info.sourceNoteId);
        if (previous != old.end()) {
            record.lastUploadedNoteUpdatedAt = previous->lastUploadedNoteUpdatedAt;
            record.lastError = previous->lastError;
        }
        next.insert(record.noteId, record);
    }
    const auto db = openSearchDatabase();
    if (db) {
        for (const auto& record : std::as_const(next)) {
            auto writing = db->upsertShareMetadata(record.toCompanion());
            co_await std::move(writing);
        }
        for (auto it = old.begin(); it != old.end(); ++it) {
            if (!next.contains(it.key())) {
                auto deleting = db->deleteShareMetadata(it.key());
                co_await std::move(deleting);
            }
        }
    }
    setState(std::move(next));
}

const ProviderKey<std::shared_ptr<ShareMetadataNotifier>> shareMetadataProvider{
    QStringLiteral("shareMetadataProvider"), [](ProviderRef&) {
        auto notifier = std::make_shared<ShareMetadataNotifier>();
        runDetached(notifier->load(), QStringLiteral("share records load"));
        return notifier;
    }};

} // namespace varnel
