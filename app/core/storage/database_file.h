#pragma once

#include "core/storage/sql/database_connection.h"
#include "core/storage/sql/timer_source.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// Closes a connection waiting at most 3 s; every error, the time-out included, is swallowed.
QCoro::Task<void> closeWithTimeLimit(std::shared_ptr<DatabaseConnection> connection,
                                     std::shared_ptr<TimerSource> timers);

/// Deletes a database file in up to five attempts, waiting (attempt number × 200 ms) after each
/// failure; gives up silently. A missing file ends it at once.
QCoro::Task<void> deleteDatabaseFile(QString path, std::shared_ptr<TimerSource> timers);

/// Creates `folder` with its parents; throws FileSystemException when it cannot.
void ensureFolder(const QString& folder);

} // namespace varnel
