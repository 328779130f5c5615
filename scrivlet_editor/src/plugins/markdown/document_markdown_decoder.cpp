/*
 * Converts Markdown text to a document by reformatting images, parsing, and offering each
 * top-level node to the block parsers in order. With no custom parsers, markdownToDocument first
 * tries to build the blocks straight from the parsed nodes and goes through the element tree only
 * when that gives no result.
 */
#include "plugins/markdown/document_markdown_decoder.h"

#include "infra/pure/scrivlet_editor_log.h"
#include "plugins/markdown/markdown_block_parsers.h"
#include "plugins/markdown/markdown_cmark.h"
#include "plugins/markdown/markdown_tree_parser.h"

#include <QRegularExpression>

namespace scrivlet {

DocumentMarkdownDecoder::DocumentMarkdownDecoder(CustomMarkdownParsers parsers)
    : m_parsers(std::move(parsers))
{}

QString DocumentMarkdownDecoder::_formatMarkdown(const QString& markdown)
{
    // Matches an image on the line right after text: "text\n![a](u)" becomes "text\n\n![a](u)".
    // The blank line ends the paragraph, so the image gets one of its own.
    static const QRegularExpression afterLine(
        QStringLiteral(R"(([^\n])\n!\[([^\]]*)\]\(([^)]+)\))"));
    // Matches an image after text on the same line: "see ![a](u)" becomes "see \n\n![a](u)".
    static const QRegularExpression inLine(QStringLiteral(R"(([^\n])!\[([^\]]*)\]\(([^)]+)\))"));
    if (!markdown.contains(QLatin1String("![")))
        return markdown; // no image syntax at all
    QString text = markdown;
    text.replace(afterLine, QStringLiteral("\\1\n\n![\\2](\\3)"));
    text.replace(inLine, QStringLiteral("\\1\n\n![\\2](\\3)"));
    return text;
}

namespace {
Document documentOf(const NodeList& blocks)
{
    Document document = Document::blank(false);
    if (!blocks.empty())
        document.insert(Path{0}, blocks);
    return document;
}
} // namespace

Document DocumentMarkdownDecoder::convert(const QString& markdown) const
{
    return convertTree(parseMarkdownTree(_formatMarkdown(markdown)));
}

Document DocumentMarkdownDecoder::convertTree(const MarkdownNodes& nodes) const
{
    NodeList blocks;
    blocks.reserve(nodes.size());
    for (const auto& node : nodes) {
        for (auto& block : _parseNode(*node))
            blocks.push_back(std::move(block));
    }
    return documentOf(blocks);
}

NodeList DocumentMarkdownDecoder::_parseNode(const MarkdownNode& node) const
{
    // The whole parser list is passed along so that a parser can convert child nodes with it. A
    // node that no parser takes adds no block.
    for (const auto& parser : m_parsers) {
        NodeList blocks = parser->transform(node, m_parsers);
        if (!blocks.empty())
            return blocks;
    }
    const auto& log = ScrivletEditorLog::editor();
    // The level check spares building the node's text when it would not be logged.
    if (log.isLoggable(ScrivletEditorLog::fineLevel))
        log.debug(QStringLiteral("empty result from node: ") + node.toString() +
                  QStringLiteral(", text: ") + node.textContent());
    return {};
}

Document markdownToDocument(const QString& markdown, const CustomMarkdownParsers& markdownParsers)
{
    if (markdownParsers.empty()) {
        // Formats the text here because convertTree() does not. The parsed document stays alive
        // for both routes, which read from its root, so the text is parsed once.
        const CmarkDocument parsed(DocumentMarkdownDecoder::_formatMarkdown(markdown));
        // An empty list still counts as a result; only nullopt leads to the tree route.
        if (const std::optional<NodeList> blocks = directMarkdownBlocks(parsed.root()))
            return documentOf(*blocks);
        return DocumentMarkdownDecoder(defaultMarkdownParsers())
            .convertTree(markdownTreeOf(parsed.root()));
    }
    CustomMarkdownParsers parsers = markdownParsers;
    for (const auto& parser : defaultMarkdownParsers())
        parsers.push_back(parser);
    const ScrivletEditorMarkdownCodec codec(std::move(parsers));
    return codec.decoder().convert(markdown);
}

} // namespace scrivlet
