#include "core/utils/detached_task.h"

#include "core/utils/exceptions.h"

#include <QDebug>

namespace varnel {

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << label + QStringLiteral(" failed: ") + errorText(e);
    } catch (...) {
        qWarning().noquote() << label + QStringLiteral(" failed");
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, QString label)
{
    // A QCoro task runs eagerly and its frame stays alive until it completes, even once the
    // Task object is dropped.
    auto started = guarded(std::move(task), std::move(label));
    Q_UNUSED(started);
}

} // namespace varnel
