/*
 * Builds a colour menu from a custom entry and a list of ready-made rows, and reports a choice
 * through one callback. Colours travel as text, "0x" followed by alpha, red, green and blue. The
 * selected text is split into a hex field and a percentage field, which the custom entry joins
 * again for its preview and on Enter; a clicked row sends its own text unchanged. The picker
 * creates the two fields first, because the custom entry takes them over while the menu is being
 * built. The selection is read once at construction, so showing another one needs a new picker.
 */
#include "list_and_overlay/color_picker.h"

#include "infra/pure/color_extension.h"
#include "infra/qt/editor_svg.h"
#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/overlay_utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace scrivlet {

namespace {

// Shared by the option rows and the custom header so that their swatches line up: a 12 pixel
// circle centred in 36 pixels runs from y 12 to 24.
constexpr int kItemHeight = 36;
constexpr int kSwatchSize = 12;

// "0x" + alpha, red, green, blue, each channel (0 ... 1) times 255 truncated.
QString colorText(double alpha, int red, int green, int blue)
{
    // Pads to two digits, so 5 becomes "05". The readers of this text cut it at fixed positions,
    // so a channel must stay within 0 to 255; a larger value would add a third digit and shift the
    // rest.
    const auto channel = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 16, QChar('0'));
    };
    // For the grey option, 0.3 * 255 is truncated to 76, which is 4c, giving "0x4c9e9e9e". The
    // digits come out in lower case, which matters when the selected text is compared with an
    // option.
    return QStringLiteral("0x") + channel(int(alpha * 255)) + channel(red) + channel(green) +
           channel(blue);
}

bool isHexDigits(const QString& text)
{
    // The plus sign asks for at least one digit, so an empty text is rejected. The expression is
    // static to avoid compiling it again on each edit and repaint.
    static const QRegularExpression rx(QStringLiteral("^[0-9a-fA-F]+$"));
    return rx.match(text).hasMatch();
}

void paintSwatch(QPainter& painter, const QRectF& box, const std::optional<QColor>& color)
{
    // An option whose text could not be parsed has no colour; its row keeps the empty space so the
    // names stay aligned.
    if (!color)
        return;
    // Saving and restoring keeps the missing pen and the swatch brush from leaking into the text
    // drawn afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*color);
    painter.drawEllipse(box);
    painter.restore();
}

// A row's hover background, with the overlay button style.
void paintRowBackground(QPainter& painter, const QWidget* row)
{
    const QColor background = buildOverlayButtonStyle(row).backgroundFor(row->underMouse());
    // A fully transparent background means there is nothing to draw in this state.
    if (background.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(row->rect()), 4, 4);
    painter.restore();
}

// The row of one listed option: swatch, name (faded where it does not fit) and check mark.
class ColorItemButton : public QAbstractButton
{
public:
    ColorItemButton(const ColorOption& option, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_selected(selected)
    {
        setText(option.name);
        setAccessibleName(option.name);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintRowBackground() relies on.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kItemHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The text is parsed once here rather than on each paint. On failure m_color stays empty
        // and the row still works, only without a swatch.
        if (const auto parsed = tryToColor(option.colorHex))
            m_color = QColor::fromRgba(parsed->argb());
    }

    [[nodiscard]] bool isSelectedOption() const { return m_selected; }
    QSize sizeHint() const override { return {200, kItemHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRowBackground(painter, this);
        const QColor label = OverlayTheme::of(this).labelColor;
        const qreal middle = height() / 2.0;
        paintSwatch(painter, QRectF(8, middle - kSwatchSize / 2.0, kSwatchSize, kSwatchSize),
                    m_color);
        const int textLeft = 8 + kSwatchSize + 8;
        // A selected row gives up 24 more pixels: 20 for the check mark and 4 as a gap. At a width
        // of 284 the text runs from 28 to 252 instead of to 276.
        const int right = m_selected ? width() - 8 - 20 - 4 : width() - 8;
        const QRect textBox(textLeft, 0, qMax(0, right - textLeft), height());
        painter.setPen(label);
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text()) <= textBox.width()) {
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
        } else {
            // Fade the end of a name that does not fit.
            QPixmap line(textBox.size() * devicePixelRatioF());
            // The pixmap is allocated in device pixels, and this ratio lets the painter below work
            // in logical ones. At ratio 2 a 224 by 36 box has 448 by 72 pixels. It must be set
            // before that painter is opened.
            line.setDevicePixelRatio(devicePixelRatioF());
            line.fill(Qt::transparent);
            QPainter linePainter(&line);
            linePainter.setPen(painter.pen());
            linePainter.setFont(font);
            linePainter.drawText(QRect(QPoint(), textBox.size()), Qt::AlignVCenter | Qt::AlignLeft,
                                 text());
            // The last quarter fades out: in a 224 pixel box, from 168 to 224.
            QLinearGradient fade(textBox.width() * 0.75, 0, textBox.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            // DestinationIn keeps the text already drawn and multiplies it by the alpha of the
            // gradient, so the black in the gradient never shows. This is done on a separate
            // pixmap because on the widget itself it would also fade the row background.
            linePainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            linePainter.fillRect(QRect(QPoint(), textBox.size()), fade);
            // Painting on the pixmap has to finish before the outer painter reads it.
            linePainter.end();
            painter.drawPixmap(textBox.topLeft(), line);
        }
        if (m_selected) {
            const EditorSvg check(QStringLiteral("checkmark"), 20, 20, label);
            painter.drawPixmap(width() - 8 - 20, int(middle) - 10,
                               check.pixmap(devicePixelRatioF()));
        }
    }

private:
    std::optional<QColor> m_color;
    // Fixed at construction; a click does not move the check mark.
    bool m_selected;
};

// The header of the custom entry: swatch of the composed colour, then "Custom color".
class CustomColorHeader : public QAbstractButton
{
public:
    // Takes a function instead of a colour, so each repaint asks for the colour the fields compose
    // at that moment. Whoever changes the fields only has to trigger update().
    CustomColorHeader(std::function<QColor()> color, QWidget* parent)
        : QAbstractButton(parent), m_color(std::move(color))
    {
        setText(ScrivletEditorL10n::current().customColor());
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kItemHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, kItemHeight}; }
    void setExpandedLook(bool expanded)
    {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintRowBackground(painter, this);
        const QColor label = OverlayTheme::of(this).labelColor;
        const qreal middle = height() / 2.0;
        paintSwatch(painter, QRectF(8, middle - kSwatchSize / 2.0, kSwatchSize, kSwatchSize),
                    m_color());
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(label);
        // The box starts at 28 and ends 32 pixels before the right edge, which keeps the text
        // clear of the chevron centred 18 pixels from that edge.
        painter.drawText(QRect(8 + kSwatchSize + 8, 0, width() - 60, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
        // Expansion chevron, drawn.
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(label, 1.5);
        painter.setPen(pen);
        const QPointF c(width() - 18, middle);
        // The tip points up while expanded and down while collapsed.
        if (m_expanded)
            painter.drawPolyline(
                QPolygonF{c + QPointF(-4, 2), c + QPointF(0, -2), c + QPointF(4, 2)});
        else
            painter.drawPolyline(
                QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
    }

private:
    std::function<QColor()> m_color;
    bool m_expanded = false;
};

// Calls `onEnter` when Return or Enter is pressed in the watched field.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), m_onEnter(std::move(onEnter))
    {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                // Consumes the key, so neither the field nor its parents handle the same press
                // again. Other keys fall through and edit the text as usual.
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

std::vector<ColorOption> generateHighlightColorOptions()
{
    const auto& l10n = ScrivletEditorL10n::current();
    constexpr double alpha = 0.3;
    return {
        {colorText(alpha, 0x9e, 0x9e, 0x9e), l10n.backgroundColorGray()},
        {colorText(alpha, 0x79, 0x55, 0x48), l10n.backgroundColorBrown()},
        {colorText(alpha, 0xff, 0xeb, 0x3b), l10n.backgroundColorYellow()},
        {colorText(alpha, 0x4c, 0xaf, 0x50), l10n.backgroundColorGreen()},
        {colorText(alpha, 0x21, 0x96, 0xf3), l10n.backgroundColorBlue()},
        {colorText(alpha, 0x9c, 0x27, 0xb0), l10n.backgroundColorPurple()},
        {colorText(alpha, 0xe9, 0x1e, 0x63), l10n.backgroundColorPink()},
        {colorText(alpha, 0xf4, 0x43, 0x36), l10n.backgroundColorRed()},
    };
}

// ---- CustomColorItem ----

CustomColorItem::CustomColorItem(QLineEdit* colorController, QLineEdit* opacityController,
                                 std::function<void(const QString&)> onSubmittedColorHex,
                                 QWidget* parent)
    : QWidget(parent), m_colorController(colorController), m_opacityController(opacityController),
      m_onSubmittedColorHex(std::move(onSubmittedColorHex))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header has to exist before the fields are added, because _customColorDetailsTextField()
    // connects them to m_header. The lambda may capture this, since the header is a child of this
    // item.
    auto* header = new CustomColorHeader([this] { return previewColor(); }, this);
    m_header = header;
    connect(header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(header);

    m_details = new QWidget(this);
    auto* fields = new QVBoxLayout(m_details);
    fields->setContentsMargins(8, 4, 8, 8);
    fields->setSpacing(8);
    const auto& l10n = ScrivletEditorL10n::current();
    fields->addWidget(_customColorDetailsTextField(colorController, l10n.hexValue()));
    fields->addWidget(_customColorDetailsTextField(opacityController, l10n.opacity()));
    column->addWidget(m_details);
    // Matches the initial m_expanded of false; setExpanded() ignores a call that does not change
    // the state, so both must start out in agreement.
    m_details->setVisible(false);
}

QWidget* CustomColorItem::_customColorDetailsTextField(QLineEdit* field, const QString& label)
{
    auto* box = new QWidget(m_details);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, box);
    QFont captionFont = caption->font();
    captionFont.setPixelSize(12);
    caption->setFont(captionFont);
    column->addWidget(caption);
    // Hands the field over to this box, which deletes it along with itself. The item therefore
    // holds both fields as QPointer, which reads as null once a field is gone.
    field->setParent(box);
    QFont fieldFont = field->font();
    fieldFont.setPixelSize(14);
    field->setFont(fieldFont);
    field->setAccessibleName(label);
    field->setFixedHeight(32);
    column->addWidget(field);
    // Typing in either field repaints the header, which then recomputes its swatch.
    connect(field, &QLineEdit::textChanged, m_header, qOverload<>(&QWidget::update));
    // The filter is a child of the field and so lives exactly as long as it is needed.
    field->installEventFilter(new EnterFilter(field, [this] { _submitCustomColorHex(); }));
    return box;
}

void CustomColorItem::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_details->setVisible(expanded);
    // The cast holds because the constructor stores only a CustomColorHeader in m_header.
    static_cast<CustomColorHeader*>(m_header)->setExpandedLook(expanded);
    // Tells the surrounding layout that the wanted height has changed.
    updateGeometry();
}

QString CustomColorItem::_fixColorHex(const QString& text)
{
    // Longer input is cut first and checked afterwards, so "1234567" gives "123456". An empty
    // text, or one with another character among the first six such as a leading "#", gives white.
    const QString digits = text.left(6);
    return isHexDigits(digits) ? digits : QStringLiteral("FFFFFF");
}

QString CustomColorItem::_fixOpacity(const QString& text)
{
    // A whole percentage 0 ... 100; anything else is full opacity.
    static const QRegularExpression rx(QStringLiteral("^(100|[1-9]?[0-9])$"));
    // Leading zeros and signs do not match either: "7" is kept, while "07", "101" and an empty
    // text become "100".
    return rx.match(text).hasMatch() ? text : QStringLiteral("100");
}

QString CustomColorItem::_combineColorHexAndOpacity(const QString& colorHex, const QString& opacity)
{
    const QString hex = _fixColorHex(colorHex);
    const int percent = _fixOpacity(opacity).toInt();
    // In double precision, halves away from zero: 50 gives 127, 30 gives 77.
    const long alpha = std::lround(percent * 2.55);
    // Pads the alpha to two digits so the colour digits start at position 4: 5 percent gives
    // 12.75, rounded to 13, written "0d".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(alpha, 2, 16, QChar('0')) + hex;
}

QString CustomColorItem::colorHex() const
{
    // A field that is gone counts as empty, which the helpers turn into opaque white,
    // "0xffFFFFFF".
    return _combineColorHexAndOpacity(m_colorController ? m_colorController->text() : QString(),
                                      m_opacityController ? m_opacityController->text()
                                                          : QString());
}

QColor CustomColorItem::previewColor() const
{
    bool ok = false;
    // Skips "0x" and reads an unsigned number, because an alpha of 80 or more would not fit a
    // signed 32-bit one. fromRgba() then keeps that alpha, which the plain QColor constructor
    // would drop.
    const uint value = colorHex().mid(2).toUInt(&ok, 16);
    return ok ? QColor::fromRgba(value) : QColor(Qt::white);
}

void CustomColorItem::_submitCustomColorHex()
{
    if (m_onSubmittedColorHex)
        m_onSubmittedColorHex(colorHex());
}

// ---- ColorPicker ----

ColorPicker::ColorPicker(QString title, std::optional<QString> selectedColorHex,
                         std::vector<ColorOption> colorOptions, SubmitCallback onSubmittedColorHex,
                         QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_selectedColorHex(std::move(selectedColorHex)),
      m_colorOptions(std::move(colorOptions)), m_onSubmittedColorHex(std::move(onSubmittedColorHex))
{
    // Both fields start without a parent and are adopted by the custom entry inside
    // _buildColorItems(), so they must be created before that call. They read the members, since
    // the parameters have been moved from.
    m_colorHexController = new QLineEdit(_extractColorHex(m_selectedColorHex));
    m_opacityController = new QLineEdit(_convertHexToOpacity(m_selectedColorHex));
    setFixedSize(300, 250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(basicOverlay(this, {_buildColorItems()}, 250, 300));
}

QString ColorPicker::_extractColorHex(const std::optional<QString>& colorHex)
{
    // Up to four characters hold at most "0x" and the alpha, with no colour digits left.
    // "0x4c9e9e9e" gives "9e9e9e".
    if (!colorHex || colorHex->size() <= 4)
        return QStringLiteral("FFFFFF");
    return colorHex->mid(4);
}

QString ColorPicker::_convertHexToOpacity(const std::optional<QString>& colorHex)
{
    if (!colorHex)
        return QStringLiteral("100");
    bool ok = false;
    const int alpha = colorHex->mid(2, 2).toInt(&ok, 16);
    // The length test catches a text such as "0x5", whose single digit would otherwise parse as an
    // alpha.
    if (!ok || colorHex->size() < 4)
        return QStringLiteral("100");
    // Turns the byte back into a percentage: 4c is 76, and 76 / 2.55 is about 29.8, shown as 30.
    return QString::number(std::lround(alpha / 2.55));
}

QWidget* ColorPicker::_buildColorItems()
{
    auto* items = new QWidget(this);
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new EditorOverlayTitle(m_title, items));
    column->addSpacing(6);
    m_customColorItem = new CustomColorItem(
        m_colorHexController, m_opacityController,
        [this](const QString& colorHex) {
            // Passes true to mark a custom colour; the listed rows pass false through the same
            // callback.
            if (m_onSubmittedColorHex)
                m_onSubmittedColorHex(colorHex, true);
        },
        items);
    column->addWidget(m_customColorItem);
    for (const auto& option : m_colorOptions) {
        auto* item = _buildColorItem(option);
        // Stored in the order of the options, so an index into m_colorItems is also an index into
        // m_colorOptions.
        m_colorItems.push_back(item);
        column->addWidget(item);
    }
    return items;
}

bool ColorPicker::showsCheckmark(int index) const
{
    if (index < 0 || index >= int(m_colorItems.size()))
        return false;
    // The cast relies on _buildColorItem() being the only source of these rows.
    return static_cast<const ColorItemButton*>(m_colorItems[size_t(index)])->isSelectedOption();
}

QAbstractButton* ColorPicker::_buildColorItem(const ColorOption& option)
{
    // The comparison is on exact text, including letter case, so "0x4C9E9E9E" does not select
    // "0x4c9e9e9e". Without a selected colour no row matches. The parent given here is temporary:
    // adding the row to the layout moves it under the items widget.
    auto* item = new ColorItemButton(option, m_selectedColorHex == option.colorHex, this);
    // Copies the text into the lambda, so a click does not depend on the option reference still
    // being valid.
    connect(item, &QAbstractButton::clicked, this, [this, colorHex = option.colorHex] {
        if (m_onSubmittedColorHex)
            m_onSubmittedColorHex(colorHex, false);
    });
    return item;
}

} // namespace scrivlet
