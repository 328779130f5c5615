/*
 * Runs the life of the vault: set-up, unlock by password or PIN, recovery by phrase, restore, lock
 * and reset. Each way in ends in the same chain: a password, PIN or phrase yields the entropy, the
 * entropy yields a root key, and the root key yields the user ID, the authentication key pair and
 * the key that unwraps the master key. The master key then opens the notes and search databases. A
 * flow must therefore place its keys with setKeys before it calls _initializeDatabases, and a
 * scope guard drops them again if a later step fails. Flows are coroutines that can overlap at
 * their suspension points, so m_generation counts key changes and lets lock see that another flow
 * has taken over.
 */
#include "core/app_bootstrap.h"

#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/lock_steps.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/master_key_getter.h"
#include "core/storage/private_files.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/sql/sql_errors.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "core/vault_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QUuid>

#include <sodium.h>

#include <chrono>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcVault, "varnel.vault")

/// Runs a step that must not stop the flow around it (lock, reset). Its
/// failure is logged once, with its text form (which never carries a key, token or note text),
/// and given back as the text a screen shows; none when the step succeeded.
template <typename MakeStep>
QCoro::Task<std::optional<QString>> attempt(const char* what, MakeStep makeStep)
{
    // Qualified so that lookup takes the shared helper declared in varnel, not this two-argument
    // wrapper of the same name. The helper hands a failure back as a value, which is why there is
    // no try block here.
    const auto stepped = co_await varnel::attempt(std::move(makeStep));
    if (!stepped.failed()) {
        co_return std::nullopt;
    }
    qCWarning(lcVault).noquote() << what << "failed:" << errorText(stepped.failure());
    co_return errorDisplayText(stepped.failure());
}

QByteArray label(const char* text)
{
    return QByteArray(text);
}

// Being noreturn, it lets a flow test an optional, call fail and dereference the optional on the
// next line without a return in between.
[[noreturn]] void fail(const char* message)
{
    throw VarnelException(QString::fromUtf8(message));
}

/// A database file that the engine finds damaged or not a database at all (with the right key:
/// the master key has opened by then).
bool isUnreadableDatabase(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteException& e) {
        // SQLite's extended result codes keep the primary code in the low byte.
        // SQLITE_CORRUPT_VTAB, for example, is 267, and 267 & 0xff is 11, so it counts as
        // corruption too.
        const int primary = e.code() & 0xff;
        return primary == 11 /* SQLITE_CORRUPT */ || primary == 26 /* SQLITE_NOTADB */;
    } catch (...) {
        // Whatever else was thrown is not a verdict on the file, so the caller passes it on
        // unchanged.
        return false;
    }
}

/// A flow that resumes after the providers it works with have gone (the process quitting).
StateError containerGoneError()
{
    return StateError(QStringLiteral("The vault controller's providers are gone"));
}

QString pinDisabledMessage()
{
    return QStringLiteral("PIN disabled. Use your master password.");
}

QString phraseMismatchMessage()
{
    return QStringLiteral("This phrase doesn't match this vault");
}

/// What the password unlocks: the entropy wrapped under the key `password` derives with a
/// fresh salt.
struct PasswordWrapping {
    QByteArray salt;
    QByteArray wrappedEntropy;
};

// The password is copied into the coroutine's frame, but the entropy is taken by reference and
// read after the key derivation has suspended. The caller must keep its buffer alive and uncleared
// until the task has been awaited.
QCoro::Task<PasswordWrapping> wrapEntropyWithPassword(std::shared_ptr<CryptoService> cryptoService,
                                                      QString password, const WipedBytes& entropy)
{
    PasswordWrapping wrapping{cryptoService->generateSalt(), {}};
    auto deriving = cryptoService->deriveKey(password, wrapping.salt);
    SecureKey passwordKey = co_await std::move(deriving);
    // The label is authenticated together with the ciphertext, so _entropyFromPassword has to pass
    // the same one or its decryption fails. Changing a label makes entries that are already stored
    // unreadable.
    wrapping.wrappedEntropy = cryptoService->encryptWithAadSync(
        entropy.view(), passwordKey, label(key_wrap_labels::passwordWrappedEntropyAad));
    passwordKey.dispose();
    co_return wrapping;
}

} // namespace

// Anchoring makes the whole input count: 1234 and 12345678 match, while 123, 123456789 and 1234
// followed by a line break do not. The pattern is built once, on first use.
const QRegularExpression& AppBootstrap::pinFormatRegExp()
{
    // `\d` and `$` would also take other scripts' digits and a trailing line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4,8}")));
    return pattern;
}

QString AppBootstrap::resetFailedMessage()
{
    return QStringLiteral("Your account has been reset, but some encrypted data files could not "
                          "be removed from disk. You can delete them manually from your app data "
                          "folder.");
}

QString AppBootstrap::secureStoreResetFailedMessage(const QString& failure)
{
    return QStringLiteral("Some of this vault's entries could not be removed from the system's "
                          "secure store (%1). Reset again to remove them.")
        .arg(failure);
}

QString AppBootstrap::vaultAlreadySetUpMessage()
{
    return QStringLiteral("A vault is already set up on this device");
}

AppBootstrap::AppBootstrap(ProviderContainer& container) : m_container(&container)
{
    // The note repository and the image store ask for the key at each use.
    container.get(masterKeyGetterProvider).set([this]() -> const SecureKey& {
        // A key that is still held but already disposed is treated like no key at all, so a caller
        // meets the same exception in both cases.
        if (!m_masterKey || m_masterKey->isDisposed()) {
            throwMasterKeyUnavailable();
        }
        return *m_masterKey;
    });
}

AppBootstrap::~AppBootstrap()
{
    // A set-up that was abandoned may still hold its entropy; it is cleared here and not just
    // released.
    clearSetupMnemonic();
}

ProviderContainer& AppBootstrap::container() const
{
    // QPointer turns null when the object it watches is destroyed. That is what makes a flow that
    // resumes too late end in a StateError instead of following a dangling pointer.
    if (!m_container) {
        throw containerGoneError();
    }
    return *m_container;
}

// The service comes back as a shared pointer, so a flow that reads it before suspending can go on
// using it even if the container goes meanwhile. A fresh call after a resume throws StateError in
// that case.
std::shared_ptr<CryptoService> AppBootstrap::crypto() const
{
    return container().read(cryptoServiceProvider);
}

std::shared_ptr<SeedKeyService> AppBootstrap::seedKeys() const
{
    return container().read(seedKeyServiceProvider);
}

std::shared_ptr<Bip39Service> AppBootstrap::bip39() const
{
    return container().read(bip39ServiceProvider);
}

std::shared_ptr<SecureStorageService> AppBootstrap::secureStorage() const
{
    return container().read(secureStorageServiceProvider);
}

const VaultEnvironment& AppBootstrap::environment() const
{
    return container().read(vaultEnvironmentProvider);
}

// Replaces both keys together and raises the generation, which tells a lock still in progress that
// the held keys are no longer the ones it found. Passing m_authKeyPair itself is fine, since the
// parameter is a separate shared pointer.
void AppBootstrap::setKeys(std::shared_ptr<SecureKey> masterKey,
                           std::shared_ptr<Ed25519KeyPair> keyPair)
{
    m_masterKey = std::move(masterKey);
    m_authKeyPair = std::move(keyPair);
    ++m_generation;
}

// Disposes the key objects themselves, not just these pointers, so others who share them are left
// with a disposed key too. With nothing held it still raises the generation, so it can be called
// from a guard at whatever point a flow fails.
void AppBootstrap::disposeKeys()
{
    if (m_masterKey) {
        m_masterKey->dispose();
        m_masterKey.reset();
    }
    if (m_authKeyPair) {
        m_authKeyPair->secretKey.dispose();
        m_authKeyPair.reset();
    }
    ++m_generation;
}

const VaultFeatureSteps& AppBootstrap::featureSteps() const
{
    return *container().read(vaultFeatureStepsProvider);
}

// Set-up and password unlock.

QCoro::Task<bool> AppBootstrap::checkSetup()
{
    // Keeps the controller alive across the suspensions below. It needs an owning shared_ptr and
    // throws std::bad_weak_ptr without one. The private coroutines have no such line: they rely on
    // the flow that awaits them.
    const auto self = shared_from_this();
    const auto store = secureStorage();
    auto checking = store->isSetup();
    const bool setUp = co_await std::move(checking);
    if (setUp) {
        // The PIN is asked about just for a vault that is set up; otherwise a leftover PIN entry
        // would offer a PIN unlock with no vault behind it.
        auto askingPin = store->hasPin();
        m_pinEnabled = co_await std::move(askingPin);
    } else {
        m_pinEnabled = false;
    }
    co_return setUp;
}

QStringList AppBootstrap::generateSeed()
{
    // 16 bytes are 128 bits. BIP-39 adds 4 checksum bits, and 132 bits at 11 per word give a
    // phrase of 12 words.
    WipedBytes entropy(16);
    randombytes_buf(entropy.data(), entropy.size());
    const QStringList words = bip39()->entropyToMnemonic(entropy);
    // The words are made first, so if that throws, the phrase of an earlier call stays in place.
    // After this line the earlier phrase is gone, and setupWithSeed uses the entropy of the latest
    // call.
    clearSetupMnemonic();
    m_wizard.entropy = std::move(entropy);
    m_wizard.words = words;
    return words;
}

void AppBootstrap::clearSetupMnemonic()
{
    // Harmless to call with no phrase held: the destructor, generateSeed, a finished set-up and a
    // reset all come through here.
    if (m_wizard.entropy) {
        m_wizard.entropy->clear();
        m_wizard.entropy.reset();
    }
    m_wizard.words.reset();
}

// Both connections are closed before either file is deleted, and the features' own data goes last.
// Unlike in lock and resetApp, a failure here is passed on, so that set-up and restore stop before
// they write an entry for the new vault.
QCoro::Task<void> AppBootstrap::closeAndDeleteDatabases()
{
    const auto options = environment().storage;
    auto closingNotes = closeNotesDatabase();
    co_await std::move(closingNotes);
    auto closingSearch = closeSearchDatabase();
    co_await std::move(closingSearch);
    auto deletingNotes = AppDatabase::reset(options);
    co_await std::move(deletingNotes);
    auto deletingSearch = SearchCacheDatabase::reset(options);
    co_await std::move(deletingSearch);
    const auto steps = container().read(vaultFeatureStepsProvider);
    for (const auto& step : steps->deleteData) {
        // Each step reads the container: a flow that outlived it stops here with a StateError.
        (void)container();
        auto deleting = step();
        co_await std::move(deleting);
    }
}

// Two wrappings tie the new vault together: the master key is encrypted under a key derived from
// the phrase, and the phrase's entropy under a key derived from the password. The stored entries
// hold those ciphertexts, the password's salt and the user ID, not the master key or the entropy
// in the clear.
QCoro::Task<void> AppBootstrap::setupWithSeed(QString password)
{
    const auto self = shared_from_this();
    if (!m_wizard.entropy) {
        fail("No seed generated");
    }
    // A copy: a failed set-up keeps the wizard's phrase for another try.
    WipedBytes entropy = *m_wizard.entropy;
    // Runs on whatever way out comes before dismiss, exceptions included. It was declared after
    // self and is destroyed before it, so the captured this is still valid when it fires.
    auto disposeOnFailure = qScopeGuard([this] { disposeKeys(); });
    auto cleaning = closeAndDeleteDatabases();
    co_await std::move(cleaning);

    const auto cryptoService = crypto();
    const auto seeds = seedKeys();
    const auto store = secureStorage();
    // The master key is random, not derived from the phrase. A new password therefore needs no
    // re-encryption of the databases, but the phrase alone cannot rebuild the key: a restore also
    // needs its wrapped copy.
    auto masterKey = std::make_shared<SecureKey>(cryptoService->generateRandomKey());
    // Declared in reverse order of disposal: wrapping key, root key.
    SecureKey rootKey = seeds->deriveRootKey(entropy);
    // The ID depends on the phrase alone, which is how verifyMnemonic and
    // resetPasswordWithMnemonic can later tell whether a phrase belongs to this vault.
    WipedBytes userIdBytes = seeds->deriveUserId(rootKey);
    const QString userId = SeedKeyService::userIdText(userIdBytes);
    userIdBytes.clear();
    SecureKey wrappingKey = seeds->deriveSeedWrappingKey(rootKey);
    // Put in the member before setKeys runs so that disposeKeys, called by the guard, reaches the
    // pair if a later step throws.
    m_authKeyPair = std::make_shared<Ed25519KeyPair>(seeds->deriveAuthKeypair(rootKey));

    WipedBytes masterKeyBytes = masterKey->read();
    const QByteArray seedWrapped = cryptoService->encryptWithAadSync(
        masterKeyBytes.view(), wrappingKey, label(key_wrap_labels::seedWrappedMasterKeyAad));
    masterKeyBytes.clear();

    auto wrappingEntropy = wrapEntropyWithPassword(cryptoService, password, entropy);
    const PasswordWrapping passwordWrapped = co_await std::move(wrappingEntropy);

    auto writingSalt = store->storeSalt(passwordWrapped.salt);
    co_await std::move(writingSalt);
    auto writingUser = store->storeUserId(userId);
    co_await std::move(writingUser);
    auto writingMasterKey = store->storeSeedWrappedMasterKey(seedWrapped);
    co_await std::move(writingMasterKey);
    auto writingEntropy = store->storePasswordWrappedEntropy(passwordWrapped.wrappedEntropy);
    co_await std::move(writingEntropy);
    // Last: only a complete vault counts as one.
    auto marking = store->markSetup();
    co_await std::move(marking);

    wrappingKey.dispose();
    rootKey.dispose();
    entropy.clear();
    // Has to come before the databases are opened, since _initializeDatabases throws a StateError
    // when no master key is held.
    setKeys(std::move(masterKey), m_authKeyPair);
    auto opening = _initializeDatabases();
    co_await std::move(opening);
    // Only now: until the databases open, the user can submit the password again.
    clearSetupMnemonic();
    disposeOnFailure.dismiss();
}

// Checks the password by trying to decrypt the wrapped entropy with the key it derives; there is
// no separate password check. It reads the store but leaves the held keys alone, so revealMnemonic
// and setupPin can use it while the vault is unlocked.
QCoro::Task<WipedBytes> AppBootstrap::_entropyFromPassword(QString password)
{
    const auto cryptoService = crypto();
    const auto store = secureStorage();
    auto readingSalt = store->getSalt();
    const auto salt = co_await std::move(readingSalt);
    if (!salt) {
        fail("No salt found");
    }
    auto deriving = cryptoService->deriveKey(password, *salt);
    SecureKey passwordKey = co_await std::move(deriving);
    auto readingWrapped = store->getPasswordWrappedEntropy();
    const auto wrapped = co_await std::move(readingWrapped);
    if (!wrapped) {
        fail("No wrapped entropy found");
    }
    WipedBytes entropy;
    try {
        entropy = cryptoService->decryptSecretWithAad(
            *wrapped, passwordKey, label(key_wrap_labels::passwordWrappedEntropyAad));
    } catch (const std::exception&) {
        // Authenticated decryption fails in the same way for a wrong key and for altered data, so
        // a damaged entry is reported as a wrong password as well. Missing entries have their own
        // messages above.
        fail("Invalid password");
    }
    passwordKey.dispose();
    co_return entropy;
}

QCoro::Task<void> AppBootstrap::unlockWithPassword(QString password)
{
    const auto self = shared_from_this();
    // Armed before the password is checked, so a wrong password also drops keys that were already
    // held. To check a password during an unlocked session, go through _entropyFromPassword as
    // setupPin does.
    auto disposeOnFailure = qScopeGuard([this] { disposeKeys(); });
    auto unwrapping = _entropyFromPassword(password);
    WipedBytes entropy = co_await std::move(unwrapping);
    auto deriving = _deriveAndSetKeysFromEntropy(std::move(entropy));
    co_await std::move(deriving);
    auto opening = _initializeDatabases();
    co_await std::move(opening);
    disposeOnFailure.dismiss();
}

QCoro::Task<void> AppBootstrap::_deriveAndSetKeysFromEntropy(WipedBytes entropy)
{
    // `entropy` is this frame's own buffer: it is zero-filled however the flow ends.
    const auto seeds = seedKeys();
    // Declared outside the block below so that the root key, from which everything else derives,
    // is disposed before this coroutine first suspends.
    SecureKey wrappingKey;
    std::shared_ptr<Ed25519KeyPair> keyPair;
    {
        SecureKey rootKey = seeds->deriveRootKey(entropy);
        wrappingKey = seeds->deriveSeedWrappingKey(rootKey);
        keyPair = std::make_shared<Ed25519KeyPair>(seeds->deriveAuthKeypair(rootKey));
        rootKey.dispose();
    }
    // Held in the member already so that the caller's guard can dispose it should the read or the
    // unwrap below fail. A caller of this method needs such a guard.
    m_authKeyPair = keyPair;
    const auto store = secureStorage();
    auto reading = store->getSeedWrappedMasterKey();
    const auto wrapped = co_await std::move(reading);
    if (!wrapped) {
        fail("No wrapped master key found");
    }
    // Not caught and reworded: the password or PIN has already proven itself by unwrapping the
    // entropy, so a failure here is not about what the user typed.
    WipedBytes plain = crypto()->decryptSecretWithAad(
        *wrapped, wrappingKey, label(key_wrap_labels::seedWrappedMasterKeyAad));
    auto masterKey = std::make_shared<SecureKey>(plain);
    plain.clear();
    wrappingKey.dispose();
    entropy.clear();
    setKeys(std::move(masterKey), std::move(keyPair));
}

// Opens both databases with the held master key, or leaves both closed and rethrows. Callers set
// the keys first and keep their guard armed until this has returned.
QCoro::Task<void> AppBootstrap::_initializeDatabases()
{
    if (!m_masterKey) {
        throw StateError(QStringLiteral("Master key not available. User must be authenticated."));
    }
    // A copy, because the clean-up below needs it even when the container has gone. For the same
    // reason it closes the databases directly: closeNotesDatabase and closeSearchDatabase read the
    // environment from the container and would throw.
    const auto options = environment().storage;
    // C++ allows no co_await inside a catch handler, so a failure is carried in this pointer to
    // the clean-up after the try blocks.
    std::exception_ptr failure;
    try {
        // A vault of an older version left its files readable by other users.
        restrictTreeToOwner(options.resolvedDataRoot());
        WipedBytes key = m_masterKey->read();
        // Each file derives its page key from the master key on its own worker: they open side
        // by side, and the tree's listing is read while the search database still opens.
        auto openingNotes = AppDatabase::initialize(key, options);
        auto openingSearch = SearchCacheDatabase::initialize(key, options);
        // Neither opening needs to have finished here, so initialize has to take its own copy of
        // the bytes when it is called.
        key.clear();
        try {
            const auto notes = co_await std::move(openingNotes);
            notes->prefetchNoteListing();
        } catch (...) {
            failure = std::current_exception();
        }
        // Awaited however the notes database ended: nothing may still be opening below.
        co_await std::move(openingSearch);
    } catch (...) {
        // The first failure wins: if both databases fail to open, the one from the notes database
        // is reported.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (!failure && !m_container) {
        // The vault went while its files opened: they close again, as after a failed opening.
        failure = std::make_exception_ptr(containerGoneError());
    }
    if (failure) {
        // Nothing stays half open: the caller disposes the keys, and a retry opens afresh.
        auto closingNotes = AppDatabase::closeConnection(options);
        co_await std::move(closingNotes);
        auto closingSearch = SearchCacheDatabase::closeConnection(options);
        co_await std::move(closingSearch);
        if (isUnreadableDatabase(failure)) {
            // The engine's words tell a person nothing they can act on; the log keeps them.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                qCWarning(lcVault).noquote()
                    << "A vault database could not be read:" << errorText(e);
            }
            throw VarnelException(unreadableDatabaseMessage());
        }
        std::rethrow_exception(failure);
    }
    // These providers may still hold objects made for an earlier connection. They are invalidated
    // before the features start, so that what runs on the unlocked vault reads them anew.
    container().invalidate(databaseProvider);
    container().invalidate(searchCacheDatabaseProvider);
    container().invalidate(imageRepositoryProvider);
    featureSteps().runUnlocked(m_authKeyPair);
}

// Asks for the password again even when the vault is unlocked, because the held keys cannot give
// back the phrase and the entropy is not kept after an unlock. A wrong password leaves the held
// keys as they are.
QCoro::Task<QStringList> AppBootstrap::revealMnemonic(QString password)
{
    const auto self = shared_from_this();
    auto unwrapping = _entropyFromPassword(password);
    WipedBytes entropy = co_await std::move(unwrapping);
    const QStringList words = bip39()->entropyToMnemonic(entropy);
    entropy.clear();
    co_return words;
}

// PIN and recovery.

QCoro::Task<void> AppBootstrap::setupPin(QString pin, QString password)
{
    const auto self = shared_from_this();
    // Checked before the password, so a malformed PIN is refused without a key derivation.
    if (!pinFormatRegExp().match(pin).hasMatch()) {
        throw VarnelException(QStringLiteral("PIN must be 4–8 digits"));
    }
    auto unwrapping = _entropyFromPassword(password);
    WipedBytes entropy = co_await std::move(unwrapping);
    const auto cryptoService = crypto();
    const QByteArray pinSalt = cryptoService->generateSalt();
    // A four-digit PIN has just 10,000 values. Mixing 32 random bytes into the key means that the
    // wrapped entropy cannot be opened from the PIN and its salt alone.
    WipedBytes deviceSecret = cryptoService->generateRandomSecret(32);
    auto deriving = cryptoService->deriveKey(pin, pinSalt);
    SecureKey pinKey = co_await std::move(deriving);
    SecureKey boundKey = cryptoService->deriveDeviceBoundKey(pinKey, deviceSecret);
    const QByteArray wrapped = cryptoService->encryptWithAadSync(
        entropy.view(), boundKey, label(key_wrap_labels::pinWrappedEntropyAad));
    QByteArray secretCopy = deviceSecret.toByteArray();
    const auto wipeSecretCopy = wipeOnExit(secretCopy);
    {
        // The block ends the storing task, and whatever its frame holds, before the wiping below.
        // The length passed is the digit count, since the format check admits ASCII digits alone:
        // 246810 is stored with length 6.
        const auto store = secureStorage();
        auto storing = store->storePin(pinSalt, secretCopy, wrapped, int(pin.size()));
        co_await std::move(storing);
    }
    pinKey.dispose();
    boundKey.dispose();
    deviceSecret.clear();
    entropy.clear();
    // Set after the entries are written, so a failed write does not announce a PIN that cannot
    // unlock.
    m_pinEnabled = true;
}

QCoro::Task<void> AppBootstrap::disablePin()
{
    const auto self = shared_from_this();
    const auto store = secureStorage();
    auto clearing = store->clearPin();
    co_await std::move(clearing);
    // If clearing throws, this line is not reached and the PIN still shows as enabled.
    m_pinEnabled = false;
}

QString AppBootstrap::unreadableDatabaseMessage()
{
    return QStringLiteral(
        "The vault's database file is damaged and could not be read; it was left as it is, and "
        "restoring the vault with your recovery phrase brings back what was synced.");
}

bool AppBootstrap::hasVaultFiles() const
{
    const auto options = environment().storage;
    const QString root = options.dataRootIfAvailable();
    // With no data folder available there is nothing that set-up could replace.
    if (root.isEmpty()) {
        return false;
    }
    if (QFileInfo::exists(AppDatabase::filePath(options))) {
        return true;
    }
    const QDir images(QDir(root).filePath(QStringLiteral("images")));
    // One file in the images folder is enough to count. An empty folder, or one with nothing but
    // subfolders, does not.
    return images.exists() && !images.isEmpty(QDir::Files | QDir::NoDotAndDotDot);
}

QCoro::Task<void> AppBootstrap::unlockWithPin(QString pin)
{
    const auto self = shared_from_this();
    // A malformed PIN gets the same message as a wrong one but costs no attempt, as the counter
    // has not been touched yet. It also returns before the guard is armed, so held keys survive.
    if (!pinFormatRegExp().match(pin).hasMatch()) {
        fail("Incorrect PIN");
    }
    auto disposeOnFailure = qScopeGuard([this] { disposeKeys(); });
    const auto store = secureStorage();
    // Stays 0 when the counter turns out to be damaged, which leads into the branch that disables
    // the PIN. Other read errors are passed on and leave the PIN entries in place.
    int attempts = 0;
    try {
        auto readingAttempts = store->getPinAttemptsRemaining();
        attempts = co_await std::move(readingAttempts);
    } catch (const FormatException& e) {
        // A damaged counter counts as none left: the PIN goes and the password takes over, as
        // when the entry is missing, instead of failing every PIN for good.
        qCWarning(lcVault).noquote() << "The PIN attempts entry is damaged:" << errorText(e);
    }
    auto readingSalt = store->getPinSalt();
    const auto pinSalt = co_await std::move(readingSalt);
    auto readingSecret = store->getPinDeviceSecret();
    auto storedSecret = co_await std::move(readingSecret);
    // Covers the ways out between reading the secret and its planned wipe below. After that wipe
    // the optional is empty and this does nothing.
    const auto wipeStoredSecret = qScopeGuard([&storedSecret] {
        if (storedSecret) {
            wipeByteArray(*storedSecret);
        }
    });
    auto readingWrapped = store->getPinWrappedEntropy();
    const auto wrapped = co_await std::move(readingWrapped);
    if (attempts <= 0 || !pinSalt || !storedSecret || !wrapped) {
        auto clearing = store->clearPin();
        co_await std::move(clearing);
        m_pinEnabled = false;
        throw VarnelException(pinDisabledMessage());
    }
    WipedBytes deviceSecret(*storedSecret);
    wipeByteArray(*storedSecret);
    storedSecret.reset();
    // Starting from 5, wrong PINs store 4, 3, 2, 1 and 0. The first four are told the PIN is
    // incorrect; the fifth finds remaining at 0 and clears the PIN.
    const int remaining = attempts - 1;
    // Counted before it is tried: ending the process mid-derivation still costs the attempt.
    auto counting = store->setPinAttemptsRemaining(remaining);
    co_await std::move(counting);

    const auto cryptoService = crypto();
    // Carries the outcome out of the try block: the counter and the PIN entries are dealt with by
    // co_await, which a catch handler does not allow.
    std::optional<WipedBytes> entropy;
    {
        auto deriving = cryptoService->deriveKey(pin, *pinSalt);
        SecureKey pinKey = co_await std::move(deriving);
        SecureKey boundKey = cryptoService->deriveDeviceBoundKey(pinKey, deviceSecret);
        deviceSecret.clear();
        try {
            entropy = cryptoService->decryptSecretWithAad(
                *wrapped, boundKey, label(key_wrap_labels::pinWrappedEntropyAad));
        } catch (const std::exception&) {
            // Any decryption error counts as a wrong PIN, a damaged entry included.
            entropy.reset();
        }
        pinKey.dispose();
        boundKey.dispose();
    }
    if (!entropy) {
        if (remaining > 0) {
            fail("Incorrect PIN");
        }
        auto clearing = store->clearPin();
        co_await std::move(clearing);
        m_pinEnabled = false;
        throw VarnelException(
            QStringLiteral("Too many attempts. PIN disabled — use your master password."));
    }
    // The PIN is proven at this point, so the full count returns before the databases open. A
    // database that fails to open does not cost the user an attempt.
    auto restoring = store->setPinAttemptsRemaining(pinAttemptLimit);
    co_await std::move(restoring);
    auto settingKeys = _deriveAndSetKeysFromEntropy(std::move(*entropy));
    co_await std::move(settingKeys);
    auto opening = _initializeDatabases();
    co_await std::move(opening);
    disposeOnFailure.dismiss();
}

// Derives the user ID from the phrase and compares it with the stored one. It needs neither the
// password nor the network and leaves the held keys untouched.
QCoro::Task<void> AppBootstrap::verifyMnemonic(QStringList words)
{
    const auto self = shared_from_this();
    WipedBytes entropy = bip39()->mnemonicToEntropy(words);
    const auto seeds = seedKeys();
    SecureKey rootKey = seeds->deriveRootKey(entropy);
    WipedBytes userIdBytes = seeds->deriveUserId(rootKey);
    const QString userId = SeedKeyService::userIdText(userIdBytes);
    userIdBytes.clear();
    const auto store = secureStorage();
    auto reading = store->getUserId();
    const auto stored = co_await std::move(reading);
    // Disposed before the comparison, so a mismatch and a match both leave with the secrets
    // already wiped.
    rootKey.dispose();
    entropy.clear();
    // A missing stored ID is treated as a mismatch.
    if (!stored || *stored != userId) {
        throw VarnelException(phraseMismatchMessage());
    }
}

// Keeps the master key and replaces just the password's wrapping of the entropy, so the databases
// and the phrase-wrapped master key stay valid. PIN entries wrap the same, unchanged entropy and
// are not touched.
QCoro::Task<void> AppBootstrap::resetPasswordWithMnemonic(QStringList words, QString newPassword)
{
    const auto self = shared_from_this();
    auto disposeOnFailure = qScopeGuard([this] { disposeKeys(); });
    WipedBytes entropy = bip39()->mnemonicToEntropy(words);
    const auto seeds = seedKeys();
    const auto store = secureStorage();
    const auto cryptoService = crypto();
    SecureKey wrappingKey;
    {
        SecureKey rootKey = seeds->deriveRootKey(entropy);
        WipedBytes userIdBytes = seeds->deriveUserId(rootKey);
        const QString userId = SeedKeyService::userIdText(userIdBytes);
        userIdBytes.clear();
        auto reading = store->getUserId();
        const auto stored = co_await std::move(reading);
        if (!stored || *stored != userId) {
            // Thrown before anything is written, so a phrase from another vault leaves the old
            // password in force.
            throw VarnelException(phraseMismatchMessage());
        }
        wrappingKey = seeds->deriveSeedWrappingKey(rootKey);
        m_authKeyPair = std::make_shared<Ed25519KeyPair>(seeds->deriveAuthKeypair(rootKey));
        rootKey.dispose();
    }
    auto readingWrapped = store->getSeedWrappedMasterKey();
    const auto wrapped = co_await std::move(readingWrapped);
    if (!wrapped) {
        fail("No wrapped master key found");
    }
    // Unwrapping comes before the new password is stored: if it fails, the entries in the store
    // are still the old ones.
    WipedBytes plain = cryptoService->decryptSecretWithAad(
        *wrapped, wrappingKey, label(key_wrap_labels::seedWrappedMasterKeyAad));
    setKeys(std::make_shared<SecureKey>(plain), m_authKeyPair);
    plain.clear();
    wrappingKey.dispose();

    auto wrappingEntropy = wrapEntropyWithPassword(cryptoService, newPassword, entropy);
    const PasswordWrapping passwordWrapped = co_await std::move(wrappingEntropy);
    // Salt and wrapped entropy come from one derivation and belong together; a salt paired with
    // the entropy of another wrapping yields a key that does not open it.
    auto writingSalt = store->storeSalt(passwordWrapped.salt);
    co_await std::move(writingSalt);
    auto writingEntropy = store->storePasswordWrappedEntropy(passwordWrapped.wrappedEntropy);
    co_await std::move(writingEntropy);
    entropy.clear();
    auto opening = _initializeDatabases();
    co_await std::move(opening);
    disposeOnFailure.dismiss();
}

// Restore, lock and reset.

QCoro::Task<void> AppBootstrap::restoreFromSeed(QStringList words, QString password,
                                                QString deviceName)
{
    const auto self = shared_from_this();
    const auto store = secureStorage();
    auto checking = store->isSetup();
    const bool setUp = co_await std::move(checking);
    if (setUp) {
        // Refused before the guard below is armed, so a vault that is unlocked here keeps its
        // keys.
        throw VarnelException(vaultAlreadySetUpMessage());
    }
    auto disposeOnFailure = qScopeGuard([this] { disposeKeys(); });
    WipedBytes entropy = bip39()->mnemonicToEntropy(words);
    const auto seeds = seedKeys();
    const auto cryptoService = crypto();
    SecureKey wrappingKey;
    QString userId;
    {
        SecureKey rootKey = seeds->deriveRootKey(entropy);
        WipedBytes userIdBytes = seeds->deriveUserId(rootKey);
        userId = SeedKeyService::userIdText(userIdBytes);
        userIdBytes.clear();
        wrappingKey = seeds->deriveSeedWrappingKey(rootKey);
        // The restore step below takes the pair from this member, which also puts it within the
        // guard's reach if the server call fails.
        m_authKeyPair = std::make_shared<Ed25519KeyPair>(seeds->deriveAuthKeypair(rootKey));
        rootKey.dispose();
    }
    auto restoring = featureSteps().restoreDevice(m_authKeyPair, deviceName, userId);
    const RestoreResult remote = co_await std::move(restoring);
    const QByteArray seedWrapped = decodeBase64Strict(remote.seedWrappedMasterKeyB64);
    // The server's copy opens with a key derived from the typed phrase. Success proves that the
    // two belong together, which the deletion further down depends on.
    WipedBytes plain = cryptoService->decryptSecretWithAad(
        seedWrapped, wrappingKey, label(key_wrap_labels::seedWrappedMasterKeyAad));
    wrappingKey.dispose();
    auto masterKey = std::make_shared<SecureKey>(plain);
    plain.clear();

    // Only now, with the phrase, the server and the master key proven, do old files go.
    auto cleaning = closeAndDeleteDatabases();
    co_await std::move(cleaning);
    setKeys(std::move(masterKey), m_authKeyPair);

    auto wrappingEntropy = wrapEntropyWithPassword(cryptoService, password, entropy);
    const PasswordWrapping passwordWrapped = co_await std::move(wrappingEntropy);
    auto w1 = store->storeSalt(passwordWrapped.salt);
    co_await std::move(w1);
    auto w2 = store->storeUserId(userId);
    co_await std::move(w2);
    auto w3 = store->storePasswordWrappedEntropy(passwordWrapped.wrappedEntropy);
    co_await std::move(w3);
    // Stored just as it was decoded from the server's answer. It is already wrapped under the key
    // that this phrase yields, so later unlocks can open it.
    auto w4 = store->storeSeedWrappedMasterKey(seedWrapped);
    co_await std::move(w4);
    auto w5 = store->storeDeviceId(remote.deviceId);
    co_await std::move(w5);
    auto w6 = store->storeDevicePubKey(remote.devicePubKeyB64);
    co_await std::move(w6);
    auto w7 = store->storeDeviceName(deviceName);
    co_await std::move(w7);
    // Comes after the other entries, as in setupWithSeed. If an earlier write fails, isSetup is
    // not yet true and the restore can be tried again instead of being refused.
    auto w8 = store->markSetup();
    co_await std::move(w8);
    entropy.clear();
    auto opening = _initializeDatabases();
    co_await std::move(opening);
    disposeOnFailure.dismiss();
}

void AppBootstrap::stopFeatures()
{
    // Features that went with the container have nothing left running.
    if (m_container) {
        featureSteps().runStopping();
    }
}

QCoro::Task<void> AppBootstrap::closeNotesDatabase()
{
    auto closing = AppDatabase::closeConnection(environment().storage);
    co_await std::move(closing);
}

QCoro::Task<void> AppBootstrap::closeSearchDatabase()
{
    auto closing = SearchCacheDatabase::closeConnection(environment().storage);
    co_await std::move(closing);
}

// Runs after the held keys have been reset, so a locked step that asks for the master key finds
// none.
void AppBootstrap::invalidateAfterLock()
{
    if (!m_container) {
        return;
    }
    container().invalidate(imageRepositoryProvider);
    VaultFeatureSteps::runAll(featureSteps().locked);
}

// Suspends while the lock steps run and while each database closes, and another unlock may go
// through in those gaps. The flow therefore records what it found at the start and compares again
// after each gap before it touches shared state.
QCoro::Task<void> AppBootstrap::lock()
{
    const auto self = shared_from_this();
    // What this lock owns: a later unlock may replace all of it while the closes still run.
    const std::uint64_t generation = m_generation;
    // These copies still point to the old session's keys after a later unlock has replaced the
    // members, so the disposal below hits the right ones.
    const auto masterKey = m_masterKey;
    const auto keyPair = m_authKeyPair;
    const auto notesDatabase = AppDatabase::instance();
    const auto searchDatabase = SearchCacheDatabase::instance();

    // What is still being written (the panes' last edits) goes in while the databases are open;
    // a title it saves is then forgotten with the rest.
    const auto steps = container().read(lockStepsProvider);
    auto finishing = steps->run();
    co_await std::move(finishing);
    // The steps can outlast a later unlock's wait for this lock: what that unlock started and
    // opened stays, and its opening has already closed the instances this lock found.
    if (m_generation == generation) {
        // No decrypted title stays in memory while the vault is locked.
        stopFeatures();
    }
    if (AppDatabase::instance() == notesDatabase) {
        auto closingNotes =
            attempt("Closing the notes database", [this] { return closeNotesDatabase(); });
        (void)co_await std::move(closingNotes);
    }
    if (SearchCacheDatabase::instance() == searchDatabase) {
        auto closingSearch =
            attempt("Closing the search database", [this] { return closeSearchDatabase(); });
        (void)co_await std::move(closingSearch);
    }
    // Reached even when a close failed, since attempt logs the error and returns it. The keys go
    // after the closes and whether or not another unlock has taken over.
    if (masterKey) {
        masterKey->dispose();
    }
    if (keyPair) {
        keyPair->secretKey.dispose();
    }
    // If the count was 7 when the lock began and an unlock raised it to 8 during a close, the flow
    // ends here: the old keys are disposed, and the new ones and their providers stay.
    if (m_generation != generation) {
        co_return;
    }
    m_masterKey.reset();
    m_authKeyPair.reset();
    // Also settles two overlapping locks: the first to finish raises the count, and the second
    // returns at the check above instead of running the locked steps again.
    ++m_generation;
    invalidateAfterLock();
}

bool AppBootstrap::removeFolderRecursively(const QString& path)
{
    QDir dir(path);
    // A fresh QDir asks the disk again, so success means the folder is really gone and not just
    // that the call reported no error.
    return dir.removeRecursively() && !QDir(path).exists();
}

QCoro::Task<bool> AppBootstrap::removeDataFolder()
{
    // This refers to an object held by the container, so the timers and the root path are taken
    // out before the first sleep and the reference is not used afterwards.
    const auto& env = environment();
    const auto timers = env.resolvedTimers();
    const QString root = env.storage.resolvedDataRoot();
    // A folder that does not exist counts as removed, so a reset with no data on disk succeeds at
    // once.
    if (!QDir(root).exists()) {
        co_return true;
    }
    const QString images = QDir(root).filePath(QStringLiteral("images"));
    // The result is ignored because the loop below removes the whole root, images included, and
    // decides the outcome.
    if (QDir(images).exists()) {
        (void)removeFolderRecursively(images);
    }
    auto settling = timers->sleep(std::chrono::milliseconds(600));
    co_await std::move(settling);
    constexpr int tries = 8;
    // Between failed tries the wait grows by 300 ms: 300, 600 and so on up to 2100, with none
    // after the eighth. That is 300 × 28 = 8400 ms, and with the 600 ms above a folder that stays
    // costs about 9 seconds.
    for (int i = 0; i < tries; ++i) {
        if (removeFolderRecursively(root)) {
            break;
        }
        if (i + 1 < tries) {
            auto waiting = timers->sleep(std::chrono::milliseconds(300 * (i + 1)));
            co_await std::move(waiting);
        }
    }
    co_return !QDir(root).exists();
}

// Goes on through failures in closing, clearing the store and removing the folder, and reports
// what was left behind at the very end. Unlike lock it makes no generation check: whatever keys
// are held when it reaches their disposal are dropped.
QCoro::Task<void> AppBootstrap::resetApp()
{
    const auto self = shared_from_this();
    stopFeatures();
    auto closingNotes =
        attempt("Closing the notes database", [this] { return closeNotesDatabase(); });
    (void)co_await std::move(closingNotes);
    auto closingSearch =
        attempt("Closing the search database", [this] { return closeSearchDatabase(); });
    (void)co_await std::move(closingSearch);
    const auto store = secureStorage();
    auto clearing = attempt("Clearing the secure store", [&store] { return store->clearAll(); });
    const std::optional<QString> storeFailure = co_await std::move(clearing);
    // Stays false if the removal throws, so an exception is reported to the user in the same way
    // as a folder that would not go.
    bool removed = false;
    try {
        auto removing = removeDataFolder();
        removed = co_await std::move(removing);
    } catch (const std::exception& e) {
        qCWarning(lcVault).noquote() << "Removing the data folder failed:" << errorText(e);
    }
    // Done even when entries or files remain, so the controller is left without keys, PIN flag or
    // phrase before anything is thrown.
    disposeKeys();
    m_pinEnabled = false;
    clearSetupMnemonic();

    VaultFeatureSteps::runAll(featureSteps().reset);
    container().invalidate(imageRepositoryProvider);
    container().invalidate(searchCacheDatabaseProvider);
    container().invalidate(databaseProvider);
    // A reset that did not finish says so: a surviving entry (a PIN, the set-up flag) would
    // otherwise greet a new vault.
    QStringList unfinished;
    if (storeFailure) {
        unfinished << secureStoreResetFailedMessage(*storeFailure);
    }
    if (!removed) {
        unfinished << resetFailedMessage();
    }
    // Throwing here does not mean the reset stopped half-way: the steps above have run. If both
    // parts failed, the message about the secure store comes first, followed by the one about the
    // files.
    if (!unfinished.isEmpty()) {
        throw VarnelException(unfinished.join(QLatin1Char(' ')));
    }
}

// Built with make_shared because the flows call shared_from_this, which works just for an object
// that a shared_ptr owns.
const ProviderKey<std::shared_ptr<AppBootstrap>> appBootstrapProvider{
    QStringLiteral("appBootstrapProvider"),
    [](ProviderRef& ref) { return std::make_shared<AppBootstrap>(ref.container()); }};

} // namespace varnel
