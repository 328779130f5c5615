#pragma once

// The goals of a benchmark program, declared once beside its benchmarks. They travel in the
// context of Google Benchmark's output (the console header and the JSON "context" object), where
// scripts/bench reads them to print its table: benchmark, ours, baseline, ratio, goal, met.
//
//     using namespace varnel::bench;
//     const Goals goals{
//         ratio("BM_Encrypt/1024", "BM_RawEncrypt/1024").atMost(1.1),
//         realTime("BM_Search").atMost(std::chrono::milliseconds(50)),
//         counter("BM_Edit", "other_block_relayouts").atMost(0),
//         ratio("BM_Create", "BM_RawCreate"), // reported, no goal
//     };
//
// Benchmarks are named as Google Benchmark names them, without the run options it appends
// ("/iterations:5", "/min_time:2.000", "/repeats:5"). A time is the real time per iteration, the
// median when the benchmark runs repeated.

#include <chrono>
#include <initializer_list>
#include <string>

namespace varnel::bench {

/// A benchmark's real time, or one of its counters.
struct Figure {
    std::string benchmark;
    std::string counter;

    Figure(const char* benchmarkName) : benchmark(benchmarkName) {}
    Figure(std::string benchmarkName, std::string counterName = {})
        : benchmark(std::move(benchmarkName)), counter(std::move(counterName))
    {}
    [[nodiscard]] std::string text() const;
};

/// One row of the table: our figure, optionally against a baseline figure, with an optional limit
/// on their ratio (with a baseline) or on our figure itself (without one).
class Goal
{
public:
    [[nodiscard]] Goal atMost(double limit) const;
    [[nodiscard]] Goal atMost(std::chrono::nanoseconds limit) const;
    [[nodiscard]] std::string text() const;

private:
    friend Goal ratio(Figure, Figure);
    friend Goal realTime(std::string);
    friend Goal counter(std::string, std::string);
    Goal(Figure ours, Figure baseline, bool hasBaseline);

    Figure m_ours;
    Figure m_baseline;
    bool m_hasBaseline = false;
    std::string m_limit;
};

/// Our figure divided by the baseline's, both measured in the same run.
[[nodiscard]] Goal ratio(Figure ours, Figure baseline);
/// A benchmark's own time.
[[nodiscard]] Goal realTime(std::string benchmark);
/// A benchmark's own counter.
[[nodiscard]] Goal counter(std::string benchmark, std::string name);

/// Declares a program's goals: construct one at namespace scope.
class Goals
{
public:
    Goals(std::initializer_list<Goal> goals);
};

} // namespace varnel::bench
