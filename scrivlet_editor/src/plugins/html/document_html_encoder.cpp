/*
 * Walks the root's direct children, finds a parser for each by block type and joins the resulting
 * strings; nested blocks are converted by the parsers, which receive the same list.
 */
#include "plugins/html/document_html_encoder.h"

namespace scrivlet {

DocumentHTMLEncoder::DocumentHTMLEncoder(HTMLNodeParsers parsers) : m_parsers(std::move(parsers)) {}

QString DocumentHTMLEncoder::convert(const Document& document) const
{
    QString result;
    for (const auto& child : document.root()->children()) {
        const HTMLNodeParser* parser = findHTMLNodeParser(m_parsers, child->type());
        if (!parser)
            continue;
        result += parser->transformNodeToHTMLString(*child, m_parsers);
    }
    return result;
}

} // namespace scrivlet
