/*
 * Plays the part of an account's first device without running one: the container's own key and
 * crypto services turn chosen entropy into the words and keys a server would hold. Words and root
 * key come from the same entropy, and the user id, auth key and wrapping key come from that root,
 * so a restore from the words arrives at the same values. The plain master key stays in the
 * returned account, because sealedNoteBlob seals notes under it.
 */
#include "remote_account.h"

#include "core/constants/key_wrap_labels.h"
#include "core/crypto/bip39_service.h"
#include "core/crypto/crypto_service.h"
#include "core/crypto/seed_key_service.h"
#include "core/providers/settings_file.h"
#include "test_app.h"
#include "vault_fixture.h"

namespace varnel::test {

RemoteAccount makeRemoteAccount(ProviderContainer& container,
                                const std::function<std::uint8_t(std::size_t)>& entropyByte,
                                char masterKeyByte)
{
    WipedBytes entropy(16);
    for (std::size_t i = 0; i < entropy.size(); ++i) {
        entropy[i] = entropyByte(i);
    }
    RemoteAccount account;
    account.words = Bip39Service().entropyToMnemonic(entropy);
    const auto seeds = container.read(seedKeyServiceProvider);
    const auto crypto = container.read(cryptoServiceProvider);
    const SecureKey root = seeds->deriveRootKey(entropy);
    account.userId = SeedKeyService::userIdText(seeds->deriveUserId(root));
    const SecureKey wrapping = seeds->deriveSeedWrappingKey(root);
    account.authPublicKey = seeds->deriveAuthKeypair(root).publicKey;
    // The master key isn't derived from the root. The words lead to the wrapping key, and that key
    // opens seedWrappedB64 to give these 32 bytes.
    account.masterKey = QByteArray(32, masterKeyByte);
    account.seedWrappedB64 = QString::fromLatin1(
        crypto
            ->encryptWithAadSync(account.masterKey, wrapping,
                                 QByteArray(key_wrap_labels::seedWrappedMasterKeyAad))
            .toBase64());
    return account;
}

QByteArray sealedNoteBlob(ProviderContainer& container, const RemoteAccount& account,
                          const QString& noteId, const QString& title)
{
    const nlohmann::ordered_json json{{"title", title.toStdString()}, {"contentJson", "{}"},
                                      {"folderId", nullptr},          {"isPinned", false},
                                      {"createdAt", 1700000000000},   {"updatedAt", 1700000000000}};
    const SecureKey key(account.masterKey);
    // The note id goes in as associated data, so the blob opens only together with the id it was
    // sealed for.
    return container.read(cryptoServiceProvider)
        ->encryptWithAadSync(QByteArray::fromStdString(json.dump()), key, noteId.toUtf8());
}

void configureServer(VaultFixture& vault, const QString& url)
{
    const auto settings = vault.container().read(settingsFileProvider);
    await(settings->writeSection("sync", nlohmann::ordered_json{{"serverUrl", url.toStdString()}}));
}

} // namespace varnel::test
