#pragma once

#include "core/crypto/wiped_bytes.h"
#include "core/storage/database_options.h"
#include "core/storage/sql/database.h"
#include "core/storage/sql/wait_source.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace varnel::test {

/// Timer source for tests: records every wait; `instant` waits end at once, others never do.
class FakeTimerSource final : public WaitSource
{
public:
    explicit FakeTimerSource(bool instant = true) : m_instant(instant) {}
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
    const std::vector<std::chrono::milliseconds>& delays() const { return m_delays; }

private:
    bool m_instant;
    std::vector<std::chrono::milliseconds> m_delays;
};

/// A fixed 32-byte test key (`seed` varies it).
WipedBytes testKey(char seed = 'k');
/// Opens a database file directly, keyed with `key` unless it is empty.
Database openRawDatabase(const QString& path, const WipedBytes& key);
/// The whole content of a file.
QByteArray fileBytes(const QString& path);
/// Names of the tables, indexes and virtual tables of an open file (engine objects excluded).
QStringList schemaObjects(Database& db, const QString& type);
/// Column names of a table, in order.
QStringList columnsOf(Database& db, const QString& table);

} // namespace varnel::test
