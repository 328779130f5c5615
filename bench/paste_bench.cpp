// Pasting office-style clipboard HTML into a note: the cleaning alone and cleaning plus pasteHTML,
// against the HTML decoder alone on the same HTML in the same run; and the cleaning of 16 MiB
// that ends in an unclosed cell against 1 MiB of the same shape (the cleaning must stay linear).
#include "bench_goals.h"
#include "bench_run.h"
#include "editor_state/editor_state.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/clipboard_html_cleaning.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "scrivlet/core/document.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace scrivlet;

namespace {

// What a word processor writes for a small table under a heading and a paragraph with a link.
const char* const officePiece = R"(<!--StartFragment--><style>
<!-- /* Style Definitions */ p.MsoNormal, li.MsoNormal {margin:0cm; font-size:11.0pt;
font-family:"Calibri",sans-serif;} table.MsoTableGrid {border:solid windowtext 1.0pt;} -->
</style>
<h2 class=MsoHeading2>Quarterly <span style='color:#2F5496'>figures</span></h2>
<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0
 style='border-collapse:collapse;border:none;mso-yfti-tbllook:1184'>
 <thead><tr style='mso-yfti-irow:0;height:14.2pt'>
  <th colspan=2 width=302 valign=top style='width:226.6pt;border:solid windowtext 1.0pt;
  padding:0cm 5.4pt 0cm 5.4pt'><p class=MsoNormal><b>Quarter</b><o:p></o:p></p></th>
  <th width=151 valign=top style='width:113.3pt;padding:0cm 5.4pt 0cm 5.4pt'>
  <p class=MsoNormal>Total<o:p></o:p></p></th>
 </tr></thead>
 <tbody><tr style='mso-yfti-irow:1'>
  <td width=151 valign=top style='width:113.3pt;padding:0cm 5.4pt 0cm 5.4pt'>
  <p class=MsoNormal>Q1<o:p></o:p></p></td>
  <td colspan="2" width=302 valign=top style='width:226.6pt;padding:0cm 5.4pt 0cm 5.4pt'>
  <p class=MsoNormal><span style='color:#C00000'>1,204</span><o:p></o:p></p></td>
 </tr></tbody>
</table>
<p class=MsoNormal>Notes follow<span style='mso-spacerun:yes'> </span>in the
<a href="https://example.com/report">report</a>.<o:p></o:p></p>
<!--EndFragment-->
)";

QString officeHtml(qsizetype size)
{
    QString html;
    html.reserve(size + 4096);
    const QString piece = QString::fromUtf8(officePiece);
    while (html.size() < size)
        html += piece;
    return html;
}

const QString& megabyte()
{
    static const QString html = officeHtml(1 << 20);
    return html;
}

// A fragment cut off inside a spanning cell, followed by text without any closing cell tag.
QString endingInAnUnclosedCell(qsizetype size)
{
    QString html = officeHtml(size - size / 16);
    html += QStringLiteral("<table><tr><td colspan=3>");
    while (html.size() < size)
        html += QStringLiteral("<p class=MsoNormal>cut off in the middle of a cell</p>\n");
    return html;
}

void BM_HtmlToDocument(benchmark::State& state)
{
    for (auto _ : state) {
        Document document = htmlToDocument(megabyte());
        benchmark::DoNotOptimize(document.root());
    }
    state.SetBytesProcessed(state.iterations() * megabyte().size());
}

void BM_CleanHtml(benchmark::State& state)
{
    for (auto _ : state) {
        QString cleaned = varnel::_normalizeHtmlForScrivlet(megabyte());
        benchmark::DoNotOptimize(cleaned);
    }
    state.SetBytesProcessed(state.iterations() * megabyte().size());
}

// The paste of the note's chain with a caret in a paragraph: cleaning, then pasteHTML.
void BM_CleanAndPasteHtml(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto editorState = std::make_unique<EditorState>(Document::fromJsonText(
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"ab"}]}}]}})"));
        editorState->setSelection(Selection::collapsed({Path{0}, 1}));
        state.ResumeTiming();
        pasteHTML(*editorState, varnel::_normalizeHtmlForScrivlet(megabyte()));
        benchmark::DoNotOptimize(editorState->document().root());
        state.PauseTiming();
        editorState.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * megabyte().size());
}

void BM_CleanUnclosedCell(benchmark::State& state)
{
    const QString html = endingInAnUnclosedCell(state.range(0));
    for (auto _ : state) {
        QString cleaned = varnel::_normalizeHtmlForScrivlet(html);
        benchmark::DoNotOptimize(cleaned);
    }
    state.SetBytesProcessed(state.iterations() * html.size());
}

} // namespace

BENCHMARK(BM_HtmlToDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanAndPasteHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanUnclosedCell)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_CleanHtml", "BM_HtmlToDocument").atMost(0.3),
    ratio("BM_CleanAndPasteHtml", "BM_HtmlToDocument").atMost(1.5),
    // 16 times the input: linear cleaning stays within 20 times the time.
    ratio("BM_CleanUnclosedCell/16777216", "BM_CleanUnclosedCell/1048576").atMost(20.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Buffers of tens of megabytes would otherwise be mapped afresh at every iteration, and the
    // shared test machines fault fresh pages in slowly enough to measure the machine instead of
    // the code: freed memory stays with the process for reuse.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
