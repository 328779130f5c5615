#pragma once

// What each of the editor library's fuzz targets does with one input. The fuzz entry points and
// the tests that replay the seed corpora and the findings share these, so a finding fails the
// normal test run the way it failed under the fuzzer.

#include "fuzz_replay.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "plugins/markdown/markdown_block_parsers.h"
#include "scrivlet/core/document.h"
#include "scrivlet/core/type_error.h"

#include <QByteArrayView>
#include <QString>

namespace scrivlet::fuzz {

// Every node visited, and the stored form read back to the same stored form: what the editor
// saves, it must load again unchanged.
inline void walkAndSave(const Document& document)
{
    NodeIterator walk(document.root());
    while (walk.moveNext()) {
        if (const auto delta = walk.current()->delta())
            (void)delta->toPlainText();
    }
    const QByteArray saved = document.toJsonText();
    const Document reloaded = Document::fromJsonText(saved);
    require(reloaded.toJsonText() == saved, "a saved document loads to the same stored form");
}

inline void htmlInput(QByteArrayView bytes)
{
    const Document document = htmlToDocument(QString::fromUtf8(bytes));
    (void)documentToHTML(document);
    walkAndSave(document);
}

inline void markdownInput(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const Document document = markdownToDocument(text);
    require(document.toJsonText() ==
                DocumentMarkdownDecoder(defaultMarkdownParsers()).convert(text).toJsonText(),
            "the direct reading gives the element tree's document");
    (void)documentToHTML(document);
    walkAndSave(document);
}

inline void documentJsonInput(QByteArrayView bytes)
{
    try {
        const Document document = Document::fromJsonText(bytes);
        (void)documentToHTML(document);
        walkAndSave(document);
    } catch (const TypeError&) {
        // Refused as a whole, which is what a malformed stored document must get.
    }
}

} // namespace scrivlet::fuzz
