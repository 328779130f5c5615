// The pane's chrome on a 1,000-block note: a keystroke with the status bar, the block indicator
// and the scrollbar mounted against the same pane with the status bar and indicator taken away,
// and the status bar's document statistics against writing the same document as JSON.
#include "bench_goals.h"
#include "bench_run.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/active_block_indicator_overlay.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "pane_vault.h"

#include <QKeyEvent>

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

constexpr int blockCount = 1000;

/// Headings, bullets with a nested child and paragraphs, each with a sentence of text.
scrivlet::Document document()
{
    scrivlet::NodeList blocks;
    const auto text = [](int i) {
        return scrivlet::Attributes{
            {"delta",
             scrivlet::Json::array({scrivlet::Json{
                 {"insert", QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog.")
                                .arg(i)
                                .toStdString()}}})}};
    };
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        scrivlet::NodeList children;
        if (i % 5 == 0) {
            children.push_back(scrivlet::Node::create(QStringLiteral("paragraph"), text(-i)));
        }
        blocks.push_back(
            scrivlet::Node::create(QString::fromLatin1(type), text(i), std::move(children)));
    }
    return scrivlet::Document(
        scrivlet::Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

void BM_ComputeDocumentStats(benchmark::State& state)
{
    scrivlet::EditorState editor(document());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EditorStatusBar::_computeDocumentStats(&editor, true));
    }
}

void BM_DocumentToJson(benchmark::State& state)
{
    scrivlet::EditorState editor(document());
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.document().toJson());
    }
}

/// One typed character and the layout pass it causes, in the middle of the note.
void typeInPane(benchmark::State& state, bool withChrome)
{
    auto& v = varnel::bench::vault();
    NoteEditorPanel* pane = v.openPane();
    if (!withChrome) {
        delete pane->blockIndicator();
        delete pane->statusBar();
    }
    pane->editorState()->updateSelectionWithReason(scrivlet::Selection::collapsed({{5}, 0}),
                                                   scrivlet::SelectionUpdateReason::uiEvent);
    pane->editor()->flushLayout();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(pane->editor(), &press);
        pane->editor()->flushLayout();
        QCoreApplication::processEvents();
    }
    delete pane;
    QCoreApplication::processEvents();
}

void BM_KeystrokeWithChrome(benchmark::State& state)
{
    typeInPane(state, true);
}

void BM_KeystrokeWithoutChrome(benchmark::State& state)
{
    typeInPane(state, false);
}

} // namespace

BENCHMARK(BM_KeystrokeWithChrome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeWithoutChrome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeDocumentStats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentToJson)->Unit(benchmark::kMicrosecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_KeystrokeWithChrome", "BM_KeystrokeWithoutChrome").atMost(1.1),
    ratio("BM_ComputeDocumentStats", "BM_DocumentToJson").atMost(0.5),
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    varnel::bench::closeVault();
    benchmark::Shutdown();
    return 0;
}
