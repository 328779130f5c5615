/*
 * Carries a database through its life for the live-instance templates of the header: a keyed
 * connection is made, probed with a first statement, later closed under a time limit, and its file
 * deleted. Closing with the limit and deleting report trouble to the log only, so that the caller
 * can go on, while a failed probe is rethrown. A file should be deleted only after its connection
 * was closed, the order in which the reset template calls the two.
 */
#include "core/storage/database_file.h"

#include "core/utils/attempt.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sqlcipher/sqlite3.h>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcDatabaseFile, "varnel.database")

constexpr std::chrono::milliseconds closeLimit{3000};
constexpr int deleteAttempts = 5;
} // namespace

QCoro::Task<void> closeWithTimeLimit(std::shared_ptr<DatabaseConnection> connection,
                                     std::shared_ptr<WaitSource> timers)
{
    // Null is allowed: `openLiveInstance` passes it when no earlier instance was live.
    if (!connection) {
        co_return;
    }
    try {
        QFuture<void> closing = connection->closeAsync();
        auto pending1 = awaitWithin(closing, timers, closeLimit);
        // Running out of time comes back as false, a failed close as an exception.
        const bool inTime = co_await std::move(pending1);
        if (!inTime) {
            qCWarning(lcDatabaseFile) << "closing a database took longer than 3 s; abandoned";
        }
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseFile) << "closing a database failed:" << e.what();
    }
}

QCoro::Task<void> deleteDatabaseFile(QString path, std::shared_ptr<WaitSource> timers)
{
    for (int attempt = 0; attempt < deleteAttempts; ++attempt) {
        // A file that is already missing counts as deleted, so leftovers beside it are still
        // cleared.
        if (!QFileInfo::exists(path) || QFile::remove(path)) {
            // Without the file, a journal or log left beside it would be applied to the next
            // file of that name.
            for (const QString& file : databaseFiles(path).mid(1)) {
                if (QFileInfo::exists(file) && !QFile::remove(file)) {
                    qCWarning(lcDatabaseFile) << "could not delete" << file;
                }
            }
            co_return;
        }
        // `attempt` counts from 0, so the waits are 200, 400, 600, 800 and 1000 ms: 3 s in all,
        // the last one after the fifth failure.
        co_await timers->sleep(std::chrono::milliseconds((attempt + 1) * 200));
    }
    qCWarning(lcDatabaseFile) << "could not delete a database file after" << deleteAttempts
                              << "attempts";
}

DatabaseHandle::DatabaseHandle(std::shared_ptr<DatabaseConnection> connection)
    : m_connection(std::move(connection))
{}

QCoro::Task<void> DatabaseHandle::close()
{
    // The copy in the coroutine's frame keeps the connection alive while the close is awaited,
    // even if this handle is destroyed meanwhile.
    auto connection = m_connection;
    auto closing = connection->close();
    co_await std::move(closing);
}

std::shared_ptr<DatabaseConnection> openKeyedConnection(std::function<QString()> resolvePath,
                                                        WipedBytes key, SchemaDefinition schema)
{
    ConnectionOptions connectionOptions;
    connectionOptions.resolvePath = std::move(resolvePath);
    // Shared, so that copying the callback makes no further copy of the key bytes, which live as
    // long as the callback needs them.
    auto sharedKey = std::make_shared<WipedBytes>(std::move(key));
    connectionOptions.setup = [sharedKey](sqlite3* handle) {
        // A copy of our own that is zero-filled however the call ends.
        const WipedBytes buffer(sharedKey->data(), sharedKey->size());
        // The status is not consulted: a wrong key shows as the failure of the first read.
        (void)sqlite3_key(handle, buffer.data(), int(buffer.size()));
    };
    connectionOptions.schema = std::move(schema);
    return std::make_shared<DatabaseConnection>(std::move(connectionOptions));
}

QCoro::Task<void> probeOrClose(std::shared_ptr<DatabaseConnection> connection)
{
    // The failure is taken as a value because C++ allows no `co_await` inside a catch block, and
    // the close has to be awaited before rethrowing.
    const auto probed = co_await attempt([&] {
        return connection->run([](Database& db) { db.execute(QString::fromUtf8("SELECT 1")); });
    });
    if (probed.failed()) {
        auto closing = connection->close();
        co_await std::move(closing);
        std::rethrow_exception(probed.failure());
    }
}

} // namespace varnel
