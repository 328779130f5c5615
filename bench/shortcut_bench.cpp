// Typing and arrow keys in a 10,000-block note through the note's shortcut lists ahead of the
// standard ones, against the standard lists alone, in the same run. The note's events must
// decline such keys without walking the document.
#include "bench_goals.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "mounted_note.h"

using namespace scrivlet;
using varnel::bench::MountedNote;

namespace {

constexpr int blockCount = 10000;
constexpr int caretBlock = blockCount / 2;

// The caret in the middle of the note, given the note's lists or the standard ones.
MountedNote mount(bool noteLists)
{
    MountedNote::Lists lists;
    if (noteLists) {
        lists = [](ScrivletEditor::Options& options, varnel::DetachedNoteEditorPanelHooks& hooks) {
            options.commandShortcutEvents = varnel::noteEditorCommandShortcutEvents(hooks);
            options.characterShortcutEvents = varnel::_customCharacterShortcutEvents(hooks);
        };
    }
    return MountedNote(blockCount, {{caretBlock}, 20}, lists);
}

// A typed letter, a typed space and two Backspaces: the note stays as it was.
void typing(benchmark::State& state, bool noteLists)
{
    MountedNote note = mount(noteLists);
    int transactions = 0;
    QObject::connect(&note.state, &EditorState::transactionStream,
                     [&transactions](TransactionTime time, const Transaction&, ApplyOptions) {
                         transactions += time == TransactionTime::after;
                     });
    for (auto _ : state) {
        note.key(Qt::Key_X, QStringLiteral("x"));
        note.key(Qt::Key_Space, QStringLiteral(" "));
        note.key(Qt::Key_Backspace);
        note.key(Qt::Key_Backspace);
    }
    // Four edits per round show that the keys reached the note.
    state.counters["edits_per_round"] =
        benchmark::Counter(transactions, benchmark::Counter::kAvgIterations);
}

void arrows(benchmark::State& state, bool noteLists)
{
    MountedNote note = mount(noteLists);
    for (auto _ : state) {
        note.key(Qt::Key_Right);
        note.key(Qt::Key_Down);
        note.key(Qt::Key_Left);
        note.key(Qt::Key_Up);
    }
}

void BM_TypingStandardLists(benchmark::State& state)
{
    typing(state, false);
}
BENCHMARK(BM_TypingStandardLists)->Unit(benchmark::kMicrosecond);

void BM_TypingNoteLists(benchmark::State& state)
{
    typing(state, true);
}
BENCHMARK(BM_TypingNoteLists)->Unit(benchmark::kMicrosecond);

void BM_ArrowsStandardLists(benchmark::State& state)
{
    arrows(state, false);
}
BENCHMARK(BM_ArrowsStandardLists)->Unit(benchmark::kMicrosecond);

void BM_ArrowsNoteLists(benchmark::State& state)
{
    arrows(state, true);
}
BENCHMARK(BM_ArrowsNoteLists)->Unit(benchmark::kMicrosecond);

} // namespace

using namespace varnel::bench;
const Goals goals{
    ratio("BM_TypingNoteLists", "BM_TypingStandardLists").atMost(1.2),
    ratio("BM_ArrowsNoteLists", "BM_ArrowsStandardLists").atMost(1.2),
};

int main(int argc, char** argv)
{
    return runKeyBenchmarks(argc, argv);
}
