#pragma once

#include <QLoggingCategory>
#include <QString>

namespace varnel {

/// The one logging category of sync ("varnel.sync"): the engine's "[sync] " lines, its unlock
/// failures and the client's skipped entries. Nothing logged here carries a blob, a token, a
/// key or note text.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

/// Writes one debug line of the sync engine, exactly as given.
void syncDebugLine(const QString& line);

} // namespace varnel
