/*
 * Fills in what the options leave empty: a given data root is returned as it stands, otherwise the
 * path is derived from the Documents folder, without creating anything. Only `resolvedDataRoot`
 * treats an unavailable folder as an error.
 */
#include "core/storage/database_options.h"

#include "core/utils/exceptions.h"

#include <QDir>
#include <QStandardPaths>

namespace varnel {

QString DatabaseOptions::dataRootIfAvailable() const
{
    if (!dataRoot.isEmpty()) {
        return dataRoot;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        return {};
    }
    return QDir(documents).filePath(QStringLiteral("varnel"));
}

QString DatabaseOptions::resolvedDataRoot() const
{
    QString root = dataRootIfAvailable();
    if (root.isEmpty()) {
        throw FileSystemException(QStringLiteral("The Documents folder is not available"),
                                  QString());
    }
    return root;
}

std::shared_ptr<WaitSource> DatabaseOptions::resolvedTimers() const
{
    return timers ? timers : realWaitSource();
}

} // namespace varnel
