#pragma once

#include "core/crypto/secure_key.h"
#include "core/providers/provider_container.h"

#include <QString>

#include <functional>

namespace varnel {

/// Gives the vault's master key while the vault is unlocked and throws the locked-vault state
/// error otherwise. The reference is for immediate use: callers never keep it across an await.
using MasterKeyGetter = std::function<const SecureKey&()>;

/// "Master key not available. User must be authenticated.": callers recognise a locked vault
/// by its first words, so the text must not change.
QString masterKeyUnavailableMessage();

/// [[noreturn]] Throws the locked-vault StateError.
[[noreturn]] void throwMasterKeyUnavailable();

/// A getter that always reports a locked vault.
MasterKeyGetter lockedMasterKeyGetter();

/// Where the note repository and the image store get the master key; the vault controller
/// provides its own. Until then it reports a locked vault.
extern const ProviderKey<MasterKeyGetter> masterKeyGetterProvider;

} // namespace varnel
