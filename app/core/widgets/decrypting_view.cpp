/*
 * Paints a waiting screen whose motion comes from three clocks: a looping pulse, a fade that runs
 * once per showing, and a timer that replaces the random characters. They start when the view is
 * shown and stop when it is hidden or destroyed. Each tick only requests a repaint of one band,
 * and paintEvent() reads the clocks' current values to draw the glow, the lock and the shimmer.
 * The band and the painting rely on the same layout sums, which must be kept in step.
 */
#include "core/widgets/decrypting_view.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

namespace varnel {

namespace {

constexpr int kIconSize = 48;
constexpr int kEmblemPadding = 16;

// Mixes each channel linearly, alpha included: `t` = 0 gives `a`, 1 gives `b`, and a channel going
// from 0.2 to 0.8 stands at 0.35 for `t` = 0.25.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A curve that starts slowly and ends at full pace. The last point must be (1, 1), where an easing
// curve has to end.
QEasingCurve easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

DecryptingView::DecryptingView(QString label, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_controller(new QVariantAnimation(this)),
      m_fadeController(new QVariantAnimation(this)), m_timer(new QTimer(this)),
      m_random(QRandomGenerator::securelySeeded())
{
    setAccessibleName(m_label);
    // 0 → 1 over 1 s and back over the next second, repeated.
    m_controller->setDuration(2000);
    m_controller->setStartValue(0.0);
    m_controller->setKeyValueAt(0.5, 1.0);
    m_controller->setEndValue(0.0);
    // Loops until stop() is called.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this] { updateAnimatedBand(); });

    m_fadeController->setDuration(800);
    m_fadeController->setStartValue(0.0);
    m_fadeController->setEndValue(1.0);
    m_fadeController->setEasingCurve(easeIn());
    connect(m_fadeController, &QVariantAnimation::valueChanged, this,
            [this] { updateAnimatedBand(); });

    m_timer->setInterval(kShuffleMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_randomSuffix = getRandomString();
        updateAnimatedBand();
    });
    m_randomSuffix = getRandomString();
}

DecryptingView::~DecryptingView()
{
    stop();
}

QString DecryptingView::getRandomString()
{
    QString out;
    out.reserve(12);
    for (int i = 0; i < 12; ++i) {
        // bounded() excludes its limit, so with 22 characters the index runs from 0 to 21.
        out.append(kAlphabet.at(
            static_cast<int>(m_random.bounded(static_cast<quint32>(kAlphabet.size())))));
    }
    return out;
}

bool DecryptingView::isAnimating() const
{
    // The fade is left out because it ends by itself after 800 ms, while the other two run for as
    // long as the view is shown.
    return m_timer->isActive() || m_controller->state() == QAbstractAnimation::Running;
}

void DecryptingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A further show event while running must not restart the pulse. After a hide everything is
    // stopped, so the next showing begins afresh, fade included.
    if (!isAnimating()) {
        m_randomSuffix = getRandomString();
        m_controller->start();
        m_fadeController->start();
        startShuffling();
    }
}

void DecryptingView::hideEvent(QHideEvent* event)
{
    stop();
    QWidget::hideEvent(event);
}

void DecryptingView::startShuffling()
{
    m_timer->stop();
    m_timer->start();
}

void DecryptingView::stop()
{
    m_controller->stop();
    m_fadeController->stop();
    m_timer->stop();
}

QFont DecryptingView::labelFont()
{
    return AppFonts::font(AppFonts::body(), 14);
}

QFont DecryptingView::shuffleFont()
{
    QFont font = AppFonts::font(AppFonts::mono(), 18, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

int DecryptingView::contentTop(int labelHeight, int shuffleHeight) const
{
    const int emblem = kIconSize + 2 * kEmblemPadding;
    const int total = emblem + 16 + labelHeight + 8 + shuffleHeight;
    // With text heights of 17 and 24 the total is 80 + 16 + 17 + 8 + 24 = 145, so a view 220 high
    // starts at 37. In a view lower than the total the result is negative and the content
    // overflows at top and bottom alike.
    return (height() - total) / 2;
}

QRect DecryptingView::animatedBand() const
{
    // What moves is the glow, the lock's colour and the shuffled characters: a band across the
    // view from the glow's widest reach (5 + 20 beyond the emblem) to below the characters, with
    // room for antialiasing and glyphs that reach past their line. Nothing is drawn outside it.
    const int labelHeight = QFontMetrics(labelFont()).height();
    const int shuffleHeight = QFontMetrics(shuffleFont()).height();
    const int emblem = kIconSize + 2 * kEmblemPadding;
    // For a content top of 37 and a total of 145, the band runs from 8 to 190. Any new gap or size
    // in paintEvent() must be added here too, or moving parts would leave stale pixels.
    const int top = contentTop(labelHeight, shuffleHeight) - (5 + 20 + 4);
    const int bottom =
        contentTop(labelHeight, shuffleHeight) + emblem + 16 + labelHeight + 8 + shuffleHeight + 8;
    return QRect(0, top, width(), bottom - top);
}

void DecryptingView::updateAnimatedBand()
{
    // update() only schedules a paint, so ticks of several clocks close together can share one.
    update(animatedBand());
}

void DecryptingView::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pulse =
        m_controller->currentValue().isValid() ? m_controller->currentValue().toDouble() : 0.0;
    // A finished fade is also Stopped, but its time stands at 800 ms, so it keeps its end value of
    // 1. Only one that has not advanced is forced to 0.
    const double fade = m_fadeController->state() == QAbstractAnimation::Stopped &&
                                m_fadeController->currentTime() == 0
                            ? 0.0
                            : m_fadeController->currentValue().toDouble();

    const QFont textFont = labelFont();
    const QFont randomFont = shuffleFont();
    const QFontMetrics tfm(textFont);
    const QFontMetrics rfm(randomFont);

    const int emblem = kIconSize + 2 * kEmblemPadding;
    int y = contentTop(tfm.height(), rfm.height());
    const QPointF centre(width() / 2.0, y + emblem / 2.0);

    // Glow: primary at opacity p, spread 5p, blur 20p.
    if (pulse > 0.001) {
        const double radius = emblem / 2.0 + 5 * pulse;
        const double blur = 20 * pulse;
        QRadialGradient glow(centre, radius + blur);
        QColor inner = c.primary;
        inner.setAlphaF(static_cast<float>(pulse));
        QColor outer = c.primary;
        outer.setAlphaF(0);
        // The share of the gradient that stays at full strength. At pulse 1 the radius is 45 and
        // the blur 20, giving 35 / 65, about 0.54. Near pulse 0 it approaches 1, and the clamp to
        // 0.99 keeps this stop from coinciding with the transparent one at 1.
        const double solid = (radius - blur / 2) / (radius + blur);
        glow.setColorAt(0, inner);
        glow.setColorAt(std::clamp(solid, 0.0, 0.99), inner);
        glow.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, radius + blur, radius + blur);
        // The circle itself has no fill: clear its inside back to the background.
        p.setBrush(c.background);
        p.drawEllipse(centre, emblem / 2.0, emblem / 2.0);
    }
    // Drawn after the background circle, which would otherwise cover the lock.
    AppIcons::lucideLock.paint(
        p, QRectF(centre.x() - kIconSize / 2.0, centre.y() - kIconSize / 2.0, kIconSize, kIconSize),
        kIconSize, blend(c.primary, c.primaryLight, pulse));
    y += emblem + 16;

    p.setFont(textFont);
    p.setPen(c.textMuted);
    p.drawText(QRect(0, y, width(), tfm.height()), Qt::AlignCenter,
               QStringLiteral("Decrypting your note..."));
    y += tfm.height() + 8;

    const int textWidth = rfm.horizontalAdvance(m_randomSuffix);
    const QRectF box((width() - textWidth) / 2.0, y, textWidth, rfm.height());
    // Maps coordinates from -1 to 1 onto the box: -1 is its left or top edge, 1 its right or
    // bottom. Values beyond that fall outside the box.
    auto toBox = [&box](double x, double yy) {
        return QPointF(box.left() + (x + 1) / 2 * box.width(),
                       box.top() + (yy + 1) / 2 * box.height());
    };
    // The slanted highlight spans x from -2 to -1 at pulse 0, left of the box, 0 to 1 at pulse
    // 0.5, and 2 to 3 at pulse 1, past the right edge. It therefore sweeps across and returns as
    // the pulse falls.
    QLinearGradient shimmer(toBox(4 * pulse - 2, -1), toBox(4 * pulse - 1, 1));
    shimmer.setColorAt(0.0, c.primary);
    shimmer.setColorAt(0.4, c.primaryLight);
    shimmer.setColorAt(0.5, Qt::white);
    shimmer.setColorAt(0.6, c.primaryLight);
    shimmer.setColorAt(1.0, c.primary);
    // Set this late so that only the characters fade in; the emblem and label are already painted
    // at full opacity.
    p.setOpacity(std::clamp(fade, 0.0, 1.0));
    p.setFont(randomFont);
    p.setPen(QPen(QBrush(shimmer), 1));
    p.drawText(box, Qt::AlignCenter, m_randomSuffix);
}

} // namespace varnel
