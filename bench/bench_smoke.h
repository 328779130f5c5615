#pragma once

// A smoke run of a benchmark program: VARNEL_BENCH_SMOKE=1 in its environment (the bench_smoke_*
// tests set it; scripts/bench clears it). Each benchmark then runs once on a small fixture, so
// that a test shows in seconds that the program runs through and exits cleanly; its figures
// mean nothing. A program sizes what would take long with `sized`:
//
//     const int noteCount = varnel::bench::sized(10000, 100);
//     BENCHMARK(BM_Import)->Iterations(varnel::bench::sized(3, 1));

namespace varnel::bench {

/// Whether this is a smoke run; read once, so it holds from the static registrations on.
[[nodiscard]] bool smokeRun();

/// `measured` in a measured run, `smoke` in a smoke run: a fixture's size, or the iterations,
/// repetitions or minimum time given to a benchmark.
template <typename T> [[nodiscard]] T sized(T measured, T smoke)
{
    return smokeRun() ? smoke : measured;
}

} // namespace varnel::bench
