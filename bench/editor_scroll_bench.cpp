// A 10,000-block note against a 100-block one: open to first paint, live block widgets, page
// steps from top to bottom, and the memory of the views against the document tree alone.
#include "bench_goals.h"
#include "bench_run.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "list_and_overlay/positioned_list.h"
#include "scrivlet/core/document.h"
#include "service/editor_service.h"
#include "service/scroll_service.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <string>

using namespace scrivlet;

namespace {

Document makeDocument(int count)
{
    NodeList blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(Node::create(
            QStringLiteral("paragraph"),
            Attributes{{"delta",
                        Json::array({Json{{"insert", QStringLiteral("Block %1: the quick brown fox "
                                                                    "jumps over the lazy dog.")
                                                         .arg(i)
                                                         .toStdString()}}})}}));
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

// Heap bytes in use: unlike resident memory, not hidden by pages the allocator kept from earlier
// benchmarks.
double heapKb()
{
    return double(mallinfo2().uordblks) / 1024.0;
}

// The blocks of the viewport plus two viewport heights of margin, at the height of the smallest
// block built, and the one cut by each edge.
int liveBlockAllowance(const ScrollablePositionedList& list)
{
    int smallest = list.viewHeight();
    for (const QWidget* item : list.builtItems())
        smallest = std::min(smallest, std::max(1, item->height()));
    return (3 * list.viewHeight() + smallest - 1) / smallest + 2;
}

void openToFirstPaint(benchmark::State& state)
{
    const int count = int(state.range(0));
    int live = 0;
    int allowance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editorState = std::make_unique<EditorState>(makeDocument(count));
        state.ResumeTiming();
        auto editor = std::make_unique<ScrivletEditor>(*editorState, ScrivletEditor::Options{});
        editor->resize(800, 900);
        editor->show();
        editor->flushLayout();
        editor->repaint();
        live = editor->list()->builtItemCount();
        allowance = liveBlockAllowance(*editor->list());
        state.PauseTiming();
        editor.reset();
        editorState.reset();
        state.ResumeTiming();
    }
    state.counters["live_block_widgets"] = live;
    state.counters["live_block_widget_allowance"] = allowance;
}
BENCHMARK(openToFirstPaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every page step from top to bottom; the counter is the slowest frame.
void pageStepsTopToBottom(benchmark::State& state)
{
    auto editorState = std::make_unique<EditorState>(makeDocument(10000));
    ScrivletEditor editor(*editorState, {});
    editor.resize(800, 900);
    editor.show();
    editor.flushLayout();
    double worstMs = 0;
    int steps = 0;
    for (auto _ : state) {
        ScrollablePositionedList* list = editor.list();
        list->jumpTo(0);
        editor.flushLayout();
        steps = 0;
        while (list->scrollOffset() < list->maxScrollExtent() - 1 && steps < 2000) {
            QElapsedTimer frame;
            frame.start();
            list->setScrollOffset(list->scrollOffset() + list->height());
            editor.flushLayout();
            editor.repaint();
            worstMs = std::max(worstMs, frame.nsecsElapsed() / 1e6);
            ++steps;
        }
    }
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["steps"] = steps;
}
BENCHMARK(pageStepsTopToBottom)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap memory added by the document tree alone, and by the mounted editor on top of it.
void memoryAgainstTheTree(benchmark::State& state)
{
    for (auto _ : state) {
        const double base = heapKb();
        auto editorState = std::make_unique<EditorState>(makeDocument(10000));
        const double tree = heapKb() - base;
        auto editor = std::make_unique<ScrivletEditor>(*editorState, ScrivletEditor::Options{});
        editor->resize(800, 900);
        editor->show();
        editor->flushLayout();
        const double total = heapKb() - base;
        state.counters["tree_kb"] = tree;
        state.counters["tree_and_editor_kb"] = total;
        state.counters["ratio"] = tree > 0 ? total / tree : 0;
        editor.reset();
        editorState.reset();
    }
}
BENCHMARK(memoryAgainstTheTree)->Iterations(1);

using namespace varnel::bench;
const Goals goals{
    realTime("openToFirstPaint/10000").atMost(std::chrono::milliseconds(150)),
    // The cost of opening follows the viewport, not the document.
    ratio("openToFirstPaint/10000", "openToFirstPaint/100").atMost(1.5),
    ratio({"openToFirstPaint/10000", "live_block_widgets"},
          {"openToFirstPaint/10000", "live_block_widget_allowance"})
        .atMost(1),
    counter("pageStepsTopToBottom", "worst_frame_ms").atMost(16),
    ratio({"memoryAgainstTheTree", "tree_and_editor_kb"}, {"memoryAgainstTheTree", "tree_kb"})
        .atMost(2),
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
