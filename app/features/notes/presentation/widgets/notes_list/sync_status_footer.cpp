/*
 * Shows the state of sync as one icon that spins, winds down and fades between colours. Each
 * stateChanged signal leads to onStateChanged(), which compares the new state with the kept copy,
 * starts or ends the spin and the "just synced" period, and then refreshes visibility, colour and
 * ticker. Angle and colour are not stepped frame by frame: spinnerPosition() and currentColor()
 * work them out from start times and the clock whenever paintEvent() asks. Two one-shot timers
 * from the timer source end the wind-down and the "just synced" period.
 */
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/focus_marks.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "infra/pure/timer_source.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace varnel {

namespace {

// The first is the length of a colour fade; the second is how long the success colour and text
// last, during which a tap is ignored.
constexpr int kColorMs = 1200;
constexpr int kJustSyncedMs = 3000;

} // namespace

SyncStatusFooter::SyncStatusFooter(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_sync(container.read(workspaceSyncBridgeProvider)),
      m_timers(container.read(editorTimerSourceProvider)), m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("syncStatusFooter"));
    setFixedHeight(kHeight);
    // Tab reaches the icon; Space or Enter asks for a sync as a tap does. The mark is the icon's.
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setDrawsOwnMark(this);
    // About 60 repaints a second. A late tick costs smoothness but not speed, since positions come
    // from the clock.
    m_ticker->setInterval(16);
    connect(m_ticker, &QTimer::timeout, this, [this] { update(); });
    m_state = m_sync->state();
    m_running = m_state.activity == SyncActivityStatus::running;
    // A sync may already be running when the widget is made; its spin then starts from 0 here.
    m_spinStartMs = m_timers->nowMs();
    connect(m_sync.get(), &WorkspaceSyncBridge::stateChanged, this,
            &SyncStatusFooter::onStateChanged);
    setVisible(m_state.isEnabled);
    updateColor();
    // Both ends of the fade are equal, so the first colour appears without a transition.
    m_fromColor = m_toColor;
    updateTicker();
}

SyncStatusFooter::~SyncStatusFooter()
{
    // These timers belong to the timer source, not to the widget, so Qt's parent ownership does
    // not end them.
    m_timers->cancelTimer(m_windTimer);
    m_timers->cancelTimer(m_justSyncedTimer);
}

void SyncStatusFooter::onStateChanged()
{
    const SyncState previous = m_state;
    // Replaced before the handlers run, because the colour, text and icon are all worked out from
    // m_state.
    m_state = m_sync->state();
    if (previous.activity != m_state.activity) {
        onActivityChanged(previous.activity, m_state.activity);
    }
    if (previous.lastSyncAt != m_state.lastSyncAt) {
        onLastSyncChanged(previous.lastSyncAt, m_state.lastSyncAt);
    }
    // The order matters: updateTicker() reads the visibility set here and the fade start that
    // updateColor() may set.
    setVisible(m_state.isEnabled);
    updateColor();
    updateTicker();
    update();
}

// A turn takes 900 ms, so 1125 ms after the start the position is 225 / 900 = 0.25, a quarter
// turn. In a wind-down it moves evenly from m_windFrom to m_windTo and holds there until the timer
// ends the phase; the max() keeps a zero length from dividing by zero.
double SyncStatusFooter::spinnerPosition() const
{
    const qint64 now = m_timers->nowMs();
    if (m_running) {
        return double((now - m_spinStartMs) % kTurnMs) / kTurnMs;
    }
    if (m_windingDown) {
        const double t =
            std::min<double>(now - m_windStartMs, m_lastWindDownMs) / std::max(1, m_lastWindDownMs);
        return m_windFrom + (m_windTo - m_windFrom) * t;
    }
    return m_restPosition;
}

void SyncStatusFooter::onActivityChanged(SyncActivityStatus previous, SyncActivityStatus next)
{
    if (next == SyncActivityStatus::running) {
        // A new run takes over at once, from where the icon is.
        const double from = spinnerPosition();
        // The position had to be read before the flags change: with both of them false,
        // spinnerPosition() would give the rest position.
        m_timers->cancelTimer(m_windTimer);
        m_windTimer = 0;
        m_windingDown = false;
        m_running = true;
        // Dates the start back so that the spin goes on without a jump: from 0.25 the start lies
        // 225 ms in the past, and the next reading gives 0.25 again.
        m_spinStartMs = m_timers->nowMs() - qint64(std::llround(from * kTurnMs));
        return;
    }
    // A change between two states that are not running starts no wind-down and lets one already
    // under way finish.
    if (previous != SyncActivityStatus::running || m_windingDown) {
        m_running = false;
        return;
    }
    // The turn goes on at the same speed for up to half a turn, never past its end.
    const double position = spinnerPosition();
    m_running = false;
    m_windingDown = true;
    m_windFrom = position;
    // From 0.2 the icon goes on to 0.7 in 450 ms; from 0.7 it stops at 1.0 after 270 ms.
    m_windTo = std::min(position + 0.5, 1.0);
    m_windStartMs = m_timers->nowMs();
    m_lastWindDownMs = int(std::lround((m_windTo - m_windFrom) * kTurnMs));
    QPointer<SyncStatusFooter> self(this);
    m_windTimer = m_timers->startTimer(m_lastWindDownMs, [self] {
        // The QPointer turns null when the widget is destroyed. The second test drops a wind-down
        // that a new run has already replaced.
        if (!self || !self->m_windingDown) {
            return;
        }
        self->m_windTimer = 0;
        self->m_windingDown = false;
        self->m_restPosition = 0;
        self->updateTicker();
        self->update();
    });
}

void SyncStatusFooter::onLastSyncChanged(const std::optional<QDateTime>& previous,
                                         const std::optional<QDateTime>& next)
{
    if (!next || next == previous) {
        return;
    }
    // Another sync that ends within the period starts the full three seconds again.
    m_timers->cancelTimer(m_justSyncedTimer);
    m_justSynced = true;
    QPointer<SyncStatusFooter> self(this);
    m_justSyncedTimer = m_timers->startTimer(kJustSyncedMs, [self] {
        if (!self) {
            return;
        }
        self->m_justSyncedTimer = 0;
        self->m_justSynced = false;
        self->updateColor();
        self->updateTicker();
        self->update();
    });
}

void SyncStatusFooter::updateColor()
{
    if (!AppColorsContext::hasTheme(this)) {
        return;
    }
    const auto& colors = AppColorsContext::colors(this);
    // Throttling outranks a recent success. An error has no colour here because paintEvent() draws
    // the problem icon in the error colour directly.
    const QColor target = m_state.activity == SyncActivityStatus::throttled ? colors.warning
                          : m_justSynced                                    ? colors.success
                                                                            : colors.textMuted;
    // An unchanged target must leave a running fade alone, or each state change would start it
    // afresh.
    if (target == m_toColor) {
        return;
    }
    const qint64 now = m_timers->nowMs();
    // From wherever the colour is now.
    m_fromColor = m_toColor.isValid() ? currentColor() : target;
    // Set only after currentColor() has been read, since that still needs the old target and the
    // old start time.
    m_toColor = target;
    m_colorStartMs = now;
}

void SyncStatusFooter::updateTicker()
{
    const bool animating =
        isVisible() && (isSpinning() || m_timers->nowMs() - m_colorStartMs < kColorMs);
    if (animating && !m_ticker->isActive()) {
        m_ticker->start();
    } else if (!animating) {
        m_ticker->stop();
    }
}

// The fade is fast at first and slow at the end: after 600 of 1200 ms, t is 0.5 and the eased
// value 1 - 0.5³ = 0.875. The clamp holds the target colour once the time is over.
QColor SyncStatusFooter::currentColor() const
{
    const double t = std::clamp(double(m_timers->nowMs() - m_colorStartMs) / kColorMs, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const QColor& a = m_fromColor.isValid() ? m_fromColor : m_toColor;
    return QColor::fromRgbF(a.redF() + (m_toColor.redF() - a.redF()) * eased,
                            a.greenF() + (m_toColor.greenF() - a.greenF()) * eased,
                            a.blueF() + (m_toColor.blueF() - a.blueF()) * eased,
                            a.alphaF() + (m_toColor.alphaF() - a.alphaF()) * eased);
}

// Tests m_running rather than isSpinning(), so the outcome can be read while the icon is still
// winding down.
QString SyncStatusFooter::statusText() const
{
    if (m_running) {
        return QStringLiteral("Syncing…");
    }
    if (m_state.activity == SyncActivityStatus::error) {
        return m_state.errorMessage ? errorDisplayText(*m_state.errorMessage)
                                    : QStringLiteral("Sync error");
    }
    if (m_state.activity == SyncActivityStatus::throttled) {
        return m_state.errorMessage.value_or(syncThrottledMessage());
    }
    if (m_justSynced) {
        return QStringLiteral("Synced just now");
    }
    if (m_state.lastSyncAt) {
        return QStringLiteral("Synced ") + formatRelativeTime(*m_state.lastSyncAt);
    }
    return {};
}

// An error shows at once, even during a wind-down. With no sync so far and none active there is no
// icon, and so no focus ring or tooltip either.
SyncStatusFooter::Icon SyncStatusFooter::icon() const
{
    if (m_state.activity == SyncActivityStatus::error) {
        return Icon::problem;
    }
    if (isSpinning() || m_state.activity == SyncActivityStatus::throttled || m_state.lastSyncAt) {
        return Icon::sync;
    }
    return Icon::none;
}

void SyncStatusFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = AppColorsContext::colors(this);
    p.fillRect(QRect(0, 0, width(), 1), colors.border());
    const QRectF iconRect(8, (height() - 16) / 2.0, 16, 16);
    if (icon() != Icon::none && FocusMarks::focusShownFor(this)) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(iconRect.adjusted(-5, -5, 5, 5), 6, 6);
    }
    switch (icon()) {
    case Icon::none:
        return;
    case Icon::problem:
        AppIcons::syncProblem.paint(p, iconRect, 16, colors.error);
        return;
    case Icon::sync: {
        const QColor color = currentColor();
        p.save();
        // Moves the origin to the icon's centre and back, so that it turns in place instead of
        // swinging round the widget's corner.
        p.translate(iconRect.center());
        p.rotate(spinnerPosition() * 360.0);
        p.translate(-iconRect.center());
        AppIcons::sync.paint(p, iconRect, 16, color);
        p.restore();
        return;
    }
    }
}

bool SyncStatusFooter::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Wider than the 16-pixel icon, so the tooltip is easy to hit; the rest of the row shows
        // none.
        const QRect iconArea(0, 0, 32, height());
        if (icon() != Icon::none && iconArea.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), statusText(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        updateColor();
    }
    return QWidget::event(event);
}

void SyncStatusFooter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        syncNow();
    }
}

void SyncStatusFooter::keyPressEvent(QKeyEvent* event)
{
    // A held key asks for one sync, not one for each repeat.
    if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        syncNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SyncStatusFooter::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SyncStatusFooter::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SyncStatusFooter::syncNow()
{
    // The spin includes the wind-down, so a second request has to wait until the icon rests and
    // the "just synced" period is over.
    if (isSpinning() || m_justSynced) {
        return;
    }
    runDetached(m_sync->syncNow(), QStringLiteral("Sync from the footer"));
}

} // namespace varnel
