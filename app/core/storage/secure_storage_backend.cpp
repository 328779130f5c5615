#include "core/storage/secure_storage_backend.h"

#include "core/utils/exceptions.h"

#include <QLoggingCategory>

#include <exception>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcSecureStore, "varnel.securestore")
} // namespace

QCoro::Task<void> SecureStorageBackend::removeAll(QStringList knownKeys)
{
    // Every name is tried: one entry that cannot go must not keep the others (a PIN, a token)
    // alive past a reset.
    std::exception_ptr first;
    for (const auto& key : knownKeys) {
        try {
            auto removing = remove(key);
            co_await std::move(removing);
        } catch (const std::exception& e) {
            // The first failure reaches the caller; the others would be lost unless logged here.
            if (first) {
                qCWarning(lcSecureStore).noquote()
                    << "could not delete" << key << "-" << errorText(e);
            } else {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace varnel
