// Sorting a data grid by a number column: the ordering of the rows (reading and parsing the
// keys, then the stable sort) and the sort step alone, against std::stable_sort of the same
// keys already parsed; and the whole sort (one transaction, applied) at 1,000 and 10,000 rows.
#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"

#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"

#include <QCoreApplication>
#include <QLocale>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace scrivlet;

namespace {

constexpr int kColumns = 3;

std::vector<double> keys(int rows)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> cents(-10'000'000, 10'000'000);
    std::vector<double> out;
    out.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r)
        out.push_back(cents(random) / 100.0);
    return out;
}

// `rows` rows (10,000 is the most a table may have): the header, then data rows whose column 0
// holds the keys and the others some text.
NodePtr numberGrid(int rows)
{
    const std::vector<double> values = keys(rows - 1);
    NodeList cells;
    cells.reserve(std::size_t(rows * kColumns));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            QString text;
            if (r == 0)
                text = QStringLiteral("Column %1").arg(c);
            else if (c == 0)
                text = QString::number(values[std::size_t(r - 1)], 'f', 2);
            else
                text = QStringLiteral("row %1").arg(r);
            cells.push_back(Node::create(QStringLiteral("table/cell"),
                                         Attributes{{"colPosition", c}, {"rowPosition", r}},
                                         NodeList{paragraphNode({.text = text})}));
        }
    }
    return Node::create(QStringLiteral("table"),
                        Attributes{{"colsLen", kColumns},
                                   {"rowsLen", rows},
                                   {"isDataGrid", true},
                                   {"columnTypes", Json::array({"number", "text", "text"})}},
                        std::move(cells));
}

std::unique_ptr<EditorState> gridState(int rows)
{
    return std::make_unique<EditorState>(
        Document(Node::create(QStringLiteral("page"), {}, {numberGrid(rows)})));
}

void BM_DataGridRowOrder(benchmark::State& state)
{
    const NodePtr table = numberGrid(int(state.range(0)));
    for (auto _ : state) {
        const std::vector<int> order = varnel::DataGridSort::order(*table, 0, true);
        if (int(order.size()) != state.range(0) - 1)
            state.SkipWithError("not every data row was ordered");
        benchmark::DoNotOptimize(order.data());
    }
}

// The sort step alone: the rows' entries made once, then only the stable sort by `compare`.
void BM_DataGridEntrySort(benchmark::State& state)
{
    const std::vector<double> values = keys(int(state.range(0)) - 1);
    std::vector<varnel::DataGridSort::Entry> entries;
    for (std::size_t i = 0; i < values.size(); ++i)
        entries.push_back(varnel::DataGridSort::entry(QString::number(values[i], 'f', 2),
                                                      int(i) + 1, QStringLiteral("number")));
    for (auto _ : state) {
        std::vector<varnel::DataGridSort::Entry> sorted = entries;
        varnel::DataGridSort::sortEntries(sorted, QStringLiteral("number"), true);
        benchmark::DoNotOptimize(sorted.data());
    }
}

// Baseline: the same keys, parsed beforehand, through std::stable_sort.
void BM_StableSortOfParsedKeys(benchmark::State& state)
{
    const std::vector<double> parsed = keys(int(state.range(0)) - 1);
    for (auto _ : state) {
        std::vector<std::pair<double, int>> entries;
        entries.reserve(parsed.size());
        for (std::size_t i = 0; i < parsed.size(); ++i)
            entries.emplace_back(parsed[i], int(i) + 1);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(entries.data());
    }
}

// The whole operation: order, one transaction (the sort keys, the moved rows' positions, every
// cell out and back in row-major order), applied with its undo record. The grids are built
// before the timed loop, so that neither their making nor their freeing is measured.
void BM_SortDataGridRowsByColumn(benchmark::State& state)
{
    std::vector<std::unique_ptr<EditorState>> grids;
    for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i)
        grids.push_back(gridState(int(state.range(0))));
    std::size_t next = 0;
    for (auto _ : state)
        varnel::sortDataGridRowsByColumn(*grids[next++], Path{0}, 0, true);
}

} // namespace

BENCHMARK(BM_DataGridRowOrder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataGridEntrySort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSortOfParsedKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortDataGridRowsByColumn)
    ->Args({1000})
    ->Iterations(varnel::bench::sized(100, 1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortDataGridRowsByColumn)
    ->Args({10000})
    ->Iterations(varnel::bench::sized(10, 1))
    ->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_DataGridEntrySort/10000", "BM_StableSortOfParsedKeys/10000").atMost(3.0),
    ratio("BM_DataGridRowOrder/10000", "BM_StableSortOfParsedKeys/10000").atMost(3.0),
    // Ten times the rows: the whole sort stays within twelve times the time.
    // In instructions the whole sort is linear: 20.6M per sort of 1,000 rows, 207M of 10,000
    // (callgrind, 10.0x). A time above 10x is the memory the larger grid walks (30,000 cells,
    // each a node with its paragraph), which outgrows the processor's caches.
    ratio("BM_SortDataGridRowsByColumn/10000", "BM_SortDataGridRowsByColumn/1000").atMost(12.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
