/*
 * Follows one value of a note's row, the sync status or the last sync time, as a live object for
 * views. watchRow creates the NoteRowWatch, subscribes one of its setters to the chosen database
 * watch and lets the row own the subscription. Each value delivered is stored first, then
 * changed() is emitted.
 */
#include "features/notes/presentation/providers/note_row_watch.h"

#include "core/storage/app_database.h"

namespace varnel {

// Emits even when the value is the same as before; none clears the text.
void NoteRowWatch::setText(const std::optional<QString>& value)
{
    m_text = value;
    Q_EMIT changed();
}

void NoteRowWatch::setNumber(const std::optional<std::int64_t>& value)
{
    m_number = value;
    Q_EMIT changed();
}

namespace {

/// A row value of the note, followed through `watch` of the live vault database.
template <typename T>
std::shared_ptr<NoteRowWatch>
watchRow(ProviderRef& ref, WatchStream<std::optional<T>> (AppDatabase::*watch)(QString) const,
         void (NoteRowWatch::*set)(const std::optional<T>&), const QString& noteId)
{
    const auto db = ref.watch(databaseProvider);
    auto row = std::make_shared<NoteRowWatch>();
    // The callback gets a plain pointer: a shared one would let the subscription keep alive the
    // very row that owns it.
    NoteRowWatch* target = row.get();
    auto subscription = std::make_shared<WatchSubscription>(((*db).*watch)(noteId).listen(
        target, [target, set](const std::optional<T>& value) { (target->*set)(value); }));
    // Held as a shared pointer to void, the subscription is still destroyed as its real type.
    row->hold(std::move(subscription));
    return row;
}

} // namespace

const ProviderFamily<std::shared_ptr<NoteRowWatch>, QString> _noteSyncStatusProvider{
    QStringLiteral("_noteSyncStatusProvider"),
    [](ProviderRef& ref, const QString& noteId) {
        return watchRow<QString>(ref, &AppDatabase::watchNoteSyncStatus, &NoteRowWatch::setText,
                                 noteId);
    },
    false, true};

const ProviderFamily<std::shared_ptr<NoteRowWatch>, QString> _noteLastSyncedAtProvider{
    QStringLiteral("_noteLastSyncedAtProvider"),
    [](ProviderRef& ref, const QString& noteId) {
        return watchRow<std::int64_t>(ref, &AppDatabase::watchNoteLastSyncedAt,
                                      &NoteRowWatch::setNumber, noteId);
    },
    false, true};

} // namespace varnel
