#pragma once

#include "core/storage/sql/database.h"
#include "core/storage/sql/sql_errors.h"
#include "core/utils/async.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace varnel {

/// The schema a connection brings a file to when it opens it.
struct SchemaDefinition {
    /// What to do with a file that cannot be used as it is: one whose stored version is above
    /// `version`, one that does not open under the key, or one that is damaged.
    enum class UnusableFile {
        Refuse,   ///< fail the open (a newer version with `newerVersionMessage`); the file stays
        Recreate, ///< delete the file and create it afresh (for caches that can be rebuilt)
    };

    int version = 1;
    std::function<void(Database&)> onCreate;
    std::function<void(Database&, int from)> onUpgrade;
    UnusableFile unusableFile = UnusableFile::Refuse;
    QString newerVersionMessage;
    /// The engine's page cache for the file, in KiB; 0 keeps the engine's default (2 MiB).
    int pageCacheKiB = 0;
    /// Commits go to a write-ahead log without waiting for the disk: a power loss may drop the
    /// last commits but never damages the file. For caches, whose writes can be made again.
    bool writeAheadLog = false;
};

/// The files the engine keeps for the database at `path`: the file itself, then its rollback
/// journal and its write-ahead log with the log's index. A journal or log left beside a file
/// that is deleted would be applied to the next file of that name.
QStringList databaseFiles(const QString& path);

/// How a connection finds, keys and prepares its file.
struct ConnectionOptions {
    /// The file's path; runs on the worker at opening and may create folders.
    std::function<QString()> resolvePath;
    /// Runs on every new engine handle before any statement (the keying). Dropped, with what
    /// it captured, once the connection has opened or failed to.
    std::function<void(sqlite3*)> setup;
    SchemaDefinition schema;
};

/// What a worker job gives back: its value or the exception it threw, carried as it is
/// (QtConcurrent would wrap a foreign exception in QUnhandledException).
template <typename R> struct JobOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <> struct JobOutcome<void> {
    std::exception_ptr error;
};

/// Resumes on the caller's thread with the job's result, or rethrows what the job threw. The
/// future hands out copies of what it holds: it holds the outcome shared, so that a result (a
/// list of 50,000 rows, say) is moved to the caller, never copied and freed twice.
template <typename R>
QCoro::Task<R> awaitOutcome(QFuture<std::shared_ptr<JobOutcome<R>>> future)
{
    const std::shared_ptr<JobOutcome<R>> outcome = co_await future;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome->value);
    }
}

/// Shared between a watch's subscription (interface thread) and its worker-side entry.
struct WatchState {
    std::atomic<bool> active{true};
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> onDone;

    bool deliverable() const { return active.load() && (!hasContext || !context.isNull()); }
};

/// One lazily opened connection and the worker thread that owns it. Its coroutines run SQL on
/// the worker and resume on the caller's thread; jobs run one at a time, in the order sent.
/// Writes name the tables they touched, and the watches over those tables run again. Jobs
/// hold no ownership: the destructor waits for the worker to finish them.
class DatabaseConnection
{
public:
    explicit DatabaseConnection(ConnectionOptions options);
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;
    ~DatabaseConnection();

    /// Runs `fn(db)` on the worker, opening the file first when needed. `writes` names the
    /// tables `fn` changed: after it succeeds, every watch over one of them runs again.
    template <typename Fn>
    auto run(Fn fn, QSet<QString> writes = {}) -> QCoro::Task<std::invoke_result_t<Fn, Database&>>
    {
        // Not a coroutine itself: the job is built here and only the future is awaited.
        using R = std::invoke_result_t<Fn, Database&>;
        auto* self = this;
        QFuture<std::shared_ptr<JobOutcome<R>>> future = QtConcurrent::run(
            &m_pool, [self, fn = std::move(fn), writes = std::move(writes)]() mutable {
                auto outcome = std::make_shared<JobOutcome<R>>();
                try {
                    if constexpr (std::is_void_v<R>) {
                        self->onWorker(writes, [&](Database& db) { fn(db); });
                    } else {
                        self->onWorker(writes,
                                       [&](Database& db) { outcome->value.emplace(fn(db)); });
                    }
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                return outcome;
            });
        return awaitOutcome<R>(std::move(future));
    }

    /// Registers a watch: `query` runs on the worker now and after every write to `tables`;
    /// `deliver` gets each result on the interface thread while `state` is deliverable.
    void addWatch(QSet<QString> tables, std::function<void(Database&)> rerun,
                  std::shared_ptr<WatchState> state);

    /// Writes someone holds back to make one transaction of many (an import's open group of
    /// notes): the close runs each on the worker, while the handle is still open, so that they
    /// reach the file however the connection ends. A flush must do nothing once its writes are
    /// done, and may be called on the worker while its owner goes on adding to it.
    using CloseFlush = std::function<void(Database&)>;
    /// Registers `flush` until `removeCloseFlush` or the close; gives its id. Interface thread.
    std::uint64_t addCloseFlush(CloseFlush flush);
    void removeCloseFlush(std::uint64_t id);

    /// Closes the connection: the close flushes run, then statements not yet started fail with
    /// the closed-connection error and running watches end. The future finishes once the handle
    /// is closed.
    QFuture<void> closeAsync();
    QCoro::Task<void> close();
    bool isClosed() const { return m_closed.load(); }

    /// Runs `fn` on the interface thread (the thread that made the connection).
    void post(std::function<void()> fn);

private:
    struct WatchEntry {
        QSet<QString> tables;
        std::function<void(Database&)> rerun;
        std::shared_ptr<WatchState> state;
    };

    void onWorker(const QSet<QString>& writes, const std::function<void(Database&)>& job);
    void ensureOpen();
    Database openFile(const QString& path);
    /// Opens the file and brings it to the schema, recreating it when the schema allows.
    Database openUsable(const QString& path);
    void applySchema(Database& db);
    void notify(const QSet<QString>& writes);
    void endWatches();
    /// Runs the given close flushes on the open handle; a failing one is logged and the rest
    /// still run.
    static void runFlushes(Database& db, const std::vector<CloseFlush>& flushes);
    std::vector<CloseFlush> takeFlushes();

    ConnectionOptions m_options;
    QThreadPool m_pool;
    std::unique_ptr<QObject> m_notifier;
    std::atomic<bool> m_closed{false};
    // Interface-thread state.
    std::map<std::uint64_t, CloseFlush> m_flushes;
    std::uint64_t m_nextFlush = 1;
    // Worker-only state.
    Database m_db;
    std::vector<WatchEntry> m_watches;
};

} // namespace varnel
