// libFuzzer entry: every input goes through both decoders and back out as HTML.
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    scrivlet::Document html = scrivlet::htmlToDocument(text);
    scrivlet::Document md = scrivlet::markdownToDocument(text);
    (void)scrivlet::documentToHTML(html);
    (void)scrivlet::documentToHTML(md);
    return 0;
}
