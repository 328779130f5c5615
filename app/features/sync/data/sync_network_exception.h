#pragma once

#include "core/utils/exceptions.h"

#include <QNetworkReply>

namespace varnel {

/// A server call that got no HTTP answer: the request failed in the network stack (refused or
/// reset connection, unknown host, TLS failure, time-out, proxy or protocol error). Its text form
/// is that of every server failure, "SyncApiException: " + message; its status code is 0.
class SyncNetworkException : public SyncApiException
{
public:
    SyncNetworkException(QString message, QNetworkReply::NetworkError networkError);

    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    /// True for failures of the connection itself (QNetworkReply codes 1 to 99): the server
    /// could not be reached. The restore screen reports these as "No internet connection".
    bool isConnectionLevel() const;

private:
    QNetworkReply::NetworkError m_networkError;
};

} // namespace varnel
