// A letter, an arrow and Enter in a 1,000-block note through the lists the note pane mounts (its
// own commands and triggers in front of the standard ones), against the editor with the standard
// lists alone, in the same run. The pane's events decline these keys, or act as the standard
// ones do, without walking the note.
#include "bench_goals.h"
#include "core/document.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/keybinding.h"
#include "features/notes/presentation/widgets/editor/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>

using namespace scrivlet;

namespace {

constexpr int blockCount = 1000;
constexpr int caretBlock = blockCount / 2;
constexpr int caretOffset = 20;

Document makeDocument()
{
    NodeList blocks;
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        const QString text =
            QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog.").arg(i);
        Attributes attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}};
        if (i % 10 == 0)
            attributes.set("level", 2);
        blocks.push_back(Node::create(QString::fromLatin1(type), attributes));
    }
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

// A mounted editor with the caret inside a paragraph in the middle of the note, given the pane's
// lists or the standard ones.
struct MountedNote {
    explicit MountedNote(bool paneLists) : state(makeDocument())
    {
        ScrivletEditor::Options options;
        if (paneLists) {
            options.commandShortcutEvents =
                varnel::NoteEditorAssembly::commandShortcutEvents(hooks);
            options.characterShortcutEvents =
                varnel::NoteEditorAssembly::characterShortcutEvents(hooks);
        }
        editor = std::make_unique<ScrivletEditor>(state, std::move(options));
        editor->resize(900, 700);
        editor->show();
        editor->flushLayout();
        editor->setFocus();
        state.updateSelectionWithReason(Selection::collapsed({{caretBlock + 1}, caretOffset}),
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

// Each round leaves the note and the caret as they were, so that every round measures the same.
void letter(benchmark::State& state, bool paneLists)
{
    MountedNote note(paneLists);
    for (auto _ : state) {
        note.key(Qt::Key_X, QStringLiteral("x"));
        note.key(Qt::Key_Backspace);
    }
}

void arrow(benchmark::State& state, bool paneLists)
{
    MountedNote note(paneLists);
    for (auto _ : state) {
        note.key(Qt::Key_Right);
        note.key(Qt::Key_Left);
    }
}

void enter(benchmark::State& state, bool paneLists)
{
    MountedNote note(paneLists);
    const std::size_t blocks = note.state.document().root()->children().size();
    for (auto _ : state) {
        note.key(Qt::Key_Return, QStringLiteral("\r"));
        note.key(Qt::Key_Backspace);
    }
    // Enter split the block and Backspace joined it again: the count shows both keys acted.
    state.counters["blocks_changed"] =
        double(note.state.document().root()->children().size()) - double(blocks);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    extendKeyToCodeMappingWithDigits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
