#include "core/utils/text_codec.h"

#include "core/utils/exceptions.h"

#include <QStringDecoder>

namespace varnel {

std::optional<QByteArray> tryDecodeBase64(QByteArrayView base64)
{
    // Standard Base64 is padded: its length is always a multiple of 4.
    if (base64.size() % 4 != 0) {
        return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(base64.data(), base64.size()),
        QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return std::move(result.decoded);
}

QByteArray decodeBase64Strict(const QString& text)
{
    // A character beyond Latin-1 becomes "?", which the decoder refuses.
    auto decoded = tryDecodeBase64(text.toLatin1());
    if (!decoded) {
        throw FormatException(QStringLiteral("Invalid Base64 data"));
    }
    return std::move(*decoded);
}

QString decodeUtf8Strict(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence"));
    }
    return text;
}

QString toHex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex()); }

} // namespace varnel
