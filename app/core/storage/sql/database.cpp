/*
 * Wraps one SQLite handle and runs SQL on it through a cache of prepared statements keyed by exact
 * SQL text. Execution funnels through forEachRow, which takes a statement from the cache, binds,
 * steps to the end and resets it. Cached statements belong to the handle, so they are dropped
 * before it closes and move along with it.
 */
#include "core/storage/sql/database.h"

#include "core/storage/sql/sql_errors.h"

#include <sqlcipher/sqlite3.h>

namespace varnel {

Database Database::open(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(
        file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        // The engine usually hands back a handle even when opening fails; its message must be
        // copied before the close frees it.
        const QString message = db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                              : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw SqliteException(rc, message + QStringLiteral(", while opening: ") + path);
    }
    // Errors carry primary codes, which openUsable relies on when it compares with SQLITE_CORRUPT:
    // a damaged index reports 11, not the extended 779.
    sqlite3_extended_result_codes(db, 0);
    return Database(db);
}

Database::Database(Database&& other) noexcept
    : m_db(other.m_db), m_statements(std::move(other.m_statements))
{
    other.m_db = nullptr;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = other.m_db;
        m_statements = std::move(other.m_statements);
        other.m_db = nullptr;
    }
    return *this;
}

Database::~Database()
{
    close();
}

void Database::close()
{
    // Goes first, because sqlite3_close_v2 puts off the real close while statements remain.
    m_statements.clear();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Statement& Database::statement(const QString& sql)
{
    if (m_db == nullptr) {
        throw connectionClosedError();
    }
    // Equal text shares one Statement, so running the same SQL inside its own forEachRow callback
    // would reset the outer loop.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        it = m_statements.insert(sql, std::make_shared<Statement>(m_db, sql));
    } else {
        (*it)->reset();
    }
    Statement& stmt = **it;
    stmt.clearBindings();
    return stmt;
}

void Database::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    forEachRow(sql, params, [](Statement&) {});
}

std::optional<std::int64_t> Database::queryInt(const QString& sql,
                                               const std::vector<SqlValue>& params)
{
    std::optional<std::int64_t> result;
    bool first = true;
    forEachRow(sql, params, [&](Statement& stmt) {
        if (first && !stmt.isNull(0)) {
            result = stmt.int64(0);
        }
        // Cleared even after a NULL, so rows NULL, 7 give none rather than 7.
        first = false;
    });
    return result;
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

std::int64_t Database::totalChanges() const
{
    return sqlite3_total_changes64(m_db);
}

std::int64_t Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::userVersion()
{
    // A fresh file reads 0, which applySchema takes as the sign to run onCreate.
    return int(queryInt(QStringLiteral("PRAGMA user_version")).value_or(0));
}

void Database::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the version is our own integer, never outside input.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace varnel
