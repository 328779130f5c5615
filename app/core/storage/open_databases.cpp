/*
 * Takes the notes database and the search database out of their slots and closes them one after
 * the other; a standard exception from a close is logged, so the next close still runs.
 */
#include "core/storage/open_databases.h"

#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"

#include <QLoggingCategory>

#include <exception>
#include <memory>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcDatabases, "varnel.database")

QCoro::Task<void> closeQuietly(std::shared_ptr<DatabaseHandle> database)
{
    // Null means the slot was empty, so there is nothing to close.
    if (!database) {
        co_return;
    }
    try {
        auto closing = database->close();
        co_await std::move(closing);
    } catch (const std::exception& e) {
        qCWarning(lcDatabases).noquote() << "Closing a database at exit failed:" << e.what();
    }
}
} // namespace

QCoro::Task<void> closeOpenDatabases()
{
    auto closingNotes = closeQuietly(AppDatabase::releaseLiveInstance());
    co_await std::move(closingNotes);
    auto closingSearch = closeQuietly(SearchCacheDatabase::releaseLiveInstance());
    co_await std::move(closingSearch);
}

} // namespace varnel
