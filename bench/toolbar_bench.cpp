// Selection changes in a 10,000-block note with the editor toolbar mounted, against the same
// changes in the same window without it: what the toolbar adds per change (its buttons update
// their state and repaint; no widget is built).
#include "bench_run.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "scrivlet/core/document.h"

#include <QApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace scrivlet;

namespace {

Document makeDocument(int count)
{
    NodeList blocks;
    for (int i = 0; i < count; ++i) {
        Json delta = Json::array({Json{{"insert", "Block " + std::to_string(i) + ": the quick "}},
                                  Json{{"insert", "brown"}, {"attributes", {{"bold", true}}}},
                                  Json{{"insert", " fox jumps over the lazy dog."}}});
        blocks.push_back(
            Node::create(i % 3 ? QStringLiteral("paragraph") : QStringLiteral("bulleted_list"),
                         Attributes{{"delta", delta}}));
    }
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

struct Window {
    explicit Window(bool withToolbar) : state(makeDocument(10000))
    {
        varnel::AppColorsContext::attach(&window, varnel::AppTheme::darkTheme());
        auto* layout = new QVBoxLayout(&window);
        if (withToolbar)
            layout->addWidget(new varnel::EditorToolbar(
                state, [](QPointF) {}, nullptr, hooks));
        editor = new ScrivletEditor(state, ScrivletEditor::Options{});
        layout->addWidget(editor);
        window.resize(1000, 900);
        window.show();
        state.setSelection(Selection::collapsed({{0}, 0}));
        settle();
    }
    // Lays out and paints what the change made dirty, as the window system's next frame would:
    // a forced repaint of the whole window would also paint every button that did not change.
    void settle()
    {
        QApplication::processEvents();
        editor->flushLayout();
        QApplication::processEvents();
    }

    varnel::DetachedNoteEditorPanelHooks hooks;
    EditorState state;
    QWidget window; // goes first, with the views of the state

    ScrivletEditor* editor = nullptr;
};

// A caret moving through the first blocks, one change and one repaint per iteration.
void caretMoves(benchmark::State& bench)
{
    Window w(bench.range(0) != 0);
    int i = 0;
    for (auto _ : bench) {
        w.state.setSelection(Selection::collapsed({{i % 20}, 20 + i % 5}));
        w.settle();
        ++i;
    }
}
BENCHMARK(caretMoves)->ArgName("toolbar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Select-all and back to a caret: the toolbar walks every selected block for the colour icons.
void selectAll(benchmark::State& bench)
{
    Window w(bench.range(0) != 0);
    for (auto _ : bench) {
        w.state.setSelection(Selection{{{0}, 0}, {{9999}, 10}});
        w.settle();
        w.state.setSelection(Selection::collapsed({{0}, 0}));
        w.settle();
    }
}
BENCHMARK(selectAll)->ArgName("toolbar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    varnel::AppFonts::load();
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
