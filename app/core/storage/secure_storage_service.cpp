/*
 * Stores the vault's key material, PIN data and sync state as small text entries in a
 * `SecureStorageBackend`. The public methods choose a key and an encoding, then go through four
 * primitives for read, write, delete and delete all, which pass their backend calls to the shared
 * `m_pending` queue. Byte arrays travel as Base64, numbers as decimal text and flags as "true" or
 * "false". Methods that touch several entries await one step after another, so an exception leaves
 * the earlier steps done and the later ones undone.
 */
#include "core/storage/secure_storage_service.h"

#include "core/storage/keychain_secure_storage_backend.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <QRegularExpression>

#include <limits>

namespace varnel {

namespace {

// These texts are the stored form of a flag. `readFlag()` compares exactly, so changing `trueText`
// would make flags already stored read as false.
const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");

// Reads a whole text as a signed decimal, allowing space around it: " +12 " gives 12, while an
// empty text, "0x10" and "1e3" give none.
std::optional<qint64> parseDecimal(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // The pattern does not limit the length, so "9223372036854775808", one above the largest
    // `qint64`, gets this far and is rejected here.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// `QString::number` ignores the locale, so the text has no group separators and `parseDecimal()`
// can read it back.
QString decimalText(qint64 value)
{
    return QString::number(value);
}

} // namespace

// These names identify entries that outlive the process. Renaming one makes the value already
// stored under the old name unreachable, and a new one must also be listed in `knownKeys()`.
const QString SecureStorageService::isSetupKey = QStringLiteral("varnel_is_setup");
const QString SecureStorageService::masterSaltKey = QStringLiteral("varnel_master_salt");
const QString SecureStorageService::passwordWrappedEntropyKey =
    QStringLiteral("varnel_password_wrapped_entropy");
const QString SecureStorageService::seedWrappedMasterKeyKey =
    QStringLiteral("varnel_seed_wrapped_master_key");
const QString SecureStorageService::userIdKey = QStringLiteral("varnel_user_id");
const QString SecureStorageService::pinSaltKey = QStringLiteral("varnel_pin_salt");
const QString SecureStorageService::pinDeviceSecretKey = QStringLiteral("varnel_pin_device_secret");
const QString SecureStorageService::pinWrappedEntropyKey =
    QStringLiteral("varnel_pin_wrapped_entropy");
const QString SecureStorageService::pinAttemptsRemainingKey =
    QStringLiteral("varnel_pin_attempts_remaining");
const QString SecureStorageService::pinLengthKey = QStringLiteral("varnel_pin_length");
const QString SecureStorageService::jwtKey = QStringLiteral("varnel_jwt");
const QString SecureStorageService::deviceIdKey = QStringLiteral("varnel_device_id");
const QString SecureStorageService::devicePubKeyKey = QStringLiteral("varnel_device_pub_key");
const QString SecureStorageService::deviceNameKey = QStringLiteral("varnel_device_name");
const QString SecureStorageService::syncEnabledKey = QStringLiteral("varnel_sync_enabled");
const QString SecureStorageService::lastSyncAtKey = QStringLiteral("varnel_last_sync_at");
const QString SecureStorageService::lastSyncWallTimeKey =
    QStringLiteral("varnel_last_sync_wall_time");

const QStringList& SecureStorageService::knownKeys()
{
    // A backend that cannot list its entries deletes just these names, so a key missing here would
    // survive `clearAll()` there. The list copies the constants on the first call, which therefore
    // has to come after they have been constructed.
    static const QStringList keys{
        isSetupKey,
        masterSaltKey,
        passwordWrappedEntropyKey,
        seedWrappedMasterKeyKey,
        userIdKey,
        pinSaltKey,
        pinDeviceSecretKey,
        pinWrappedEntropyKey,
        pinAttemptsRemainingKey,
        pinLengthKey,
        jwtKey,
        deviceIdKey,
        devicePubKeyKey,
        deviceNameKey,
        syncEnabledKey,
        lastSyncAtKey,
        lastSyncWallTimeKey,
    };
    return keys;
}

SecureStorageService::SecureStorageService(std::shared_ptr<SecureStorageBackend> backend)
    : m_backend(std::move(backend))
{}

// --- Queued primitives --------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SecureStorageService::_read(QString key)
{
    // Held in the coroutine frame so that the service, and with it the queue, outlasts the
    // suspension below even if the caller lets go of it.
    const auto self = keepAlive();
    // The job gets its own share of the backend and does not need to reach through `this` when it
    // runs.
    auto backend = m_backend;
    // The job is a function, not a started task, so the backend is not called before the queue
    // runs it. The lambda only returns the backend's task, and `read` takes the key by value, so
    // that task does not depend on the lambda's captures.
    std::function<QCoro::Task<std::optional<QString>>()> job = [backend, key] {
        return backend->read(key);
    };
    auto running = m_pending.run<std::optional<QString>>(std::move(job));
    auto text = co_await std::move(running);
    co_return text;
}

QCoro::Task<void> SecureStorageService::_write(QString key, QString value)
{
    const auto self = keepAlive();
    auto backend = m_backend;
    std::function<QCoro::Task<void>()> job = [backend, key, value] {
        return backend->write(key, value);
    };
    auto running = m_pending.run<void>(std::move(job));
    co_await std::move(running);
}

QCoro::Task<void> SecureStorageService::_delete(QString key)
{
    const auto self = keepAlive();
    auto backend = m_backend;
    std::function<QCoro::Task<void>()> job = [backend, key] { return backend->remove(key); };
    auto running = m_pending.run<void>(std::move(job));
    co_await std::move(running);
}

QCoro::Task<void> SecureStorageService::_deleteAll()
{
    const auto self = keepAlive();
    auto backend = m_backend;
    // The whole wipe is one job in the queue, not one for each key.
    std::function<QCoro::Task<void>()> job = [backend] { return backend->removeAll(knownKeys()); };
    auto running = m_pending.run<void>(std::move(job));
    co_await std::move(running);
}

// --- Typed helpers ------------------------------------------------------------------------

QCoro::Task<void> SecureStorageService::writeBytes(QString key, QByteArray bytes)
{
    const auto self = keepAlive();
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing; the bytes 1, 2, 3 become
    // "AQID".
    const QString text = QString::fromLatin1(bytes.toBase64());
    co_await _write(key, text);
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::readBytes(QString key)
{
    const auto self = keepAlive();
    const auto text = co_await _read(key);
    // An absent entry is answered before decoding, so the decoder sees only text that was really
    // stored.
    if (!text.has_value()) {
        co_return std::nullopt;
    }
    co_return decodeBase64Strict(*text);
}

QCoro::Task<qint64> SecureStorageService::readCounter(QString key)
{
    const auto self = keepAlive();
    const auto text = co_await _read(key);
    // A counter never written counts as 0. Text that is present but unreadable throws instead,
    // because returning 0 would make a damaged entry look like a fresh start.
    if (!text.has_value()) {
        co_return 0;
    }
    const auto value = parseDecimal(*text);
    if (!value.has_value()) {
        throw FormatException(QStringLiteral("Invalid radix-10 number: \"%1\"").arg(*text));
    }
    co_return *value;
}

QCoro::Task<bool> SecureStorageService::readFlag(QString key)
{
    const auto self = keepAlive();
    const auto text = co_await _read(key);
    // An absent entry, "false" and any other text all read as false, without an exception.
    co_return text.has_value() && *text == trueText;
}

// --- Vault entries ------------------------------------------------------------------------

QCoro::Task<void> SecureStorageService::markSetup()
{
    // Sets only the flag; whether the salt and the wrapped entries exist is not checked here.
    return _write(isSetupKey, trueText);
}

QCoro::Task<bool> SecureStorageService::isSetup()
{
    return readFlag(isSetupKey);
}

QCoro::Task<void> SecureStorageService::storeSalt(QByteArray salt)
{
    return writeBytes(masterSaltKey, std::move(salt));
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getSalt()
{
    return readBytes(masterSaltKey);
}

QCoro::Task<void> SecureStorageService::storePasswordWrappedEntropy(QByteArray wrapped)
{
    return writeBytes(passwordWrappedEntropyKey, std::move(wrapped));
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getPasswordWrappedEntropy()
{
    return readBytes(passwordWrappedEntropyKey);
}

QCoro::Task<void> SecureStorageService::storeSeedWrappedMasterKey(QByteArray wrapped)
{
    return writeBytes(seedWrappedMasterKeyKey, std::move(wrapped));
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getSeedWrappedMasterKey()
{
    return readBytes(seedWrappedMasterKeyKey);
}

QCoro::Task<void> SecureStorageService::storeUserId(QString userId)
{
    return _write(userIdKey, std::move(userId));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getUserId()
{
    return _read(userIdKey);
}

// --- PIN ----------------------------------------------------------------------------------

QCoro::Task<void> SecureStorageService::storePin(QByteArray pinSalt, QByteArray deviceSecret,
                                                 QByteArray pinWrappedEntropy, int pinLength)
{
    // The wrapped entropy comes after the salt and the device secret because `hasPin()` looks at
    // that entry alone. On a first setup, a failure in either earlier write therefore leaves
    // `hasPin()` false.
    const auto self = keepAlive();
    co_await writeBytes(pinSaltKey, pinSalt);
    co_await writeBytes(pinDeviceSecretKey, deviceSecret);
    co_await writeBytes(pinWrappedEntropyKey, pinWrappedEntropy);
    // Storing a PIN resets the count to five, whatever was left for the previous one.
    co_await _write(pinAttemptsRemainingKey, QStringLiteral("5"));
    co_await _write(pinLengthKey, decimalText(pinLength));
}

QCoro::Task<bool> SecureStorageService::hasPin()
{
    const auto self = keepAlive();
    // Presence alone decides; the text is not decoded, so a damaged entry still counts as a PIN.
    const auto text = co_await _read(pinWrappedEntropyKey);
    co_return text.has_value();
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getPinSalt()
{
    return readBytes(pinSaltKey);
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getPinDeviceSecret()
{
    return readBytes(pinDeviceSecretKey);
}

QCoro::Task<std::optional<QByteArray>> SecureStorageService::getPinWrappedEntropy()
{
    return readBytes(pinWrappedEntropyKey);
}

QCoro::Task<int> SecureStorageService::getPinAttemptsRemaining()
{
    const auto self = keepAlive();
    const auto text = co_await _read(pinAttemptsRemainingKey);
    // A missing counter means no attempts left, not a full set of five.
    if (!text.has_value()) {
        co_return 0;
    }
    const auto value = parseDecimal(*text);
    // The value is parsed as 64 bits, so the range is checked before narrowing: 2147483648 would
    // not fit an `int` and throws like malformed text does.
    if (!value.has_value() || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        throw FormatException(QStringLiteral("Invalid radix-10 number: \"%1\"").arg(*text));
    }
    co_return int(*value);
}

QCoro::Task<void> SecureStorageService::setPinAttemptsRemaining(int attempts)
{
    return _write(pinAttemptsRemainingKey, decimalText(attempts));
}

QCoro::Task<std::optional<int>> SecureStorageService::getPinLength()
{
    const auto self = keepAlive();
    const auto text = co_await _read(pinLengthKey);
    if (!text.has_value()) {
        co_return std::nullopt;
    }
    const auto value = parseDecimal(*text);
    // Unlike the attempt counter, a malformed or out-of-range length is treated as unknown and
    // gives none, not an exception.
    if (!value.has_value() || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        co_return std::nullopt;
    }
    co_return int(*value);
}

QCoro::Task<void> SecureStorageService::clearPin()
{
    // Deleting an absent key succeeds by the backend's contract, so this also works when no PIN,
    // or only part of one, is stored. `hasPin()` keeps answering true until the third deletion is
    // done.
    const auto self = keepAlive();
    co_await _delete(pinSaltKey);
    co_await _delete(pinDeviceSecretKey);
    co_await _delete(pinWrappedEntropyKey);
    co_await _delete(pinAttemptsRemainingKey);
    co_await _delete(pinLengthKey);
}

// --- Sync ---------------------------------------------------------------------------------

QCoro::Task<void> SecureStorageService::storeJwt(QString token)
{
    return _write(jwtKey, std::move(token));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getJwt()
{
    return _read(jwtKey);
}

QCoro::Task<void> SecureStorageService::clearJwt()
{
    return _delete(jwtKey);
}

QCoro::Task<void> SecureStorageService::storeDeviceId(QString deviceId)
{
    return _write(deviceIdKey, std::move(deviceId));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getDeviceId()
{
    return _read(deviceIdKey);
}

QCoro::Task<void> SecureStorageService::storeDevicePubKey(QString publicKeyBase64)
{
    // The key arrives as Base64 text already, so it is written as it is; `writeBytes()` would
    // encode it a second time.
    return _write(devicePubKeyKey, std::move(publicKeyBase64));
}

QCoro::Task<void> SecureStorageService::storeDeviceName(QString name)
{
    return _write(deviceNameKey, std::move(name));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getDeviceName()
{
    return _read(deviceNameKey);
}

QCoro::Task<void> SecureStorageService::setSyncEnabled(bool enabled)
{
    // Turning sync off writes "false" and keeps the entry, which `readFlag()` treats the same as a
    // missing one.
    return _write(syncEnabledKey, enabled ? trueText : falseText);
}

QCoro::Task<bool> SecureStorageService::isSyncEnabled()
{
    return readFlag(syncEnabledKey);
}

QCoro::Task<void> SecureStorageService::setLastSyncCursor(qint64 cursor)
{
    // The cursor lives under the "last sync at" key, while the wall time has an entry of its own;
    // the two are set and read independently.
    return _write(lastSyncAtKey, decimalText(cursor));
}

QCoro::Task<qint64> SecureStorageService::getLastSyncCursor()
{
    return readCounter(lastSyncAtKey);
}

QCoro::Task<void> SecureStorageService::setLastSyncWallTime(qint64 ms)
{
    return _write(lastSyncWallTimeKey, decimalText(ms));
}

QCoro::Task<qint64> SecureStorageService::getLastSyncWallTime()
{
    return readCounter(lastSyncWallTimeKey);
}

QCoro::Task<void> SecureStorageService::clearSyncState()
{
    const auto self = keepAlive();
    // The device id, public key and name are left in place, so the device keeps its identity. The
    // enabled flag goes first: if a later deletion throws, sync already reads as off.
    const QStringList keys{syncEnabledKey, jwtKey, lastSyncAtKey, lastSyncWallTimeKey};
    for (const QString& key : keys) {
        auto deleting = _delete(key);
        co_await std::move(deleting);
    }
}

QCoro::Task<void> SecureStorageService::clearAll()
{
    // Covers the vault, PIN, device and sync entries alike, so after success `isSetup()` and
    // `hasPin()` both answer false.
    return _deleteAll();
}

// The concrete backend is chosen here; the service itself knows only the interface and can be
// built over another store with the same keys and encodings.
const ProviderKey<std::shared_ptr<SecureStorageService>> secureStorageServiceProvider{
    QStringLiteral("secureStorageServiceProvider"), [](ProviderRef&) {
        return std::make_shared<SecureStorageService>(
            std::make_shared<KeychainSecureStorageBackend>());
    }};

} // namespace varnel
