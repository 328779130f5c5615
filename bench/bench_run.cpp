#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace benchmark {
// The flags as `benchmark::Initialize` parsed them: the library exports them, though no header
// it installs declares them.
extern std::string FLAGS_benchmark_format;
extern std::string FLAGS_benchmark_out;
extern std::string FLAGS_benchmark_out_format;
} // namespace benchmark

namespace varnel::bench {

namespace {

/// Keeps every run until the end, then hands them to the CSV reporter in one go, so that its
/// header names the counters of all of them.
class WholeRunCsvReporter final : public benchmark::CSVReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        m_runs.insert(m_runs.end(), runs.begin(), runs.end());
    }

    void Finalize() override
    {
        if (!m_runs.empty()) {
            CSVReporter::ReportRuns(m_runs);
            m_runs.clear();
        }
        CSVReporter::Finalize();
    }

private:
    std::vector<Run> m_runs;
};

} // namespace

std::size_t runSpecifiedBenchmarks()
{
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    if (benchmark::FLAGS_benchmark_format == "csv") {
        display = std::make_unique<WholeRunCsvReporter>();
    }
    // The library refuses a file reporter without a file to write.
    std::unique_ptr<benchmark::BenchmarkReporter> file;
    if (!benchmark::FLAGS_benchmark_out.empty() &&
        benchmark::FLAGS_benchmark_out_format == "csv") {
        file = std::make_unique<WholeRunCsvReporter>();
    }
    return benchmark::RunSpecifiedBenchmarks(display.get(), file.get());
}

} // namespace varnel::bench
