#include "core/storage/keychain_secure_storage_backend.h"

#include "core/crypto/wiped_bytes.h"
#include "core/utils/exceptions.h"
#include "core/utils/signal_wait.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace varnel {

namespace {

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
using JobPtr = std::unique_ptr<QKeychain::Job, JobDeleter>;

template <typename J> J* prepare(J* job, const QString& key)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

/// Starts the job and waits for it; a job that does not finish in time is left to delete itself
/// once it does, and the wait fails.
QCoro::Task<void> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, QString what)
{
    QKeychain::Job* raw = job;
    // Listen before starting, so no finish can slip by.
    auto waiting = untilSignal(raw, &QKeychain::Job::finished, timeout);
    job->start();
    const SignalWait woke = co_await std::move(waiting);
    if (woke == SignalWait::timedOut) {
        QObject::connect(raw, &QKeychain::Job::finished, raw, &QObject::deleteLater);
        throw VarnelException(QStringLiteral("Secure storage %1 timed out").arg(what));
    }
    if (woke == SignalWait::destroyed) {
        throw VarnelException(QStringLiteral("Secure storage %1 failed").arg(what));
    }
}

[[noreturn]] void fail(const QKeychain::Job& job, const QString& what)
{
    throw VarnelException(
        QStringLiteral("Secure storage %1 failed: %2").arg(what, job.errorString()));
}

} // namespace

KeychainSecureStorageBackend::KeychainSecureStorageBackend(QString service,
                                                           std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{}

QCoro::Task<std::optional<QString>> KeychainSecureStorageBackend::read(QString key)
{
    auto* job = prepare(new QKeychain::ReadPasswordJob(m_service), key);
    co_await runJob(job, m_timeout, QStringLiteral("read"));
    JobPtr owner(job);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        fail(*job, QStringLiteral("read"));
    }
    QString text = job->textData();
    // The job's own buffer of the answer (a token, wrapped keys) is zero-filled before it goes:
    // the copy it hands out shares it.
    QByteArray answer = job->binaryData();
    wipeEveryCopy(answer);
    co_return text;
}

QCoro::Task<void> KeychainSecureStorageBackend::write(QString key, QString value)
{
    auto* job = prepare(new QKeychain::WritePasswordJob(m_service), key);
    job->setTextData(value);
    co_await runJob(job, m_timeout, QStringLiteral("write"));
    JobPtr owner(job);
    if (job->error() != QKeychain::NoError) {
        fail(*job, QStringLiteral("write"));
    }
}

QCoro::Task<void> KeychainSecureStorageBackend::remove(QString key)
{
    auto* job = prepare(new QKeychain::DeletePasswordJob(m_service), key);
    co_await runJob(job, m_timeout, QStringLiteral("delete"));
    JobPtr owner(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fail(*job, QStringLiteral("delete"));
    }
}

} // namespace varnel
