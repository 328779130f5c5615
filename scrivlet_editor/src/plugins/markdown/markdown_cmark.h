#pragma once

#include "plugins/markdown/markdown_node.h"
#include "scrivlet/core/node.h"

#include <optional>

struct cmark_node;
struct cmark_parser;

namespace scrivlet {

// Markdown text parsed by cmark-gfm with the extensions the decoders use; the tree lives as
// long as this object.
class CmarkDocument
{
public:
    explicit CmarkDocument(const QString& markdown);
    CmarkDocument(const CmarkDocument&) = delete;
    CmarkDocument& operator=(const CmarkDocument&) = delete;
    ~CmarkDocument();

    [[nodiscard]] cmark_node* root() const { return m_root; }

private:
    cmark_parser* m_parser = nullptr;
    cmark_node* m_root = nullptr;
};

// Whether a code span holds a "$…$" formula rather than code.
[[nodiscard]] bool isFormulaCode(cmark_node* code);

// The element tree of a parsed document (see parseMarkdownTree).
[[nodiscard]] MarkdownNodes markdownTreeOf(cmark_node* document, int maxDepth = 256);

// The blocks the built-in block parsers make of a parsed document, built straight from cmark's
// nodes. None when the document holds something this reading leaves to the element tree
// (raw "<u>", footnotes, unknown node kinds, very deep nesting) or while the fine log is on;
// the caller then goes through markdownTreeOf.
[[nodiscard]] std::optional<NodeList> directMarkdownBlocks(cmark_node* document);

} // namespace scrivlet
