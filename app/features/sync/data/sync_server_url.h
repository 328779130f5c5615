#pragma once

#include <QString>
#include <QUrl>

namespace varnel {

/// True for "localhost", 127.0.0.0/8 and ::1.
[[nodiscard]] bool isLoopbackHost(const QString& host);

/// The address of `path` under the account server's base address. Requires https, or plain http
/// to a loopback host; anything else raises a VarnelException ("No sync server is configured"
/// for an empty base address) before a request is made.
[[nodiscard]] QUrl syncServerRequestUrl(const QString& baseUrl, const QString& path);

} // namespace varnel
