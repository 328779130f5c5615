#pragma once

#include "core/providers/provider_container.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace varnel::test {

class VaultFixture;

/// An account on the server as its first device left it: the phrase's user id and account key,
/// and a known master key wrapped by the phrase's wrapping key.
struct RemoteAccount {
    QStringList words;
    QString userId;
    QByteArray authPublicKey;
    QByteArray masterKey;
    QString seedWrappedB64;
};

/// Builds such an account from 16 entropy bytes (`entropyByte(i)`) and a master key of 32 bytes
/// of `masterKeyByte`.
RemoteAccount makeRemoteAccount(ProviderContainer& container,
                                const std::function<std::uint8_t(std::size_t)>& entropyByte,
                                char masterKeyByte);

/// The sync blob of a note at the root with an empty body, as a device of `account` pushes it.
QByteArray sealedNoteBlob(ProviderContainer& container, const RemoteAccount& account,
                          const QString& noteId, const QString& title);

/// Points the settings file's "sync" section at `url`.
void configureServer(VaultFixture& vault, const QString& url);

} // namespace varnel::test
