#include "core/utils/text_codec.h"

#include "core/utils/exceptions.h"

#include <QStringDecoder>

namespace varnel {

QByteArray decodeBase64Strict(const QString& text)
{
    // Qt tolerates a missing padding; standard Base64 always comes in groups of four.
    if (text.size() % 4 != 0) {
        throw FormatException(QStringLiteral("Invalid Base64 data"));
    }
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        throw FormatException(QStringLiteral("Invalid Base64 data"));
    }
    return result.decoded;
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

QString toHex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

} // namespace varnel
