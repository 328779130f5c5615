/*
 * Helpers for storage tests: a wait source that keeps the delays it was asked for, a predictable
 * key, a direct way to open a database file, and queries that list its schema.
 */
#include "db_test_support.h"

#include <QFile>

#include <qcoro/qcorotimer.h>
#include <sqlcipher/sqlite3.h>

namespace varnel::test {

QCoro::Task<void> FakeTimerSource::sleep(std::chrono::milliseconds delay)
{
    m_delays.push_back(delay);
    if (!m_instant) {
        co_await QCoro::sleepFor(std::chrono::hours(24));
    }
}

WipedBytes testKey(char seed)
{
    WipedBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Bytes count up from the seed: 'k' is 107, so the default key runs from 107 to 138.
        key[i] = std::uint8_t(seed + i);
    }
    return key;
}

Database openRawDatabase(const QString& path, const WipedBytes& key)
{
    Database db = Database::open(path);
    // SQLCipher needs the key before the first statement touches the file, so it is set straight
    // after opening.
    if (!key.empty()) {
        sqlite3_key(db.handle(), key.data(), int(key.size()));
    }
    return db;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one give the same empty result.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QStringList schemaObjects(Database& db, const QString& type)
{
    QStringList names;
    db.forEachRow(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                                 "'sqlite_%' AND name NOT LIKE 'note_search_%' ORDER BY name"),
                  {type}, [&](Statement& stmt) { names << stmt.text(0); });
    return names;
}

QStringList columnsOf(Database& db, const QString& table)
{
    QStringList names;
    db.forEachRow(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
                  [&](Statement& stmt) { names << stmt.text(0); });
    return names;
}

} // namespace varnel::test
