/*
 * Splits source text into runs tagged with style classes, using the Source-highlight library. The
 * language key selects a rules file, whose compiled rules are shared across the process, while
 * each highlighter keeps its own parse of the last text. The rules work line by line and carry a
 * state from one line to the next, so every line is stored with the state it starts in, and an
 * edit re-parses only from the first changed line until old and new states agree. The library sees
 * UTF-8 and reports pieces through formatters into a sink; these are turned back into UTF-16
 * lengths and then nodes. A failure drops the parse and returns the text untagged.
 */
#include "features/notes/presentation/widgets/editor/code/syntax_highlighter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <boost/make_shared.hpp>

#include <map>
#include <stdexcept>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcHighlight, "varnel.editor.highlight")

// The menu's keys and the names Markdown fences use for the same languages.
const QHash<QString, QString>& languageFiles()
{
    // Lookup is case-sensitive, so "Python" finds nothing. Aliases name the same file and thus
    // share one set of compiled rules. "text" has no row and stays untagged.
    static const QHash<QString, QString> files = {
        {QStringLiteral("bash"), QStringLiteral("sh.lang")},
        {QStringLiteral("c"), QStringLiteral("c.lang")},
        {QStringLiteral("cpp"), QStringLiteral("cpp.lang")},
        {QStringLiteral("csharp"), QStringLiteral("csharp.lang")},
        {QStringLiteral("css"), QStringLiteral("css.lang")},
        {QStringLiteral("dart"), QStringLiteral("dart.lang")},
        {QStringLiteral("go"), QStringLiteral("go.lang")},
        {QStringLiteral("html"), QStringLiteral("html.lang")},
        {QStringLiteral("java"), QStringLiteral("java.lang")},
        {QStringLiteral("javascript"), QStringLiteral("javascript.lang")},
        {QStringLiteral("json"), QStringLiteral("json.lang")},
        {QStringLiteral("kotlin"), QStringLiteral("kotlin.lang")},
        {QStringLiteral("markdown"), QStringLiteral("markdown.lang")},
        {QStringLiteral("php"), QStringLiteral("php.lang")},
        {QStringLiteral("python"), QStringLiteral("python.lang")},
        {QStringLiteral("ruby"), QStringLiteral("ruby.lang")},
        {QStringLiteral("rust"), QStringLiteral("rust.lang")},
        {QStringLiteral("sql"), QStringLiteral("sql.lang")},
        {QStringLiteral("swift"), QStringLiteral("swift.lang")},
        {QStringLiteral("typescript"), QStringLiteral("typescript.lang")},
        {QStringLiteral("xml"), QStringLiteral("xml.lang")},
        {QStringLiteral("yaml"), QStringLiteral("yaml.lang")},
        {QStringLiteral("sh"), QStringLiteral("sh.lang")},
        {QStringLiteral("shell"), QStringLiteral("sh.lang")},
        {QStringLiteral("c++"), QStringLiteral("cpp.lang")},
        {QStringLiteral("cs"), QStringLiteral("csharp.lang")},
        {QStringLiteral("golang"), QStringLiteral("go.lang")},
        {QStringLiteral("js"), QStringLiteral("javascript.lang")},
        {QStringLiteral("kt"), QStringLiteral("kotlin.lang")},
        {QStringLiteral("md"), QStringLiteral("markdown.lang")},
        {QStringLiteral("py"), QStringLiteral("python.lang")},
        {QStringLiteral("rb"), QStringLiteral("ruby.lang")},
        {QStringLiteral("rs"), QStringLiteral("rust.lang")},
        {QStringLiteral("ts"), QStringLiteral("typescript.lang")},
        {QStringLiteral("yml"), QStringLiteral("yaml.lang")},
    };
    return files;
}

// Element names of the language files and the style class each is painted with. Elements
// without a row (symbol, cbracket, normal, colon) stay untagged.
struct ElementClass {
    const char* element;
    const char* styleClass;
};
// A row's index is the style number used in the pieces. Rows may share a class but not a number:
// "string" and "specialchar" both paint as "string", yet neighbours of the two stay separate
// nodes.
constexpr ElementClass kElementClasses[] = {
    {"keyword", "keyword"},
    {"type", "type"},
    {"usertype", "type"},
    {"string", "string"},
    {"valquote", "string"},
    {"specialchar", "string"},
    {"linktext", "string"},
    {"regexp", "regexp"},
    {"comment", "comment"},
    {"number", "number"},
    {"value", "number"},
    {"preproc", "meta"},
    {"meta", "meta"},
    {"function", "title"},
    {"classname", "built_in"},
    {"label", "symbol"},
    {"url", "link"},
    {"todo", "doctag"},
    {"variable", "variable"},
    {"key", "attr"},
    {"keyquote", "attr"},
    {"selector", "selector-class"},
    {"property", "attribute"},
    {"literal", "literal"},
    {"interpolation", "subst"},
    {"heading", "section"},
    {"bullet", "bullet"},
    {"quote", "quote"},
    {"code", "code"},
    {"bold", "strong"},
    {"italics", "emphasis"},
};
// Lies outside the row indexes, so it cannot clash with a style.
constexpr int kUntagged = -1;

// The rules' work grows with the square of a line's length (every rule searches on from every
// token), so a pasted line of minified code would hold the interface for seconds. Longer lines
// stay untagged and leave the state as it was.
constexpr size_t kMaxHighlightedLineBytes = 1000;

// The index must be that of a row; kUntagged has to be sorted out before, as nodesOf does.
const QString& classAt(int index)
{
    static const std::vector<QString> classes = [] {
        std::vector<QString> out;
        for (const auto& row : kElementClasses)
            out.push_back(QString::fromLatin1(row.styleClass));
        return out;
    }();
    return classes[size_t(index)];
}

// Every language's compiled rules, built once per file for the whole process.
class LanguageRules
{
public:
    static LanguageRules& instance()
    {
        static LanguageRules rules;
        return rules;
    }

    // Null when the file does not load; that is logged once.
    srchilite::HighlightStatePtr mainState(const QString& file)
    {
        // A stored null counts as found, which is why a file that failed is not tried again in
        // this process.
        if (auto it = m_states.find(file); it != m_states.end())
            return it->second;
        srchilite::HighlightStatePtr state;
        // The exception ends here, and callers see only a null state.
        try {
            state = m_manager.getHighlightState(SyntaxHighlighter::dataDirectory().toStdString(),
                                                file.toStdString());
        } catch (const std::exception& e) {
            qCWarning(lcHighlight).noquote()
                << QStringLiteral("language file %1 did not load: %2").arg(file, e.what());
        }
        m_states.emplace(file, state);
        return state;
    }

private:
    srchilite::RegexRuleFactory m_factory;
    // Takes a pointer to the factory, so the factory must stay declared before it: members are
    // built in that order and destroyed in reverse.
    srchilite::LangDefManager m_manager{&m_factory};
    std::map<QString, srchilite::HighlightStatePtr> m_states;
};

// The pieces of one line as the rules report them: UTF-8 byte lengths and style indexes, the
// neighbours of one style merged.
struct PieceSink {
    std::vector<std::pair<size_t, int>> pieces;
    void add(size_t bytes, int style)
    {
        // Dropping empty reports keeps each stored length above zero.
        if (bytes == 0)
            return;
        // Reports of 3 bytes of style 0, then 1 and 1 of style -1, end as (3, 0) and (2, -1).
        if (!pieces.empty() && pieces.back().second == style)
            pieces.back().first += bytes;
        else
            pieces.emplace_back(bytes, style);
    }
};

class PieceFormatter : public srchilite::Formatter
{
public:
    PieceFormatter(PieceSink& sink, int style) : m_sink(sink), m_style(style) {}
    // Only the length is kept. The text is cut later from the original line, so the pieces must
    // arrive in order and cover it completely.
    void format(const std::string& s, const srchilite::FormatterParams*) override
    {
        m_sink.add(s.size(), m_style);
    }

private:
    PieceSink& m_sink;
    int m_style;
};

// The state stack's contents, bottom first (std::stack keeps them in a protected member).
struct StackContents : srchilite::HighlightStateStack {
    // The member pointer named through this derived type has the base's type, so it can be applied
    // to a plain state stack without a cast.
    static const auto& of(const srchilite::HighlightStateStack& stack)
    {
        return stack.*(&StackContents::c);
    }
};

// States are compared as pointers, not by content. Two equal-looking but distinct states therefore
// count as different, which costs only extra highlighting and never a wrong colour.
struct LineState {
    srchilite::HighlightStatePtr current;
    std::vector<srchilite::HighlightStatePtr> stack;
    bool operator==(const LineState&) const = default;
};

// A run of one style within a line, in UTF-16 code units.
struct Piece {
    int length;
    int style;
};

// One line with the state it starts in and its parse, ending in the line feed that follows it
// (the assembly takes the last line's off).
struct Line {
    QString text;
    LineState start;
    std::vector<HighlightNode> nodes;
};

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// `text` as UTF-8 (an unpaired surrogate as U+FFFD) and, for every byte offset, the UTF-16
// offset it maps to; an offset inside a multi-byte character maps to the character's end.
void encodeUtf8(QStringView text, std::string& bytes, std::vector<int>& toUtf16)
{
    // For "aéb" the bytes number 4 and the map is {0, 1, 2, 2, 3}: the offset inside "é" points to
    // its end, and the last entry stands for the end of the text.
    bytes.clear();
    toUtf16.clear();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t cp = u;
        int units = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is one character of 4 bytes and 2 units, so alone in a text it maps
            // as {0, 2, 2, 2, 2}.
            cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            units = 2;
        } else if (QChar::isSurrogate(u)) {
            // The replacement takes 3 bytes but still stands for a single unit, so the offsets
            // stay aligned with the original text.
            cp = 0xFFFD;
        }
        const size_t start = bytes.size();
        if (cp < 0x80) {
            bytes += char(cp);
        } else if (cp < 0x800) {
            bytes += char(0xC0 | (cp >> 6));
            bytes += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes += char(0xE0 | (cp >> 12));
            bytes += char(0x80 | ((cp >> 6) & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        } else {
            bytes += char(0xF0 | (cp >> 18));
            bytes += char(0x80 | ((cp >> 12) & 0x3F));
            bytes += char(0x80 | ((cp >> 6) & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        }
        toUtf16.push_back(int(i));
        for (size_t b = start + 1; b < bytes.size(); ++b)
            toUtf16.push_back(int(i + units));
        // Skips the low half of a pair, which has already been encoded.
        i += units - 1;
    }
    // Gives the offset just past the last byte an entry too, since a piece's end is looked up as
    // well as its start.
    toUtf16.push_back(int(n));
}

std::vector<HighlightNode> untagged(const QString& text)
{
    // An empty text gives no nodes rather than one empty node, as the normal path does.
    if (text.isEmpty())
        return {};
    return {HighlightNode{std::nullopt, text}};
}

} // namespace

struct SyntaxHighlighter::Impl {
    // The formatter passed to the constructor serves elements that have no row of their own. All
    // formatters write to the one sink, which is therefore declared before them.
    Impl() : formatters(boost::make_shared<PieceFormatter>(sink, kUntagged))
    {
        for (int i = 0; i < int(std::size(kElementClasses)); ++i)
            formatters.addFormatter(kElementClasses[i].element,
                                    boost::make_shared<PieceFormatter>(sink, i));
    }

    void setLanguage(const QString& languageKey)
    {
        // The flag lets the first call through even for an empty key, which equals the initial
        // value.
        if (!chosen || languageKey != key) {
            chosen = true;
            key = languageKey;
            // The stored lines hold states of the former language's rules and must not be resumed
            // with the new ones.
            lines.clear();
            highlighter.reset();
            reportedFailure = false;
            const auto file = languageFile(languageKey);
            main = file ? LanguageRules::instance().mainState(*file) : nullptr;
        }
        // After a failure the key is unchanged but the highlighter is gone, so this goes on to
        // make a new one from the same rules. Without rules it stays null, which highlight takes
        // as untagged.
        if (highlighter || !main)
            return;
        highlighter = std::make_unique<srchilite::SourceHighlighter>(main);
        highlighter->setFormatterManager(&formatters);
        highlighter->setOptimize(true);
    }

    LineState snapshot() const
    {
        // Copies the stack's pointers, so later pushes and pops by the library leave the snapshot
        // alone.
        const auto& stack = StackContents::of(*highlighter->getStateStack());
        return {highlighter->getCurrentState(), {stack.begin(), stack.end()}};
    }

    void restore(const LineState& state)
    {
        highlighter->setCurrentState(state.current);
        // Filled bottom first, matching the order of the snapshot, so the top state ends on top
        // again.
        auto stack = boost::make_shared<srchilite::HighlightStateStack>();
        for (const auto& s : state.stack)
            stack->push(s);
        highlighter->setStateStack(stack);
    }

    // The line's nodes, neighbours of one style merged, with the line feed after it.
    static std::vector<HighlightNode> nodesOf(const QString& text, const std::vector<Piece>& pieces)
    {
        std::vector<HighlightNode> nodes;
        nodes.reserve(pieces.size() + 1);
        int position = 0;
        // "int x" with a keyword of 3 and an untagged rest of 2 gives "int" tagged and " x" with
        // the line feed untagged. The lengths must add up to the line, or text would be lost.
        for (const auto& piece : pieces) {
            nodes.push_back(
                {piece.style == kUntagged ? std::nullopt : std::optional(classAt(piece.style)),
                 text.mid(position, piece.length)});
            position += piece.length;
        }
        // The line feed joins an untagged last node but never a tagged one. An empty line has no
        // pieces and becomes a node with the line feed alone.
        if (!nodes.empty() && !nodes.back().styleClass)
            nodes.back().text += QLatin1Char('\n');
        else
            nodes.push_back({std::nullopt, QStringLiteral("\n")});
        return nodes;
    }

    std::vector<Piece> highlightLine(QStringView line)
    {
        // The formatters only append, so the previous line's pieces have to go first.
        sink.pieces.clear();
        // In plain ASCII a byte offset equals the UTF-16 offset, so no map is built and each unit
        // fits one byte unchanged.
        const bool ascii = isAscii(line);
        if (ascii)
            bytes.assign(reinterpret_cast<const char16_t*>(line.utf16()),
                         reinterpret_cast<const char16_t*>(line.utf16()) + line.size());
        else
            encodeUtf8(line, bytes, toUtf16);
        // The limit counts bytes: 400 characters of 3 bytes make 1200 and are over it. Returning
        // before the library is called is what keeps the state.
        if (bytes.size() > kMaxHighlightedLineBytes)
            return {Piece{int(line.size()), kUntagged}};
        highlighter->highlightParagraph(bytes);
        std::vector<Piece> pieces;
        size_t from = 0;
        for (const auto& [length, style] : sink.pieces) {
            const size_t to = from + length;
            // Checked before the map is indexed with this offset; the exception is caught in
            // highlight.
            if (to > bytes.size())
                throw std::runtime_error("highlighted pieces run past the line");
            const int start = ascii ? int(from) : toUtf16[from];
            const int end = ascii ? int(to) : toUtf16[to];
            // A piece that ends inside a character takes the whole character, and the rest of its
            // bytes map to nothing. If "é" is split in two, the second half has start and end
            // equal and is dropped, which can bring two pieces of one style together, hence the
            // merging here.
            if (end > start) {
                if (!pieces.empty() && pieces.back().style == style)
                    pieces.back().length += end - start;
                else
                    pieces.push_back({end - start, style});
            }
            from = to;
        }
        // A shortfall would cut the end off the line's text in nodesOf.
        if (from != bytes.size())
            throw std::runtime_error("highlighted pieces do not cover the line");
        return pieces;
    }

    // Re-highlights from the first changed line until a later line starts in the state it
    // started in before and holds the same text; the lines after it are kept.
    void rehighlight(const QList<QStringView>& newLines)
    {
        auto& old = lines;
        const qsizetype n0 = qsizetype(old.size());
        const qsizetype n1 = newLines.size();
        const qsizetype common = std::min(n0, n1);
        qsizetype prefix = 0;
        while (prefix < common && old[size_t(prefix)].text == newLines[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // Stopping at common - prefix keeps a line from counting at both ends. Going from "a", "a"
        // to "a", "a", "a" gives a prefix of 2 and a suffix of 0, so one line is parsed.
        while (suffix < common - prefix &&
               old[size_t(n0 - 1 - suffix)].text == newLines[n1 - 1 - suffix])
            ++suffix;

        // Resumes in the state before the first changed line, or after the last stored one when
        // lines were only appended. With nothing stored it begins with the main state and an empty
        // stack.
        if (prefix < n0)
            restore(old[size_t(prefix)].start);
        else if (n0 > 0)
            restore(end);
        else
            restore({main, {}});

        std::vector<Line> fresh;
        fresh.reserve(size_t(n1));
        // From here the stored lines are moved out one by one. If a later line throws, they are
        // left half-emptied, so highlight clears them all.
        for (qsizetype i = 0; i < prefix; ++i)
            fresh.push_back(std::move(old[size_t(i)]));
        bool keptTail = false;
        for (qsizetype i = prefix; i < n1; ++i) {
            LineState state = snapshot();
            qsizetype j = i - n1 + n0;
            // Equal text is not enough. Typing the opening of a block comment changes the state in
            // which the lines below start, so they are parsed again until the states meet.
            if (i >= n1 - suffix && state == old[size_t(j)].start) {
                for (; i < n1; ++i, ++j)
                    fresh.push_back(std::move(old[size_t(j)]));
                keptTail = true;
                break;
            }
            const auto pieces = highlightLine(newLines[i]);
            ++highlightedLines;
            // The new lines are only views into the caller's text, while the stored line outlives
            // the call and needs its own copy.
            QString text = newLines[i].toString();
            auto nodes = nodesOf(text, pieces);
            fresh.push_back({std::move(text), std::move(state), std::move(nodes)});
        }
        // With a kept tail the old end state still holds, and the highlighter itself stopped
        // earlier. When lines were only cut from the end, the snapshot is the restored start of
        // the first removed line, which is the state after the last kept one.
        if (!keptTail)
            end = snapshot();
        lines = std::move(fresh);
    }

    std::vector<HighlightNode> nodes() const
    {
        size_t count = 0;
        for (const auto& line : lines)
            count += line.nodes.size();
        std::vector<HighlightNode> out;
        out.reserve(count);
        for (const auto& line : lines)
            out.insert(out.end(), line.nodes.begin(), line.nodes.end());
        // No line feed follows the last line.
        if (!out.empty()) {
            // nodesOf ends each line with a line feed, so exactly that character is removed. A
            // node that held nothing else is dropped, which leaves no nodes for an empty text.
            out.back().text.chop(1);
            if (out.back().text.isEmpty())
                out.pop_back();
        }
        return out;
    }

    PieceSink sink;
    srchilite::FormatterManager formatters;
    QString key;
    bool chosen = false;
    srchilite::HighlightStatePtr main;
    // Made anew after a failure, so that nothing half-done carries over.
    std::unique_ptr<srchilite::SourceHighlighter> highlighter;
    std::vector<Line> lines;
    // The state after the last stored line, where appended lines take up the parse.
    LineState end;
    // Scratch buffers of highlightLine, kept as members to reuse their memory from line to line.
    std::string bytes;
    std::vector<int> toUtf16;
    int highlightedLines = 0;
    bool reportedFailure = false;
};

SyntaxHighlighter::SyntaxHighlighter() : d(std::make_unique<Impl>()) {}

SyntaxHighlighter::~SyntaxHighlighter() = default;

std::vector<HighlightNode> SyntaxHighlighter::highlight(const QString& text,
                                                        const QString& languageKey)
{
    // Reset first, so the count is 0 when the text is returned untagged without a parse.
    d->highlightedLines = 0;
    d->setLanguage(languageKey);
    if (!d->highlighter)
        return untagged(text);
    try {
        // Splitting keeps empty parts, so an empty text still counts as one line and a final line
        // feed adds an empty last line.
        d->rehighlight(QStringView(text).split(u'\n'));
    } catch (const std::exception& e) {
        // Rules that fail on this text (a regular expression too complex for the engine, say)
        // leave the whole text untagged; the next edit starts from a clean state.
        if (!d->reportedFailure)
            qCWarning(lcHighlight).noquote()
                << QStringLiteral("highlighting %1 failed: %2").arg(languageKey, e.what());
        // Later failures stay silent until another language is set, so typing in a text that keeps
        // failing does not fill the log.
        d->reportedFailure = true;
        // The next call then finds no stored lines and parses the whole text from the main state.
        d->lines.clear();
        d->highlighter.reset();
        return untagged(text);
    }
    return d->nodes();
}

int SyntaxHighlighter::lastHighlightedLines() const
{
    return d->highlightedLines;
}

std::optional<QString> SyntaxHighlighter::languageFile(const QString& languageKey)
{
    const auto& files = languageFiles();
    if (auto it = files.find(languageKey); it != files.end())
        return *it;
    return std::nullopt;
}

std::optional<QString> SyntaxHighlighter::styleClassOf(const QString& element)
{
    // Returns the class painted for an element, for instance "link" for "url", and nothing for one
    // without a row, such as "symbol".
    for (int i = 0; i < int(std::size(kElementClasses)); ++i)
        if (element == QLatin1String(kElementClasses[i].element))
            return classAt(i);
    return std::nullopt;
}

QString SyntaxHighlighter::dataDirectory()
{
    // The copying runs once, on the first call, and later calls return the same path.
    static const QString directory = [] {
        // Removed when the process ends; written by nobody else (created with owner-only rights).
        static QTemporaryDir folder;
        if (!folder.isValid()) {
            qCWarning(lcHighlight) << "no folder for the language files";
            return QString();
        }
        // The library opens its language files by path in the file system and cannot read Qt
        // resources, so they are written out first.
        const QDir resources(QStringLiteral(":/varnel/highlight"));
        // One failed copy does not stop the others; that language then fails to load in mainState
        // and stays untagged.
        for (const QString& name : resources.entryList(QDir::Files))
            if (!QFile::copy(resources.filePath(name), folder.filePath(name)))
                qCWarning(lcHighlight).noquote()
                    << QStringLiteral("language file %1 not written").arg(name);
        return folder.path();
    }();
    return directory;
}

} // namespace varnel
