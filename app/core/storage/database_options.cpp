#include "core/storage/database_options.h"

#include "core/utils/exceptions.h"

#include <QDir>
#include <QStandardPaths>

namespace varnel {

QString DatabaseOptions::resolvedDataRoot() const
{
    if (!dataRoot.isEmpty()) {
        return dataRoot;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        throw FileSystemException(QStringLiteral("The Documents folder is not available"),
                                  QString());
    }
    return QDir(documents).filePath(QStringLiteral("varnel"));
}

std::shared_ptr<TimerSource> DatabaseOptions::resolvedTimers() const
{
    return timers ? timers : realTimerSource();
}

} // namespace varnel
