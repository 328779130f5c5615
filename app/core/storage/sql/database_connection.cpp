#include "core/storage/sql/database_connection.h"

#include "core/storage/sql/transaction.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QLoggingCategory>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcDatabase, "varnel.database")
} // namespace

DatabaseConnection::DatabaseConnection(ConnectionOptions options)
    : m_options(std::move(options)), m_notifier(std::make_unique<QObject>())
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

DatabaseConnection::~DatabaseConnection()
{
    m_closed = true;
    m_pool.waitForDone();
    m_db.close();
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
        const QString path = m_options.resolvePath();
        Database db = openFile(path);
        applySchema(db, path);
        m_db = std::move(db);
    } catch (...) {
        m_options.setup = nullptr;
        throw;
    }
    m_options.setup = nullptr;
}

Database DatabaseConnection::openFile(const QString& path)
{
    Database db = Database::open(path);
    if (m_options.setup) {
        m_options.setup(db.handle());
    }
    // The first read of the file: under a wrong key, or for a file that is not a database,
    // this fails before anything is written.
    db.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return db;
}

void DatabaseConnection::applySchema(Database& db, const QString& path)
{
    const SchemaDefinition& schema = m_options.schema;
    int stored = db.userVersion();
    if (stored == schema.version) {
        return;
    }
    if (stored > schema.version) {
        if (schema.newerVersion == SchemaDefinition::NewerVersion::Refuse) {
            throw VarnelException(schema.newerVersionMessage);
        }
        qCInfo(lcDatabase) << "recreating a database of a newer schema version" << stored;
        db.close();
        if (!QFile::remove(path)) {
            throw FileSystemException(QStringLiteral("Cannot delete a database of a newer version"),
                                      path);
        }
        db = openFile(path);
        stored = 0;
    }
    // One transaction: a failing step leaves the file, and its version, as they were.
    Transaction transaction(db);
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

QFuture<void> DatabaseConnection::closeAsync()
{
    m_closed = true;
    auto* self = this;
    return QtConcurrent::run(&m_pool, [self] {
        self->m_db.close();
        self->endWatches();
    });
}

QCoro::Task<void> DatabaseConnection::close()
{
    QFuture<void> done = closeAsync();
    co_await done;
}

} // namespace varnel
