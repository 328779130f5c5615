// Crypto service against raw libsodium on the same buffers, in the same run.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"
#include "core/constants/crypto_constants.h"
#include "core/crypto/crypto_service.h"
#include "core/utils/async.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sodium.h>

using namespace varnel;

namespace {

// Built on the first call, with initSodium() evaluated before the constructor runs. Each benchmark
// makes its first call ahead of its timed loop, so the set-up is not measured.
CryptoService& service()
{
    static CryptoService crypto(initSodium());
    return crypto;
}

// The buffer can start uninitialized because randombytes_buf overwrites all `size` bytes before it
// is returned.
QByteArray payload(std::int64_t size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    randombytes_buf(data.data(), std::size_t(size));
    return data;
}

// Authenticated but not encrypted: decryption must be given these same 36 bytes, or the tag check
// fails.
const QByteArray aad = QByteArrayLiteral("6f1c2a1e-98a0-4b7e-a1d2-3c4b5a697887");

void BM_EncryptWithAad(benchmark::State& state)
{
    const auto plain = payload(state.range(0));
    const auto key = service().generateRandomKey();
    for (auto _ : state) {
        // Waiting inside the loop makes the time cover the whole task, not just its creation.
        auto blob = blockingWait(service().encryptWithAad(plain, key, aad));
        benchmark::DoNotOptimize(blob.constData());
    }
    // Counts plaintext bytes, not the longer blob, so the throughput compares directly with the
    // raw benchmark's.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Baseline: the same guarded-key read, a fresh nonce and one raw libsodium call.
void BM_RawEncrypt(benchmark::State& state)
{
    const auto plain = payload(state.range(0));
    const auto key = service().generateRandomKey();
    for (auto _ : state) {
        const auto keyBytes = key.read();
        // 40 is the 24-byte nonce in front plus the 16-byte Poly1305 tag behind the ciphertext:
        // 1,024 bytes of text make a blob of 1,064.
        QByteArray blob(plain.size() + 40, Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(blob.data());
        randombytes_buf(out, crypto_constants::nonceBytes);
        unsigned long long written = 0;
        // The nonce is read from the front of the same buffer that receives the output. Writing
        // from `out + 24` keeps the ciphertext clear of it; the null argument is the secret nonce,
        // which this algorithm does not use.
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            out + 24, &written, reinterpret_cast<const unsigned char*>(plain.data()),
            std::size_t(plain.size()), reinterpret_cast<const unsigned char*>(aad.data()),
            std::size_t(aad.size()), nullptr, out, keyBytes.data());
        benchmark::DoNotOptimize(blob.constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecryptWithAad(benchmark::State& state)
{
    const auto key = service().generateRandomKey();
    const auto blob = service().encryptWithAadSync(payload(state.range(0)), key, aad);
    for (auto _ : state) {
        auto plain = blockingWait(service().decryptWithAad(blob, key, aad));
        benchmark::DoNotOptimize(plain.constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawDecrypt(benchmark::State& state)
{
    const auto key = service().generateRandomKey();
    // The service makes the blob and raw libsodium opens it, so this baseline depends on the
    // service's layout: nonce, then ciphertext, then tag. A change to that layout must be followed
    // in the offsets below.
    const auto blob = service().encryptWithAadSync(payload(state.range(0)), key, aad);
    for (auto _ : state) {
        const auto keyBytes = key.read();
        QByteArray plain(blob.size() - 40, Qt::Uninitialized);
        unsigned long long written = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
        // The length passed covers the ciphertext and its tag: a blob of 1,064 bytes gives 1,040
        // here and 1,024 bytes of plaintext. The result is nonzero when the tag does not match.
        const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr, in + 24,
            std::size_t(blob.size()) - 24, reinterpret_cast<const unsigned char*>(aad.data()),
            std::size_t(aad.size()), in, keyBytes.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(plain.constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DeriveKey(benchmark::State& state)
{
    // One salt serves the whole run; making it is not part of the measured derivation.
    const auto salt = service().generateSalt();
    for (auto _ : state) {
        auto key = blockingWait(service().deriveKey(QStringLiteral("correct horse"), salt));
        benchmark::DoNotOptimize(key.length());
    }
}

void BM_RawPwhash(benchmark::State& state)
{
    const auto salt = service().generateSalt();
    // The same password as in BM_DeriveKey, so that both sides hash equal input.
    const QByteArray password = QByteArrayLiteral("correct horse");
    for (auto _ : state) {
        unsigned char out[32];
        const int rc = crypto_pwhash(out, sizeof out, password.data(), std::size_t(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     crypto_constants::argonOpsLimit,
                                     crypto_constants::argonMemLimit, crypto_pwhash_ALG_ARGON2ID13);
        benchmark::DoNotOptimize(rc);
        // sodium_memzero is a wipe the compiler may not drop, even though `out` is not read again.
        // It is inside the loop and so counts towards the baseline.
        sodium_memzero(out, sizeof out);
    }
}

// The sizes below become the name suffixes used in the goals: 100 * kb is 102400 and 10 * kb * kb
// is 10485760.
constexpr std::int64_t kb = 1024;

} // namespace

BENCHMARK(BM_RawEncrypt)->Arg(kb)->Arg(100 * kb)->Arg(10 * kb * kb);
BENCHMARK(BM_EncryptWithAad)->Arg(kb)->Arg(100 * kb)->Arg(10 * kb * kb);
BENCHMARK(BM_RawDecrypt)->Arg(kb)->Arg(100 * kb)->Arg(10 * kb * kb);
BENCHMARK(BM_DecryptWithAad)->Arg(kb)->Arg(100 * kb)->Arg(10 * kb * kb);
// A fixed iteration count replaces the library's own search for one, which would repeat this slow
// hash more often.
BENCHMARK(BM_RawPwhash)->Unit(benchmark::kMillisecond)->Iterations(varnel::bench::sized(5, 1));
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->Iterations(varnel::bench::sized(5, 1));

using namespace varnel::bench;
// The service comes first and its baseline second, so 1.1 leaves the service ten percent over raw
// libsodium. A changed size above needs its new suffix here too.
const Goals goals{
    ratio("BM_EncryptWithAad/1024", "BM_RawEncrypt/1024").atMost(1.1),
    ratio("BM_EncryptWithAad/102400", "BM_RawEncrypt/102400").atMost(1.1),
    ratio("BM_EncryptWithAad/10485760", "BM_RawEncrypt/10485760").atMost(1.1),
    ratio("BM_DecryptWithAad/1024", "BM_RawDecrypt/1024").atMost(1.1),
    ratio("BM_DecryptWithAad/102400", "BM_RawDecrypt/102400").atMost(1.1),
    ratio("BM_DecryptWithAad/10485760", "BM_RawDecrypt/10485760").atMost(1.1),
    // Argon2id runs on a worker thread: the hop may cost nothing measurable.
    ratio("BM_DeriveKey", "BM_RawPwhash").atMost(1.1),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argc and argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
