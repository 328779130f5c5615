#pragma once

#include "core/storage/secure_storage_backend.h"

#include <chrono>

namespace varnel {

/// The real secure store through QtKeychain (Secret Service on Linux, Credential Manager on
/// Windows). Entries live under one service name for the current user; the library's plain-text
/// fall-back is never enabled.
class KeychainSecureStorageBackend : public SecureStorageBackend
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    explicit KeychainSecureStorageBackend(QString service = QStringLiteral("varnel"),
                                          std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace varnel
