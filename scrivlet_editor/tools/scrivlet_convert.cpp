// scrivlet-convert --from html|md|json --to json|html: converts standard input for checking
// conversions by hand.
#include "core/document.h"
#include "core/type_error.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

using namespace scrivlet;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString from;
    QString to;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--from"))
            from = args[++i];
        else if (args[i] == QLatin1String("--to"))
            to = args[++i];
    }
    const bool fromOk = from == QLatin1String("html") || from == QLatin1String("md") ||
                        from == QLatin1String("json");
    const bool toOk = to == QLatin1String("json") || to == QLatin1String("html");
    if (!fromOk || !toOk) {
        std::fprintf(stderr, "usage: scrivlet-convert --from html|md|json --to json|html\n");
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read standard input\n");
        return 1;
    }
    const QByteArray bytes = input.readAll();
    try {
        Document document =
            from == QLatin1String("json")
                ? Document::fromJsonText(bytes)
                : (from == QLatin1String("md") ? markdownToDocument(QString::fromUtf8(bytes))
                                               : htmlToDocument(QString::fromUtf8(bytes)));
        const QByteArray out =
            to == QLatin1String("json") ? document.toJsonText() : documentToHTML(document).toUtf8();
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        std::fputc('\n', stdout);
    } catch (const TypeError& e) {
        std::fprintf(stderr, "invalid document JSON: %s\n", e.what());
        return 1;
    }
    return 0;
}
