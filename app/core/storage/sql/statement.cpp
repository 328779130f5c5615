/*
 * Wraps one SQLite prepared statement from compiling its SQL to reading result columns. A run
 * binds values, then steps; while step returns true, the column readers see the current row, and a
 * reset is needed before binding again. Engine failures become SqliteException carrying the code,
 * the engine's message and the SQL text. The object owns the statement handle but only borrows the
 * connection, which has to outlive it.
 */
#include "core/storage/sql/statement.h"

#include "core/storage/sql/sql_errors.h"

#include <sqlcipher/sqlite3.h>

namespace varnel {

namespace {

// The connection's message describes its most recent call, so it is used only when its code
// matches rc; otherwise the generic text for rc is returned.
QString engineMessage(sqlite3* db, int rc)
{
    if (db != nullptr && sqlite3_errcode(db) == rc) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The message is taken before finalising, which is another engine call. The handle is
        // finalised here because a constructor that throws never gets its destructor run.
        const QString message = engineMessage(db, rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqliteException(rc, message + QStringLiteral(", while preparing: ") + sql);
    }
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql)),
      m_names(std::move(other.m_names))
{
    // Ownership moves with the handle; finalising the null left behind does nothing.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The old handle is released before it is overwritten, or it would leak.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        m_names = std::move(other.m_names);
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK) {
        throw SqliteException(rc, engineMessage(m_db, rc) + QStringLiteral(", while running: ") +
                                      m_sql);
    }
}

void Statement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_stmt, index, *d);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        // SQLITE_TRANSIENT makes the engine copy the text, because the converted bytes die at the
        // end of this block.
        rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<QByteArray>(&value)) {
        // Bound in place, not copied: a note's content can be tens of megabytes. The value
        // outlives every step of this binding (each run binds afresh; `Database::statement`
        // clears the bindings before handing the statement out again). A zero-length blob still
        // has to bind as a blob, not as NULL.
        rc = sqlite3_bind_blob64(m_stmt, index, b->isEmpty() ? "" : b->constData(),
                                 sqlite3_uint64(b->size()), SQLITE_STATIC);
    }
    check(rc);
}

void Statement::bindText(int index, QByteArrayView utf8)
{
    // An empty view may hold a null pointer, which SQLite would bind as NULL instead of empty
    // text.
    check(sqlite3_bind_text64(m_stmt, index, utf8.isEmpty() ? "" : utf8.constData(),
                              sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8));
}

void Statement::bindAll(const std::vector<SqlValue>& values)
{
    // SQLite numbers parameters from 1. Parameters beyond the given values keep what they had,
    // which is NULL if nothing was ever bound.
    int index = 1;
    for (const auto& value : values) {
        bind(index++, value);
    }
}

void Statement::bindAll(std::initializer_list<SqlValue> values)
{
    int index = 1;
    for (const auto& value : values) {
        bind(index++, value);
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The message is read before the reset. The reset ends the failed run, so the statement does
    // not stay active after the throw.
    const QString message = engineMessage(m_db, rc);
    sqlite3_reset(m_stmt);
    throw SqliteException(rc, message + QStringLiteral(", while running: ") + m_sql);
}

void Statement::execute()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // The result is ignored on purpose: it repeats the failure of the last step, which step has
    // already thrown.
    sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

int Statement::indexOf(const QString& name) const
{
    // The name map is built on the first lookup and kept for the statement's life, so later
    // lookups skip the engine. If two result columns share a name, the later one wins: "id" at 0
    // and 3 gives 3.
    if (!m_names) {
        m_names.emplace();
        for (int i = 0, n = columnCount(); i < n; ++i) {
            m_names->insert(QString::fromUtf8(sqlite3_column_name(m_stmt, i)), i);
        }
    }
    return m_names->value(name, -1);
}

std::vector<int> Statement::indexesOf(const QStringList& names, const QString& prefix) const
{
    std::vector<int> indexes;
    indexes.reserve(std::size_t(names.size()));
    for (const auto& name : names) {
        // With prefix "n", the name "id" is looked up as "n.id", so the query has to alias its
        // columns that way.
        const QString full = prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name;
        const int index = indexOf(full);
        if (index < 0) {
            throw StateError(
                QStringLiteral("No column named \"%1\" in the result of: %2").arg(full, m_sql));
        }
        indexes.push_back(index);
    }
    return indexes;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    // NULL reads as 0 here, so a caller that must tell them apart asks isNull first, as
    // rowfields::map does.
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The size is asked after the text: the text call may convert the value to UTF-8, and the size
    // then counts those bytes. A NULL column gives an empty string.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return QString::fromUtf8(data, size);
}

QByteArrayView Statement::utf8View(int column) const
{
    // Nothing is copied, so a caller that keeps the bytes past the current row has to copy them.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return {data, sqlite3_column_bytes(m_stmt, column)};
}

QByteArrayView Statement::blobView(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return {data, sqlite3_column_bytes(m_stmt, column)};
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    // The engine returns a null pointer for a zero-length blob as well as for NULL; both come back
    // as an empty but non-null array.
    return data == nullptr ? QByteArray("") : QByteArray(data, size);
}

SqlValue Statement::value(int column) const
{
    // The stored type is asked before any read, since a converting read can make the reported type
    // meaningless. The default case covers NULL.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return int64(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return nullptr;
    }
}

} // namespace varnel
