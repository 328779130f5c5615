#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace varnel {

/// Starts a task nobody awaits: keeps it running to its end and logs (without secrets) what it
/// throws, so that no exception escapes into a Qt slot or event handler.
void runDetached(QCoro::Task<void> task, QString label);

} // namespace varnel
