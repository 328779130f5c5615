#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace varnel {

/// Standard Base64 that refuses any malformed input with a FormatException.
[[nodiscard]] QByteArray decodeBase64Strict(const QString& text);
/// The same check on Latin-1 bytes: none when they are not padded standard Base64.
[[nodiscard]] std::optional<QByteArray> tryDecodeBase64(QByteArrayView base64);
/// UTF-8 that refuses invalid byte sequences with a FormatException.
[[nodiscard]] QString decodeUtf8Strict(QByteArrayView bytes);
/// Lower-case hexadecimal, two digits per byte.
QString toHex(QByteArrayView bytes);

} // namespace varnel
