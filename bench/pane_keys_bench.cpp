// A letter, an arrow and Enter in a 1,000-block note through the lists the note pane mounts (its
// own commands and triggers in front of the standard ones), against the editor with the standard
// lists alone, in the same run. The pane's events decline these keys, or act as the standard
// ones do, without walking the note.
#include "bench_goals.h"
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "mounted_note.h"

using namespace scrivlet;
using varnel::bench::MountedNote;

namespace {

constexpr int blockCount = 1000;
constexpr int caretBlock = blockCount / 2;
constexpr int caretOffset = 20;

// The caret inside a paragraph in the middle of the note.
MountedNote mount(bool paneLists)
{
    MountedNote::Lists lists;
    if (paneLists) {
        lists = [](ScrivletEditor::Options& options, varnel::DetachedNoteEditorPanelHooks& hooks) {
            options.commandShortcutEvents = varnel::noteEditorCommandShortcutEvents(hooks);
            options.characterShortcutEvents = varnel::_customCharacterShortcutEvents(hooks);
        };
    }
    return MountedNote(blockCount, {{caretBlock + 1}, caretOffset}, lists);
}

// Each round leaves the note and the caret as they were, so that every round measures the same.
void letter(benchmark::State& state, bool paneLists)
{
    MountedNote note = mount(paneLists);
    for (auto _ : state) {
        note.key(Qt::Key_X, QStringLiteral("x"));
        note.key(Qt::Key_Backspace);
    }
}

void arrow(benchmark::State& state, bool paneLists)
{
    MountedNote note = mount(paneLists);
    for (auto _ : state) {
        note.key(Qt::Key_Right);
        note.key(Qt::Key_Left);
    }
}

void enter(benchmark::State& state, bool paneLists)
{
    MountedNote note = mount(paneLists);
    double added = 0;
    for (auto _ : state) {
        const std::size_t before = note.blockCount();
        note.key(Qt::Key_Return, QStringLiteral("\r"));
        added += double(note.blockCount()) - double(before);
        note.key(Qt::Key_Backspace);
    }
    // One block per Enter shows that Enter split the block (and Backspace joined it again).
    state.counters["blocks_added_per_enter"] =
        benchmark::Counter(added, benchmark::Counter::kAvgIterations);
}

void BM_LetterStandardLists(benchmark::State& state)
{
    letter(state, false);
}
BENCHMARK(BM_LetterStandardLists)->Unit(benchmark::kMicrosecond);

void BM_LetterPaneLists(benchmark::State& state)
{
    letter(state, true);
}
BENCHMARK(BM_LetterPaneLists)->Unit(benchmark::kMicrosecond);

void BM_ArrowStandardLists(benchmark::State& state)
{
    arrow(state, false);
}
BENCHMARK(BM_ArrowStandardLists)->Unit(benchmark::kMicrosecond);

void BM_ArrowPaneLists(benchmark::State& state)
{
    arrow(state, true);
}
BENCHMARK(BM_ArrowPaneLists)->Unit(benchmark::kMicrosecond);

void BM_EnterStandardLists(benchmark::State& state)
{
    enter(state, false);
}
BENCHMARK(BM_EnterStandardLists)->Unit(benchmark::kMicrosecond);

void BM_EnterPaneLists(benchmark::State& state)
{
    enter(state, true);
}
BENCHMARK(BM_EnterPaneLists)->Unit(benchmark::kMicrosecond);

} // namespace

using namespace varnel::bench;
const Goals goals{
    ratio("BM_LetterPaneLists", "BM_LetterStandardLists").atMost(1.1),
    ratio("BM_ArrowPaneLists", "BM_ArrowStandardLists").atMost(1.1),
    ratio("BM_EnterPaneLists", "BM_EnterStandardLists").atMost(1.1),
};

int main(int argc, char** argv)
{
    return runKeyBenchmarks(argc, argv);
}
