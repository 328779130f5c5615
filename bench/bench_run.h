#pragma once

// Runs what Google Benchmark's flags select, as `benchmark::RunSpecifiedBenchmarks()` does, with
// one difference in the CSV format (`--benchmark_format=csv`, `--benchmark_out_format=csv`): the
// library's CSV reporter takes its counter columns from the first benchmark and aborts the
// program at a later one that has counters of its own. Here the CSV rows are written at the end
// of the run, under a header with a column for every counter of every benchmark.
//
//     benchmark::Initialize(&argc, argv);
//     varnel::bench::runSpecifiedBenchmarks();
//     benchmark::Shutdown();

#include <cstddef>

namespace varnel::bench {

std::size_t runSpecifiedBenchmarks();

} // namespace varnel::bench
