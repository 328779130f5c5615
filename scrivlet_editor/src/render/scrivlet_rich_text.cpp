#include "render/scrivlet_rich_text.h"

#include "core/attribute_numbers.h"

#include "core/scrivlet_rich_text_keys.h"
#include "infra/pure/color_extension.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <cmath>

namespace scrivlet {

namespace {

QColor toQColor(const ScrivletColor& c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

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

bool isTrue(const Attributes& attributes, const std::string& key)
{
    const Json* value = attributes.find(key);
    return value && value->is_boolean() && value->get<bool>();
}

Qt::Alignment toQtAlignment(TextAlign align, Qt::LayoutDirection direction)
{
    switch (align) {
    case TextAlign::left:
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
        // A line feed in a block's text (Shift+Enter, a code block's lines) breaks the line;
        // QTextLayout breaks only at the line separator, which takes the same one unit.
        const qsizetype from = text.size();
        text += span.text;
        for (qsizetype i = from; i < text.size(); ++i) {
            if (span.inlinePainter)
                text[i] = kPaintedRunFiller;
            else if (text[i] == QLatin1Char('\n'))
                text[i] = QChar::LineSeparator;
        }
        if (span.inlinePainter || span.pointerHandler)
            specialRuns.push_back({range.start, range.length, int(formats.size()) - 1,
                                   span.inlinePainter, span.pointerHandler});
    }
    for (const auto& child : span.children)
        flatten(child, style, base, text, formats, specialRuns);
}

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
    if (font == m_baseFont)
        return;
    m_baseFont = font;
    m_dirty = true;
}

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
    if (isTrue(a, "transparent"))
        style.color = QColor(0, 0, 0, 0);
    return style;
}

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
        offset += int(insert.text.size());
    }
    return parent;
}

TextSpan ScrivletRichText::adjustTextSpan(const TextSpan& span, const TextStyleConfiguration& c)
{
    if (span.style || span.children.empty())
        return span;
    double maxHeight = 0;
    double maxFontSize = 0;
    visitStyles(span, maxHeight, maxFontSize);
    if (maxHeight == 0 || maxFontSize == 0)
        return span;
    TextSpan copy = span;
    TextStyle style = c.text;
    style.height = maxHeight;
    style.fontSize = maxFontSize;
    copy.style = style;
    return copy;
}

std::unique_ptr<ScrivletRichText::Paragraph>
ScrivletRichText::buildParagraph(const TextSpan& span, qreal width, bool singleLine,
                                 QString* textOut) const
{
    const auto& c = m_style->textStyleConfiguration;
    const double scale = m_style->textScaleFactor;
    TextStyle rootStyle = c.text;
    rootStyle.height = c.lineHeight;
    if (const auto* first = firstStyle(span))
        rootStyle = rootStyle.combine(*first);
    if (span.style)
        rootStyle = rootStyle.combine(*span.style);
    if (rootStyle.fontSize && scale != 1)
        rootStyle.fontSize = *rootStyle.fontSize * scale;

    QString text;
    QList<QTextLayout::FormatRange> formats;
    TextStyle inherited;
    if (span.style)
        inherited = *span.style;
    auto paragraph = std::make_unique<Paragraph>();
    flatten(span, inherited, m_baseFont, text, formats, paragraph->specialRuns);
    if (scale != 1) {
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
        format.setFontLetterSpacing(room / run.length - filler);
        // The painter draws the whole run: no line of the text's own runs under or through it.
        format.setFontUnderline(false);
        format.setFontStrikeOut(false);
    }
    const QFont rootFont = rootStyle.font(m_baseFont);
    if (singleLine && !text.isEmpty()) {
        const QFont runFont = formats.isEmpty() ? rootFont : formats.first().format.font();
        const QString elided = QFontMetricsF(runFont).elidedText(text, Qt::ElideRight, width);
        if (elided != text) {
            text = elided;
            for (auto& range : formats)
                range.length = qMin(range.length, int(text.size()) - range.start);
        }
    }

    auto& layout = paragraph->layout;
    layout.setText(text);
    layout.setFont(rootFont);
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(m_inputs.textDirection);
    option.setAlignment(toQtAlignment(m_inputs.textAlign, m_inputs.textDirection));
    option.setWrapMode(singleLine ? QTextOption::NoWrap
                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);

    // The strut: every line box is at least the tallest run's size times its height factor, the
    // extra split evenly above and below (or proportionally to ascent and descent).
    const double strut =
        rootStyle.fontSize.value_or(rootFont.pixelSize() > 0 ? rootFont.pixelSize() : 16) *
        rootStyle.height.value_or(1.0);
    qreal y = 0;
    qreal lastBottomLeading = 0;
    int lineIndex = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(width, 1));
        const qreal natural = line.height();
        const qreal extra = qMax<qreal>(0, strut - natural);
        qreal top = extra / 2;
        qreal bottom = extra / 2;
        if (c.leadingDistribution == TextStyleConfiguration::LeadingDistribution::proportional &&
            natural > 0) {
            top = extra * line.ascent() / natural;
            bottom = extra - top;
        }
        if (lineIndex == 0 && !c.applyHeightToFirstAscent)
            top = 0;
        y += top;
        line.setPosition(QPointF(0, y));
        y += natural + bottom;
        lastBottomLeading = bottom;
        ++lineIndex;
        if (singleLine)
            break;
    }
    layout.endLayout();
    if (lineIndex > 0 && !c.applyHeightToLastDescent)
        y -= lastBottomLeading;
    paragraph->height = y;
    if (textOut)
        *textOut = text;
    return paragraph;
}

void ScrivletRichText::build()
{
    const auto delta = m_node->delta();
    std::vector<TextInsert> inserts;
    m_hasOperations = false;
    m_plainText.clear();
    if (delta) {
        m_hasOperations = !delta->isEmpty();
        for (const auto& op : *delta)
            if (const auto* insert = std::get_if<TextInsert>(&op))
                inserts.push_back(*insert);
    }
    const auto& c = m_style->textStyleConfiguration;

    TextSpan parent = getTextSpan(*m_node, inserts, *m_style, m_inputs.textSpanDecorator);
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
    m_text = buildParagraph(parent, m_width, false, &m_plainText);

    // A block with text shows an emptied hint: no second layout is needed for it.
    m_placeholder.reset();
    if (m_hasOperations) {
        m_height = m_text->height;
        m_naturalWidth = 0;
        for (int i = 0; i < m_text->layout.lineCount(); ++i)
            m_naturalWidth = std::max(m_naturalWidth, m_text->layout.lineAt(i).naturalTextWidth());
        ++m_layoutCount;
        return;
    }
    TextStyle placeholderStyle = c.text;
    placeholderStyle.height = c.lineHeight;
    TextSpan placeholder{m_inputs.placeholderText, placeholderStyle, {}};
    if (m_inputs.placeholderTextSpanDecorator)
        placeholder = m_inputs.placeholderTextSpanDecorator(placeholder);
    placeholder = adjustTextSpan(placeholder, c);
    if (m_hasOperations)
        placeholder.text.clear();
    m_placeholder = buildParagraph(placeholder, m_width, true, nullptr);

    m_height = std::max(m_text->height, m_placeholder->height);
    m_naturalWidth = 0;
    for (int i = 0; i < m_text->layout.lineCount(); ++i)
        m_naturalWidth = std::max(m_naturalWidth, m_text->layout.lineAt(i).naturalTextWidth());
    ++m_layoutCount;
}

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

qreal ScrivletRichText::maxIntrinsicWidth()
{
    if (m_dirty || !m_text)
        layout(m_width > 0 ? m_width : 1);
    if (m_maxIntrinsicWidth)
        return *m_maxIntrinsicWidth;
    const QTextLayout& wrapped = m_text->layout;
    QTextLayout unwrapped(wrapped.text(), wrapped.font());
    unwrapped.setFormats(wrapped.formats());
    QTextOption option = wrapped.textOption();
    option.setWrapMode(QTextOption::NoWrap);
    unwrapped.setTextOption(option);
    qreal widest = 0;
    unwrapped.beginLayout();
    for (QTextLine line = unwrapped.createLine(); line.isValid(); line = unwrapped.createLine()) {
        line.setLineWidth(1e6); // no wrapping: a hard break alone ends a line
        widest = std::max(widest, line.naturalTextWidth());
    }
    unwrapped.endLayout();
    m_maxIntrinsicWidth = widest;
    return widest;
}

qreal ScrivletRichText::firstLineHeight() const
{
    if (!m_text || m_text->layout.lineCount() == 0)
        return 0;
    const QTextLine line = m_text->layout.lineAt(0);
    return line.y() + line.height();
}

int ScrivletRichText::textLength() const
{
    if (m_text)
        return int(m_plainText.size());
    const auto delta = m_node->delta();
    return delta ? int(delta->length()) : 0;
}

void ScrivletRichText::paint(QPainter& painter, const QPointF& origin) const
{
    if (!m_text)
        return;
    if (!m_hasOperations && m_placeholder)
        m_placeholder->layout.draw(&painter, origin);
    QList<QTextLayout::FormatRange> composing;
    if (m_composing) {
        const int length = int(m_plainText.size());
        const int start = std::clamp(m_composing->first, 0, length);
        const int end = std::clamp(m_composing->second, start, length);
        if (end > start) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setFontUnderline(true);
            composing << range;
        }
    }
    m_text->layout.draw(&painter, origin, composing);
    for (const auto& run : m_text->specialRuns) {
        if (!run.painter)
            continue;
        const auto rects = runRects(*m_text, run.start, run.start + run.length);
        if (rects.empty())
            continue;
        run.painter->paint(painter, rects.front().translated(origin), run.font,
                           m_hoveredSpan == run.start);
    }
}

std::vector<QRectF> ScrivletRichText::runRects(const Paragraph& paragraph, int start, int end)
{
    std::vector<QRectF> rects;
    const auto& layout = paragraph.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int from = std::max(start, line.textStart());
        const int to = std::min(end, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        const qreal x1 = line.cursorToX(from);
        const qreal x2 = line.cursorToX(to);
        rects.emplace_back(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    }
    return rects;
}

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

std::shared_ptr<const InlineSpanPainter> ScrivletRichText::inlinePainterAt(int offset) const
{
    if (!m_text)
        return nullptr;
    for (const auto& run : m_text->specialRuns)
        if (run.painter && offset >= run.start && offset < run.start + run.length)
            return run.painter;
    return nullptr;
}

std::shared_ptr<SpanPointerHandler> ScrivletRichText::hoveredHandler() const
{
    if (!m_text || !m_hoveredSpan)
        return nullptr;
    for (const auto& run : m_text->specialRuns)
        if (run.start == *m_hoveredSpan)
            return run.handler;
    return nullptr;
}

bool ScrivletRichText::setHoveredSpan(std::optional<int> start)
{
    if (m_hoveredSpan == start)
        return false;
    m_hoveredSpan = start;
    return true;
}

int ScrivletRichText::offsetAt(const QPointF& local) const
{
    if (!m_text)
        return -1;
    const auto& layout = m_text->layout;
    const int count = layout.lineCount();
    if (count == 0)
        return 0;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        // Each line owns the band down to the next line's top.
        const qreal bottom = i + 1 < count ? layout.lineAt(i + 1).y() : line.y() + line.height();
        best = i;
        if (local.y() < bottom)
            break;
    }
    return layout.lineAt(best).xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
}

std::optional<std::pair<QPointF, qreal>> ScrivletRichText::caretPoint(const Paragraph& p,
                                                                      int offset)
{
    const auto& layout = p.layout;
    if (layout.lineCount() == 0)
        return std::nullopt;
    const int n = qBound(0, offset, int(layout.text().size()));
    QTextLine line = layout.lineForTextPosition(n);
    if (!line.isValid())
        line = layout.lineAt(layout.lineCount() - 1);
    const qreal x = line.cursorToX(n);
    return std::make_pair(QPointF(x, line.y()), line.height());
}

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
            placeholderPoint.rx() += m_placeholder->layout.lineCount() > 0
                                         ? m_placeholder->layout.lineAt(0).naturalTextWidth()
                                         : 0;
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
    if (placeholderHeight)
        height = std::max(textHeight.value_or(0), *placeholderHeight);
    const QPointF point = m_hasOperations ? textPoint : placeholderPoint;
    return QRectF(std::max<qreal>(0, point.x() - 1), point.y(), 2, height.value_or(16));
}

std::optional<std::pair<int, int>>
ScrivletRichText::textSelectionFromEditorSelection(const Selection& selection,
                                                   const Path& path) const
{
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
    if (m_text && from != to) {
        const auto& layout = m_text->layout;
        const int a = std::min(from, to);
        const int b = std::max(from, to);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int s = std::max(a, lineStart);
            const int e = std::min(b, lineEnd);
            if (s >= e)
                continue;
            const qreal x1 = line.cursorToX(s);
            const qreal x2 = line.cursorToX(e);
            rects.emplace_back(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
        }
    }
    if (!rects.empty())
        return rects;
    if (selection.isCollapsed())
        return {QRectF(0, 0, 0, m_text ? m_height : 0)};
    const auto caret = caretRect(from);
    const qreal height = caret ? caret->height() : (m_text ? m_height : 0);
    const QPointF point = caret ? QPointF(caret->x(), caret->y()) : QPointF();
    return {QRectF(point, QSizeF(2, height))};
}

std::pair<int, int> ScrivletRichText::wordBoundary(int offset) const
{
    if (!m_text)
        return {-1, -1};
    const QString& text = m_plainText;
    const int n = qBound(0, offset, int(text.size()));
    if (text.isEmpty())
        return {0, 0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(n);
    int start = n;
    int end = n;
    if (n < text.size()) {
        start = finder.isAtBoundary() ? n : int(finder.toPreviousBoundary());
        finder.setPosition(n);
        end = int(finder.toNextBoundary());
    } else {
        start = int(finder.toPreviousBoundary());
    }
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(text.size());
    return {start, end};
}

} // namespace scrivlet
