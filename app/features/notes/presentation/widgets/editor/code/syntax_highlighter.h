#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnel {

// One piece of a parse: a style class ("keyword", "string", …; none for untagged text) and its
// text. The texts of a parse, in order, join to exactly the text parsed.
struct HighlightNode {
    std::optional<QString> styleClass;
    QString text;
    bool operator==(const HighlightNode&) const = default;
};

// The syntax colouring of the code block, by GNU source-highlight. It highlights line by line
// and keeps each line's start state (the current state and the state stack), so that after an
// edit it works only from the first changed line up to the first later line whose text and
// start state are unchanged; the result always equals a parse of the whole text. A line of more
// than 1,000 bytes stays untagged (the rules' work grows with the square of its length). One
// highlighter serves one block; it runs on the interface thread.
class SyntaxHighlighter
{
public:
    SyntaxHighlighter();
    ~SyntaxHighlighter();
    SyntaxHighlighter(const SyntaxHighlighter&) = delete;
    SyntaxHighlighter& operator=(const SyntaxHighlighter&) = delete;

    // The parse of `text` with the rules of `languageKey`. An unknown key, or rules that fail
    // on the text, give the whole text as one untagged node (none for the empty text).
    [[nodiscard]] std::vector<HighlightNode> highlight(const QString& text,
                                                       const QString& languageKey);
    // Lines the last call ran through the rules (benchmarks and tests watch it).
    [[nodiscard]] int lastHighlightedLines() const;

    // The language file a key uses ("bash" gives "sh.lang"); none for keys without rules.
    [[nodiscard]] static std::optional<QString> languageFile(const QString& languageKey);
    // The folder the language files are read from: the embedded files written once to a
    // private temporary folder.
    [[nodiscard]] static QString dataDirectory();
    // The style class of a source-highlight element ("preproc" gives "meta"); none for elements
    // left untagged (symbol, cbracket, normal, …).
    [[nodiscard]] static std::optional<QString> styleClassOf(const QString& element);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace varnel
