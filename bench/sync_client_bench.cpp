// The account server client against raw QNetworkAccessManager requests carrying the same
// prepared bodies, in the same run and against the same loopback test server: a push of 1,000
// notes with 10 KB blobs, and a pull that answers 1,000 such notes. What separates the two is
// the client's own work: JSON, Base64, the response checks.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"
#include "core/utils/async.h"
#include "features/sync/data/sync_api_client.h"
#include "raw_http.h"
#include "test_account_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <qcoro/qcoronetworkreply.h>

#include <climits>
#include <memory>

using namespace varnel;

namespace {

const int noteCount = bench::sized(1000, 50);
constexpr int blobBytes = 10 * 1024;
const QString userId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString deviceId = QStringLiteral("3f2b8c1e-5d4a-4f6b-9c7d-0e1f2a3b4c5d");

/// One server with one signed-in account, the notes to push and the push body the client
/// builds for them, as the server received it.
struct Setup {
    test::TestAccountServer server{{.maxRequests = INT_MAX, .lifetime = std::chrono::hours(24)}};
    std::shared_ptr<SyncApiClient> client = std::make_shared<SyncApiClient>();
    QNetworkAccessManager raw;
    QString token;
    std::vector<PushNote> notes;
    QByteArray pushBody;

    Setup()
    {
        server.createAccount(userId, QByteArray(32, 'k'), QStringLiteral("AAAA"));
        token = server.issueToken(userId, deviceId);
        client->setBaseUrl(server.baseUrl());
        client->setJwt(token);
        for (int i = 0; i < noteCount; ++i) {
            QByteArray blob(blobBytes, Qt::Uninitialized);
            randombytes_buf(blob.data(), blob.size());
            notes.push_back(
                {QUuid::createUuid().toString(QUuid::WithoutBraces), blob, std::nullopt});
        }
        blockingWait(client->push(notes, {}));
        pushBody = server.requests().back().body;
        server.clearRequests();
        server.setRecording(false);
    }

    void forgetNotes() { server.account(userId)->notes.clear(); }

    QNetworkRequest request(const QString& path) const
    {
        QNetworkRequest request(QUrl(server.baseUrl() + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return request;
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

using bench::rawSend;

void BM_RawPush(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.forgetNotes();
        state.ResumeTiming();
        auto request = s.request(QStringLiteral("/sync/push"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        benchmark::DoNotOptimize(blockingWait(rawSend(s.raw.post(request, s.pushBody))));
    }
}

void BM_ClientPush(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.forgetNotes();
        auto notes = s.notes;
        state.ResumeTiming();
        const auto result = blockingWait(s.client->push(std::move(notes), {}));
        if (result.accepted.size() != std::size_t(noteCount)) {
            state.SkipWithError("the server did not accept every note");
        }
    }
}

void fillServer()
{
    auto& s = setup();
    s.forgetNotes();
    blockingWait(s.client->push(s.notes, {}));
}

void BM_RawPull(benchmark::State& state)
{
    auto& s = setup();
    fillServer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            blockingWait(rawSend(s.raw.get(s.request(QStringLiteral("/sync/pull?since=0"))))));
    }
}

void BM_ClientPull(benchmark::State& state)
{
    auto& s = setup();
    fillServer();
    for (auto _ : state) {
        const auto result = blockingWait(s.client->pull(0));
        if (result.notes.size() != std::size_t(noteCount)) {
            state.SkipWithError("the pull missed notes");
        }
    }
}

} // namespace

BENCHMARK(BM_RawPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPull)->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
const Goals goals{
    // What the raw push does not do: its body is a QByteArray, which Qt may send again on its
    // own when the connection closes before the answer. The client's body is a one-shot device
    // so that no push reaches the server twice; Qt's network thread pulls it from this thread
    // in pieces of 16 KiB, one signal each way per piece (840 for the 13.7 MB of this push,
    // counted), which a loaded machine makes wait.
    ratio("BM_ClientPush", "BM_RawPush").atMost(1.3),
    ratio("BM_ClientPull", "BM_RawPull").atMost(1.3),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
