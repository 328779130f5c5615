#pragma once

#include "core/storage/sql/sql_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnel {

/// One prepared statement. Values reach it only as bound parameters. Move-only; finalised on
/// destruction. Used on the connection's worker only.
class Statement
{
public:
    Statement(sqlite3* db, const QString& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    /// Binds parameter `index` (1-based).
    void bind(int index, const SqlValue& value);
    void bindAll(const std::vector<SqlValue>& values);
    void bindAll(std::initializer_list<SqlValue> values);
    /// Binds UTF-8 bytes as text without converting them. They must stay alive and unchanged
    /// until the statement has run.
    void bindText(int index, QByteArrayView utf8);

    /// Advances to the next row; false when the statement is done.
    [[nodiscard]] bool step();
    /// Runs the statement to its end, ignoring any rows.
    void execute();
    /// Makes the statement ready to run again (bindings kept).
    void reset();
    void clearBindings();

    int columnCount() const;
    /// The index of a result column by name, -1 when there is none.
    int indexOf(const QString& name) const;
    /// Indexes of `names` (each preceded by `prefix` and "." when a prefix is given); a missing
    /// column is an error.
    std::vector<int> indexesOf(const QStringList& names, const QString& prefix = {}) const;

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    /// The column's UTF-8 bytes as the engine holds them: valid until the next step or reset.
    QByteArrayView utf8View(int column) const;
    QByteArray blob(int column) const;
    /// The column's bytes as the engine holds them: valid until the next step or reset.
    QByteArrayView blobView(int column) const;
    SqlValue value(int column) const;

    const QString& sql() const { return m_sql; }

private:
    void check(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    mutable std::optional<QHash<QString, int>> m_names;
};

} // namespace varnel
