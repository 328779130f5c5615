// HTML and Markdown decoding against the bare parsers, and document-to-HTML encoding.
#include "bench_goals.h"
#include "bench_run.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "scrivlet/core/document.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gumbo.h>

using namespace scrivlet;

namespace {
// Appends whole pieces until the text reaches 1,048,576 bytes, so it may run over by less than one
// piece but never ends inside a tag or a table row.
QByteArray megabyteOf(const char* piece)
{
    QByteArray out;
    while (out.size() < (1 << 20))
        out += piece;
    return out;
}

const QByteArray& html()
{
    static const QByteArray text = megabyteOf(
        "<p>Some <b>bold</b> and <span style=\"color: rgb(255, 0, 0)\">red</span> text</p>"
        "<ul><li>one</li><li>two <i>it</i></li></ul><h2>Heading</h2>"
        "<table><tr><td>a</td><td>b</td></tr></table>\n");
    return text;
}

const QByteArray& markdown()
{
    // The blank line closing the piece ends the table; without it the next copy's first line would
    // be read as one more row.
    static const QByteArray text =
        megabyteOf("Some **bold** and *italic* text with `code` and a [link](https://e.com).\n\n"
                   "- one\n- two\n  - nested\n\n## Heading\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
    return text;
}

void BM_GumboParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html().constData(),
                                                       std::size_t(html().size()));
        benchmark::DoNotOptimize(output);
        // Freeing the tree is timed, as is the destruction of `doc` in the decoder's loop. It
        // takes the options used for parsing, since they hold the deallocator.
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(state.iterations() * html().size());
}

void BM_HtmlToDocument(benchmark::State& state)
{
    // The conversion to UTF-16 stays outside the loop. Throughput is still counted in the UTF-8
    // bytes of the source, which keeps it comparable with the bare parser's.
    const QString text = QString::fromUtf8(html());
    for (auto _ : state) {
        Document doc = htmlToDocument(text);
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(state.iterations() * html().size());
}

void BM_CmarkParseOnly(benchmark::State& state)
{
    // Extensions can be found by name only once they are registered.
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        // Each pass needs its own parser, with the extensions attached before any text is fed,
        // because they take part in the parsing.
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES);
        for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, markdown().constData(), std::size_t(markdown().size()));
        cmark_node* document = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(document);
        // Finishing hands the tree to the caller, so it is freed separately from the parser.
        cmark_node_free(document);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(state.iterations() * markdown().size());
}

void BM_MarkdownToDocument(benchmark::State& state)
{
    const QString text = QString::fromUtf8(markdown());
    for (auto _ : state) {
        Document doc = markdownToDocument(text);
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(state.iterations() * markdown().size());
}

void BM_DocumentToHtml10000Blocks(benchmark::State& state)
{
    NodeList blocks;
    for (int i = 0; i < 10000; ++i) {
        Delta delta;
        delta.insert(QStringLiteral("Block text number %1 ").arg(i));
        delta.insert(QStringLiteral("bold"), Attributes{{"bold", true}});
        // Every third block from 0 on is a bullet, giving 3,334 bullets and 6,666 paragraphs, each
        // with a plain run and a bold one.
        blocks.push_back(i % 3 == 0 ? bulletedListNode(delta) : paragraphNode({.delta = delta}));
    }
    const Document doc(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
    for (auto _ : state) {
        QString out = documentToHTML(doc);
        benchmark::DoNotOptimize(out);
    }
}
} // namespace

BENCHMARK(BM_GumboParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownToDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentToHtml10000Blocks)->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
// The bare 3 selects the overload for ratios, as an integer does not convert implicitly to a
// duration; the milliseconds become 1e8 ns and are shown as "100 ms".
const Goals goals{
    ratio("BM_HtmlToDocument", "BM_GumboParseOnly").atMost(3),
    ratio("BM_MarkdownToDocument", "BM_CmarkParseOnly").atMost(3),
    realTime("BM_DocumentToHtml10000Blocks").atMost(std::chrono::milliseconds(100)),
};

int main(int argc, char** argv)
{
    // Initialize removes the flags it knows from argv, so whatever remains is reported as
    // unrecognised and ends the program with 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
