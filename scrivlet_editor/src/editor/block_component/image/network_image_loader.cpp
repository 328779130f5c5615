/*
 * Downloads picture bytes through Qt's network classes and holds the process-wide choice of
 * loader. The reply's signals are tied to the caller's context object, whose destruction aborts
 * the fetch. Callers get the installed loader from current(), or the built-in one if none is set.
 */
#include "editor/block_component/image/network_image_loader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace scrivlet {

namespace {

class QtNetworkImageLoader : public NetworkImageLoader
{
public:
    void fetch(const QUrl& url, QObject* context, Callbacks callbacks) override
    {
        // The application object owns the manager, so it must exist before the first fetch. The
        // QPointer turns null when the manager is deleted with it.
        if (!m_manager)
            m_manager = new QNetworkAccessManager(qApp);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_manager->get(request);
        // A view that goes away hears nothing more of its fetch.
        QObject::connect(context, &QObject::destroyed, reply, [reply, context] {
            // Disconnecting comes first because abort() emits finished, which would otherwise run
            // the callbacks of a context that is being destroyed.
            QObject::disconnect(reply, nullptr, context, nullptr);
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, context,
                         [progress = callbacks.progress](qint64 loaded, qint64 total) {
                             // Qt gives -1 for an unknown size, so a total of 0 or less is passed
                             // on as absent.
                             if (progress)
                                 progress(loaded, total > 0 ? std::optional(total) : std::nullopt);
                         });
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, callbacks] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                if (callbacks.failed)
                    callbacks.failed();
                return;
            }
            if (callbacks.finished)
                callbacks.finished(reply->readAll());
        });
        // The reply is its own receiver here, so this connection survives the disconnect above and
        // also frees an aborted reply.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

private:
    QPointer<QNetworkAccessManager> m_manager;
};

NetworkImageLoader*& loaderSlot()
{
    static NetworkImageLoader* loader = nullptr;
    return loader;
}

} // namespace

NetworkImageLoader& NetworkImageLoader::current()
{
    static QtNetworkImageLoader fallback;
    return loaderSlot() ? *loaderSlot() : fallback;
}

void NetworkImageLoader::setCurrent(NetworkImageLoader* loader)
{
    // The pointer is not owned: whoever installs a loader must keep it alive until another one or
    // null replaces it.
    loaderSlot() = loader;
}

} // namespace scrivlet
