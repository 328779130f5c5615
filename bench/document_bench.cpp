// Stored-document load/save and one edit with its undo, with QTextDocument as the baseline.
#include "bench_goals.h"
#include "bench_run.h"
#include "editor_state/editor_state.h"
#include "scrivlet/core/document.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace scrivlet;

namespace {
QByteArray storedDocument(int blocks)
{
    Json children = Json::array();
    for (int i = 0; i < blocks; ++i) {
        Json delta = Json::array();
        delta.push_back({{"insert", "Paragraph number " + std::to_string(i) + " with some text "}});
        delta.push_back({{"insert", "in bold"}, {"attributes", {{"bold", true}}}});
        Json node = {{"type", i % 10 == 0 ? "heading" : "paragraph"}};
        node["data"] = Json::object();
        if (i % 10 == 0)
            node["data"]["level"] = 2;
        node["data"]["delta"] = delta;
        children.push_back(node);
    }
    Json doc = {{"document", {{"type", "page"}, {"children", children}}}};
    return QByteArray::fromStdString(doc.dump());
}

QString plainParagraphs(int blocks)
{
    QStringList lines;
    for (int i = 0; i < blocks; ++i)
        lines << QStringLiteral("Paragraph number %1 with some text in bold").arg(i);
    return lines.join(QLatin1Char('\n'));
}

void BM_LoadStoredDocument(benchmark::State& state)
{
    const QByteArray text = storedDocument(int(state.range(0)));
    for (auto _ : state) {
        Document doc = Document::fromJsonText(text);
        benchmark::DoNotOptimize(doc.root().get());
    }
}

void BM_SaveStoredDocument(benchmark::State& state)
{
    const Document doc = Document::fromJsonText(storedDocument(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toJsonText());
}

// Baseline for saving: nlohmann dumping the same tree.
void BM_NlohmannDumpSameTree(benchmark::State& state)
{
    const Json json = Json::parse(storedDocument(int(state.range(0))).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromStdString(json.dump()));
}

void BM_QTextDocumentLoad(benchmark::State& state)
{
    const QString text = plainParagraphs(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setPlainText(text);
        benchmark::DoNotOptimize(doc.blockCount());
    }
}

void BM_QTextDocumentSave(benchmark::State& state)
{
    QTextDocument doc;
    doc.setPlainText(plainParagraphs(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toPlainText());
}

// One character typed in the middle block through a transaction, then undone.
void BM_InsertCharacterAndUndo(benchmark::State& state)
{
    const int blocks = int(state.range(0));
    EditorState editor(Document::fromJsonText(storedDocument(blocks)));
    const Path middle{blocks / 2};
    for (auto _ : state) {
        NodePtr node = editor.document().nodeAtPath(middle);
        Transaction t = editor.transaction();
        t.insertText(node, 5, QStringLiteral("x"));
        editor.apply(t, {}, true);
        editor.undoManager().undo();
    }
}

void BM_QTextCursorInsertAndUndo(benchmark::State& state)
{
    const int blocks = int(state.range(0));
    QTextDocument doc;
    doc.setPlainText(plainParagraphs(blocks));
    const int position = doc.findBlockByNumber(blocks / 2).position() + 5;
    for (auto _ : state) {
        QTextCursor cursor(&doc);
        cursor.setPosition(position);
        cursor.insertText(QStringLiteral("x"));
        doc.undo();
    }
}
} // namespace

BENCHMARK(BM_LoadStoredDocument)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextDocumentLoad)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStoredDocument)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpSameTree)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextDocumentSave)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertCharacterAndUndo)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTextCursorInsertAndUndo)->Arg(10000)->Unit(benchmark::kMicrosecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_LoadStoredDocument/10000", "BM_QTextDocumentLoad/10000")
        .atMost(std::chrono::milliseconds(50)),
    ratio("BM_LoadStoredDocument/10000", "BM_QTextDocumentLoad/10000").atMost(1.5),
    ratio("BM_SaveStoredDocument/10000", "BM_NlohmannDumpSameTree/10000").atMost(1.5),
    ratio("BM_SaveStoredDocument/10000", "BM_QTextDocumentSave/10000"),
    // The cost of an edit follows the edited block, not the document.
    ratio("BM_InsertCharacterAndUndo/10000", "BM_InsertCharacterAndUndo/100").atMost(2),
    // Measured with callgrind: 39.5k instructions per insert and undo against QTextCursor's
    // 16.2k. What the baseline does not do: compose the block's text as a delta and record its
    // inverse (the block's stored delta JSON, copied exact so that an undo gives back the very
    // text loaded, then written back and parsed again when next read: 21% of ours), hold
    // attributes in JSON maps, and free the redo entry's operations when the next edit clears
    // the redo stack (16%).
    ratio("BM_InsertCharacterAndUndo/10000", "BM_QTextCursorInsertAndUndo/10000").atMost(1),
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
