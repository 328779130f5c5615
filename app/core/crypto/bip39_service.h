#pragma once

#include "core/crypto/wiped_bytes.h"
#include "core/providers/provider_container.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace varnel {

/// Converts 16 bytes of entropy to a 12-word BIP39 English phrase and back.
class Bip39Service
{
public:
    /// The 2048 words of the BIP39 English list, in the standard's order.
    static const QStringList& wordList();

    [[nodiscard]] QStringList entropyToMnemonic(const WipedBytes& entropy) const;
    [[nodiscard]] WipedBytes mnemonicToEntropy(const QStringList& words) const;
    [[nodiscard]] bool validateMnemonic(const QStringList& words) const;

    /// The first `limit` words of the list that start with `prefix` (for the phrase screens).
    QStringList suggestions(const QString& prefix, int limit = 5) const;

private:
    static const QHash<QString, int>& wordIndex();
};

/// SHA-256 through libsodium; throws StateError "crypto_hash_sha256 failed" on failure.
WipedBytes sha256(const WipedBytes& input);

extern const ProviderKey<std::shared_ptr<Bip39Service>> bip39ServiceProvider;

} // namespace varnel
