/*
 * Builds and paints an editor block holding source code, on top of the general text block. The
 * node is the single source: its text passes through a decorator that swaps the rich text's run
 * for a coloured one, and its language attribute also feeds the chip in the header. User actions
 * go the other way, as a transaction on the node or a copy to the clipboard, never by changing the
 * view directly. Layout stores the frame rectangle, which painting and block geometry then read,
 * so an empty frame means there is nothing to show. The coloured run is cached under everything it
 * depends on.
 */
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/widgets/alert_dialogs.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/code/code_theme.h"
#include "features/notes/presentation/widgets/editor/code/language_selector.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "service/editor_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

using scrivlet::TextSpan;
using scrivlet::TextStyle;

const std::string kLanguageKey = "language";
constexpr int kCopyIconSize = 16;
constexpr int kFrameRadius = 8;

// The header's copy button: a 16-pixel copy icon with 8 pixels of space on its right.
class CopyButton : public QWidget
{
public:
    CopyButton(std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent), m_onPressed(std::move(onPressed))
    {
        setObjectName(QStringLiteral("copyButton"));
        setToolTip(QStringLiteral("Copy code"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The widget is 24 wide but the icon fills only the left 16; a click on the 8 spare pixels
        // counts too, since the release is tested against the whole rectangle.
        setFixedSize(kCopyIconSize + 8, kCopyIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        AppIcons::contentCopy.paint(painter, QRectF(0, 0, kCopyIconSize, kCopyIconSize),
                                    kCopyIconSize, AppColorsContext::colors(this).textMuted);
    }
    // Accepting the press keeps it from the block below, which would take it as a click in the
    // text, and makes this widget the receiver of the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Releasing outside the button cancels the copy.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onPressed)
            m_onPressed();
    }

private:
    std::function<void()> m_onPressed;
};

// Depth first, a span's own text before its children's, which is the order in which they are read.
QString plainTextOf(const TextSpan& span)
{
    QString text = span.text;
    for (const auto& child : span.children)
        text += plainTextOf(child);
    return text;
}

} // namespace

CodeBlockComponentWidget::CodeBlockComponentWidget(
    scrivlet::NodePtr node, scrivlet::EditorService* service,
    scrivlet::BlockComponentConfiguration configuration, double textScale)
    : TextBlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_textScale(textScale)
{
    // The guarded pointer matters because the menu answers long after the tap, when the block may
    // already be deleted.
    m_languageSelector = new LanguageSelector(
        _language(),
        [self = QPointer(this)](const QString& key) {
            if (self)
                self->changeLanguage(key);
        },
        this);
    m_copyButton = new CopyButton(
        [self = QPointer(this)] {
            if (self)
                self->copyCode();
        },
        this);
}

QString CodeBlockComponentWidget::_language() const
{
    // A value of another type than string counts as absent, since get would throw on it.
    const auto* value = node()->attributesRef().find(kLanguageKey);
    if (!value || !value->is_string())
        return QStringLiteral("text");
    return QString::fromStdString(value->get<std::string>());
}

Brightness CodeBlockComponentWidget::brightness() const
{
    return AppColorsContext::theme(this).brightness;
}

TextStyle CodeBlockComponentWidget::baseStyle() const
{
    TextStyle style;
    style.fontFamily = AppTextStyles::code().font.family();
    // A scale of 1.5 gives a font size of 21.
    style.fontSize = 14 * m_textScale;
    style.color = AppColorsContext::colors(this).textPrimary;
    style.height = 1.5;
    return style;
}

std::optional<TextStyle> CodeBlockComponentWidget::_getThemeStyle(const QString& styleClass) const
{
    return CodeTheme::styleOf(styleClass, brightness());
}

std::vector<TextSpan>
CodeBlockComponentWidget::_convertNodes(const std::vector<HighlightNode>& nodes,
                                        const TextStyle& inherited) const
{
    // An untagged piece takes the inherited style from the run around it; a tagged one carries
    // the class's style merged over it, made once for each class.
    std::vector<std::pair<QString, std::optional<TextStyle>>> merged;
    // The reference points into the vector and holds only until the next class is added, so
    // callers copy the style at once.
    auto styleOf = [&](const QString& styleClass) -> const std::optional<TextStyle>& {
        for (const auto& [name, style] : merged)
            if (name == styleClass)
                return style;
        const auto themed = _getThemeStyle(styleClass);
        merged.emplace_back(styleClass,
                            themed ? std::optional(inherited.combine(*themed)) : std::nullopt);
        return merged.back().second;
    };
    std::vector<TextSpan> spans;
    spans.reserve(nodes.size());
    for (const auto& node : nodes)
        spans.push_back(
            TextSpan{node.text, node.styleClass ? styleOf(*node.styleClass) : std::nullopt, {}});
    return spans;
}

TextSpan CodeBlockComponentWidget::_syntaxHighlightDecorator(const TextSpan& span)
{
    // The rich text hands each run of the text here before the run of the whole block; only
    // the whole block's run is coloured, and it replaces the runs.
    if (!span.text.isEmpty() && span.children.empty())
        return span;
    const TextStyle base = baseStyle();
    // Every input of the colouring belongs in the key; one left out would leave a stale run on
    // screen. The colour can be dereferenced because baseStyle sets it.
    CacheKey key{plainTextOf(span), _language(), m_textScale, brightness(), base.color->rgba()};
    if (m_cache && m_cache->key == key)
        return m_cache->run;
    ++m_colouringCount;
    TextSpan run;
    // Plain text needs no children, so the highlighter is not asked at all.
    if (key.language == QLatin1String("text")) {
        run = TextSpan{key.plain, base, {}};
    } else {
        run.style = base;
        run.children = _convertNodes(m_highlighter.highlight(key.plain, key.language), base);
    }
    // Both locals are moved from here, so the result is read back from the cache.
    m_cache = Cache{std::move(key), std::move(run)};
    return m_cache->run;
}

scrivlet::ScrivletRichText::Inputs CodeBlockComponentWidget::richTextInputs()
{
    scrivlet::ScrivletRichText::Inputs inputs;
    inputs.placeholderText = QStringLiteral(" ");
    inputs.textDirection = Qt::LeftToRight;
    inputs.textSpanDecorator = [self = QPointer(this)](const TextSpan& span) {
        return self ? self->_syntaxHighlightDecorator(span) : span;
    };
    return inputs;
}

void CodeBlockComponentWidget::rebuildContent()
{
    TextBlockComponentWidget::rebuildContent();
    // This is how a language change reaches the chip, whether it came from the menu or from
    // elsewhere. Setting it does not call changeLanguage back, so no second transaction follows.
    m_languageSelector->setLanguage(_language());
}

int CodeBlockComponentWidget::headerHeight() const
{
    // The chip is at least 24 high (16 for the icon, 4 above and below), so the header is at least
    // 36.
    return std::max(m_languageSelector->sizeHint().height(), kCopyIconSize) + 2 * headerPadding;
}

QMargins CodeBlockComponentWidget::textPadding() const
{
    // Border, header and divider above the text; the text itself 12 in from the frame.
    const int side = 1 + textInset;
    // With a header of 36 the top is 8 + 1 + 36 + 1 + 12 = 58, the bottom 12 + 1 + 8 = 21 and each
    // side 13. The divider in paintEvent is placed by the same sums, so change both together.
    return {side, outerMargin + 1 + headerHeight() + 1 + textInset, side,
            textInset + 1 + outerMargin};
}

int CodeBlockComponentWidget::layoutContent(int width)
{
    // A node without a delta takes no height, and the emptied frame stops painting and makes
    // getBlockRect return an empty rectangle.
    const bool shown = bool(node()->delta());
    m_languageSelector->setVisible(shown);
    m_copyButton->setVisible(shown);
    if (!shown) {
        m_frame = {};
        return 0;
    }
    const int height = TextBlockComponentWidget::layoutContent(width);
    // The outer margins lie outside the frame: a height of 100 gives a frame from 8 down with a
    // height of 84.
    m_frame = QRect(0, outerMargin, width, height - 2 * outerMargin);
    const int headerTop = outerMargin + 1;
    const QSize chip = m_languageSelector->sizeHint();
    m_languageSelector->setGeometry(1 + headerPadding, headerTop + headerPadding, chip.width(),
                                    chip.height());
    const int header = headerHeight();
    // At a width of 600 the button starts at 600 - 1 - 6 - 24 = 569. With a header of 36 its top
    // is 9 + (36 - 16) / 2 = 19.
    m_copyButton->move(width - 1 - headerPadding - m_copyButton->width(),
                       headerTop + (header - m_copyButton->height()) / 2);
    return height;
}

QColor CodeBlockComponentWidget::caretColor() const
{
    return AppColorsContext::colors(this).primary;
}

QColor CodeBlockComponentWidget::textSelectionColor() const
{
    return AppColorsContext::colors(this).editorSelection;
}

QRectF CodeBlockComponentWidget::getBlockRect(bool shiftWithBaseOffset) const
{
    if (m_frame.isEmpty())
        return {};
    // Without the shift the rectangle has the frame's size but starts at the origin.
    return shiftWithBaseOffset ? QRectF(m_frame) : QRectF(QPointF(), QSizeF(m_frame.size()));
}

void CodeBlockComponentWidget::paintEvent(QPaintEvent* event)
{
    if (m_frame.isEmpty())
        return;
    {
        const auto& colors = AppColorsContext::colors(this);
        // The frames of a theme animation change the colours without restyling: a run coloured
        // for other colours is made anew.
        if (m_cache && (m_cache->key.brightness != brightness() ||
                        m_cache->key.textColor != colors.textPrimary.rgba()))
            markDirty();
        // The enclosing braces end this painter before the base class paints, as a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // A one-pixel pen is centred on its path, so the half-pixel inset makes the straight edges
        // cover whole pixels and stay inside the frame.
        frame.addRoundedRect(QRectF(m_frame).adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius,
                             kFrameRadius);
        painter.fillPath(frame, colors.surface);
        painter.setPen(QPen(colors.surfaceLighter, 1));
        painter.drawPath(frame);
        // For a header of 36 this is 8 + 1 + 36 = 45, which leaves the 12 pixels of inset between
        // the line and the text at 58.
        const int dividerY = m_frame.top() + 1 + headerHeight();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(m_frame.left() + 1, dividerY, m_frame.width() - 2, 1),
                         colors.surfaceLighter);
    }
    TextBlockComponentWidget::paintEvent(event);
}

void CodeBlockComponentWidget::changeEvent(QEvent* event)
{
    TextBlockComponentWidget::changeEvent(event);
    // A theme switch restyles the window: the run is coloured again before the next paint.
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) &&
        m_copyButton)
        markDirty();
}

void CodeBlockComponentWidget::changeLanguage(const QString& key)
{
    // Neither the chip nor the cache is touched here; both follow from the node when the content
    // is rebuilt.
    auto transaction = editorState().transaction();
    transaction.updateNode(node(), scrivlet::Attributes{{kLanguageKey, key.toStdString()}});
    editorState().apply(transaction);
}

void CodeBlockComponentWidget::copyCode()
{
    // A node without a delta puts an empty string on the clipboard.
    const auto delta = node()->delta();
    scrivlet::ScrivletClipboard::setData(delta ? delta->toPlainText() : QString());
    showTransientMessage(this, QStringLiteral("Code copied to clipboard"), 1000);
}

scrivlet::BlockComponentWidget*
CodeBlockComponentBuilder::build(const scrivlet::BlockComponentContext& context)
{
    // The scale is handed over once; changing the builder's field later affects only blocks built
    // after that.
    return new CodeBlockComponentWidget(context.node, context.service, configuration, textScale);
}

} // namespace varnel
