/*
 * Turns a JSON string into coloured, selectable text in a read-only text view and lays a copy
 * button over it. setJson stores the string and calls render, which has the highlighter cut it
 * into nodes, maps those to styled runs through convertHighlight and debugViewClassStyle, and
 * writes the runs into the document with a cursor. The button only emits copyRequested, so the
 * owner does the copying. Rendering needs a theme: a text set without one is kept and drawn by a
 * later setJson or restyle.
 */
#include "features/notes/presentation/widgets/editor/note_debug_view.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/icon_button.h"

#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace varnel {

std::optional<HighlightStyle> debugViewClassStyle(const QString& className)
{
    // The lambda runs once, on the first call; later calls only look up the finished table.
    static const QHash<QString, HighlightStyle> table = [] {
        QHash<QString, HighlightStyle> t;
        const auto colour = [&t](std::initializer_list<const char*> classes, QColor color,
                                 std::optional<int> weight = std::nullopt) {
            for (const char* c : classes) {
                t.insert(QString::fromLatin1(c), HighlightStyle{color, weight, false});
            }
        };
        colour({"subst"}, QColor(0xAA, 0xAA, 0xAA));
        colour({"section"}, QColor(Qt::white), 700);
        colour({"comment", "quote", "meta"}, QColor(0x44, 0x44, 0x44));
        colour({"string", "symbol", "bullet", "regexp"}, QColor(0xFF, 0xCC, 0x33));
        colour({"number", "addition"}, QColor(0x00, 0xCC, 0x66));
        colour({"built_in", "builtin-name", "literal", "type", "template-variable", "attribute",
                "link"},
               QColor(0x32, 0xAA, 0xEE));
        colour({"keyword", "selector-tag", "name", "selector-id", "selector-class"},
               QColor(0x66, 0x44, 0xAA));
        colour({"title", "variable", "deletion", "template-tag"}, QColor(0xBB, 0x11, 0x66));
        // These three entries leave the colour unset, so render gives them the theme's primary
        // text colour and changes only weight or slant.
        t.insert(QStringLiteral("doctag"), HighlightStyle{std::nullopt, 700, false});
        t.insert(QStringLiteral("strong"), HighlightStyle{std::nullopt, 700, false});
        t.insert(QStringLiteral("emphasis"), HighlightStyle{std::nullopt, std::nullopt, true});
        return t;
    }();
    const auto it = table.constFind(className);
    if (it == table.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::vector<HighlightRun> convertHighlight(const std::vector<HighlightNode>& nodes)
{
    std::vector<HighlightRun> runs;
    for (const auto& piece : nodes) {
        // An empty piece would insert nothing, so it is dropped and there can be fewer runs than
        // nodes.
        if (piece.text.isEmpty()) {
            continue;
        }
        const auto style = piece.styleClass ? debugViewClassStyle(*piece.styleClass) : std::nullopt;
        runs.push_back({piece.text, style.value_or(HighlightStyle{})});
    }
    return runs;
}

NoteDebugView::NoteDebugView(QWidget* parent)
    : QWidget(parent), m_text(new QTextEdit(this)),
      m_copy(new IconButton(
          AppIcons::contentCopy, 20,
          [](const AppColors&) { return AppColors::withOpacity(Qt::white, 0.7); }, this))
{
    setObjectName(QStringLiteral("debugView"));
    m_text->setObjectName(QStringLiteral("debugJson"));
    m_text->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own and would leave out
    // selection by keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->document()->setDocumentMargin(16);
    // The text view stays transparent so that the background filled in paintEvent shows through
    // it.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    m_copy->setObjectName(QStringLiteral("copyJsonButton"));
    m_copy->setToolTip(QStringLiteral("Copy JSON"));
    // The text view is a sibling that covers the whole widget, so the button has to lie above it
    // to be seen and clicked.
    m_copy->raise();
    connect(m_copy, &QAbstractButton::clicked, this, &NoteDebugView::copyRequested);
}

QWidget* NoteDebugView::copyButton() const
{
    return m_copy;
}

void NoteDebugView::setJson(const QString& json)
{
    // The same text is skipped only if the document holds something. After a call that found no
    // theme the document is still empty, and a repeat of that text must get through to render.
    if (json == m_json && !m_text->document()->isEmpty()) {
        return;
    }
    m_json = json;
    render();
}

void NoteDebugView::render()
{
    if (!AppColorsContext::hasTheme(this)) {
        return;
    }
    const auto& colors = AppColorsContext::colors(this);
    const QFont base = AppTextStyles::codeSmall().font;
    // The caret takes the palette's text colour; every run sets its own colour.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, colors.primary);
    m_text->setPalette(palette);

    auto* document = m_text->document();
    document->clear();
    document->setDefaultFont(base);
    QTextCursor cursor(document);
    QTextBlockFormat block;
    block.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
    // A cleared document still has one block, which insertBlock does not create, so its format is
    // set here.
    cursor.setBlockFormat(block);
    for (const auto& run :
         convertHighlight(m_highlighter.highlight(m_json, QStringLiteral("json")))) {
        QTextCharFormat format;
        format.setFont(base);
        format.setForeground(run.style.color.value_or(colors.textPrimary));
        if (run.style.weight) {
            format.setFontWeight(*run.style.weight);
        }
        format.setFontItalic(run.style.italic);
        // Each line keeps the block format (the line height) of the first.
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        // A break goes between pieces, not after them: a run of "{", a newline and two spaces
        // gives two pieces and one new block. A run without a newline gives one piece and
        // continues the current line.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                cursor.insertBlock(block);
            }
            cursor.insertText(lines[i], format);
        }
    }
    m_text->moveCursor(QTextCursor::Start);
}

void NoteDebugView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_text->setGeometry(rect());
    // Keeps the button 16 px from the top and right edges: at width 400 a button 36 wide starts at
    // 400 - 16 - 36 = 348.
    m_copy->move(width() - 16 - m_copy->width(), 16);
}

void NoteDebugView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColorsContext::colors(this).editorBackground);
}

} // namespace varnel
