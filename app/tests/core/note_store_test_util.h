#pragma once

#include "core/crypto/secure_key.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/async.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

#include <optional>

// Helpers shared by the note store tests: raw libsodium and raw SQL views of what was stored.
namespace varnel::test {

/// Runs the event loop until `done` holds (watch deliveries are queued to this thread).
template <typename Pred> void processEventsUntil(Pred done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

/// A document JSON text whose one paragraph holds `text` (references count wherever they stand).
inline QString docWith(const QString& text)
{
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph","data":)"
                          R"({"delta":[{"insert":"%1"}]}}]}})")
        .arg(text);
}

inline QString noteRef(const QString& id)
{
    return QStringLiteral("varnel://note/") + id;
}

inline QString imageRef(const QString& id)
{
    return QStringLiteral("varnel://image/") + id;
}

/// Opens a blob (nonce ‖ ciphertext ‖ tag) with libsodium directly; none when it fails.
inline std::optional<QByteArray> rawOpen(const QByteArray& blob, const SecureKey& key,
                                         const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr int tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (blob.size() < nonceBytes + tagBytes) {
        return std::nullopt;
    }
    const auto keyBytes = key.read();
    QByteArray plain(blob.size() - nonceBytes - tagBytes, Qt::Uninitialized);
    unsigned long long length = 0;
    const auto* c = reinterpret_cast<const unsigned char*>(blob.constData());
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, c + nonceBytes,
            blob.size() - nonceBytes, reinterpret_cast<const unsigned char*>(aad.constData()),
            aad.size(), c, reinterpret_cast<const unsigned char*>(keyBytes.data())) != 0) {
        return std::nullopt;
    }
    return plain;
}

/// Seals `plain` with libsodium directly under `aad`.
inline QByteArray rawSeal(const QByteArray& plain, const SecureKey& key, const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr int tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    const auto keyBytes = key.read();
    QByteArray blob(nonceBytes + plain.size() + tagBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, nonceBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + nonceBytes, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
        plain.size(), reinterpret_cast<const unsigned char*>(aad.constData()), aad.size(), nullptr,
        out, reinterpret_cast<const unsigned char*>(keyBytes.data()));
    return blob;
}

/// The link targets of a note, in row order.
inline QStringList linkTargets(SearchCacheDatabase& search, const QString& sourceId)
{
    return blockingWait(search.connection()->run([sourceId](Database& db) {
        QStringList ids;
        db.forEachRow(
            QStringLiteral("SELECT target_note_id FROM note_links WHERE source_note_id = ? "
                           "ORDER BY id"),
            {sourceId}, [&](Statement& stmt) { ids << stmt.text(0); });
        return ids;
    }));
}

/// The indexed content of a note, none without an index row.
inline std::optional<std::pair<QString, QString>> indexedRow(SearchCacheDatabase& search,
                                                             const QString& id)
{
    return blockingWait(
        search.connection()->run([id](Database& db) -> std::optional<std::pair<QString, QString>> {
            std::optional<std::pair<QString, QString>> row;
            db.forEachRow(QStringLiteral("SELECT title, content FROM note_search WHERE doc_id = ?"),
                          {id}, [&](Statement& stmt) { row.emplace(stmt.text(0), stmt.text(1)); });
            return row;
        }));
}

/// Runs raw SQL with parameters on a database's own connection.
template <typename Db>
inline void rawExecute(Db& database, const QString& sql, std::vector<SqlValue> params = {})
{
    blockingWait(
        database.connection()->run([sql, params](Database& db) { db.execute(sql, params); },
                                   {QStringLiteral("notes"), QStringLiteral("folders")}));
}

/// The engine's work for `run` on a database's own connection: its virtual-machine steps, in
/// hundreds, counted through the engine's progress handler.
template <typename Db> std::int64_t engineSteps(Db& database, const std::function<void()>& run)
{
    auto steps = std::make_shared<std::atomic<std::int64_t>>(0);
    blockingWait(database.connection()->run([steps](Database& db) {
        sqlite3_progress_handler(
            db.handle(), 100,
            [](void* counter) {
                ++*static_cast<std::atomic<std::int64_t>*>(counter);
                return 0;
            },
            steps.get());
    }));
    run();
    blockingWait(database.connection()->run(
        [](Database& db) { sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr); }));
    return steps->load();
}

/// The statements the engine starts for `run` on a database's own connection, counted through
/// its statement trace.
template <typename Db> std::int64_t engineStatements(Db& database, const std::function<void()>& run)
{
    auto count = std::make_shared<std::atomic<std::int64_t>>(0);
    blockingWait(database.connection()->run([count](Database& db) {
        sqlite3_trace_v2(
            db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* counter, void*, void*) {
                ++*static_cast<std::atomic<std::int64_t>*>(counter);
                return 0;
            },
            count.get());
    }));
    run();
    blockingWait(database.connection()->run(
        [](Database& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); }));
    return count->load();
}

} // namespace varnel::test
