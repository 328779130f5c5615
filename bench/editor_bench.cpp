// Opening a 1,000-block note and editing one block, against QTextEdit with the same text; a key
// typed at the end of a long pasted note, against the same key in a short one; a key typed at
// the end of a 1 MB paragraph, against the same key in a short one, also from the key to its
// painted frame in a shown window.
#include "bench_goals.h"
#include "bench_run.h"
#include "editor/block_component/text_block_component_widget.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "scrivlet/core/document.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWindow>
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

// Sums the height of what a widget paints.
class PaintedRows : public QObject
{
public:
    qint64 rows = 0;
    bool counting = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint)
            rows += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
        return QObject::eventFilter(watched, event);
    }
};

// One line of about 126 characters.
QString paragraphLine(int i)
{
    return QStringLiteral("Line %1: ").arg(i, 5, 10, QLatin1Char('0')) +
           QStringLiteral("the quick brown fox jumps over the lazy dog and keeps running along "
                          "the river bank until the evening comes again.");
}

// One typed key at the end of one paragraph: `breaks` line feeds in about 125 characters a line
// (8,000 of them make 1 MB of text in one block), or, with none, one line of 100 characters.
void BM_ScrivletEditorKeystrokeInParagraph(benchmark::State& state)
{
    const int breaks = int(state.range(0));
    QString text;
    if (breaks == 0) {
        text = paragraphLine(0).left(100);
    } else {
        QStringList lines;
        for (int i = 0; i <= breaks; ++i)
            lines << paragraphLine(i);
        text = lines.join(QLatin1Char('\n'));
    }
    EditorState editorState(Document(Node::create(
        QStringLiteral("page"), {},
        {Node::create(
            QStringLiteral("paragraph"),
            Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}})})));
    ScrivletEditor editor(editorState, {});
    editor.resize(900, 700);
    editor.show();
    editor.flushLayout();
    editorState.updateSelectionWithReason(Selection::collapsed({{0}, int(text.size())}),
                                          SelectionUpdateReason::uiEvent);
    // The caret's end of the block comes into view over a few frames.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        editor.flushLayout();
    }
    auto* view = static_cast<TextBlockComponentWidget*>(
        EditorService::of(editorState).viewOf(editorState.getNodeAtPath({0}).get()));
    if (!view) {
        state.SkipWithError("the paragraph was not built");
        return;
    }
    const NodePtr paragraph = editorState.getNodeAtPath({0});
    const Selection caret = *editorState.selection();
    PaintedRows painted;
    view->installEventFilter(&painted);
    QCoreApplication::sendPostedEvents(&editor, QEvent::UpdateRequest);
    painted.rows = 0;
    int laidOut = 0;
    for (auto _ : state) {
        const int before = view->richText().segmentLayoutCount();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        editor.flushLayout();
        // What the window repaints for the key: the parts of it the key marked.
        QCoreApplication::sendPostedEvents(&editor, QEvent::UpdateRequest);
        laidOut += view->richText().segmentLayoutCount() - before;
        // The next key finds the same paragraph.
        state.PauseTiming();
        painted.counting = false;
        auto transaction = editorState.transaction();
        transaction.deleteText(paragraph, int(text.size()), 1);
        transaction.setAfterSelection(caret);
        editorState.apply(transaction);
        editor.flushLayout();
        QCoreApplication::sendPostedEvents(&editor, QEvent::UpdateRequest);
        painted.counting = true;
        state.ResumeTiming();
    }
    const double keys = double(state.iterations());
    state.counters["characters"] = double(text.size());
    state.counters["lines_laid_out_per_key"] = double(laidOut) / keys;
    // Pixel rows of the paragraph painted per key: its changed line's and the caret's.
    state.counters["rows_painted_per_key"] = double(painted.rows) / keys;
}
BENCHMARK(BM_ScrivletEditorKeystrokeInParagraph)->Arg(0)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Notes each paint of a widget.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until `done` holds; false when it does not within 10 s.
template <typename Done> bool runEventsUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One typed key at the end of a paragraph (as above) in a shown window, from the key to the end
// of the frame that paints it, through the editor's own queued layout pass and the window's
// repaint; under xvfb-run with QT_QPA_PLATFORM=xcb the frame goes to an X server.
void BM_ScrivletEditorKeyToFrameInParagraph(benchmark::State& state)
{
    // Outside an event loop nothing deletes what the benchmarks before left to delete later, and
    // every turn of the loop below would walk past all of it: an event loop deletes it each turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int breaks = int(state.range(0));
    QString text;
    if (breaks == 0) {
        text = paragraphLine(0).left(100);
    } else {
        QStringList lines;
        for (int i = 0; i <= breaks; ++i)
            lines << paragraphLine(i);
        text = lines.join(QLatin1Char('\n'));
    }
    EditorState editorState(Document(Node::create(
        QStringLiteral("page"), {},
        {Node::create(
            QStringLiteral("paragraph"),
            Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}})})));
    ScrivletEditor editor(editorState, {});
    editor.resize(900, 700);
    editor.show();
    editor.activateWindow();
    if (!runEventsUntil(
            [&] { return editor.windowHandle() && editor.windowHandle()->isExposed(); })) {
        state.SkipWithError("the window was never shown");
        return;
    }
    editorState.updateSelectionWithReason(Selection::collapsed({{0}, int(text.size())}),
                                          SelectionUpdateReason::uiEvent);
    // The caret's end of the block comes into view over a few frames.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        editor.flushLayout();
    }
    QCoreApplication::processEvents();
    auto* view = EditorService::of(editorState).viewOf(editorState.getNodeAtPath({0}).get());
    if (!view) {
        state.SkipWithError("the paragraph was not built");
        return;
    }
    const NodePtr paragraph = editorState.getNodeAtPath({0});
    const Selection caret = *editorState.selection();
    PaintWatch watch;
    view->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &release);
        if (!runEventsUntil([&] { return watch.painted; })) {
            state.SkipWithError("the key was never painted");
            return;
        }
        // The next key finds the same paragraph.
        state.PauseTiming();
        auto transaction = editorState.transaction();
        transaction.deleteText(paragraph, int(text.size()), 1);
        transaction.setAfterSelection(caret);
        editorState.apply(transaction);
        watch.painted = false;
        runEventsUntil([&] { return watch.painted; });
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["characters"] = double(text.size());
}
BENCHMARK(BM_ScrivletEditorKeyToFrameInParagraph)
    ->Arg(0)
    ->Arg(8000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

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
    ratio("BM_ScrivletEditorKeystrokeInParagraph/8000", "BM_ScrivletEditorKeystrokeInParagraph/0")
        .atMost(3),
    realTime("BM_ScrivletEditorKeyToFrameInParagraph/8000").atMost(frame),
    ratio("BM_ScrivletEditorKeyToFrameInParagraph/8000",
          "BM_ScrivletEditorKeyToFrameInParagraph/0"),
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
