#include "core/storage/sql/database_connection.h"

#include "core/storage/private_files.h"
#include "core/storage/sql/sql_transaction.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QLoggingCategory>

#include <openssl/crypto.h>
#include <sqlcipher/sqlite3.h>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcDatabase, "varnel.database")

/// SQLCipher's crypto keeps state for each thread that used it (OpenSSL's random generators);
/// the worker gives it back once its database is closed. Left to the thread's end, it leaks
/// when that end comes after OpenSSL's own clean-up at exit.
void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}
} // namespace

QStringList databaseFiles(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
            path + QStringLiteral("-shm")};
}

DatabaseConnection::DatabaseConnection(ConnectionOptions options)
    : m_options(std::move(options)), m_notifier(std::make_unique<QObject>())
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

DatabaseConnection::~DatabaseConnection()
{
    m_closed = true;
    // On the worker, like every use of the database, so that its crypto state goes after it.
    auto* self = this;
    (void)QtConcurrent::run(&m_pool, [self, flushes = takeFlushes()] {
        runFlushes(self->m_db, flushes);
        self->m_db.close();
        releaseThreadCryptoState();
    });
    m_pool.waitForDone();
}

void DatabaseConnection::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(m_notifier.get(), std::move(fn), Qt::QueuedConnection);
}

void DatabaseConnection::onWorker(const QSet<QString>& writes,
                                  const std::function<void(Database&)>& job)
{
    // A job sent before a close but started after it fails like one sent after.
    if (m_closed.load()) {
        throw connectionClosedError();
    }
    ensureOpen();
    job(m_db);
    notify(writes);
}

void DatabaseConnection::ensureOpen()
{
    if (m_db.isOpen()) {
        return;
    }
    try {
        m_db = openUsable(m_options.resolvePath());
    } catch (...) {
        m_options.setup = nullptr;
        throw;
    }
    m_options.setup = nullptr;
}

Database DatabaseConnection::openFile(const QString& path)
{
    // Made by us for the owner alone; the engine gives its journals the same mode.
    ensurePrivateFile(path);
    Database db = Database::open(path);
    if (m_options.setup) {
        m_options.setup(db.handle());
    }
    // The first read of the file: under a wrong key, or for a file that is not a database,
    // this fails before anything is written.
    db.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return db;
}

Database DatabaseConnection::openUsable(const QString& path)
{
    const SchemaDefinition& schema = m_options.schema;
    const bool recreate = schema.unusableFile == SchemaDefinition::UnusableFile::Recreate;
    Database db;
    QString unusable;
    try {
        db = openFile(path);
        const int stored = db.userVersion();
        if (stored > schema.version) {
            if (!recreate) {
                throw VarnelException(schema.newerVersionMessage);
            }
            unusable = QStringLiteral("of the newer schema version %1").arg(stored);
        }
    } catch (const SqliteException& e) {
        if (!recreate || (e.code() != SQLITE_NOTADB && e.code() != SQLITE_CORRUPT)) {
            throw;
        }
        unusable = QStringLiteral("unreadable (%1)").arg(e.code());
    }
    if (!unusable.isEmpty()) {
        qCInfo(lcDatabase).noquote() << "recreating a database file that is" << unusable;
        db.close();
        for (const QString& file : databaseFiles(path)) {
            if (QFile::exists(file) && !QFile::remove(file)) {
                throw FileSystemException(QStringLiteral("Cannot delete an unusable database"),
                                          file);
            }
        }
        db = openFile(path);
    }
    applySchema(db);
    if (schema.pageCacheKiB > 0) {
        // PRAGMA takes no parameters; the size is our own integer, never outside input.
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(schema.pageCacheKiB));
    }
    if (schema.writeAheadLog) {
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return db;
}

void DatabaseConnection::applySchema(Database& db)
{
    const SchemaDefinition& schema = m_options.schema;
    const int stored = db.userVersion();
    if (stored == schema.version) {
        return;
    }
    // One transaction: a failing step leaves the file, and its version, as they were.
    SqlTransaction transaction(db);
    if (stored == 0) {
        schema.onCreate(db);
    } else {
        schema.onUpgrade(db, stored);
    }
    db.setUserVersion(schema.version);
    transaction.commit();
}

void DatabaseConnection::notify(const QSet<QString>& writes)
{
    if (writes.isEmpty() || m_watches.empty()) {
        return;
    }
    std::erase_if(m_watches, [](const WatchEntry& e) { return !e.state->active.load(); });
    for (auto& entry : m_watches) {
        if (entry.tables.intersects(writes)) {
            try {
                entry.rerun(m_db);
            } catch (const std::exception& e) {
                qCWarning(lcDatabase) << "watched query failed:" << e.what();
            }
        }
    }
}

void DatabaseConnection::addWatch(QSet<QString> tables, std::function<void(Database&)> rerun,
                                  std::shared_ptr<WatchState> state)
{
    auto* self = this;
    auto job = [self, tables = std::move(tables), rerun = std::move(rerun), state]() mutable {
        if (self->m_closed.load()) {
            self->post([state] {
                if (state->active.exchange(false) && state->onDone) {
                    state->onDone();
                }
            });
            return;
        }
        try {
            self->ensureOpen();
            rerun(self->m_db);
        } catch (const std::exception& e) {
            qCWarning(lcDatabase) << "watched query failed:" << e.what();
        }
        self->m_watches.push_back({std::move(tables), std::move(rerun), std::move(state)});
    };
    // Fire and forget: the first result arrives through the watch's own delivery.
    (void)QtConcurrent::run(&m_pool, std::move(job));
}

void DatabaseConnection::endWatches()
{
    for (auto& entry : m_watches) {
        auto state = entry.state;
        post([state] {
            if (state->active.exchange(false) && state->onDone) {
                state->onDone();
            }
        });
    }
    m_watches.clear();
}

std::uint64_t DatabaseConnection::addCloseFlush(CloseFlush flush)
{
    const std::uint64_t id = m_nextFlush++;
    m_flushes.emplace(id, std::move(flush));
    return id;
}

void DatabaseConnection::removeCloseFlush(std::uint64_t id)
{
    m_flushes.erase(id);
}

std::vector<DatabaseConnection::CloseFlush> DatabaseConnection::takeFlushes()
{
    std::vector<CloseFlush> flushes;
    for (auto& [id, flush] : m_flushes) {
        flushes.push_back(std::move(flush));
    }
    m_flushes.clear();
    return flushes;
}

void DatabaseConnection::runFlushes(Database& db, const std::vector<CloseFlush>& flushes)
{
    if (!db.isOpen()) {
        return; // never opened: nothing was written through it, so nothing is held back
    }
    for (const CloseFlush& flush : flushes) {
        try {
            flush(db);
        } catch (const std::exception& e) {
            qCWarning(lcDatabase).noquote()
                << "Writing held rows before the close failed:" << e.what();
        }
    }
}

QFuture<void> DatabaseConnection::closeAsync()
{
    m_closed = true;
    auto* self = this;
    // Jobs sent before the close still fail as closed; what they would have written, when it
    // was held back for a group, is written here, ahead of the close.
    return QtConcurrent::run(&m_pool, [self, flushes = takeFlushes()] {
        runFlushes(self->m_db, flushes);
        self->m_db.close();
        self->endWatches();
        releaseThreadCryptoState();
    });
}

QCoro::Task<void> DatabaseConnection::close()
{
    QFuture<void> done = closeAsync();
    co_await done;
}

} // namespace varnel
