/*
 * Draws and lays out by hand the header of a note in conflict, and the two-segment switch that
 * picks which side is shown. Data enters the header through setData, which sets texts, visibility,
 * enabling and emphasis from the state and then places the children. The one wrapping pass over
 * the buttons serves both placement and height queries, so the two agree. Clicks leave as signals,
 * and neither widget changes its own state on a click: the owner answers by calling setData or
 * setSide.
 */
#include "features/notes/presentation/widgets/editor/note_conflict_header.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace varnel {

namespace {

constexpr int kStatusGap = 4;
constexpr int kButtonsGap = 10;
constexpr int kButtonSpacing = 8;

// Used for measuring in sizeHint as well as for drawing in paintEvent, so the label fits the pill
// it was measured for.
QFont buttonFont()
{
    return AppFonts::font(AppFonts::body(), 13, 600);
}

} // namespace

// ---- buttons ----

ConflictButton::ConflictButton(const QString& label, const QString& tooltip, QWidget* parent)
    : QPushButton(label, parent)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFont(buttonFont());
}

void ConflictButton::setEmphasised(bool emphasised)
{
    if (m_emphasised != emphasised) {
        m_emphasised = emphasised;
        update();
    }
}

QSize ConflictButton::sizeHint() const
{
    // The text advance is rounded up before 24 is added for both sides together, so no fraction of
    // a pixel is lost. A label 90.2 wide gives 91 + 24 = 115, while one 60 wide gives 84 and is
    // raised to the minimum of 104.
    const QFontMetricsF metrics(buttonFont());
    const int w = int(std::ceil(metrics.horizontalAdvance(text()))) + 24;
    const int h = int(std::ceil(metrics.height())) + 20;
    return QSize(std::max(104, w), std::max(40, h));
}

void ConflictButton::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // The opacity applies to everything painted after it, so a disabled button's pill and
        // label fade together.
        painter.setOpacity(0.38);
    }
    QPainterPath pill;
    const QRectF box = QRectF(rect());
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, m_emphasised ? colors.primary : colors.surfaceLight);
    // A held button gets the pressed overlay even while the pointer is also over it. The overlay
    // goes on before the text, so the label is not tinted.
    if (isEnabled() && (underMouse() || isDown())) {
        painter.fillPath(pill, isDown() ? colors.pressedOverlay() : colors.hoverOverlay());
    }
    painter.setFont(buttonFont());
    painter.setPen(m_emphasised ? colors.background : colors.textSecondary);
    painter.drawText(box, Qt::AlignCenter, text());
}

// ---- the title row: title, gap, badge ----

class NoteConflictHeader::TitleRow : public QWidget
{
public:
    explicit TitleRow(QWidget* parent) : QWidget(parent)
    {
        // Lets clicks on the title or badge fall through to the header, as the row has nothing to
        // click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString title;
    bool compact = false;

    QFont titleFont() const { return AppFonts::font(AppFonts::body(), compact ? 22 : 24, 800); }
    static QFont badgeFont() { return AppFonts::font(AppFonts::body(), 12, 700); }
    // The width adds up left padding 10, icon 16, gap 6, the word and right padding 10. paintEvent
    // places the icon and the text with the same figures, so change both together.
    static QSizeF badgeSize()
    {
        const QFontMetricsF metrics(badgeFont());
        return QSizeF(10 + 16 + 6 + metrics.horizontalAdvance(QStringLiteral("Conflict")) + 10,
                      std::max(16.0, metrics.height()) + 8);
    }
    // The taller of title and badge, so neither is cut. The header places the status line and the
    // buttons below it from this value, which changes with `compact`.
    int rowHeight() const
    {
        return int(std::ceil(std::max(QFontMetricsF(titleFont()).height(), badgeSize().height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF badge = badgeSize();
        const QFont font = titleFont();
        const QFontMetricsF metrics(font);
        // The badge and its gap of 10 are taken off first, so a long title is elided and the badge
        // keeps its full width. In a row 400 wide with a badge of 100, the title gets at most 290.
        // The clamp keeps a very narrow row from giving a negative width.
        const double available = std::max(0.0, width() - badge.width() - 10);
        const QString shown = metrics.elidedText(title, Qt::ElideRight, available);
        const double titleWidth = std::min(available, metrics.horizontalAdvance(shown));
        painter.setFont(font);
        painter.setPen(colors.textPrimary);
        painter.drawText(QRectF(0, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);

        // The badge follows the drawn text instead of sticking to the right edge. With 290
        // available, a title 120 wide puts it at 130, and an elided one at 300 at the most, so
        // that it ends at 400.
        const QRectF pill(titleWidth + 10, (height() - badge.height()) / 2, badge.width(),
                          badge.height());
        QPainterPath path;
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it within the
        // row.
        path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2,
                            pill.height() / 2);
        painter.fillPath(path, colors.surface);
        painter.setPen(QPen(AppColors::withOpacity(colors.error, 0.35), 1));
        painter.drawPath(path);
        const QRectF icon(pill.left() + 10, pill.center().y() - 8, 16, 16);
        AppIcons::warning.paint(painter, icon, 16, colors.error);
        painter.setFont(badgeFont());
        painter.setPen(colors.error);
        painter.drawText(
            QRectF(icon.right() + 6, pill.top(), pill.right() - icon.right() - 6, pill.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Conflict"));
    }
};

// ---- the header ----

NoteConflictHeader::NoteConflictHeader(QWidget* parent)
    : QWidget(parent), m_titleRow(new TitleRow(this)),
      m_back(new IconButton(AppIcons::arrowBack, 24, ColorRoles::textPrimary(), this)),
      m_status(new ThemedLabel(QString(), 12, 400, ColorRoles::textSecondary(), this)),
      m_keepLocal(new ConflictButton(
          QStringLiteral("Keep Local"),
          QStringLiteral("Discard the server version and keep your local edits."), this)),
      m_keepServer(new ConflictButton(
          QStringLiteral("Keep Server"),
          QStringLiteral("Discard your local edits and keep the server version."), this)),
      m_keepBoth(new ConflictButton(QStringLiteral("Keep Both"),
                                    QStringLiteral("Keeps the server version and saves a copy of "
                                                   "your local edits under a new title."),
                                    this)),
      m_resolveLater(new ConflictButton(
          QStringLiteral("Resolve Later"),
          QStringLiteral("Continue editing the local note and resolve the sync conflict later."),
          this)),
      m_resolveConflict(new ConflictButton(QStringLiteral("Resolve Conflict"),
                                           QStringLiteral("Return this note to conflict mode so "
                                                          "you can choose how to resolve it."),
                                           this))
{
    setObjectName(QStringLiteral("conflictHeader"));
    m_back->setObjectName(QStringLiteral("conflictBackButton"));
    m_status->setObjectName(QStringLiteral("conflictStatus"));
    // Set once here: setData changes the emphasis of Keep Local and Keep Server but leaves this
    // button's alone.
    m_resolveConflict->setEmphasised(true);
    connect(m_back, &QAbstractButton::clicked, this, &NoteConflictHeader::backClicked);
    connect(m_keepLocal, &QPushButton::clicked, this,
            [this] { Q_EMIT resolve(NoteConflictResolution::keepLocal); });
    connect(m_keepServer, &QPushButton::clicked, this,
            [this] { Q_EMIT resolve(NoteConflictResolution::keepServer); });
    connect(m_keepBoth, &QPushButton::clicked, this,
            [this] { Q_EMIT resolve(NoteConflictResolution::keepBoth); });
    connect(m_resolveLater, &QPushButton::clicked, this, &NoteConflictHeader::resolveLater);
    connect(m_resolveConflict, &QPushButton::clicked, this, &NoteConflictHeader::resolveConflict);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Runs last because it touches every child made above. It applies the default data, so that
    // visibility and layout are settled before the owner passes any.
    setData(m_data);
}

// The order of the tests is the priority: a deferred note ignores the server copy, and loading
// wins over a copy already present. A blocked note with both flags set therefore reads "Loading
// latest server version...".
QString NoteConflictHeader::statusLine(ConflictState state, bool serverLoading, bool serverPresent)
{
    if (state == ConflictState::deferred) {
        return QStringLiteral("Editing local draft. This note will not sync until resolved.");
    }
    if (serverLoading) {
        return QStringLiteral("Loading latest server version...");
    }
    if (serverPresent) {
        return QStringLiteral("Read-only until resolved.");
    }
    return QStringLiteral("Connect to load the latest server version before resolving.");
}

QString NoteConflictHeader::statusText() const
{
    // The cast holds because the constructor makes m_status a ThemedLabel; the header file
    // declares it as a plain QWidget.
    return static_cast<ThemedLabel*>(m_status)->text();
}

ConflictButton* NoteConflictHeader::button(const QString& label) const
{
    for (auto* b : {m_keepLocal, m_keepServer, m_keepBoth, m_resolveLater, m_resolveConflict}) {
        // Tests isHidden() and not isVisible(), so an offered button is found even before the
        // header itself is on screen. A disabled button is returned too.
        if (b->text() == label && !b->isHidden()) {
            return b;
        }
    }
    return nullptr;
}

QWidget* NoteConflictHeader::backButton() const
{
    return m_back->isHidden() ? nullptr : m_back;
}

void NoteConflictHeader::setData(const Data& data)
{
    // Equal data costs no layout or repaint. The m_configured flag lets the constructor's first
    // call through, where `data` is m_data itself and would otherwise always compare equal.
    if (data == m_data && m_configured) {
        return;
    }
    m_configured = true;
    m_data = data;
    const ConflictView view = conflictViewFor(data.state, data.side);
    // All three keep buttons wait for a fully loaded server copy, Keep Local included. The two
    // resolve buttons do not depend on it.
    const bool keepEnabled = data.serverPresent && !data.serverLoading;
    m_titleRow->title = data.title;
    m_titleRow->compact = data.compact;
    m_back->setVisible(data.compact);
    static_cast<ThemedLabel*>(m_status)->setText(
        statusLine(data.state, data.serverLoading, data.serverPresent));
    m_resolveConflict->setVisible(view.offersResolveConflict);
    m_resolveLater->setVisible(view.offersResolveLater);
    for (auto* b : {m_keepLocal, m_keepServer, m_keepBoth}) {
        b->setVisible(view.offersKeep);
        b->setEnabled(keepEnabled);
    }
    m_keepLocal->setEmphasised(view.emphasisesKeepLocal);
    m_keepServer->setEmphasised(view.emphasisesKeepServer);
    // Must follow the changes above, since the layout reads the hidden flags, the status text's
    // height and the title font. updateGeometry then tells the parent layout that the wanted
    // height may have changed.
    relayout();
    updateGeometry();
    update();
}

QMargins NoteConflictHeader::padding() const
{
    // The scale affects only the wide form: 0.5 gives side margins of 45, while the compact form
    // stays at 20.
    const int side = m_data.compact ? 20 : int(std::lround(90 * m_data.scale));
    return QMargins(side, 12, side, 10);
}

// Flows the buttons that are not hidden from left to right, wrapping as needed, and returns the
// header's full height for `width`. With `apply` false nothing moves, which lets heightForWidth
// try out widths freely.
int NoteConflictHeader::layoutButtons(int width, bool apply) const
{
    const QMargins pad = padding();
    const int top = pad.top() + m_titleRow->rowHeight() + kStatusGap +
                    m_status->sizeHint().height() + kButtonsGap;
    const int right = width - pad.right();
    int x = pad.left();
    int y = top;
    int rowHeight = 0;
    for (auto* b : {m_resolveConflict, m_keepLocal, m_keepServer, m_keepBoth, m_resolveLater}) {
        if (b->isHidden()) {
            continue;
        }
        const QSize size = b->sizeHint();
        // The first test keeps a button wider than the row on its own line instead of adding a gap
        // above it. For example, at width 600 with margins of 90 and four buttons of 104 x 40, the
        // fourth would span 426 to 530, past 510, so it starts a new row 48 lower.
        if (x > pad.left() && x + size.width() > right) {
            x = pad.left();
            y += rowHeight + kButtonSpacing;
            rowHeight = 0;
        }
        if (apply) {
            b->setGeometry(x, y, size.width(), size.height());
        }
        x += size.width() + kButtonSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight + pad.bottom();
}

// Uses the current width, so it runs after a resize as well as after new data. It resizes children
// and never the header, so resizeEvent does not come back here through it.
void NoteConflictHeader::relayout()
{
    const QMargins pad = padding();
    int x = pad.left();
    const int rowHeight = m_titleRow->rowHeight();
    if (!m_back->isHidden()) {
        m_back->move(x, pad.top() + (rowHeight - m_back->height()) / 2);
        // The title moves right only when the back button is there; the status line below keeps to
        // the left margin either way.
        x += m_back->width();
    }
    m_titleRow->setGeometry(x, pad.top(), std::max(0, width() - pad.right() - x), rowHeight);
    m_status->setGeometry(pad.left(), pad.top() + rowHeight + kStatusGap,
                          std::max(0, width() - pad.left() - pad.right()),
                          m_status->sizeHint().height());
    layoutButtons(width(), true);
}

int NoteConflictHeader::heightForWidth(int width) const
{
    return layoutButtons(width, false);
}

QSize NoteConflictHeader::sizeHint() const
{
    // The height is worked out for the current width, or for 600 when the header is narrower;
    // heightForWidth answers for narrower widths, where the buttons may take more rows.
    return QSize(600, heightForWidth(std::max(width(), 600)));
}

void NoteConflictHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NoteConflictHeader::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, AppColors::withOpacity(colors.error, 0.14));
    gradient.setColorAt(1, colors.surface);
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.surfaceLight);
}

// ---- the side switch ----

namespace {
constexpr int kSegmentWidth = 64;
constexpr int kSegmentHeight = 34;
} // namespace

ConflictSideSwitch::ConflictSideSwitch(QWidget* parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("conflictSideSwitch"));
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_serverShare = value.toDouble();
        update();
    });
    setFixedSize(sizeHint());
}

QSize ConflictSideSwitch::sizeHint() const
{
    // Two segments and a 1 px border all round: 130 x 36.
    return QSize(2 * kSegmentWidth + 2, kSegmentHeight + 2);
}

QRect ConflictSideSwitch::segmentRect(ConflictSide side) const
{
    return QRect(side == ConflictSide::local ? 1 : 1 + kSegmentWidth, 1, kSegmentWidth,
                 kSegmentHeight);
}

// Moves the highlight without emitting sideChosen, so an owner may call it from that signal's
// handler without a loop.
void ConflictSideSwitch::setSide(ConflictSide side)
{
    if (m_side == side) {
        return;
    }
    m_side = side;
    // start() does nothing on a running animation, hence the stop. Starting from the current share
    // avoids a jump: switching back to local at 0.6 fades from 0.6 to 0.
    m_animation->stop();
    m_animation->setStartValue(m_serverShare);
    m_animation->setEndValue(side == ConflictSide::server ? 1.0 : 0.0);
    m_animation->start();
}

void ConflictSideSwitch::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    painter.fillPath(pill, colors.surface);
    painter.setPen(QPen(colors.primary, 1));
    painter.drawPath(pill);
    for (const auto side : {ConflictSide::local, ConflictSide::server}) {
        // The shares add up to 1, so one segment fades in exactly as the other fades out. The font
        // weight follows m_side and changes at once.
        const double share = side == ConflictSide::server ? m_serverShare : 1 - m_serverShare;
        const QRectF segment = QRectF(segmentRect(side));
        QPainterPath path;
        path.addRoundedRect(segment, segment.height() / 2, segment.height() / 2);
        const QColor fill = AppColors::withOpacity(colors.primary, share);
        painter.fillPath(path, fill);
        const bool shown = side == m_side;
        painter.setFont(AppFonts::font(AppFonts::body(), 13, shown ? 700 : 500));
        QColor text = colors.textSecondary;
        if (share > 0) {
            const QColor white(Qt::white);
            // Blends each channel towards white by the share, keeping the label readable as the
            // fill grows stronger: a channel at 0.6 with share 0.25 becomes 0.6 + 0.4 * 0.25 =
            // 0.7.
            text = QColor::fromRgbF(float(text.redF() + (white.redF() - text.redF()) * share),
                                    float(text.greenF() + (white.greenF() - text.greenF()) * share),
                                    float(text.blueF() + (white.blueF() - text.blueF()) * share));
        }
        painter.setPen(text);
        painter.drawText(segment, Qt::AlignCenter,
                         side == ConflictSide::local ? QStringLiteral("Local")
                                                     : QStringLiteral("Server"));
    }
}

void ConflictSideSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    for (const auto side : {ConflictSide::local, ConflictSide::server}) {
        // A release on the border, or after dragging off the widget, lies in neither segment and
        // emits nothing. A release on the side already shown still emits, and setSide then returns
        // early.
        if (segmentRect(side).contains(event->position().toPoint())) {
            Q_EMIT sideChosen(side);
            return;
        }
    }
}

} // namespace varnel
