// Syntax colouring of a 2,000-line C++ code block: one keystroke re-coloured incrementally and
// a full colouring through the block's decorator, against a full highlight of the same text by
// GNU source-highlight alone.
#include "bench_goals.h"
#include "bench_run.h"
#include "core/theme/app_colors_context.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/code/syntax_highlighter.h"
#include "service/editor_service.h"

#include <QApplication>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

using namespace varnel;

namespace {

// The shared input of every benchmark here, built on the first call and handed out by reference,
// so that all of them colour the same characters.
const QString& cppText()
{
    static const QString text = [] {
        const QStringList piece = {
            QStringLiteral("#include <vector>"),
            QStringLiteral("// Sums the values that pass the filter."),
            QStringLiteral("template <typename T, typename Filter>"),
            QStringLiteral("T sumIf(const std::vector<T>& values, Filter keep)"),
            QStringLiteral("{"),
            QStringLiteral("    T total{};"),
            QStringLiteral("    for (const auto& value : values) {"),
            QStringLiteral("        if (keep(value))"),
            QStringLiteral("            total += value; /* running sum */"),
            QStringLiteral("    }"),
            QStringLiteral("    return total;"),
            QStringLiteral("}"),
            QStringLiteral(""),
            QStringLiteral("class Counter : public Base"),
            QStringLiteral("{"),
            QStringLiteral("public:"),
            QStringLiteral("    explicit Counter(int start = 0) : m_count(start) {}"),
            QStringLiteral("    void add(int n) { m_count += n * 2 + 0x10; }"),
            QStringLiteral("    const char* name() const { return \"counter\\n\"; }"),
            QStringLiteral("private:"),
            QStringLiteral("    int m_count;"),
            QStringLiteral("};"),
        };
        // The piece has 22 lines, so the loop stops after 91 copies with 2,002 lines, and the cut
        // to 2,000 drops the last copy's final two. The join leaves no newline at the end.
        QStringList lines;
        while (lines.size() < 2000)
            lines += piece;
        return lines.mid(0, 2000).join(QLatin1Char('\n'));
    }();
    return text;
}

// source-highlight's rules for C++, built once as the application builds them.
srchilite::HighlightStatePtr cppRules()
{
    // The manager keeps a pointer to the factory, so the factory is declared first: function
    // statics are destroyed in reverse order, and it outlives the manager.
    static srchilite::RegexRuleFactory factory;
    static srchilite::LangDefManager manager(&factory);
    static const auto state =
        manager.getHighlightState(SyntaxHighlighter::dataDirectory().toStdString(), "cpp.lang");
    return state;
}

// Takes the highlighter's output and only adds up its length, so the baseline pays for applying
// the rules but not for building a result.
class CountingFormatter : public srchilite::Formatter
{
public:
    void format(const std::string& s, const srchilite::FormatterParams*) override
    {
        bytes += s.size();
    }
    size_t bytes = 0;
};

// The baseline: the whole text, line by line, through source-highlight alone.
void BM_SourceHighlightFull(benchmark::State& state)
{
    // Splitting and converting to std::string happen before the timed loop, which leaves only the
    // highlighting in the measurement.
    std::vector<std::string> lines;
    for (const auto& line : cppText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    auto formatter = boost::make_shared<CountingFormatter>();
    // The manager's default formatter and those of the listed elements are the same object, so
    // text of any kind ends up in one count.
    srchilite::FormatterManager formatters(formatter);
    for (const char* element :
         {"keyword", "type", "usertype", "string", "comment", "number", "preproc", "symbol",
          "function", "cbracket", "classname", "specialchar", "label", "url", "todo"})
        formatters.addFormatter(element, formatter);
    for (auto _ : state) {
        // A new highlighter begins each pass in the initial state. Within a pass it carries its
        // state from line to line, as a comment spanning lines needs, so the lines must go through
        // in order.
        srchilite::SourceHighlighter highlighter(cppRules());
        highlighter.setFormatterManager(&formatters);
        // Neighbouring pieces of the same element are merged and reach the formatter in one call.
        highlighter.setOptimize(true);
        for (const auto& line : lines)
            highlighter.highlightParagraph(line);
        benchmark::DoNotOptimize(formatter->bytes);
    }
}

// One character typed into (then taken out of) the middle line, each time re-coloured.
void BM_IncrementalKeystroke(benchmark::State& state)
{
    const QString before = cppText();
    QString after = before;
    // The search starts at the middle of the text and finds the next add() body, which turns from
    // "m_count += n" into "xm_count += n". The phrase occurs in each copy of the piece, so there
    // is a match in the second half.
    after.insert(before.indexOf(QStringLiteral("m_count += n"), before.size() / 2),
                 QLatin1Char('x'));
    // One highlighter serves all iterations, and the untimed call below gives it the whole text
    // first. Without that call the first timed iteration would be a full colouring instead of an
    // incremental one.
    SyntaxHighlighter highlighter;
    (void)highlighter.highlight(before, QStringLiteral("cpp"));
    bool typed = false;
    for (auto _ : state) {
        // Flipping before the call makes each text differ from the previous one by one character:
        // the first iteration colours `after`, the second `before`, and so on. Passing the same
        // text twice would leave no edit to measure.
        typed = !typed;
        auto nodes = highlighter.highlight(typed ? after : before, QStringLiteral("cpp"));
        benchmark::DoNotOptimize(nodes);
    }
    // Read once after the loop, so it describes the last call alone and is neither a sum nor a
    // mean over the iterations.
    state.counters["lines"] = highlighter.lastHighlightedLines();
}

// The whole text through our highlighter from nothing (a new highlighter, every time).
void BM_HighlighterFull(benchmark::State& state)
{
    for (auto _ : state) {
        // Constructed inside the loop so that nothing kept from an earlier pass can shorten this
        // one; its construction and destruction are therefore timed too.
        SyntaxHighlighter highlighter;
        auto nodes = highlighter.highlight(cppText(), QStringLiteral("cpp"));
        benchmark::DoNotOptimize(nodes);
    }
}

// A code block view in a themed window, for the decorator benchmarks.
struct Block {
    // Builds a page whose single child is the code node, which is the node the view is then made
    // for. The body relies on `state` and `window` being ready, as members are initialised before
    // it runs.
    Block(const QString& text)
        : state(scrivlet::Document(scrivlet::Node::create(
              QStringLiteral("page"), {},
              {scrivlet::Node::create(
                  QStringLiteral("code"),
                  scrivlet::Attributes{{"delta", scrivlet::Json::array({scrivlet::Json{
                                                     {"insert", text.toStdString()}}})},
                                       {"language", "cpp"}})})))
    {
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        view = new CodeBlockComponentWidget(state.document().root()->children().front(),
                                            &scrivlet::EditorService::of(state), {}, 1.0);
        // Parenting hands the view to the window, which deletes it along with itself; `view` must
        // not be deleted separately.
        view->setParent(&window);
    }
    // Wraps the text as the only child of an otherwise empty span, the shape in which both
    // decorator benchmarks pass it.
    static scrivlet::TextSpan runOf(const QString& text)
    {
        scrivlet::TextSpan parent;
        parent.children.push_back(scrivlet::TextSpan{text, {}, {}});
        return parent;
    }
    // The state outlives the window, whose view unregisters from it.
    scrivlet::EditorState state;
    QWidget window;
    CodeBlockComponentWidget* view = nullptr;
};

// The same keystroke through the block's decorator: highlighting and the runs to paint.
void BM_DecoratorKeystroke(benchmark::State& state)
{
    // The window, the view and the first decorator call stay outside the loop. What is timed is
    // the decorator together with the small span that runOf builds for each call.
    Block block(cppText());
    const QString before = cppText();
    QString after = before;
    after.insert(before.indexOf(QStringLiteral("m_count += n"), before.size() / 2),
                 QLatin1Char('x'));
    (void)block.view->_syntaxHighlightDecorator(Block::runOf(before));
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        auto run = block.view->_syntaxHighlightDecorator(Block::runOf(typed ? after : before));
        benchmark::DoNotOptimize(run);
    }
}

// The whole text coloured through the decorator: every line differs from the last call's (one
// space more or less in front), so every line goes through the rules again.
void BM_DecoratorFull(benchmark::State& state)
{
    Block block(cppText());
    const QString plain = cppText();
    // The replacement puts a space after each newline and so misses the first line, which gets its
    // own in front: "a\nb" becomes " a\n b". It edits in place, hence the copy of `plain`.
    const QString indented =
        QLatin1Char(' ') + QString(plain).replace(QLatin1Char('\n'), QStringLiteral("\n "));
    bool shifted = false;
    for (auto _ : state) {
        shifted = !shifted;
        auto run = block.view->_syntaxHighlightDecorator(Block::runOf(shifted ? indented : plain));
        benchmark::DoNotOptimize(run);
    }
}

} // namespace

// The unit changes only how times are printed. Both sides of each ratio below still use the same
// one, so their printed figures can be divided directly.
BENCHMARK(BM_SourceHighlightFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlighterFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoratorKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoratorFull)->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
// Being at namespace scope, this registers the goals before main runs. A limit of 0.05 allows a
// keystroke a twentieth of the baseline: 2 ms if the full highlight takes 40 ms.
const Goals goals{
    ratio("BM_IncrementalKeystroke", "BM_SourceHighlightFull").atMost(0.05),
    ratio("BM_DecoratorKeystroke", "BM_SourceHighlightFull").atMost(0.05),
    ratio("BM_HighlighterFull", "BM_SourceHighlightFull"),
    ratio("BM_DecoratorFull", "BM_SourceHighlightFull").atMost(1.3),
};

int main(int argc, char** argv)
{
    // QApplication chooses its platform plugin when constructed, so the default has to be set
    // before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a living QApplication. Each Block is local to its benchmark function, so the
    // windows are gone before `app` is destroyed.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
