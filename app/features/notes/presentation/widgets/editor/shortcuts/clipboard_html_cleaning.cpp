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

// The texts below are matched many times over: their UTF-16 is checked (and mended) once, not at
// every match.
QString checkedUtf16(const QString& html)
{
    return html.isValidUtf16() ? html : QString::fromUtf8(html.toUtf8());
}

QRegularExpressionMatch matchFrom(const QRegularExpression& pattern, const QString& checked,
                                  qsizetype from)
{
    return pattern.match(checked, from, QRegularExpression::NormalMatch,
                         QRegularExpression::DontCheckSubjectStringMatchOption);
}

// Every match of `pattern` (which never matches empty text) replaced by what `replace` appends.
// Built in one pass: QString::replace would move the rest of the text at every match.
template <typename Replace>
QString replaceMatches(const QString& checked, const QRegularExpression& pattern, Replace replace)
{
    QString out;
    qsizetype copied = 0;
    for (auto match = matchFrom(pattern, checked, 0); match.hasMatch();
         match = matchFrom(pattern, checked, copied)) {
        if (copied == 0)
            out.reserve(checked.size());
        out += QStringView(checked).mid(copied, match.capturedStart() - copied);
        replace(out, match);
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return checked;
    out += QStringView(checked).mid(copied);
    return out;
}

QString removeMatches(const QString& checked, const QRegularExpression& pattern)
{
    return replaceMatches(checked, pattern, [](QString&, const QRegularExpressionMatch&) {});
}

// Replaces each span from an `opener` match to the first `closer` match after it, as a global
// replace of "opener(.*?)closer" (dot matching line ends) would. Once an opener has no closer
// after it, no later one has either: the scan stops there, so unclosed tags cost one pass.
template <typename Replace>
QString replaceSpans(const QString& checked, const QRegularExpression& opener,
                     const QRegularExpression& closer, Replace replace)
{
    QString out;
    qsizetype copied = 0;
    for (;;) {
        const auto open = matchFrom(opener, checked, copied);
        if (!open.hasMatch())
            break;
        const auto close = matchFrom(closer, checked, open.capturedEnd());
        if (!close.hasMatch())
            break;
        if (copied == 0)
            out.reserve(checked.size());
        out += QStringView(checked).mid(copied, open.capturedStart() - copied);
        replace(out, open,
                QStringView(checked).mid(open.capturedEnd(),
                                         close.capturedStart() - open.capturedEnd()));
        copied = close.capturedEnd();
    }
    if (copied == 0)
        return checked;
    out += QStringView(checked).mid(copied);
    return out;
}

QString expandColspans(const QString& checked)
{
    if (!checked.contains(QLatin1String("colspan"), Qt::CaseInsensitive))
        return checked;
    return replaceSpans(checked, colspanCellOpener(), cellCloser(),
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

QString stripStyles(const QString& checked)
{
    QString text = replaceSpans(checked, styleOpener(), styleCloser(),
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

} // namespace

QString _expandTableColspans(const QString& html)
{
    return expandColspans(checkedUtf16(html));
}

QString _stripStyleBlocks(const QString& html)
{
    return stripStyles(checkedUtf16(html));
}

QString _normalizeHtmlForScrivlet(const QString& html)
{
    QString text =
        removeMatches(stripStyles(expandColspans(checkedUtf16(html))), customElementTag());
    // The name becomes div; the closing slash (1) and the attributes (3) stay.
    text = replaceMatches(text, semanticBlockTag(),
                          [](QString& out, const QRegularExpressionMatch& tag) {
                              out += u'<';
                              out += tag.capturedView(1);
                              out += QLatin1String("div");
                              out += tag.capturedView(3);
                              out += u'>';
                          });
    text = removeMatches(text, tableSectionTag());
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.startsWith(QLatin1String("<a ")) || trimmed.startsWith(QLatin1String("<a>")))
        return QStringLiteral("<p>") + text + QStringLiteral("</p>");
    return text;
}

} // namespace varnel
