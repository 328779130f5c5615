#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace varnel {

/// Standard Base64 that refuses any malformed input with a FormatException.
[[nodiscard]] QByteArray decodeBase64Strict(const QString& text);
/// The same check without an exception: none when the text is not padded standard Base64.
[[nodiscard]] std::optional<QByteArray> tryDecodeBase64(QByteArrayView base64);
[[nodiscard]] std::optional<QByteArray> tryDecodeBase64(QStringView base64);
/// UTF-8 that refuses invalid byte sequences with a FormatException.
[[nodiscard]] QString decodeUtf8Strict(QByteArrayView bytes);
/// Lower-case hexadecimal, two digits per byte.
QString toHex(QByteArrayView bytes);

} // namespace varnel
