#pragma once

// What the sync benchmarks' raw baselines send with: the bare network access manager.
#include <QByteArray>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace varnel::bench {

/// Sends and reads the whole answer, nothing more: the floor any client stands on.
inline QCoro::Task<QByteArray> rawSend(QNetworkReply* reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    co_await reply;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        throw std::runtime_error("the server refused the request");
    }
    co_return reply->readAll();
}

} // namespace varnel::bench
