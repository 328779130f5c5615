#pragma once

#include "plugins/markdown/markdown_node.h"

namespace scrivlet {

// Markdown text to a tree by CommonMark with the GitHub Flavored extensions (tables,
// strikethrough, task lists, extended autolinks, footnotes, inline HTML), plus text between
// single dollar signs as "formula" elements and "<u>…</u>" on one line as "u" elements.
// Subtrees deeper than `maxDepth` are flattened to their text.
[[nodiscard]] MarkdownNodes parseMarkdownTree(const QString& markdown, int maxDepth = 256);

} // namespace scrivlet
