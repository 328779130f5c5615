#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// A reader of export files written from the format alone (libsodium and libzip directly, no
// application code): the password container and the ZIP inside.
namespace varnel::test {

/// One archive entry as stored.
struct VxEntry {
    std::string name;
    QByteArray bytes;
    /// The ZIP compression method (8 is Deflate).
    int method = 0;
    /// The system its attributes are written for (3 is Unix) and the attributes: for Unix, the
    /// file's type and mode in the upper 16 bits.
    int system = 0;
    quint32 externalAttributes = 0;
    bool operator==(const VxEntry&) const = default;
};

/// Whether the file is a password container: at least 5 bytes beginning "VXEX".
bool isVxContainer(QByteArrayView file);

/// The ZIP inside a container ("VXEX", version, salt 16, nonce 24, ciphertext ‖ tag), the key
/// being Argon2id (3 passes, 64 MiB) of the password and the salt; none when it does not open.
[[nodiscard]] std::optional<QByteArray> openVxContainer(QByteArrayView file,
                                                        const QString& password);

/// Every entry of a ZIP in archive order; throws std::runtime_error when it is not one.
std::vector<VxEntry> readZipEntries(QByteArrayView zip);

} // namespace varnel::test
