/*
 * Ties the HTML decoder and encoder together behind one codec object and offers a one-call
 * function for each direction, each of which builds a codec for that call.
 */
#include "plugins/html/scrivlet_editor_html_codec.h"

namespace scrivlet {

ScrivletEditorHTMLCodec::ScrivletEditorHTMLCodec(HTMLNodeParsers encodeParsers,
                                                 HtmlElementDecoders elementDecoders)
    : m_decoders(std::move(elementDecoders)), m_encoder(std::move(encodeParsers))
{}

Document htmlToDocument(const QString& html)
{
    const ScrivletEditorHTMLCodec codec;
    return codec.decoder().convert(html);
}

QString documentToHTML(const Document& document, const HTMLNodeParsers& customParsers)
{
    // Works on a copy because the built-in parsers are appended to it.
    HTMLNodeParsers parsers = customParsers;
    for (const auto& parser : defaultHTMLNodeParsers())
        parsers.push_back(parser);
    const ScrivletEditorHTMLCodec codec(std::move(parsers));
    return codec.encoder().convert(document);
}

} // namespace scrivlet
