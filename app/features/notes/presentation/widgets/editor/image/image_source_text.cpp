/*
 * Sorts an image address into one of four kinds, the first matching test winning, and fills only
 * the field that belongs to that kind.
 */
#include "features/notes/presentation/widgets/editor/image/image_source_text.h"

#include "infra/pure/url_utils.h"

namespace varnel {

ImageSourceText ImageSourceText::of(const QString& url)
{
    ImageSourceText source;
    if (url.startsWith(vaultPrefix)) {
        source.kind = Kind::vault;
        source.imageId = url.mid(vaultPrefix.size());
        return source;
    }
    if (url.startsWith(QLatin1String("data:")) || scrivlet::isBase64(url)) {
        source.kind = Kind::base64;
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        // "data:image/png;base64,AAAA" leaves "AAAA"; a "data:" address without a comma leaves
        // nothing to decode.
        const QString payload = url.startsWith(QLatin1String("data:"))
                                    ? (comma < 0 ? QString() : url.mid(comma + 1))
                                    : url;
        // One invalid character fails the whole decoding, so bytes stays empty while kind remains
        // base64.
        auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            source.bytes = std::move(*decoded);
        return source;
    }
    if (scrivlet::isWebUrl(url)) {
        source.kind = Kind::web;
        source.url =
            QUrl(url.contains(QLatin1String("://")) ? url : QStringLiteral("https://") + url);
        return source;
    }
    source.path = url;
    return source;
}

} // namespace varnel
