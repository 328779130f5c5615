/*
 * Builds the address of a server request and lets it through only over https, or over plain http
 * to this computer.
 */
#include "features/sync/data/sync_server_url.h"

#include "core/utils/exceptions.h"

#include <QHostAddress>

namespace varnel {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QUrl syncServerRequestUrl(const QString& baseUrl, const QString& path)
{
    if (baseUrl.trimmed().isEmpty()) {
        throw VarnelException(QStringLiteral("No sync server is configured"));
    }
    // The two texts are joined as they are, with no slash added between them. Strict mode refuses
    // a malformed address instead of correcting it.
    const QUrl url(baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        throw VarnelException(QStringLiteral("The sync server address is not valid"));
    }
    const auto scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return url;
    }
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host())) {
            return url;
        }
        throw VarnelException(
            QStringLiteral("The sync server address must use https (plain http is allowed only "
                           "for this computer's loopback address)"));
    }
    throw VarnelException(QStringLiteral("The sync server address must use https"));
}

} // namespace varnel
