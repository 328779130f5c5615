#pragma once

#include <qcoro/qcorotask.h>

namespace varnel {

/// Empties the notes and search databases' slots and closes the instances that were in them,
/// with no time limit: what they still write goes in first. For the end of the process (a quit
/// with the vault unlocked), before the libraries' own clean-up at exit: the workers of the
/// databases then release the crypto library's state they hold. Never fails.
QCoro::Task<void> closeOpenDatabases();

} // namespace varnel
