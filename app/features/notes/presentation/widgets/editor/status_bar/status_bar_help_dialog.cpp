/*
 * Builds the read-only card of editor shortcuts and opens it in the window's overlay host. The
 * constructor turns the table from `_sections()` into headings and rows once; after that the card
 * changes only in its colours and its size. The small private widgets ask for their theme colours
 * while painting, so a repaint after a theme switch is enough to recolour them. `showHelpDialog`
 * supplies the placement, which measures the scroll body to decide the card's height. The card
 * does not close itself: its button raises `closeRequested`, and `showHelpDialog` ties that signal
 * to the host's removal.
 */
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_help_dialog.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/presentation/widgets/editor/kit/chrome_icons.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_popup.h"
#include "list_and_overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// A key or typed shortcut in Space Mono, in a bordered box.
class ShortcutChip : public QLabel
{
public:
    // The label's size hint comes from this font and these margins, and `paintEvent` draws with
    // the same two, so the box fits its text. Changing the font in one place only would clip or
    // loosen it.
    ShortcutChip(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setObjectName(QStringLiteral("shortcutChip"));
        setFont(AppFonts::font(AppFonts::keypad(), 12));
        setContentsMargins(5, 2, 5, 2);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1-px pen is centred on its path. Moving the path in by half a pixel puts the stroke on
        // whole pixels and keeps its outer half inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(path, colors.surface);
        painter.setPen(QPen(colors.border(), 1));
        painter.drawPath(path);
        painter.setPen(colors.textMuted);
        painter.setFont(font());
        // `contentsRect()` leaves out the 5 and 2 px margins set in the constructor, so the text
        // is centred in the area that the size hint reserved for it.
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

// A fixed square that paints one icon. It keeps the colour role and not a colour, so the role is
// resolved against the current theme at each paint.
class GlyphView : public QWidget
{
public:
    GlyphView(AppIcon icon, int size, ColorRole color, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_icon.paint(painter, rect(), m_size, m_color(AppColorsContext::colors(this)));
    }

private:
    AppIcon m_icon;
    int m_size;
    ColorRole m_color;
};

/// A 1-px line in a theme colour.
class Rule : public QWidget
{
public:
    // Only the height is fixed. The width comes from the layout, so in a row the line needs a
    // stretch factor to fill the space that is left.
    Rule(ColorRole color, QWidget* parent) : QWidget(parent), m_color(std::move(color))
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), m_color(AppColorsContext::colors(this)));
    }

private:
    ColorRole m_color;
};

// Returns a cell of the given width even when there is no text. The empty cell holds its column
// open, so the key and typed chips of different rows stay lined up.
QWidget* chipCell(const std::optional<QString>& text, int width, const QString& name,
                  QWidget* parent)
{
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedSize(width, 22);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    if (text) {
        // The alignment keeps the chip at its own size in the middle of the cell; without it the
        // layout would stretch the border across the full width.
        layout->addWidget(new ShortcutChip(*text, cell), 0, Qt::AlignCenter);
    }
    return cell;
}

/// A label that draws its text in a theme colour when it paints: the theme's style sheet gives
/// every label one text colour, which a palette set on the label cannot change.
class ThemeTextLabel : public QLabel
{
public:
    // The text is drawn with the alignment flags alone: it does not wrap, and markup would appear
    // as typed. Use it for short plain text such as headings.
    ThemeTextLabel(ColorRole color, QWidget* parent) : QLabel(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color(AppColorsContext::colors(this)));
        painter.drawText(contentsRect(), int(alignment()), text());
    }

private:
    ColorRole m_color;
};

/// The title and description of an entry in one wrapping run of text, in the colours of the
/// theme it is painted in.
class EntryText : public QLabel
{
public:
    // Title and description share one rich-text label so that a long description wraps back under
    // the title instead of forming a column of its own. The text is built here already, when a
    // theme can be found, so that the layout can measure it before the first paint.
    EntryText(QString title, QString description, QWidget* parent)
        : QLabel(parent), m_title(std::move(title)), m_description(std::move(description))
    {
        setObjectName(QStringLiteral("entryText"));
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        setFont(AppFonts::font(AppFonts::body(), 13));
        restyle();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The colours are written into the HTML, so the text has to be rebuilt before the base
        // class draws it, or a theme switch would leave the old colours in place.
        restyle();
        QLabel::paintEvent(event);
    }

private:
    void restyle()
    {
        // Without a theme there are no colours to write, and the label keeps the text it has,
        // which is empty after construction. `paintEvent` tries again later.
        if (!AppColorsContext::hasTheme(this)) {
            return;
        }
        const AppColors& colors = AppColorsContext::colors(this);
        // One `arg` call with four strings replaces the markers in a single pass, so a percent
        // sign and digit inside a title would not be taken for a marker. Both texts are escaped
        // because they may hold markup characters: "lists & code" becomes "lists &amp; code".
        const QString html =
            QStringLiteral("<span style=\"font-size:13px; font-weight:500; color:%1\">%2"
                           "</span><span style=\"font-size:12px; color:%3\">"
                           "&nbsp;&nbsp;\u2014&nbsp;&nbsp;%4</span>")
                .arg(colors.textSecondary.name(), m_title.toHtmlEscaped(), colors.textMuted.name(),
                     m_description.toHtmlEscaped());
        // `setText` asks for a new layout and repaint, and this runs during painting. Title and
        // description never change, so the text differs only when the theme's colours do.
        if (html != text()) {
            setText(html);
        }
    }

    QString m_title;
    QString m_description;
};

// Lays out one entry as icon, text and two chip cells. The text takes what the fixed parts leave:
// in a content width of 600 px that is 600 - 14 - 7 - 120 - 112 = 347 px, and longer text wraps
// and makes the row taller.
QWidget* entryRow(const HelpEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("helpEntry"));
    // The rows share one object name, so the title is kept as a property to tell them apart.
    row->setProperty("entryTitle", entry.title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(0);
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(new GlyphView(entry.icon, 14, ColorRoles::textMuted(), row), 0, Qt::AlignTop);
    layout->addSpacing(7);
    layout->addWidget(new EntryText(entry.title, entry.description, row), 1);
    layout->addWidget(chipCell(entry.keyChip, 120, QStringLiteral("keyCell"), row));
    layout->addWidget(chipCell(entry.typedChip, 112, QStringLiteral("typedCell"), row));
    return row;
}

QWidget* sectionHeading(const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new ThemeTextLabel(ColorRoles::primary(), row);
    label->setObjectName(QStringLiteral("sectionHeading"));
    label->setText(title.toUpper());
    QFont font = AppFonts::font(AppFonts::body(), 10, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    layout->addWidget(label);
    layout->addSpacing(8);
    // The stretch of 1 gives the line the rest of the row after the label and its 8-px gap.
    layout->addWidget(new Rule([](const AppColors& c) { return c.surfaceLight; }, row), 1,
                      Qt::AlignVCenter);
    return row;
}

} // namespace

// Builds the table afresh on each call, and the order here is the order on screen. Class scope is
// searched before the icon namespaces, so an icon named like a `QWidget` member has to be
// qualified, as `ChromeIcons::window` is; plain `window` would find the member function.
std::vector<HelpSection> StatusBarHelpDialog::_sections()
{
    using namespace AppIcons;
    using namespace ChromeIcons;
    // The texts are decoded as UTF-8 because some hold arrows and key symbols. The typed shortcut
    // may be left out, which gives an empty second cell, but the key has to be passed.
    const auto e = [](AppIcon icon, const char* title, const char* description,
                      std::optional<QString> key, std::optional<QString> typed = std::nullopt) {
        return HelpEntry{icon, QString::fromUtf8(title), QString::fromUtf8(description),
                         std::move(key), std::move(typed)};
    };
    const auto s = [](const char* text) { return std::optional(QString::fromUtf8(text)); };
    // Stands for a missing key chip. Emoji passes it and still has a typed shortcut; Image passes
    // it and has neither, so both of its cells are empty.
    const std::nullopt_t none = std::nullopt;
    return {
        {QStringLiteral("Block Type"),
         {e(textFields, "Paragraph", "Standard text block", _mod() + QStringLiteral("+0")),
          e(title, "Heading 1", "Large section heading", s("Ctrl+1"), s("# + ⎵")),
          e(title, "Heading 2", "Medium section heading", s("Ctrl+2"), s("## + ⎵")),
          e(title, "Heading 3", "Small section heading", s("Ctrl+3"), s("### + ⎵"))}},
        {QStringLiteral("Formatting"),
         {e(formatBold, "Bold", "Bold selected text", s("Ctrl+B"), s("**text**")),
          e(formatItalic, "Italic", "Italicize selected text", s("Ctrl+I"), s("*text*")),
          e(formatUnderlined, "Underline", "Underline selected text", s("Ctrl+U"), s("~text~")),
          e(strikethroughS, "Strikethrough", "Strikethrough selected text", s("Ctrl+O"),
            s("~~text~~")),
          e(code, "Inline Code", "Inline monospace code", s("Ctrl+E"), s("`text`")),
          e(formatClear, "Clear Formatting", "Remove all inline styles and block type",
            s("Ctrl+D"))}},
        {QStringLiteral("Colors"),
         {e(formatColorText, "Text Color", "Set foreground color of text", s("Ctrl+8")),
          e(formatColorFill, "Highlight", "Set background highlight color", s("Ctrl+9"))}},
        {QStringLiteral("Alignment"),
         {e(formatAlignLeft, "Cycle Alignment", "Left → Center → Right → Justify → …",
            s("Ctrl+P"))}},
        {QStringLiteral("Lists & Blocks"),
         {e(formatListBulleted, "Bullet List", "Unordered list", s("Ctrl+4"), s("- / * + ⎵")),
          e(formatListNumbered, "Numbered List", "Ordered numbered list", s("Ctrl+5"), s("1. + ⎵")),
          e(checkBox, "Todo List", "Checkbox list items", s("Ctrl+6"), s("_ + ⎵")),
          e(formatQuote, "Quote", "Block quote paragraph", s("Ctrl+Q"), s("> + ⎵")),
          e(dataObject, "Code Block", "Syntax-highlighted code block", s("Ctrl+H"), s("``` + ⎵")),
          e(ChromeIcons::window, "Table", "Grid table (n = number of columns)", s("Ctrl+T"),
            s("==…= + ⎵"))}},
        {QStringLiteral("Insert"),
         {e(link, "URL Link", "Insert a hyperlink", s("Ctrl+K"), s("< + ⎵")),
          e(notes, "Note Link", "Link to another note", s("Ctrl+L"), s("@ + ⎵")),
          e(imageOutline, "Image", "Insert encrypted image", none),
          e(insertEmoticon, "Emoji", "Insert emoji character", none, s(":: + ⎵"))}},
        {QStringLiteral("Indentation"),
         {e(formatIndentIncrease, "Indent", "Nest block one level deeper", s("Tab")),
          e(formatIndentDecrease, "Outdent", "Move block one level up", s("Shift+Tab"))}},
        {QStringLiteral("History & Clipboard"),
         {e(undo, "Undo", "Undo last change", s("Ctrl+Z")),
          e(redo, "Redo", "Redo last undone change", s("Ctrl+Y")),
          e(contentCopy, "Copy", "Copy with rich formatting", s("Ctrl+C")),
          e(contentCut, "Cut", "Cut with rich formatting", s("Ctrl+X")),
          e(contentPaste, "Paste", "Paste with rich formatting", s("Ctrl+V")),
          e(contentPaste, "Paste Plain", "Paste as plain text, no formatting", s("Ctrl+Shift+V"))}},
        {QStringLiteral("Editor Actions"),
         {e(selectAll, "Select All", "Select all content in the editor", s("Ctrl+A")),
          e(keyboardReturn, "New Block", "New block; smart exit for lists & code", s("Enter")),
          e(wrapText, "Soft Break", "New line within current block", s("Shift+Enter")),
          e(subdirectoryArrowLeft, "Escape", "New block at parent level / exit container",
            s("Ctrl+Enter")),
          e(mergeType, "Merge Up", "Merge block with previous", s("⌫ at start")),
          e(terminal, "Slash Menu", "Open block type picker", none, s("/ at start"))}},
    };
}

// Stacks the header, the dividing lines and the scroll body without spacing. `showHelpDialog`
// relies on this when it takes the height outside the body from the size hints.
StatusBarHelpDialog::StatusBarHelpDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("helpDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 12, 10);
    headerRow->setSpacing(0);
    headerRow->addWidget(new GlyphView(AppIcons::helpOutline, 15, ColorRoles::primary(), header));
    headerRow->addSpacing(8);
    headerRow->addWidget(new ThemedLabel(QStringLiteral("Shortcuts & Tools"), 13, 600,
                                         ColorRoles::textPrimary(), header));
    headerRow->addStretch(1);
    auto* close = new IconButton(AppIcons::close, 15, ColorRoles::textMuted(), header);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(15, 15);
    headerRow->addWidget(close);
    // The card only reports the wish to close. Whoever shows it must connect `closeRequested`, or
    // the button has no effect.
    connect(close, &QAbstractButton::clicked, this, &StatusBarHelpDialog::closeRequested);
    column->addWidget(header);
    // With no spacing in the column, the two 1-px lines touch and form one divider in two theme
    // colours.
    column->addWidget(new Rule([](const AppColors& c) { return c.surfaceLight; }, this));
    column->addWidget(new Rule([](const AppColors& c) { return c.surfaceLightOverlay50(); }, this));

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("helpBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, which makes the entry texts wrap; with the
    // horizontal bar off, anything wider could not be reached.
    m_body->setWidgetResizable(true);
    auto* sections = new QWidget(this);
    auto* list = new QVBoxLayout(sections);
    list->setContentsMargins(20, 14, 20, 20);
    list->setSpacing(0);
    // The 16-px gap goes between sections, so the first one gets none above it.
    bool first = true;
    for (const auto& section : _sections()) {
        if (!first) {
            list->addSpacing(16);
        }
        first = false;
        list->addWidget(sectionHeading(section.title, sections));
        list->addSpacing(6);
        for (const auto& entry : section.entries) {
            list->addWidget(entryRow(entry, sections));
        }
    }
    // The rows and their layout are complete before the scroll area takes the widget over. It also
    // becomes the widget's parent, in place of the dialog given above.
    setTransparentScrollContent(m_body, sections);
    // The body alone stretches, so a card cut short takes the height from the scroll area and the
    // header stays whole.
    column->addWidget(m_body, 1);
}

void StatusBarHelpDialog::paintEvent(QPaintEvent*)
{
    paintPopupCard(this);
}

StatusBarHelpDialog* showHelpDialog(QWidget* context)
{
    auto* host = scrivlet::OverlayHost::of(context);
    auto* dialog = new StatusBarHelpDialog(host);
    scrivlet::OverlayHost::Options options;
    // An alpha of 138 out of 255 is about 54 % opacity.
    options.barrierColor = QColor(0, 0, 0, 138); // the toolkit's standard dimmed barrier
    options.barrierLabel = QStringLiteral("Dismiss");
    options.elevation = 12;
    options.radius = 8;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    host->insert(
        dialog,
        [](const QSize& hostSize, QWidget* content) {
            // The cast is unchecked: this placement may only be used with the dialog inserted
            // beside it.
            auto* help = static_cast<StatusBarHelpDialog*>(content);
            const int width = std::min(StatusBarHelpDialog::kMaxWidth, hostSize.width());
            // The whole card when it fits, else the body scrolls.
            const int inner = help->body()->widget()->heightForWidth(width);
            // The body's own hint is contained in the card's hint, so the difference is the header
            // and the divider, whatever hint the scroll area reports.
            const int chrome = help->sizeHint().height() - help->body()->sizeHint().height();
            // `heightForWidth` gives -1 for content whose height does not depend on its width; the
            // plain size hint is used then.
            const int wanted =
                chrome + (inner > 0 ? inner : help->body()->widget()->sizeHint().height());
            // In a host of 1000 x 800 the limit is 800 * 0.84 = 672. Content that wants 900 gets
            // 672 and scrolls, and the card sits at x = (1000 - 640) / 2 = 180 and y = (800 - 672)
            // / 2 = 64.
            const int height =
                std::min(wanted, int(hostSize.height() * StatusBarHelpDialog::kMaxHeightShare));
            return QRect((hostSize.width() - width) / 2, (hostSize.height() - height) / 2, width,
                         height);
        },
        std::move(options));
    // The dialog is also the context object, so the connection and the pointers it captured end
    // with the dialog.
    QObject::connect(dialog, &StatusBarHelpDialog::closeRequested, dialog,
                     [host, dialog] { host->remove(dialog); });
    return dialog;
}

} // namespace varnel
