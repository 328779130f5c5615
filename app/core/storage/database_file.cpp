#include "core/storage/database_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcDatabaseFile, "varnel.database")

constexpr std::chrono::milliseconds closeLimit{3000};
constexpr int deleteAttempts = 5;
} // namespace

QCoro::Task<void> closeWithTimeLimit(std::shared_ptr<DatabaseConnection> connection,
                                     std::shared_ptr<TimerSource> timers)
{
    if (!connection) {
        co_return;
    }
    try {
        QFuture<void> closing = connection->closeAsync();
        auto pending1 = awaitWithin(closing, timers, closeLimit);
        const bool inTime = co_await std::move(pending1);
        if (!inTime) {
            qCWarning(lcDatabaseFile) << "closing a database took longer than 3 s; abandoned";
        }
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseFile) << "closing a database failed:" << e.what();
    }
}

QCoro::Task<void> deleteDatabaseFile(QString path, std::shared_ptr<TimerSource> timers)
{
    for (int attempt = 0; attempt < deleteAttempts; ++attempt) {
        if (!QFileInfo::exists(path)) {
            co_return;
        }
        if (QFile::remove(path)) {
            co_return;
        }
        co_await timers->sleep(std::chrono::milliseconds((attempt + 1) * 200));
    }
    qCWarning(lcDatabaseFile) << "could not delete a database file after" << deleteAttempts
                              << "attempts";
}

void ensureFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        throw FileSystemException(QStringLiteral("Creation failed"), folder);
    }
}

} // namespace varnel
