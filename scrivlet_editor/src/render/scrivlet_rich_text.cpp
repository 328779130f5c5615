/*
 * Turns a node's delta into laid-out text and answers geometry questions about it. layout() calls
 * build() when inputs, font or width changed; build() makes a span tree, which buildParagraph()
 * flattens to one string with format ranges, splits at hard breaks into segments and lays out with
 * one QTextLayout per segment. Segments that an edit left alone are taken over from the previous
 * paragraph. Painting, hit testing, carets, selections and word bounds read that result and
 * convert between offsets in the whole text and offsets in a segment, so segment starts and tops
 * must stay in order.
 */
#include "render/scrivlet_rich_text.h"

#include "scrivlet/core/attribute_numbers.h"

#include "infra/pure/color_extension.h"
#include "infra/pure/text_compare.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace scrivlet {

namespace {

QColor toQColor(const ScrivletColor& c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// Gives nothing for an absent key, a value that is not a string, or a string tryToColor() rejects,
// so an unusable colour leaves the run's style as it was.
std::optional<QColor> colorValue(const Attributes& attributes, const std::string& key)
{
    const Json* value = attributes.find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto parsed = tryToColor(QString::fromStdString(value->get<std::string>()));
    if (!parsed)
        return std::nullopt;
    return toQColor(*parsed);
}

// Only a JSON boolean counts: an absent key, the string "true" and the number 1 all give false.
bool isTrue(const Attributes& attributes, const std::string& key)
{
    const Json* value = attributes.find(key);
    return value && value->is_boolean() && value->get<bool>();
}

Qt::Alignment toQtAlignment(TextAlign align, Qt::LayoutDirection direction)
{
    switch (align) {
    case TextAlign::left:
        // AlignAbsolute stops Qt from swapping left and right in a right-to-left paragraph, so an
        // explicit side stays on that side.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlign::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlign::center:
        return Qt::AlignHCenter;
    case TextAlign::justify:
        return Qt::AlignJustify;
    case TextAlign::start:
        break;
    }
    // Start follows the text direction.
    return (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// The character that holds a painted run's room: it draws nothing, is one unit like the run's own
// characters, and keeps the run on one line.
constexpr QChar kPaintedRunFiller(0x00A0);

// Walks the span tree depth first, a span's own text before its children, and appends one format
// range per non-empty text. The ranges therefore come out in text order without overlaps, which
// the format comparisons and sliceFormats() rely on.
template <typename SpecialRun>
void flatten(const TextSpan& span, const TextStyle& inherited, const QFont& base, QString& text,
             QList<QTextLayout::FormatRange>& formats, std::vector<SpecialRun>& specialRuns)
{
    const TextStyle style = span.style ? inherited.combine(*span.style) : inherited;
    if (!span.text.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(span.text.size());
        range.format = style.charFormat(base);
        formats.append(range);
        // A painted run's characters only hold its room. Line feeds stay: each ends a segment,
        // which lays it out as the line separator QTextLayout breaks at.
        if (span.inlinePainter)
            text += QString(span.text.size(), kPaintedRunFiller);
        else
            text += span.text;
        // The run remembers the index of its format range, since buildParagraph() later changes
        // that format to reserve the painter's width. Empty spans do not get here, so a run's
        // length is at least 1.
        if (span.inlinePainter || span.pointerHandler)
            specialRuns.push_back({range.start, range.length, int(formats.size()) - 1,
                                   span.inlinePainter, span.pointerHandler});
    }
    for (const auto& child : span.children)
        flatten(child, style, base, text, formats, specialRuns);
}

// Collects the largest height factor and the largest font size below the span, each on its own:
// they may come from different runs. The span's own style is left out because adjustTextSpan()
// calls this only for a root without one.
void visitStyles(const TextSpan& span, double& maxHeight, double& maxFontSize)
{
    for (const auto& child : span.children) {
        if (child.style) {
            if (child.style->height)
                maxHeight = std::max(maxHeight, *child.style->height);
            if (child.style->fontSize)
                maxFontSize = std::max(maxFontSize, *child.style->fontSize);
        }
        visitStyles(child, maxHeight, maxFontSize);
    }
}

// The first styled span in document order: the run whose font an empty paragraph takes.
const TextStyle* firstStyle(const TextSpan& span)
{
    if (span.style)
        return &*span.style;
    for (const auto& child : span.children)
        if (const auto* style = firstStyle(child))
            return style;
    return nullptr;
}

// A hard line break: a line feed (Shift+Enter, a code block's lines) or a separator of its own.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The first hard line break in [from, to), or -1. Line feeds are found fast; the separators are
// looked for only when the text holds any.
qsizetype nextLineBreak(QStringView text, qsizetype from, qsizetype to, bool separators)
{
    if (!separators) {
        const qsizetype at = text.first(to).indexOf(QLatin1Char('\n'), from);
        return at;
    }
    for (qsizetype i = from; i < to; ++i)
        if (isLineBreak(text[i]))
            return i;
    return -1;
}

using FormatRanges = QList<QTextLayout::FormatRange>;

// How many characters from the start take the same format in a and b (ranges in text order), at
// most `limit`; a character outside every range takes none.
int formatsAgreeFromStart(const FormatRanges& a, const FormatRanges& b, int limit)
{
    // Both indexes only move forward, and the position jumps from one range edge to the next
    // instead of going character by character. How the ranges are split does not matter: one range
    // of 5 against ranges of 3 and 2 with the same format steps through 0, 3 and 5 and agrees on
    // all 5.
    qsizetype i = 0;
    qsizetype j = 0;
    int pos = 0;
    while (pos < limit) {
        while (i < a.size() && a[i].start + a[i].length <= pos)
            ++i;
        while (j < b.size() && b[j].start + b[j].length <= pos)
            ++j;
        const bool inA = i < a.size() && a[i].start <= pos;
        const bool inB = j < b.size() && b[j].start <= pos;
        if (inA != inB || (inA && !(a[i].format == b[j].format)))
            return pos;
        // Inside two equal formats the next place where something can change is the nearer range
        // end; outside any range it is the nearer range start. Either lies beyond the current
        // position, so the loop makes progress.
        const int next =
            inA ? std::min(a[i].start + a[i].length, b[j].start + b[j].length)
                : std::min(i < a.size() ? a[i].start : limit, j < b.size() ? b[j].start : limit);
        pos = std::min(next, limit);
    }
    return limit;
}

// The same from the ends of a text of `lengthA` characters and one of `lengthB`.
int formatsAgreeAtEnd(const FormatRanges& a, int lengthA, const FormatRanges& b, int lengthB,
                      int limit)
{
    // Here `t` counts the characters already matched from the end, and `pa` and `pb` are the
    // positions of the next one in each text. With lengths 8 and 9, t = 0 compares character 7
    // with character 8, so texts of different lengths line up at their ends.
    qsizetype i = a.size() - 1;
    qsizetype j = b.size() - 1;
    int t = 0;
    while (t < limit) {
        const int pa = lengthA - 1 - t;
        const int pb = lengthB - 1 - t;
        while (i >= 0 && a[i].start > pa)
            --i;
        while (j >= 0 && b[j].start > pb)
            --j;
        const bool inA = i >= 0 && a[i].start + a[i].length > pa;
        const bool inB = j >= 0 && b[j].start + b[j].length > pb;
        if (inA != inB || (inA && !(a[i].format == b[j].format)))
            return t;
        // Distances are measured from the end of each text, so a range's start is the edge reached
        // last. Ranges starting at 6 of 8 and at 7 of 9 both give 2.
        const int next = inA ? std::min(lengthA - a[i].start, lengthB - b[j].start)
                             : std::min(i >= 0 ? lengthA - (a[i].start + a[i].length) : limit,
                                        j >= 0 ? lengthB - (b[j].start + b[j].length) : limit);
        t = std::min(next, limit);
    }
    return limit;
}

// The ranges of `formats` within [start, start + length), counted from `start`. `from` is the
// first range that may reach that far, moved on for the next, later segment.
FormatRanges sliceFormats(const FormatRanges& formats, qsizetype& from, int start, int length)
{
    FormatRanges slice;
    const int end = start + length;
    // Only ranges that end at or before this segment are passed over. One that runs across a break
    // is kept for the next segment too, which needs the rest of it.
    while (from < formats.size() && formats[from].start + formats[from].length <= start)
        ++from;
    for (qsizetype k = from; k < formats.size() && formats[k].start < end; ++k) {
        // Clips the range to the segment and rebases it. A range over characters 2 to 5 in a
        // segment that starts at 3 becomes start 0, length 3.
        const int s = std::max(start, formats[k].start);
        const int e = std::min(end, formats[k].start + formats[k].length);
        if (s < e)
            slice.append({s - start, e - s, formats[k].format});
    }
    return slice;
}

} // namespace

ScrivletRichText::ScrivletRichText(const Node* node, const EditorStyle* style)
    : m_node(node), m_style(style)
{}

void ScrivletRichText::setInputs(Inputs inputs)
{
    // Decorators are rebuilt by their views on every update, so an update always relayouts.
    m_inputs = std::move(inputs);
    m_dirty = true;
}

void ScrivletRichText::setBaseFont(const QFont& font)
{
    // An equal font keeps the present layout, so setting the same font again costs nothing at the
    // next layout().
    if (font == m_baseFont)
        return;
    m_baseFont = font;
    m_dirty = true;
}

// Attributes are applied in a fixed order and a later one wins where two set the same field. An
// explicit text colour thus beats the link and code colours, and an explicit background beats the
// one from code.
TextStyle ScrivletRichText::applyAttributes(TextStyle style, const Attributes& a,
                                            const TextStyleConfiguration& c)
{
    if (isTrue(a, ScrivletRichTextKeys::bold))
        style = style.combine(c.bold);
    if (isTrue(a, ScrivletRichTextKeys::italic))
        style = style.combine(c.italic);
    if (isTrue(a, ScrivletRichTextKeys::underline))
        style = style.combine(c.underline);
    if (isTrue(a, ScrivletRichTextKeys::strikethrough))
        style = style.combine(c.strikethrough);
    if (const Json* href = a.find(ScrivletRichTextKeys::href); href && href->is_string())
        style = style.combine(c.href);
    if (isTrue(a, ScrivletRichTextKeys::code))
        style = style.combine(c.code);
    if (auto bg = colorValue(a, ScrivletRichTextKeys::backgroundColor))
        style.backgroundColor = bg;
    // Comes after the run's own background so that it covers it.
    if (auto bg = colorValue(a, ScrivletRichTextKeys::findBackgroundColor))
        style.backgroundColor = bg;
    if (auto color = colorValue(a, ScrivletRichTextKeys::textColor))
        style.color = color;
    if (const Json* family = a.find(ScrivletRichTextKeys::fontFamily);
        family && family->is_string())
        style.fontFamily = QString::fromStdString(family->get<std::string>());
    // Only a real number sets the size (an integer is ignored), and only one a font can have.
    if (const Json* size = a.find(ScrivletRichTextKeys::fontSize);
        size && size->is_number_float()) {
        if (const auto pixels = numberInRange(size, 0, maxFontPixelSize))
            style.fontSize = pixels;
    }
    if (isTrue(a, ScrivletRichTextKeys::autoComplete))
        style = style.combine(c.autoComplete);
    // Comes last so that no colour set above shows through; the run still takes its room in the
    // line.
    if (isTrue(a, "transparent"))
        style.color = QColor(0, 0, 0, 0);
    return style;
}

// Makes an unstyled parent with one child span per insert. A run starts from the editor's text
// style and line height, then gets its attributes, then the block decorator; the attribute
// decorator sees the span both before and after that step and its answer is what is used.
TextSpan ScrivletRichText::getTextSpan(const Node& node, const std::vector<TextInsert>& inserts,
                                       const EditorStyle& style,
                                       const SpanDecorator& blockDecorator)
{
    const auto& c = style.textStyleConfiguration;
    TextSpan parent;
    int offset = 0;
    for (const auto& insert : inserts) {
        TextStyle runStyle = c.text;
        runStyle.height = c.lineHeight;
        if (insert.attributes && !insert.attributes->isEmpty())
            runStyle = applyAttributes(runStyle, *insert.attributes, c);
        const TextSpan span{insert.text, runStyle, {}};
        const TextSpan decorated = blockDecorator ? blockDecorator(span) : span;
        if (style.textSpanDecoratorForAttribute)
            parent.children.push_back(
                style.textSpanDecoratorForAttribute(node, offset, insert, span, decorated));
        else
            parent.children.push_back(decorated);
        // Counts UTF-16 units of the inserts passed in, so the offset handed to the attribute
        // decorator matches positions in the flattened text.
        offset += int(insert.text.size());
    }
    return parent;
}

// Gives an unstyled parent the editor's text style with the largest size and height factor found
// among its children. buildParagraph() takes its strut from that, so a run of 16 beside one of 24,
// both with factor 1.5, gets line boxes of at least 24 * 1.5 = 36. A span that already has a
// style, or has no children, comes back unchanged.
TextSpan ScrivletRichText::adjustTextSpan(const TextSpan& span, const TextStyleConfiguration& c)
{
    if (span.style || span.children.empty())
        return span;
    double maxHeight = 0;
    double maxFontSize = 0;
    visitStyles(span, maxHeight, maxFontSize);
    // Zero means that no child set the value, and there is nothing to derive a root style from.
    if (maxHeight == 0 || maxFontSize == 0)
        return span;
    TextSpan copy = span;
    TextStyle style = c.text;
    style.height = maxHeight;
    style.fontSize = maxFontSize;
    copy.style = style;
    return copy;
}

// Returns the stored copy of an equal format. Qt formats share their data implicitly, so ranges
// that get the same copy compare equal without a walk over their properties, which the comparison
// with the previous paragraph does for many ranges.
QTextCharFormat ScrivletRichText::sharedFormat(const QTextCharFormat& format)
{
    for (const auto& known : std::as_const(m_formats))
        if (known == format)
            return known;
    // A block has few distinct formats; an old one that no layout uses any more only costs a
    // comparison.
    if (m_formats.size() >= 64)
        m_formats.removeFirst();
    m_formats.append(format);
    return format;
}

// Flattens the span, reserves room for painted runs, then lays out the segments that cannot be
// taken from `previous`. That paragraph loses its segments when some are reused, so the caller
// must replace it with the result. The result has at least one segment, even for empty text.
std::unique_ptr<ScrivletRichText::Paragraph>
ScrivletRichText::buildParagraph(const TextSpan& span, qreal width, bool singleLine,
                                 QString* textOut, Paragraph* previous)
{
    const auto& c = m_style->textStyleConfiguration;
    const double scale = m_style->textScaleFactor;
    TextStyle rootStyle = c.text;
    rootStyle.height = c.lineHeight;
    // The root style decides the paragraph's font and strut. The first styled run goes over the
    // editor's defaults, and the span's own style goes over both.
    if (const auto* first = firstStyle(span))
        rootStyle = rootStyle.combine(*first);
    if (span.style)
        rootStyle = rootStyle.combine(*span.style);
    if (rootStyle.fontSize && scale != 1)
        rootStyle.fontSize = *rootStyle.fontSize * scale;

    QString text;
    FormatRanges formats;
    TextStyle inherited;
    if (span.style)
        inherited = *span.style;
    auto paragraph = std::make_unique<Paragraph>();
    flatten(span, inherited, m_baseFont, text, formats, paragraph->specialRuns);
    if (scale != 1) {
        // Scaling must come before the painted runs are measured, so that a painter is asked for
        // its size with the scaled font. Rounding is held at 1 pixel or more.
        for (auto& range : formats) {
            QFont f = range.format.font();
            f.setPixelSize(qMax(1, qRound(f.pixelSize() * scale)));
            range.format.setFont(f);
        }
    }
    // A painted run's fillers are spaced out to the painter's width. The spacing only reserves
    // that room: the painter sizes and draws with the run's own font.
    for (auto& run : paragraph->specialRuns) {
        if (!run.painter)
            continue;
        QTextCharFormat& format = formats[run.format].format;
        const QFont font = format.font();
        run.font = font;
        const qreal room = run.painter->size(font, width).width();
        const qreal filler = QFontMetricsF(font).horizontalAdvance(kPaintedRunFiller);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Letter spacing is added to every filler, so the width wanted is divided among them. For
        // a room of 30, 3 characters and a filler 4 wide, the spacing is 30 / 3 - 4 = 6, and 3 *
        // (4 + 6) gives 30 again.
        format.setFontLetterSpacing(room / run.length - filler);
        // The painter draws the whole run: no line of the text's own runs under or through it.
        format.setFontUnderline(false);
        format.setFontStrikeOut(false);
    }
    const QFont rootFont = rootStyle.font(m_baseFont);
    if (singleLine && !text.isEmpty()) {
        // The text is measured with the first run's font alone, which stands for the whole line.
        const QFont runFont = formats.isEmpty() ? rootFont : formats.first().format.font();
        const QString elided = QFontMetricsF(runFont).elidedText(text, Qt::ElideRight, width);
        if (elided != text) {
            text = elided;
            // Eliding shortens the text, so ranges are cut to its new end. A range that starts
            // beyond it gets length 0.
            for (auto& range : formats)
                range.length = qMax(0, qMin(range.length, int(text.size()) - range.start));
        }
    }
    // Has to follow the spacing changes above, because formats are compared with the previous
    // paragraph in their final form.
    for (auto& range : formats)
        range.format = sharedFormat(range.format);

    // The key holds what shapes a line apart from text and formats. If one part differs, such as
    // the width, the old segments may have other line breaks or positions and none are reused.
    LayoutKey& key = paragraph->key;
    key.width = width;
    key.font = rootFont;
    key.direction = m_inputs.textDirection;
    key.alignment = toQtAlignment(m_inputs.textAlign, m_inputs.textDirection);
    key.singleLine = singleLine;
    // The strut: every line box is at least the tallest run's size times its height factor, the
    // extra split evenly above and below (or proportionally to ascent and descent).
    key.strut = rootStyle.fontSize.value_or(rootFont.pixelSize() > 0 ? rootFont.pixelSize() : 16) *
                rootStyle.height.value_or(1.0);
    key.leading = c.leadingDistribution;
    key.heightOnFirstAscent = c.applyHeightToFirstAscent;

    const int length = int(text.size());
    auto& segments = paragraph->segments;
    // The segments of the last layout that a change left as they were: those that end, with
    // their break, before the first changed character, and those that start, after a break,
    // behind the last one. They stay in the last layout's list; the others are taken out.
    std::size_t kept = 0;
    int shift = 0;
    bool reused = false;
    qreal removedHeight = 0;
    qreal oldHeight = 0;
    if (previous && previous->key == key && !singleLine && !previous->segments.empty()) {
        const QString& before = previous->text;
        const int oldLength = int(before.size());
        shift = length - oldLength;
        const int limit = std::min(length, oldLength);
        // A character counts as unchanged only if both its text and its format are. The suffix may
        // use only what the prefix left over: for "aa" turned into "aaa" the prefix takes 2 of 2,
        // so the suffix is 0 and no character is counted twice.
        const int prefix = std::min(int(commonPrefixLength(before, text)),
                                    formatsAgreeFromStart(previous->formats, formats, limit));
        const int suffix = std::min(
            int(commonSuffixLength(before, text, limit - prefix)),
            formatsAgreeAtEnd(previous->formats, oldLength, formats, length, limit - prefix));
        const auto& old = previous->segments;
        // The last old segment is not kept here even when it did not change: it was laid out as
        // the end of the text, without a break, and it may no longer be the end.
        while (kept + 1 < old.size() && old[kept].start + old[kept].length <= prefix)
            ++kept;
        std::size_t from = old.size();
        // The comparison is strict so that the break in front of a kept segment is unchanged too.
        // "ab\ncd\nef" turned into "ab\ncXd\nef" has prefix 4 and suffix 4: the segment at 0
        // stays, the one at 6 stays since 6 > 8 - 4, and the one at 3 is redone. At least one
        // segment is always redone.
        while (from > kept + 1 && old[from - 1].start > oldLength - suffix)
            --from;
        oldHeight = previous->height;
        segments = std::move(previous->segments);
        // The heights are summed before the segments are erased; they are compared with the new
        // ones further down to see whether the tail moved.
        for (std::size_t k = kept; k < from; ++k)
            removedHeight += segments[k].height;
        segments.erase(segments.begin() + qsizetype(kept), segments.begin() + qsizetype(from));
        // Layouts use offsets within their segment, so a kept tail only needs its start moved. In
        // the example above 6 becomes 7.
        for (std::size_t k = kept; k < segments.size(); ++k)
            segments[k].start += shift;
        reused = true;
    }
    const bool hasTail = kept < segments.size();

    // The rest is split at its breaks and laid out.
    const int middleStart = kept == 0 ? 0 : segments[kept - 1].start + segments[kept - 1].length;
    // With the shift applied, the kept tail starts where the changed middle ends in the new text.
    // In the example the middle is characters 3 to 6, "cXd" and its line feed.
    const int middleEnd = hasTail ? segments[kept].start : length;
    const QStringView view(text);
    const QStringView middle = view.sliced(middleStart, middleEnd - middleStart);
    const bool separators = !singleLine && (middle.contains(QChar::LineSeparator) ||
                                            middle.contains(QChar::ParagraphSeparator));
    std::vector<Segment> fresh;
    qsizetype formatIndex = 0;
    int from = middleStart;
    for (;;) {
        // The break belongs to the segment it ends. Text that ends with a break therefore goes
        // round once more and gets an empty last segment: "a\n" gives "a\n" and "", and the caret
        // has a line to stand on after the break.
        const qsizetype at = singleLine ? -1 : nextLineBreak(view, from, middleEnd, separators);
        const int end = at < 0 ? middleEnd : int(at) + 1;
        if (at < 0 && hasTail) {
            // The kept tail starts right after the middle's last break.
            Q_ASSERT(from == middleEnd);
            break;
        }
        Segment segment;
        segment.start = from;
        segment.length = end - from;
        // Only the segment at the very top of the paragraph may drop the space above its first
        // line. A kept tail has at least one segment before it, so its flag stays right.
        segment.first = kept == 0 && fresh.empty();
        segment.formats = sliceFormats(formats, formatIndex, from, end - from);
        QString piece = text.mid(from, end - from);
        // QTextLayout breaks lines at the line separator, not at a line feed. The swap keeps the
        // length, so offsets are the same in the segment and in the paragraph's text.
        if (at >= 0 && piece.back() == QLatin1Char('\n'))
            piece.back() = QChar::LineSeparator;
        const bool last = at < 0 && !hasTail;
        layoutSegment(segment, piece, key, last);
        fresh.push_back(std::move(segment));
        if (at < 0 || (end == middleEnd && hasTail))
            break;
        from = end;
    }
    qreal freshHeight = 0;
    for (const auto& segment : fresh)
        freshHeight += segment.height;
    segments.insert(segments.begin() + qsizetype(kept), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));

    // Tops are recomputed for every segment, kept ones included, since a change of height above
    // moves them all.
    qreal y = 0;
    for (auto& segment : segments) {
        segment.top = y;
        y += segment.height;
        paragraph->naturalWidth = std::max(paragraph->naturalWidth, segment.naturalWidth);
    }
    // The space under the last line is taken off the paragraph only; the segment keeps its full
    // height.
    if (!c.applyHeightToLastDescent)
        y -= segments.back().bottomLeading;
    paragraph->height = y;
    // What looks different from the last layout: the new segments, and when they are not as
    // tall as the ones they replace, everything below them.
    // Runs drawn by painters are redrawn wherever they are: their drawing may change with the
    // same text and room.
    const auto painted = [](const Paragraph& p) {
        return std::any_of(p.specialRuns.begin(), p.specialRuns.end(),
                           [](const SpecialRun& run) { return bool(run.painter); });
    };
    if (reused && !painted(*paragraph) && !painted(*previous)) {
        const qreal top = kept < segments.size() ? segments[kept].top : y;
        // If heights are equal, just the new segments' rows changed. Otherwise the rows reach down
        // to the larger of the old and new heights, so that lines left over below a paragraph that
        // got shorter are covered as well.
        const bool moved = freshHeight != removedHeight || y != oldHeight;
        paragraph->changedRows = {top, moved ? std::max(y, oldHeight) : top + freshHeight};
    }

    paragraph->formats = std::move(formats);
    paragraph->text = text;
    if (textOut)
        *textOut = std::move(text);
    return paragraph;
}

// Lays out one segment and stacks its lines by the strut. With a strut of 24 and a natural line
// height of 19 the extra is 5, so 2.5 goes above and 2.5 below. In a first segment whose first
// line drops its upper space, the lines stand at 0 and 24 and two of them make a height of 45.5.
void ScrivletRichText::layoutSegment(Segment& segment, const QString& text, const LayoutKey& key,
                                     bool last)
{
    auto layout = std::make_unique<QTextLayout>(text, key.font);
    layout->setFormats(segment.formats);
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(key.direction);
    option.setAlignment(key.alignment);
    option.setWrapMode(key.singleLine ? QTextOption::NoWrap
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);

    qreal y = 0;
    qreal bottom = 0;
    int lineIndex = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // A line is never given less than 1 pixel, even when the view has no width yet.
        line.setLineWidth(qMax<qreal>(key.width, 1));
        const qreal natural = line.height();
        // A line taller than the strut keeps its own height: the extra is not allowed to be
        // negative.
        const qreal extra = qMax<qreal>(0, key.strut - natural);
        qreal top = extra / 2;
        bottom = extra / 2;
        if (key.leading == TextStyleConfiguration::LeadingDistribution::proportional &&
            natural > 0) {
            // The proportional split gives the space above the share that the ascent has in the
            // natural height, and the rest goes below.
            top = extra * line.ascent() / natural;
            bottom = extra - top;
        }
        if (segment.first && lineIndex == 0 && !key.heightOnFirstAscent)
            top = 0;
        y += top;
        line.setPosition(QPointF(0, y));
        y += natural + bottom;
        ++lineIndex;
        // A segment ends with the line of its break: the empty line QTextLayout would start
        // after it is the next segment's first.
        if (key.singleLine || (!last && line.textStart() + line.textLength() >= text.size()))
            break;
    }
    layout->endLayout();
    segment.height = y;
    // Holds the space under the last line made, which buildParagraph() subtracts when the
    // paragraph ends with this segment.
    segment.bottomLeading = bottom;
    segment.naturalWidth = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        segment.naturalWidth = std::max(segment.naturalWidth, layout->lineAt(i).naturalTextWidth());
    segment.layout = std::move(layout);
    // The unwrapped width belongs to the old content and is measured again when
    // maxIntrinsicWidth() asks for it.
    segment.maxIntrinsicWidth.reset();
    ++m_segmentLayoutCount;
}

// Finds the last segment that starts at or before the offset. An offset right after a break equals
// the next segment's start and so belongs to that next line, not to the one before the break.
const ScrivletRichText::Segment& ScrivletRichText::segmentAt(const Paragraph& paragraph, int offset)
{
    const auto& segments = paragraph.segments;
    const auto after = std::upper_bound(segments.begin(), segments.end(), offset,
                                        [](int o, const Segment& s) { return o < s.start; });
    return after == segments.begin() ? segments.front() : *(after - 1);
}

// Rebuilds text, placeholder and heights from the node. A node whose delta has no operations also
// gets a placeholder paragraph, and the block is then as tall as the taller of the two.
void ScrivletRichText::build()
{
    const auto delta = m_node->delta();
    std::vector<TextInsert> inserts;
    m_hasOperations = false;
    m_plainText.clear();
    if (delta) {
        m_hasOperations = !delta->isEmpty();
        // Text inserts alone become runs, while the test above counts operations of any kind.
        for (const auto& op : *delta)
            if (const auto* insert = std::get_if<TextInsert>(&op))
                inserts.push_back(*insert);
    }
    const auto& c = m_style->textStyleConfiguration;

    TextSpan parent = getTextSpan(*m_node, inserts, *m_style, m_inputs.textSpanDecorator);
    // The decorator has already run on each insert in getTextSpan(); here it gets the parent as
    // well, and may give it a style.
    if (m_inputs.textSpanDecorator)
        parent = m_inputs.textSpanDecorator(parent);
    if (parent.children.empty() && !parent.style) {
        // An empty block still takes the block's style for its line (a heading's size).
        TextStyle base = c.text;
        base.height = c.lineHeight;
        TextSpan empty{QString(), base, {}};
        if (m_inputs.textSpanDecorator)
            empty = m_inputs.textSpanDecorator(empty);
        parent.style = empty.style;
    }
    parent = adjustTextSpan(parent, c);
    // Must be read before the next line replaces the old paragraph and before the placeholder is
    // reset.
    const bool hadPlaceholder = m_placeholder != nullptr || !m_text;
    m_text = buildParagraph(parent, m_width, false, &m_plainText, m_text.get());
    // When a placeholder was on show, or one is needed now, more changes than the text's own rows,
    // so the partial range is dropped.
    if (hadPlaceholder || !m_hasOperations)
        m_text->changedRows.reset();
    m_naturalWidth = m_text->naturalWidth;

    // A block with text shows an emptied hint: no second layout is needed for it.
    m_placeholder.reset();
    if (m_hasOperations) {
        m_height = m_text->height;
        ++m_layoutCount;
        return;
    }
    TextStyle placeholderStyle = c.text;
    placeholderStyle.height = c.lineHeight;
    TextSpan placeholder{m_inputs.placeholderText, placeholderStyle, {}};
    if (m_inputs.placeholderTextSpanDecorator)
        placeholder = m_inputs.placeholderTextSpanDecorator(placeholder);
    placeholder = adjustTextSpan(placeholder, c);
    // The placeholder is a single line, elided to the width. It gets no previous paragraph, so it
    // is laid out anew each time.
    m_placeholder = buildParagraph(placeholder, m_width, true, nullptr, nullptr);

    m_height = std::max(m_text->height, m_placeholder->height);
    ++m_layoutCount;
}

// Returns the kept height when neither inputs, font nor width changed. A new width rebuilds
// everything, since the layout key of the old segments no longer matches.
qreal ScrivletRichText::layout(qreal width)
{
    if (m_dirty)
        m_maxIntrinsicWidth.reset();
    if (m_dirty || width != m_width) {
        m_width = width;
        build();
        m_dirty = false;
    }
    return m_height;
}

// The width the text would take if only hard breaks ended its lines. It is kept per segment, so
// after an edit just the segments laid out anew are measured, and the widest one gives the result.
qreal ScrivletRichText::maxIntrinsicWidth()
{
    // Segments must exist and match the inputs. Before a first layout there is no width to use,
    // and 1 stands in for it.
    if (m_dirty || !m_text)
        layout(m_width > 0 ? m_width : 1);
    if (m_maxIntrinsicWidth)
        return *m_maxIntrinsicWidth;
    qreal widest = 0;
    for (auto& segment : m_text->segments) {
        if (!segment.maxIntrinsicWidth) {
            const QTextLayout& wrapped = *segment.layout;
            // A second, temporary layout is used so that the wrapped lines on show are not
            // disturbed.
            QTextLayout unwrapped(wrapped.text(), wrapped.font());
            unwrapped.setFormats(segment.formats);
            QTextOption option = wrapped.textOption();
            option.setWrapMode(QTextOption::NoWrap);
            unwrapped.setTextOption(option);
            qreal width = 0;
            unwrapped.beginLayout();
            for (QTextLine line = unwrapped.createLine(); line.isValid();
                 line = unwrapped.createLine()) {
                line.setLineWidth(1e6); // no wrapping: a hard break alone ends a line
                width = std::max(width, line.naturalTextWidth());
            }
            unwrapped.endLayout();
            segment.maxIntrinsicWidth = width;
        }
        widest = std::max(widest, *segment.maxIntrinsicWidth);
    }
    m_maxIntrinsicWidth = widest;
    return widest;
}

// The bottom of the first line, which includes space above it when that line keeps its upper
// leading; 0 before the first layout.
qreal ScrivletRichText::firstLineHeight() const
{
    if (!m_text || m_text->segments.front().layout->lineCount() == 0)
        return 0;
    const QTextLine line = m_text->segments.front().layout->lineAt(0);
    return line.y() + line.height();
}

// After a layout this is the length of the text laid out; before it, the delta is asked instead.
int ScrivletRichText::textLength() const
{
    if (m_text)
        return int(m_plainText.size());
    const auto delta = m_node->delta();
    return delta ? int(delta->length()) : 0;
}

// Draws the placeholder, then the segments that meet the clip, then the painted runs over the room
// their fillers hold. Nothing is drawn before the first layout, and an invalid clip means that the
// whole paragraph is drawn.
void ScrivletRichText::paint(QPainter& painter, const QPointF& origin, const QRectF& clip) const
{
    if (!m_text)
        return;
    if (!m_hasOperations && m_placeholder)
        m_placeholder->segments.front().layout->draw(&painter, origin);
    std::optional<std::pair<int, int>> composing;
    // The composing range may reach past the text, so both ends are clamped, the end to no less
    // than the start. An empty range draws no underline.
    if (m_composing) {
        const int length = int(m_plainText.size());
        const int start = std::clamp(m_composing->first, 0, length);
        const int end = std::clamp(m_composing->second, start, length);
        if (end > start)
            composing = std::pair{start, end};
    }
    // Glyphs may reach a little past their line box (descenders, accents): a line's worth of
    // room around the clip keeps them whole.
    const qreal reach = m_text->key.strut;
    const auto& segments = m_text->segments;
    auto segment = segments.begin();
    // Segments are stacked from top to bottom, so a binary search finds the first one that may be
    // seen, and the loop below ends at the first one under the clip.
    if (clip.isValid())
        segment = std::partition_point(segments.begin(), segments.end(), [&](const Segment& s) {
            return origin.y() + s.top + s.height < clip.top() - reach;
        });
    for (; segment != segments.end(); ++segment) {
        if (clip.isValid() && origin.y() + segment->top > clip.bottom() + reach)
            break;
        // The underline goes in as an extra format for this draw alone. The layout stays as it is,
        // and a range across several segments is cut to each of them.
        QList<QTextLayout::FormatRange> underline;
        if (composing) {
            const int start = std::max(composing->first, segment->start);
            const int end = std::min(composing->second, segment->start + segment->length);
            if (end > start) {
                QTextLayout::FormatRange range;
                range.start = start - segment->start;
                range.length = end - start;
                range.format.setFontUnderline(true);
                underline << range;
            }
        }
        segment->layout->draw(&painter, origin + QPointF(0, segment->top), underline);
    }
    for (const auto& run : m_text->specialRuns) {
        if (!run.painter)
            continue;
        const auto rects = runRects(*m_text, run.start, run.start + run.length);
        if (rects.empty())
            continue;
        // The fillers keep a painted run on one line, so its first rectangle is the box the
        // painter gets.
        const QRectF box = rects.front().translated(origin);
        if (clip.isValid() && !box.intersects(clip.adjusted(0, -reach, 0, reach)))
            continue;
        run.painter->paint(painter, box, run.font, m_hoveredSpan == run.start);
    }
}

// Gives one rectangle for each line that the range [start, end) touches, in the paragraph's
// coordinates; an empty range gives none. A range over a wrapped line's end therefore comes back
// as two rectangles.
std::vector<QRectF> ScrivletRichText::runRects(const Paragraph& paragraph, int start, int end)
{
    std::vector<QRectF> rects;
    if (start >= end)
        return rects;
    const auto& segments = paragraph.segments;
    const Segment& first = segmentAt(paragraph, start);
    // segmentAt() returns a reference into the same vector, so its address gives the index to
    // start from.
    for (auto segment = segments.begin() + (&first - segments.data());
         segment != segments.end() && segment->start < end; ++segment) {
        const QTextLayout& layout = *segment->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int lineStart = segment->start + line.textStart();
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineStart + line.textLength());
            if (from >= to)
                continue;
            // In right-to-left text the later position lies further left, so the smaller x becomes
            // the left edge and the width is taken as an absolute value.
            const qreal x1 = line.cursorToX(from - segment->start);
            const qreal x2 = line.cursorToX(to - segment->start);
            rects.emplace_back(std::min(x1, x2), segment->top + line.y(), std::abs(x2 - x1),
                               line.height());
        }
    }
    return rects;
}

// Tests each handled run line by line, so a link that wraps is not hit in the empty space beside
// its lines.
std::optional<SpanHit> ScrivletRichText::pointerSpanAt(const QPointF& local) const
{
    if (!m_text)
        return std::nullopt;
    for (const auto& run : m_text->specialRuns) {
        if (!run.handler)
            continue;
        for (const QRectF& rect : runRects(*m_text, run.start, run.start + run.length))
            if (rect.contains(local))
                return SpanHit{run.start, run.length, run.handler};
    }
    return std::nullopt;
}

// The run's end is not part of it: a run at 3 of length 2 answers for offsets 3 and 4.
std::shared_ptr<const InlineSpanPainter> ScrivletRichText::inlinePainterAt(int offset) const
{
    if (!m_text)
        return nullptr;
    for (const auto& run : m_text->specialRuns)
        if (run.painter && offset >= run.start && offset < run.start + run.length)
            return run.painter;
    return nullptr;
}

// The hovered run is remembered by its start offset alone and looked up in the present paragraph.
// If no special run starts there after a new layout, the result is null.
std::shared_ptr<SpanPointerHandler> ScrivletRichText::hoveredHandler() const
{
    if (!m_text || !m_hoveredSpan)
        return nullptr;
    for (const auto& run : m_text->specialRuns)
        if (run.start == *m_hoveredSpan)
            return run.handler;
    return nullptr;
}

// Returns whether the value changed; the repaint is left to the caller.
bool ScrivletRichText::setHoveredSpan(std::optional<int> start)
{
    if (m_hoveredSpan == start)
        return false;
    m_hoveredSpan = start;
    return true;
}

// Finds the segment, then the line in it, then the position nearest to x on that line. Points
// above the text use the first line and points below it the last; -1 means that there is no layout
// yet.
int ScrivletRichText::offsetAt(const QPointF& local) const
{
    if (!m_text)
        return -1;
    // Each line owns the band down to the next line's top: the point's line is the last one
    // whose top is at or above it, else the first.
    const auto& segments = m_text->segments;
    auto top = [](const Segment& s) {
        // A segment's first line may stand below the segment's top because of its leading. That
        // space counts to the line above, which is why the line's own y is added.
        return s.top + (s.layout->lineCount() > 0 ? s.layout->lineAt(0).y() : 0);
    };
    auto after = std::partition_point(segments.begin(), segments.end(),
                                      [&](const Segment& s) { return top(s) <= local.y(); });
    const Segment& segment = after == segments.begin() ? segments.front() : *(after - 1);
    const QTextLayout& layout = *segment.layout;
    const int count = layout.lineCount();
    if (count == 0)
        return segment.start;
    const qreal y = local.y() - segment.top;
    int best = 0;
    for (int i = 1; i < count && layout.lineAt(i).y() <= y; ++i)
        best = i;
    const int offset = layout.lineAt(best).xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
    // Past the end of a line that ends with a break, the caret stays before the break (as on the
    // last line of a layout of the whole text): after it is the next line's start.
    const bool lastSegment = &segment == &segments.back();
    // A segment "abc" with its break has length 4, so a click far to the right gives at most 3,
    // the place before the break. In the last segment no break ends the text, so its full length
    // may be returned.
    return segment.start + (lastSegment ? offset : std::min(offset, segment.length - 1));
}

// Gives the top left of the caret and the height of its line, in the paragraph's coordinates. It
// serves the text and the placeholder alike, so the offset is first held within the paragraph it
// is given.
std::optional<std::pair<QPointF, qreal>> ScrivletRichText::caretPoint(const Paragraph& p,
                                                                      int offset)
{
    const Segment& last = p.segments.back();
    const int n = qBound(0, offset, last.start + last.length);
    const Segment& segment = segmentAt(p, n);
    const QTextLayout& layout = *segment.layout;
    if (layout.lineCount() == 0)
        return std::nullopt;
    const int local = qBound(0, n - segment.start, int(layout.text().size()));
    QTextLine line = layout.lineForTextPosition(local);
    if (!line.isValid())
        line = layout.lineAt(layout.lineCount() - 1);
    const qreal x = line.cursorToX(local);
    return std::make_pair(QPointF(x, segment.top + line.y()), line.height());
}

// Gives nothing for an offset outside the text. The text sets the caret's place when the delta has
// operations, otherwise the placeholder does.
std::optional<QRectF> ScrivletRichText::caretRect(int offset) const
{
    const int length = textLength();
    if (offset < 0 || offset > length)
        return std::nullopt;
    std::optional<qreal> placeholderHeight;
    QPointF placeholderPoint;
    if (m_placeholder) {
        if (const auto caret = caretPoint(*m_placeholder, offset)) {
            placeholderHeight = caret->second;
            placeholderPoint = caret->first;
        }
        if (m_inputs.textDirection == Qt::RightToLeft &&
            !m_inputs.placeholderText.trimmed().isEmpty())
            placeholderPoint.rx() += m_placeholder->naturalWidth;
    }
    std::optional<qreal> textHeight;
    QPointF textPoint;
    if (m_text) {
        if (const auto caret = caretPoint(*m_text, offset)) {
            textHeight = caret->second;
            textPoint = caret->first;
        }
    }
    std::optional<qreal> height = textHeight;
    // The taller of the two lines is used, so the caret is not cut short when the placeholder has
    // a larger font than the empty text.
    if (placeholderHeight)
        height = std::max(textHeight.value_or(0), *placeholderHeight);
    const QPointF point = m_hasOperations ? textPoint : placeholderPoint;
    // The 2 pixel wide rectangle is centred on the position, but does not go left of 0. A height
    // of 16 is used when neither paragraph can give one.
    return QRectF(std::max<qreal>(0, point.x() - 1), point.y(), 2, height.value_or(16));
}

// Cuts an editor selection down to this block's own offsets. For a selection from offset 2 in
// block 0 to offset 5 in block 2, block 0 gives 2 to its length, block 1 gives 0 to its length,
// and block 2 gives 0 to 5. A block outside the selection, or one without a delta, gives nothing.
std::optional<std::pair<int, int>>
ScrivletRichText::textSelectionFromEditorSelection(const Selection& selection,
                                                   const Path& path) const
{
    // Normalizing puts the start first, so a selection dragged backwards gives the same range.
    const Selection s = selection.normalized();
    if (path < s.start.path || path > s.end.path)
        return std::nullopt;
    const auto delta = m_node->delta();
    if (!delta)
        return std::nullopt;
    const int length = int(delta->length());
    if (s.start.path == s.end.path) {
        if (s.start.path != path)
            return std::nullopt;
        return std::make_pair(s.start.offset, s.end.offset);
    }
    if (path == s.start.path)
        return std::make_pair(s.start.offset, length);
    if (path == s.end.path)
        return std::make_pair(0, s.end.offset);
    return std::make_pair(0, length);
}

std::vector<QRectF> ScrivletRichText::rectsInSelection(const Selection& selection,
                                                       const Path& path) const
{
    const auto range = textSelectionFromEditorSelection(selection, path);
    if (!range)
        return {};
    std::vector<QRectF> rects;
    const auto [from, to] = *range;
    if (m_text && from != to)
        rects = runRects(*m_text, std::min(from, to), std::max(from, to));
    if (!rects.empty())
        return rects;
    // A collapsed selection gives a rectangle without width and as tall as the block.
    if (selection.isCollapsed())
        return {QRectF(0, 0, 0, m_text ? m_height : 0)};
    // An empty stretch of a longer selection is shown as a strip 2 pixels wide at the caret's
    // place.
    const auto caret = caretRect(from);
    const qreal height = caret ? caret->height() : (m_text ? m_height : 0);
    const QPointF point = caret ? QPointF(caret->x(), caret->y()) : QPointF();
    return {QRectF(point, QSizeF(2, height))};
}

// Gives the start and end of the word at the offset, as offsets in the whole text. In "foo bar"
// offset 5 gives 4 and 7. Without a layout both are -1, and empty text gives 0 and 0.
std::pair<int, int> ScrivletRichText::wordBoundary(int offset) const
{
    if (!m_text)
        return {-1, -1};
    if (m_plainText.isEmpty())
        return {0, 0};
    // No word runs across a hard line break: the break's segment alone is searched.
    const int n = qBound(0, offset, int(m_plainText.size()));
    const Segment& segment = segmentAt(*m_text, n);
    const QString text = segment.layout->text();
    const int local = n - segment.start;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(local);
    int start = local;
    int end = local;
    if (local < text.size()) {
        // An offset that is itself a boundary starts the stretch after it: offset 4 in "foo bar"
        // gives 4 and 7, not the space before.
        start = finder.isAtBoundary() ? local : int(finder.toPreviousBoundary());
        // Looking backwards has moved the finder, so it is put back before it looks for the end.
        finder.setPosition(local);
        end = int(finder.toNextBoundary());
    } else {
        // At the end of the text nothing follows, so the word before is taken: offset 7 in "foo
        // bar" gives 4 and 7. In an empty last segment no boundary is found, and the check below
        // turns -1 into 0.
        start = int(finder.toPreviousBoundary());
    }
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(text.size());
    return {segment.start + start, segment.start + end};
}

} // namespace scrivlet
