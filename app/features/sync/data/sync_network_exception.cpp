/*
 * Keeps the network error beside a server failure and sorts it by number: 1 and 99 are connection
 * failures, 0 and 100 are not.
 */
#include "features/sync/data/sync_network_exception.h"

namespace varnel {

SyncNetworkException::SyncNetworkException(QString message,
                                           QNetworkReply::NetworkError networkError)
    : SyncApiException(std::move(message)), m_networkError(networkError)
{}

bool SyncNetworkException::isConnectionLevel() const
{
    const int code = static_cast<int>(m_networkError);
    return code > 0 && code < 100;
}

} // namespace varnel
