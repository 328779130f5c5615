#pragma once

#include "core/crypto/wiped_bytes.h"
#include "core/storage/database_options.h"
#include "core/storage/sql/database_connection.h"
#include "core/storage/sql/wait_source.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnel {

/// Closes a connection waiting at most 3 s; every error, the time-out included, is swallowed.
QCoro::Task<void> closeWithTimeLimit(std::shared_ptr<DatabaseConnection> connection,
                                     std::shared_ptr<WaitSource> timers);

/// Deletes a database file in up to five attempts, waiting (attempt number × 200 ms) after each
/// failure; gives up silently. A missing file ends it at once. Once the file is gone, the
/// journal and log files beside it go too.
QCoro::Task<void> deleteDatabaseFile(QString path, std::shared_ptr<WaitSource> timers);

/// An open database: its connection, and table descriptors made at their first use.
class DatabaseHandle
{
public:
    explicit DatabaseHandle(std::shared_ptr<DatabaseConnection> connection);
    virtual ~DatabaseHandle() = default;

    const std::shared_ptr<DatabaseConnection>& connection() const { return m_connection; }
    /// Closes this instance's connection (no time limit).
    QCoro::Task<void> close();

protected:
    template <typename T> static const T& made(std::optional<T>& slot)
    {
        if (!slot) {
            slot.emplace();
        }
        return *slot;
    }

    std::shared_ptr<DatabaseConnection> m_connection;
};

/// A connection to the file `resolvePath` gives, keyed with `key` before first use.
std::shared_ptr<DatabaseConnection> openKeyedConnection(std::function<QString()> resolvePath,
                                                        WipedBytes key, SchemaDefinition schema);

/// Runs a first statement on `connection`; when it fails, closes the connection and rethrows.
QCoro::Task<void> probeOrClose(std::shared_ptr<DatabaseConnection> connection);

// The class-level slot of a database type that has at most one live instance. `slot` gives the
// type's slot; it is touched on the interface thread only.

/// Empties the slot and closes the instance that was in it (at most 3 s); never fails.
template <typename Db>
QCoro::Task<void> closeLiveInstance(std::shared_ptr<Db>& (*slot)(), DatabaseOptions options)
{
    auto previous = std::exchange(slot(), nullptr);
    if (previous) {
        auto connection = previous->connection();
        auto timers = options.resolvedTimers();
        auto closing = closeWithTimeLimit(connection, timers);
        co_await std::move(closing);
    }
}

/// Closes any live instance, opens a keyed connection, probes it and makes the new instance the
/// live one; a failed probe closes the connection, leaves the slot empty and rethrows.
template <typename Db>
QCoro::Task<std::shared_ptr<Db>>
openLiveInstance(std::shared_ptr<Db>& (*slot)(), WipedBytes key, DatabaseOptions options,
                 std::function<QString()> resolvePath, SchemaDefinition schema)
{
    auto previous = std::exchange(slot(), nullptr);
    std::shared_ptr<DatabaseConnection> previousConnection;
    if (previous) {
        previousConnection = previous->connection();
    }
    auto timers = options.resolvedTimers();
    auto closing = closeWithTimeLimit(previousConnection, timers);
    co_await std::move(closing);

    auto connection =
        openKeyedConnection(std::move(resolvePath), std::move(key), std::move(schema));
    auto database = std::make_shared<Db>(connection);
    auto probing = probeOrClose(connection);
    co_await std::move(probing);
    slot() = database;
    co_return database;
}

/// Closes like `closeLiveInstance`, then deletes the file `filePath` names; never fails.
template <typename Db>
QCoro::Task<void> resetLiveInstance(std::shared_ptr<Db>& (*slot)(), DatabaseOptions options,
                                    QString (*filePath)(const DatabaseOptions&))
{
    auto closing = closeLiveInstance(slot, options);
    co_await std::move(closing);
    QString path;
    try {
        path = filePath(options);
    } catch (const std::exception&) {
        co_return;
    }
    auto timers = options.resolvedTimers();
    auto deleting = deleteDatabaseFile(path, timers);
    co_await std::move(deleting);
}

} // namespace varnel
