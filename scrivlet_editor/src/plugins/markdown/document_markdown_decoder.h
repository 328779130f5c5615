#pragma once

#include "plugins/markdown/custom_markdown_parser.h"
#include "scrivlet/core/document.h"

namespace scrivlet {

// Markdown text to a document of standard blocks through an ordered list of block parsers.
class DocumentMarkdownDecoder
{
public:
    explicit DocumentMarkdownDecoder(CustomMarkdownParsers parsers);

    [[nodiscard]] Document convert(const QString& markdown) const;
    // The document of an element tree made by parseMarkdownTree.
    [[nodiscard]] Document convertTree(const MarkdownNodes& nodes) const;

    // Puts images that follow other text on their own lines.
    [[nodiscard]] static QString _formatMarkdown(const QString& markdown);

private:
    [[nodiscard]] NodeList _parseNode(const MarkdownNode& node) const;

    CustomMarkdownParsers m_parsers;
};

// Decode-only codec from Markdown text to documents.
class ScrivletEditorMarkdownCodec
{
public:
    explicit ScrivletEditorMarkdownCodec(CustomMarkdownParsers parsers)
        : m_decoder(std::move(parsers))
    {}
    [[nodiscard]] const DocumentMarkdownDecoder& decoder() const { return m_decoder; }

private:
    DocumentMarkdownDecoder m_decoder;
};

// `markdownParsers` go before the built-in block parsers. Without any, the document is built
// straight from the parser's nodes where it can be (the same document as through the tree).
[[nodiscard]] Document markdownToDocument(const QString& markdown,
                                          const CustomMarkdownParsers& markdownParsers = {});

} // namespace scrivlet
