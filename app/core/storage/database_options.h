#pragma once

#include "core/storage/sql/wait_source.h"

#include <QString>

#include <memory>

namespace varnel {

/// Where the databases live and where their waits come from. Empty fields take the defaults:
/// the "varnel" folder under the Documents folder, real timers.
struct DatabaseOptions {
    QString dataRoot;
    std::shared_ptr<WaitSource> timers;

    /// The data root; throws FileSystemException when the Documents folder is unavailable.
    QString resolvedDataRoot() const;
    /// The data root, or empty when the Documents folder is unavailable.
    QString dataRootIfAvailable() const;
    std::shared_ptr<WaitSource> resolvedTimers() const;
};

} // namespace varnel
