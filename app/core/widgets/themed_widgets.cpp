/*
 * Draws the themed labels, icons, boxes, fields and buttons. Widgets keep colour roles rather than
 * fixed theme colours and resolve them against the current theme inside paintEvent, so a repaint
 * is enough to follow a theme change. The larger widgets are put together from the small ones: a
 * notice box and a text field each hold an icon and a label, and the submit button holds a
 * spinner. Setters store the new state or pass it to those children, and the next paint shows it.
 */
#include "core/widgets/themed_widgets.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/exceptions.h"
#include "core/widgets/focus_marks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

namespace ColorRoles {
ColorRole textPrimary()
{
    return [](const AppColors& c) { return c.textPrimary; };
}
ColorRole textSecondary()
{
    return [](const AppColors& c) { return c.textSecondary; };
}
ColorRole textMuted()
{
    return [](const AppColors& c) { return c.textMuted; };
}
ColorRole primary()
{
    return [](const AppColors& c) { return c.primary; };
}
ColorRole error()
{
    return [](const AppColors& c) { return c.error; };
}
ColorRole warning()
{
    return [](const AppColors& c) { return c.warning; };
}
ColorRole success()
{
    return [](const AppColors& c) { return c.success; };
}
} // namespace ColorRoles

// The role must not be empty: painting calls it without a check, and an empty std::function throws
// std::bad_function_call.
ThemedLabel::ThemedLabel(const QString& text, double pixelSize, int weight, ColorRole color,
                         QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color))
{
    setFont(AppFonts::font(AppFonts::body(), pixelSize, weight));
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Shows the text literally, so a message holding "<b>" appears as typed instead of being read
    // as markup.
    setTextFormat(Qt::PlainText);
}

void ThemedLabel::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    update();
}

void ThemedLabel::paintEvent(QPaintEvent* event)
{
    if (AppColorsContext::hasTheme(this)) {
        const QColor wanted = m_color(AppColorsContext::colors(this));
        // Setting a style sheet asks for another paint, so this test is what ends the cycle: the
        // second pass finds the same colour and goes straight to drawing. m_applied starts as an
        // invalid colour, which differs from a valid one and so lets the first themed paint
        // through.
        if (wanted != m_applied) {
            // The theme's style sheet colours every QLabel, and a style sheet wins over the
            // palette: only a rule on this label itself keeps its own colour.
            m_applied = wanted;
            setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                              .arg(wanted.red())
                              .arg(wanted.green())
                              .arg(wanted.blue())
                              .arg(wanted.alpha()));
        }
    }
    QLabel::paintEvent(event);
}

IconView::IconView(AppIcon icon, int size, ColorRole color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
{
    setFixedSize(size, size);
    // Lets clicks fall through to the parent; a press on the icon of an AuthTextField thus reaches
    // that field's mousePressEvent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(AppIcon icon, ColorRole color)
{
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    if (m_icon.isNull()) {
        return;
    }
    QPainter p(this);
    m_icon.paint(p, QRectF(rect()), m_size, m_color(AppColorsContext::colors(this)));
}

SpinnerView::SpinnerView(int size, qreal stroke, ColorRole color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_stroke(stroke), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms makes a full turn in 45 steps, about 720 ms; the remainder keeps
        // the angle between 0 and 352.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

// The timer runs between show and hide, so a hidden spinner, such as that of a submit button that
// is not busy, causes no wake-ups.
void SpinnerView::showEvent(QShowEvent*)
{
    m_timer->start();
}

void SpinnerView::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color(AppColorsContext::colors(this)), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is centred on the arc, so half its width would fall outside the widget; one more
    // pixel leaves room for smoothing. A stroke of 2 gives an inset of 2, and a 24 px widget then
    // draws a 20 px circle.
    const qreal inset = m_stroke / 2 + 1;
    // drawArc counts in sixteenths of a degree, anticlockwise when positive. The negated start
    // angle therefore turns the arc clockwise as m_angle grows, and the span covers three quarters
    // of the circle.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

NoticeBox::NoticeBox(AppIcon icon, ColorRole color, const QString& message, QWidget* parent)
    : QWidget(parent), m_color(color)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // The role is copied here and into the label, not moved, because the box, the icon and the
    // text each need their own.
    m_icon = new IconView(icon, 20, color, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new ThemedLabel(message, 14, 400, color, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void NoticeBox::setMessage(const QString& message)
{
    m_text->setText(message);
}

QString NoticeBox::message() const
{
    return m_text->text();
}

void NoticeBox::setColors(ColorRole fill, ColorRole iconColor, ColorRole textColor, int textSize,
                          int iconGap, int padding)
{
    m_fill = std::move(fill);
    // setIcon replaces glyph and colour together, so the present glyph is handed back to keep it.
    m_icon->setIcon(m_icon->icon(), std::move(iconColor));
    m_text->setColorRole(std::move(textColor));
    m_text->setFont(AppFonts::font(AppFonts::body(), textSize));
    layout()->setSpacing(iconGap);
    layout()->setContentsMargins(padding, padding, padding, padding);
}

void NoticeBox::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // m_fill stays empty until setColors gives it a role; while it is empty, the background is the
    // box's own colour at 10 % opacity.
    p.fillPath(path, m_fill ? m_fill(c) : AppColors::withOpacity(m_color(c), 0.1));
}

AuthErrorBox::AuthErrorBox(const QString& message, QWidget* parent)
    : NoticeBox(AppIcons::errorOutline, ColorRoles::error(), message, parent)
{
    setObjectName(QStringLiteral("authErrorBox"));
}

AppIconImage::AppIconImage(int radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setObjectName(QStringLiteral("appIconImage"));
}

QString AppIconImage::assetPath() const
{
    // Asks for the theme only after hasTheme confirms there is one; without a theme the non-light
    // asset is used.
    const bool light = AppColorsContext::hasTheme(this) &&
                       AppColorsContext::theme(this).brightness == Brightness::light;
    return light ? QStringLiteral(":/assets/app_icon_inv.png")
                 : QStringLiteral(":/assets/app_icon.png");
}

void AppIconImage::paintEvent(QPaintEvent*)
{
    // Decoded once at 600 px wide, whatever the asset's size.
    static QHash<QString, QPixmap> cache;
    const QString path = assetPath();
    auto it = cache.find(path);
    if (it == cache.end()) {
        QPixmap pm(path);
        if (!pm.isNull()) {
            pm = pm.scaledToWidth(600, Qt::SmoothTransformation);
        }
        // A pixmap that failed to load is stored too, so later paints find the null entry and
        // return without trying the file again.
        it = cache.insert(path, pm);
    }
    if (it->isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the whole image inside the widget and centres it: a 600 x 300 pixmap in a 100 x 100
    // widget becomes 100 x 50, starting 25 px from the top.
    QSizeF size = QSizeF(it->size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainterPath clip;
    // The corners are those of the widget, not of the image, so an image that leaves empty bands
    // does not reach the rounding along those sides.
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    p.drawPixmap(target, *it, QRectF(it->rect()));
}

namespace {

class EyeButton : public QPushButton
{
public:
    explicit EyeButton(QWidget* parent) : QPushButton(parent)
    {
        setFixedSize(32, 32);
        // Keeps the focus, and with it the typing position, in the text box when the eye is
        // clicked.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("eyeButton"));
    }
    bool textHidden = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // An open eye while characters are hidden, a crossed-out one while they are shown.
        const AppIcon icon = textHidden ? AppIcons::visibility : AppIcons::visibilityOff;
        icon.paint(p, QRectF(rect()), 20, AppColorsContext::colors(this).textSecondary);
    }
};

} // namespace

AuthTextField::AuthTextField(const QString& label, AppIcon icon, bool withEyeButton,
                             QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 8, 6);
    column->setSpacing(0);
    m_label = new ThemedLabel(label, 12, 500, ColorRoles::textSecondary(), this);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_icon = new IconView(icon, 20, ColorRoles::textSecondary(), this);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFont(AppFonts::font(AppFonts::body(), 15));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field paints the fill and border itself, so its inner box must show neither.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                         "padding: 0px; }"));
    m_edit->installEventFilter(this);
    row->addWidget(m_icon);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(0);
    inner->addWidget(m_label);
    inner->addWidget(m_edit);
    row->addLayout(inner, 1);
    if (withEyeButton) {
        auto* eye = new EyeButton(this);
        m_eye = eye;
        row->addWidget(eye);
        // A click is only reported: the owner answers eyeToggled by calling setHidden, which
        // changes the text and the eye.
        connect(eye, &QPushButton::clicked, this, &AuthTextField::eyeToggled);
    }
    column->addLayout(row);
    setMinimumHeight(56);
    // A click anywhere on the field (its label, icon or padding) lands in its box, and the field
    // is marked as a whole while its box has the focus.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    FocusMarks::setRadius(this, 8);
}

void AuthTextField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_edit->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AuthTextField::setHidden(bool hidden)
{
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye) {
        // The cast holds because m_eye is assigned only in the constructor, and only with an
        // EyeButton. The type is private to this source file, hence the QPushButton pointer in the
        // class.
        static_cast<EyeButton*>(m_eye)->textHidden = hidden;
        m_eye->update();
    }
}

void AuthTextField::setPlaceholder(const QString& hint)
{
    m_edit->setPlaceholderText(hint);
}

bool AuthTextField::eventFilter(QObject* watched, QEvent* event)
{
    // Focus events go to the inner box, but the border that shows the focus is drawn by this
    // widget, so it has to be repainted from here. The event itself is passed on.
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void AuthTextField::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPalette pal = m_edit->palette();
    // Painting leaves the box's palette alone unless the theme's text colour differs from the one
    // in use.
    if (pal.color(QPalette::Text) != c.textPrimary) {
        pal.setColor(QPalette::Text, c.textPrimary);
        pal.setColor(QPalette::PlaceholderText, c.textMuted);
        m_edit->setPalette(pal);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel puts the centre of a 1 px pen in the middle of the edge pixels, so the line
    // fills exactly one pixel row instead of being smeared over two.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, c.inputFill);
    const bool focused = m_edit->hasFocus();
    p.setPen(QPen(focused ? c.primary : c.border(), focused ? 1.5 : 1));
    p.drawPath(path);
}

SubmitButton::SubmitButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent),
      m_spinner(new SpinnerView(
          24, 2, [](const AppColors&) { return QColor(Qt::white); }, this))
{
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppFonts::body(), 16, 800));
    FocusMarks::setRadius(this, 12);
    FocusMarks::setFilled(this);
    // Hidden explicitly, since a child that is not would appear together with the button and start
    // its timer.
    m_spinner->hide();
}

void SubmitButton::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();
}

void SubmitButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    // Centred again on every paint, because the button may have been resized since setBusy. At 300
    // x 52 the 24 px spinner lands at 138, 14.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    const QColor fill = m_success ? c.success : c.primary;
    // A busy button keeps the full fill even when disabled; only one that is disabled and idle
    // fades to 38 %.
    p.fillPath(path, isEnabled() || m_busy ? fill : AppColors::withOpacity(fill, 0.38));
    if (!m_busy) {
        p.setFont(font());
        p.setPen(isEnabled() ? QColor(Qt::white) : AppColors::withOpacity(Qt::white, 0.7));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

LinkButton::LinkButton(const QString& label, AppIcon icon, QWidget* parent)
    : QPushButton(label, parent), m_icon(icon), m_color(ColorRoles::primary())
{
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppFonts::body(), 14, 600));
    setFlat(true);
    FocusMarks::setRadius(this, 8);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // 18 px of icon and an 8 px gap. With 16 px at either end, a 100 px label asks for 158 px with
    // an icon and 132 without. paintEvent repeats the 18 + 8, so the two must change together.
    const int icon = m_icon.isNull() ? 0 : 18 + 8;
    return {16 + icon + fm.horizontalAdvance(text()) + 16, 40};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = isEnabled() ? m_color(c) : AppColors::withOpacity(m_color(c), 0.38);
    if (underMouse() && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, c.hoverOverlay());
    }
    const QFontMetrics fm(font());
    const int icon = m_icon.isNull() ? 0 : 18 + 8;
    // Centres icon and label as one group: at 158 px wide with a 100 px label, x is 16 and the
    // text starts at 42.
    int x = (width() - icon - fm.horizontalAdvance(text())) / 2;
    if (!m_icon.isNull()) {
        m_icon.paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), 18, fg);
        x += icon;
    }
    p.setFont(font());
    p.setPen(fg);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Takes items from the front until takeAt returns null, going down into nested layouts; `layout`
// itself survives, empty, and must not be null.
void clearLayout(QLayout* layout)
{
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            // deleteLater waits for the event loop, so the widget is hidden now to vanish at once.
            // The delay lets a button's own click handler clear the layout that holds the button.
            w->hide();
            w->deleteLater();
        } else if (auto* l = item->layout()) {
            clearLayout(l);
        }
        // takeAt hands over ownership. For a widget this frees just the wrapper; for a nested
        // layout the item is that layout, which must be emptied first.
        delete item;
    }
}

QString failureText(const std::exception& e)
{
    return errorDisplayText(e);
}

} // namespace varnel
