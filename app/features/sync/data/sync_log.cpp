/*
 * Defines the sync log category and writes unquoted debug lines to it.
 */
#include "features/sync/data/sync_log.h"

namespace varnel {

Q_LOGGING_CATEGORY(lcSync, "varnel.sync")

void syncDebugLine(const QString& line)
{
    qCDebug(lcSync).noquote() << line;
}

} // namespace varnel
