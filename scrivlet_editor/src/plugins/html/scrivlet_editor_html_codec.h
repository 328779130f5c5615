#pragma once

#include "plugins/html/document_html_decoder.h"
#include "plugins/html/document_html_encoder.h"

namespace scrivlet {

// The two-way codec between documents and HTML text.
class ScrivletEditorHTMLCodec
{
public:
    explicit ScrivletEditorHTMLCodec(HTMLNodeParsers encodeParsers = {},
                                     HtmlElementDecoders elementDecoders = {});

    [[nodiscard]] DocumentHTMLDecoder decoder() const { return DocumentHTMLDecoder(m_decoders); }
    [[nodiscard]] const DocumentHTMLEncoder& encoder() const { return m_encoder; }

private:
    HtmlElementDecoders m_decoders;
    DocumentHTMLEncoder m_encoder;
};

// HTML text (as it arrives on the clipboard) to a document of standard blocks; never fails.
[[nodiscard]] Document htmlToDocument(const QString& html);
// The document as an HTML fragment; `customParsers` go before the built-in ones.
[[nodiscard]] QString documentToHTML(const Document& document,
                                     const HTMLNodeParsers& customParsers = {});

} // namespace scrivlet
