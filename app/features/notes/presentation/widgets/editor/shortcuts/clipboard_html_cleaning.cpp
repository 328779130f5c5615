#include "features/notes/presentation/widgets/editor/shortcuts/clipboard_html_cleaning.h"

#include <QRegularExpression>

#include <algorithm>

namespace varnel {

namespace {

constexpr auto caseInsensitive = QRegularExpression::CaseInsensitiveOption;

// A cell's opening tag with its colspan: the tag name (1), the attributes before (2) and after (4)
// the span (3). The attribute groups stop at ">" so that they never reach into a neighbouring
// cell, and the word boundary keeps "<thead>" and "<tdx>" out.
const QRegularExpression& colspanCellOpener()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(<(td|th)\b([^>]*?)colspan\s*=\s*["']?(\d+)["']?([^>]*)>)"),
        caseInsensitive);
    return pattern;
}

const QRegularExpression& cellCloser()
{
    static const QRegularExpression pattern(QStringLiteral("</(?:td|th)>"), caseInsensitive);
    return pattern;
}

const QRegularExpression& styleOpener()
{
    static const QRegularExpression pattern(QStringLiteral("<style[^>]*>"), caseInsensitive);
    return pattern;
}

const QRegularExpression& styleCloser()
{
    static const QRegularExpression pattern(QStringLiteral("</style>"), caseInsensitive);
    return pattern;
}

const QRegularExpression& customElementTag()
{
    static const QRegularExpression pattern(
        QStringLiteral("</?[a-z][a-z0-9]*(?:-[a-z0-9]+)+[^>]*>"), caseInsensitive);
    return pattern;
}

const QRegularExpression& semanticBlockTag()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(/?)(article|header|footer|main|nav|aside|figure|figcaption|time|details|"
                       "summary|address|dialog|template|slot|picture|caption|colgroup|col|tfoot|"
                       "form|fieldset|legend)(\\s[^>]*)?>"),
        caseInsensitive);
    return pattern;
}

const QRegularExpression& tableSectionTag()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(?:thead|tbody|tfoot)[^>]*>|</(?:thead|tbody|tfoot)>"), caseInsensitive);
    return pattern;
}

// Browsers read a larger span as this one; it also bounds what one cell can grow into.
constexpr int maxColspan = 1000;

// Replaces each span from an `opener` match to the first `closer` match after it, as a global
// replace of "opener(.*?)closer" (dot matching line ends) would. Once an opener has no closer
// after it, no later one has either: the scan stops there, so unclosed tags cost one pass.
template <typename Replace>
QString replaceSpans(const QString& text, const QRegularExpression& opener,
                     const QRegularExpression& closer, Replace replace)
{
    QString out;
    qsizetype copied = 0;
    for (;;) {
        const auto open = opener.match(text, copied);
        if (!open.hasMatch())
            break;
        const auto close = closer.match(text, open.capturedEnd());
        if (!close.hasMatch())
            break;
        if (out.isEmpty())
            out.reserve(text.size());
        out += QStringView(text).mid(copied, open.capturedStart() - copied);
        replace(
            out, open,
            QStringView(text).mid(open.capturedEnd(), close.capturedStart() - open.capturedEnd()));
        copied = close.capturedEnd();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString _expandTableColspans(const QString& html)
{
    if (!html.contains(QLatin1String("colspan"), Qt::CaseInsensitive))
        return html;
    return replaceSpans(html, colspanCellOpener(), cellCloser(),
                        [](QString& out, const QRegularExpressionMatch& cell, QStringView content) {
                            const QStringView tag = cell.capturedView(1);
                            const auto closeTag = [&] {
                                out += QLatin1String("</");
                                out += tag;
                                out += u'>';
                            };
                            out += u'<';
                            out += tag;
                            out += cell.capturedView(2);
                            out += cell.capturedView(4);
                            out += u'>';
                            out += content;
                            closeTag();
                            bool ok = false;
                            const int span = cell.capturedView(3).toInt(&ok);
                            for (int i = 1; i < (ok ? std::min(span, maxColspan) : 1); ++i) {
                                out += u'<';
                                out += tag;
                                out += u'>';
                                closeTag();
                            }
                        });
}

QString _stripStyleBlocks(const QString& html)
{
    QString text = replaceSpans(html, styleOpener(), styleCloser(),
                                [](QString&, const QRegularExpressionMatch&, QStringView) {});
    // A fragment cut out of a page can begin inside a style sheet.
    const qsizetype close = text.indexOf(QLatin1String("</style>"), 0, Qt::CaseInsensitive);
    if (close >= 0) {
        const qsizetype open = text.indexOf(QLatin1String("<style"), 0, Qt::CaseInsensitive);
        if (open < 0 || open > close)
            text.remove(0, close + qsizetype(sizeof("</style>") - 1));
    }
    return text;
}

QString _normalizeHtmlForScrivlet(const QString& html)
{
    QString text = _stripStyleBlocks(_expandTableColspans(html));
    text.remove(customElementTag());
    text.replace(semanticBlockTag(), QStringLiteral("<\\1div\\3>"));
    text.remove(tableSectionTag());
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.startsWith(QLatin1String("<a ")) || trimmed.startsWith(QLatin1String("<a>")))
        return QStringLiteral("<p>") + text + QStringLiteral("</p>");
    return text;
}

} // namespace varnel
