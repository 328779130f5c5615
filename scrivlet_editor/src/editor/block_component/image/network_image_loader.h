#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace scrivlet {

// Fetches the bytes of a web picture. The default one uses QNetworkAccessManager; tests install
// their own so that nothing touches the network.
class NetworkImageLoader
{
public:
    struct Callbacks {
        // Bytes received so far and the expected total when known.
        std::function<void(qint64 loaded, std::optional<qint64> total)> progress;
        std::function<void(const QByteArray& bytes)> finished;
        std::function<void()> failed;
    };

    virtual ~NetworkImageLoader() = default;
    // Starts a fetch; the callbacks run on the interface thread and only while `context` lives.
    virtual void fetch(const QUrl& url, QObject* context, Callbacks callbacks) = 0;

    // Never null.
    static NetworkImageLoader& current();
    // Null restores the default loader.
    static void setCurrent(NetworkImageLoader* loader);
};

} // namespace scrivlet
