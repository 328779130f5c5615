// Opening a 1,000-block note and editing one block, against QTextEdit with the same text; a key
// typed at the end of a long pasted note, against the same key in a short one.
#include "bench_goals.h"
#include "core/document.h"
#include "editor/block_component/text_block_component_widget.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <benchmark/benchmark.h>

using namespace scrivlet;

namespace {

constexpr int blockCount = 1000;

QString sentence(int i)
{
    return QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog, again and again.")
        .arg(i);
}

Document makeDocument()
{
    NodeList blocks;
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        blocks.push_back(Node::create(
            QString::fromLatin1(type),
            Attributes{{"delta", Json::array({Json{{"insert", sentence(i).toStdString()}}})}}));
    }
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

QString makeHtml()
{
    QString html;
    for (int i = 0; i < blockCount; ++i) {
        if (i % 10 == 0)
            html += QStringLiteral("<h1>") + sentence(i) + QStringLiteral("</h1>");
        else if (i % 5 == 0)
            html += QStringLiteral("<ul><li>") + sentence(i) + QStringLiteral("</li></ul>");
        else
            html += QStringLiteral("<p>") + sentence(i) + QStringLiteral("</p>");
    }
    return html;
}

void BM_ScrivletEditorOpen1000(benchmark::State& state)
{
    for (auto _ : state) {
        EditorState editorState(makeDocument());
        ScrivletEditor editor(editorState, {});
        editor.resize(900, 700);
        editor.show();
        editor.flushLayout();
        const QPixmap frame = editor.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_ScrivletEditorOpen1000)->Unit(benchmark::kMillisecond);

void BM_QTextEditSetHtml1000(benchmark::State& state)
{
    const QString html = makeHtml();
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(900, 700);
        edit.setHtml(html);
        edit.show();
        const QPixmap frame = edit.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_QTextEditSetHtml1000)->Unit(benchmark::kMillisecond);

void BM_ScrivletEditorEditOneBlock(benchmark::State& state)
{
    EditorState editorState(makeDocument());
    ScrivletEditor editor(editorState, {});
    editor.resize(900, 700);
    editor.show();
    editor.flushLayout();
    auto& service = EditorService::of(editorState);
    const NodePtr target = editorState.getNodeAtPath({5});
    auto* view = static_cast<TextBlockComponentWidget*>(service.viewOf(target.get()));
    auto* other = static_cast<TextBlockComponentWidget*>(
        service.viewOf(editorState.getNodeAtPath({6}).get()));
    const int otherLayouts = other->richText().layoutCount();
    for (auto _ : state) {
        auto transaction = editorState.transaction();
        transaction.insertText(target, 0, QStringLiteral("x"));
        editorState.apply(transaction);
        editor.flushLayout();
        view->repaint();
    }
    state.counters["other_block_relayouts"] = other->richText().layoutCount() - otherLayouts;
    state.counters["views_rebuilt_per_edit"] = editor.lastRebuildCount();
}
BENCHMARK(BM_ScrivletEditorEditOneBlock)->Unit(benchmark::kMicrosecond);

void BM_QTextEditEditOneBlock(benchmark::State& state)
{
    QTextEdit edit;
    edit.resize(900, 700);
    edit.setHtml(makeHtml());
    edit.show();
    (void)edit.grab();
    for (auto _ : state) {
        QTextCursor cursor(edit.document()->findBlockByNumber(5));
        cursor.insertText(QStringLiteral("x"));
        edit.viewport()->repaint();
    }
}
BENCHMARK(BM_QTextEditEditOneBlock)->Unit(benchmark::kMicrosecond);

// One typed key from the QKeyEvent to the repainted caret block: the command list, the text-input
// bridge, the transaction and one layout pass.
void BM_ScrivletEditorKeystroke(benchmark::State& state)
{
    EditorState editorState(makeDocument());
    ScrivletEditor editor(editorState, {});
    editor.resize(900, 700);
    editor.show();
    editor.flushLayout();
    editorState.updateSelectionWithReason(Selection::collapsed({{5}, 0}),
                                          SelectionUpdateReason::uiEvent);
    editor.flushLayout();
    auto& service = EditorService::of(editorState);
    auto* view = service.viewOf(editorState.getNodeAtPath({5}).get());
    auto* other = static_cast<TextBlockComponentWidget*>(
        service.viewOf(editorState.getNodeAtPath({6}).get()));
    const int otherLayouts = other->richText().layoutCount();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        editor.flushLayout();
        view->repaint();
    }
    state.counters["other_block_relayouts"] = other->richText().layoutCount() - otherLayouts;
    state.counters["views_rebuilt_per_key"] = editor.lastRebuildCount();
}
BENCHMARK(BM_ScrivletEditorKeystroke)->Unit(benchmark::kMicrosecond);

void BM_QTextEditKeystroke(benchmark::State& state)
{
    QTextEdit edit;
    edit.resize(900, 700);
    edit.setHtml(makeHtml());
    edit.show();
    (void)edit.grab();
    edit.setTextCursor(QTextCursor(edit.document()->findBlockByNumber(5)));
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&edit, &press);
        edit.viewport()->repaint();
    }
}
BENCHMARK(BM_QTextEditKeystroke)->Unit(benchmark::kMicrosecond);

// One typed key at the end of a note made by one paste of `lines` lines (the paste lands as one
// run of blocks and leaves the caret in its last block, far past the first screen).
void BM_ScrivletEditorKeystrokeAfterPaste(benchmark::State& state)
{
    const int lines = int(state.range(0));
    EditorState editorState(Document(Node::create(
        QStringLiteral("page"), {},
        {Node::create(QStringLiteral("paragraph"), Attributes{{"delta", Json::array()}})})));
    ScrivletEditor editor(editorState, {});
    editor.resize(900, 700);
    editor.show();
    editor.flushLayout();
    editorState.updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                          SelectionUpdateReason::uiEvent);
    editor.flushLayout();
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << sentence(i);
    pastePlainText(editorState, text.join(QLatin1Char('\n')));
    // The caret's block comes into view over a few frames.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        editor.flushLayout();
    }
    const Path caret = editorState.selection()->end.path;
    auto* view = EditorService::of(editorState).viewOf(editorState.getNodeAtPath(caret).get());
    if (!view) {
        state.SkipWithError("the caret's block was not built after the paste");
        return;
    }
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        editor.flushLayout();
        view->repaint();
    }
    state.counters["blocks"] = double(editorState.document().root()->children().size());
}
BENCHMARK(BM_ScrivletEditorKeystrokeAfterPaste)->Arg(100)->Arg(3400)->Unit(benchmark::kMicrosecond);

using namespace varnel::bench;
// One frame at 60 Hz.
constexpr std::chrono::milliseconds frame(16);
const Goals goals{
    ratio("BM_ScrivletEditorOpen1000", "BM_QTextEditSetHtml1000").atMost(1.5),
    ratio("BM_ScrivletEditorEditOneBlock", "BM_QTextEditEditOneBlock").atMost(frame),
    counter("BM_ScrivletEditorEditOneBlock", "other_block_relayouts").atMost(0),
    ratio("BM_ScrivletEditorKeystroke", "BM_QTextEditKeystroke").atMost(frame),
    counter("BM_ScrivletEditorKeystroke", "other_block_relayouts").atMost(0),
    ratio("BM_ScrivletEditorKeystrokeAfterPaste/3400", "BM_ScrivletEditorKeystrokeAfterPaste/100")
        .atMost(1.2),
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
