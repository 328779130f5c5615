#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// A reader of public share blobs written from the format alone (libsodium directly, no
// application code), the way a share page opens them: it checks what the service writes.
namespace varnel::test {

/// The 16-byte salt of a share: BLAKE2b-128 of "varnel-share-kdf-salt-v1:" and the id.
QByteArray shareSalt(const QString& shareId);

/// The bundle's JSON text (UTF-8) of a blob (nonce 24 ‖ ciphertext ‖ tag 16), opened with the
/// key from the password and the id's salt and the id as associated data; none when it does
/// not authenticate.
[[nodiscard]] std::optional<QByteArray> openShareBlob(QByteArrayView blob, const QString& password,
                                                      const QString& shareId);

} // namespace varnel::test
