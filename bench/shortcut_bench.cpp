// Typing and arrow keys in a 10,000-block note through the note's shortcut lists ahead of the
// standard ones, against the standard lists alone, in the same run. The note's events must
// decline such keys without walking the document.
#include "bench_goals.h"
#include "core/document.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/keybinding.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>

using namespace scrivlet;

namespace {

constexpr int blockCount = 10000;
constexpr int caretBlock = blockCount / 2;

Document makeDocument()
{
    NodeList blocks;
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        const QString text =
            QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog.").arg(i);
        blocks.push_back(Node::create(
            QString::fromLatin1(type),
            Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}}));
    }
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

// A mounted editor with the caret in the middle of the note, given the note's lists or the
// standard ones.
struct MountedNote {
    explicit MountedNote(bool noteLists) : state(makeDocument())
    {
        ScrivletEditor::Options options;
        if (noteLists) {
            options.commandShortcutEvents = varnel::noteEditorCommandShortcutEvents(hooks);
            options.characterShortcutEvents = varnel::_customCharacterShortcutEvents(hooks);
        }
        editor = std::make_unique<ScrivletEditor>(state, std::move(options));
        editor->resize(900, 700);
        editor->show();
        editor->flushLayout();
        state.updateSelectionWithReason(Selection::collapsed({{caretBlock}, 20}),
                                        SelectionUpdateReason::uiEvent);
        editor->flushLayout();
    }
    void key(Qt::Key key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor.get(), &press);
        editor->flushLayout();
    }

    EditorState state;
    varnel::DetachedNoteEditorPanelHooks hooks;
    std::unique_ptr<ScrivletEditor> editor;
};

// A typed letter, a typed space and two Backspaces: the note stays as it was.
void typing(benchmark::State& state, bool noteLists)
{
    MountedNote note(noteLists);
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
    MountedNote note(noteLists);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    extendKeyToCodeMappingWithDigits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
