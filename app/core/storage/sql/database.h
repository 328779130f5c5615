#pragma once

#include "core/storage/sql/statement.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace varnel {

/// An open engine handle (RAII over `sqlite3*`) with a cache of prepared statements. Owned and
/// used by one connection's worker only.
class Database
{
public:
    /// Opens (read and write, created when missing) the file at `path`. Nothing is read yet.
    static Database open(const QString& path);

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    sqlite3* handle() const { return m_db; }
    bool isOpen() const { return m_db != nullptr; }
    /// Finalises every statement and closes the handle.
    void close();

    /// A prepared statement for `sql`, reused across calls; reset and with its bindings cleared.
    Statement& statement(const QString& sql);
    /// Runs `sql` with `params` to its end.
    void execute(const QString& sql, const std::vector<SqlValue>& params = {});
    /// Runs `sql` and calls `fn(statement)` for every result row.
    template <typename Fn>
    void forEachRow(const QString& sql, const std::vector<SqlValue>& params, Fn&& fn)
    {
        Statement& stmt = statement(sql);
        stmt.bindAll(params);
        try {
            while (stmt.step()) {
                fn(stmt);
            }
        } catch (...) {
            stmt.reset();
            throw;
        }
        stmt.reset();
    }
    /// The first column of the first row, none when there is no row or it is NULL.
    std::optional<std::int64_t> queryInt(const QString& sql,
                                         const std::vector<SqlValue>& params = {});

    /// Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    /// Rows changed by every INSERT, UPDATE and DELETE since the handle opened.
    std::int64_t totalChanges() const;
    std::int64_t lastInsertRowId() const;

    int userVersion();
    void setUserVersion(int version);

private:
    explicit Database(sqlite3* db) : m_db(db) {}

    sqlite3* m_db = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
};

} // namespace varnel
