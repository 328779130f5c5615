/*
 * Compares what the HTML and Markdown decoders produce with stored JSON. checkGoldenFolder pairs
 * each input with the ".json" file of the same base name and runs the decoder it is handed. The
 * texts are compared, so key order counts.
 */
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "scrivlet/core/document.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Each input file next to its expected stored JSON.
void checkGoldenFolder(const QString& folder, const QString& suffix,
                       const std::function<Document(const QString&)>& decode)
{
    const QDir dir(QStringLiteral(SCRIVLET_TEST_DATA_DIR "/codecs/") + folder);
    const auto inputs = dir.entryList({QStringLiteral("*") + suffix}, QDir::Files);
    // A missing folder also lists as empty and would otherwise pass unnoticed.
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& name : inputs) {
        SCOPED_TRACE(name.toStdString());
        const QString input = QString::fromUtf8(readFile(dir.filePath(name)));
        QString expectedName = name;
        expectedName.chop(suffix.size());
        const QByteArray expected = readFile(dir.filePath(expectedName + QStringLiteral(".json")));
        // Trimming lets the stored file end in a line break.
        EXPECT_EQ(decode(input).toJsonText().toStdString(), expected.trimmed().toStdString());
    }
}
} // namespace

TEST(CodecGoldenTest, HtmlToDocument)
{
    checkGoldenFolder(QStringLiteral("html"), QStringLiteral(".html"), htmlToDocument);
}

TEST(CodecGoldenTest, MarkdownToDocument)
{
    // The lambda is needed because markdownToDocument has a further, optional parameter.
    checkGoldenFolder(QStringLiteral("md"), QStringLiteral(".md"),
                      [](const QString& text) { return markdownToDocument(text); });
}
