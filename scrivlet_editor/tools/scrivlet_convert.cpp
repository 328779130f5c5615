// scrivlet-convert: turns a document read from standard input into another form on standard
// output, through the editor's own codecs.
//
//   scrivlet-convert --from html|md|json --to json|html < input > output

#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "scrivlet/core/document.h"
#include "scrivlet/core/type_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace scrivlet;

namespace {

// The usage check in main exits with 2, a failure to read, decode or write with 1, and a finished
// conversion with 0.
constexpr int usageError = 2;
constexpr int conversionError = 1;

int fail(const QString& message, int code)
{
    QTextStream(stderr) << "scrivlet-convert: " << message << '\n';
    return code;
}

// Any `from` other than html or md is taken as JSON, so main checks the name first. The JSON
// branch gives nullopt and fills `error` when the text is not a stored document; the html and md
// branches leave `error` alone.
std::optional<Document> read(const QString& from, const QByteArray& input, QString& error)
{
    if (from == QLatin1String("html"))
        return htmlToDocument(QString::fromUtf8(input));
    if (from == QLatin1String("md"))
        return markdownToDocument(QString::fromUtf8(input));
    try {
        return Document::fromJsonText(input);
    } catch (const TypeError& e) {
        error = QStringLiteral("not a stored document: ") + e.message();
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scrivlet-convert"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a document from standard input to standard output: HTML or "
                       "Markdown to the stored document JSON, the JSON to HTML."));
    parser.addHelpOption();
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("Form of the input: html, md or json."),
                                  QStringLiteral("form"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Form of the output: json or html."),
                                QStringLiteral("form"));
    parser.addOption(from);
    parser.addOption(to);
    // Answers --help and unknown options itself and ends the process there, so the checks below
    // see only options the parser knows.
    parser.process(app);

    const QString source = parser.value(from);
    const QString target = parser.value(to);
    // An option left out has an empty value, which is in neither list, so both are required.
    // Markdown is accepted as input only: `--to md` ends here with exit code 2.
    if (!QStringList{"html", "md", "json"}.contains(source) ||
        !QStringList{"json", "html"}.contains(target) || !parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("usage: scrivlet-convert --from html|md|json --to json|html"),
                    usageError);

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read standard input"), conversionError);
    QString error;
    // The whole input is read and decoded before standard output is opened, so a failed decoding
    // writes nothing there.
    const std::optional<Document> document = read(source, in.readAll(), error);
    if (!document)
        return fail(error, conversionError);

    // Equal forms on both sides still go through Document, so html to html gives the codec's own
    // writing of the input.
    const QByteArray output = target == QLatin1String("json") ? document->toJsonText()
                                                              : documentToHTML(*document).toUtf8();
    QFile out;
    // The closing newline counts too: 10 bytes of output must report 11 written.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(output + '\n') != output.size() + 1)
        return fail(QStringLiteral("cannot write standard output"), conversionError);
    return 0;
}
