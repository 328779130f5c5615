/*
 * Paints the open notes as equal-width tabs in a single widget and turns pointer, wheel and key
 * input into tab indexes and callbacks. tabRect and tabAt convert between indexes and pixels
 * through the shared m_offset, so painting and hit testing stay in step. Scrolling goes through
 * setOffset, directly from the wheel or step by step from the animation, and the fades are derived
 * from the result. A left press becomes either a click or, once the hold timer fires, a drag, and
 * the release decides which callback runs. The tab list itself changes in setTabs alone, so a
 * close or reorder shows after the owner passes in new tabs.
 */
#include "features/notes/presentation/widgets/notes_list/editor_tab_bar.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/focus_marks.h"
#include "infra/pure/timer_source.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

namespace varnel {

namespace {

constexpr int kTabHoldMs = 300;
constexpr int kScrollMs = 300;
// Share of the strip's width that each fade covers: 20 px at a width of 1000.
constexpr double kFadeFraction = 0.02;
// Half a pixel of tolerance, so that a fractional offset right beside an end counts as being at
// that end.
constexpr double kFadeThreshold = 0.5;

QString tabTitle(const NoteEntity& note)
{
    return note.title.isEmpty() ? QStringLiteral("Untitled") : note.title;
}

} // namespace

EditorTabBar::EditorTabBar(scrivlet::TimerSource& timers, EditorTabBarCallbacks callbacks,
                           QWidget* parent)
    : QWidget(parent), m_timers(timers), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("editorTabBar"));
    setFixedHeight(kHeight);
    setMouseTracking(true);
    // A click on a tab never takes the keyboard focus (it goes to the note chosen); Tab reaches
    // the strip as one stop, where the arrow keys move a cursor over the tabs.
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setDrawsOwnMark(this);
    QPointer<EditorTabBar> self(this);
    // Deferred to the event loop because the fades depend on the width, which a layout may not
    // have set yet during construction.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->_updateFadeState();
        }
    });
}

void EditorTabBar::setTabs(const QList<NoteEntity>& notes,
                           const std::optional<QString>& activeNoteId)
{
    // Both comparisons need the old values, so they come before the assignments.
    const bool countChanged = notes.size() != m_notes.size();
    const bool activeChanged = activeNoteId != m_activeNoteId;
    m_notes = notes;
    m_activeNoteId = activeNoteId;
    update();
    QPointer<EditorTabBar> self(this);
    // A changed count changes maxOffset, and with it the fades and perhaps the offset. This is
    // queued ahead of the scroll below, which should start from the corrected offset.
    if (countChanged) {
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->_updateFadeState();
            }
        });
    }
    if (activeChanged && activeNoteId) {
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->_scrollToActiveTab();
            }
        });
    }
}

// The content is one lead pixel plus 200 px for each tab. Five tabs in an 800 px strip give 1 +
// 1000 - 800 = 201; three tabs give a negative number, which becomes 0, meaning there is nothing
// to scroll.
double EditorTabBar::maxOffset() const
{
    return std::max(0.0, double(kLead + m_notes.size() * kTabSpace - width()));
}

// Both timers are held by m_timers rather than by Qt's object tree, so they have to be cancelled
// by hand.
EditorTabBar::~EditorTabBar()
{
    stopAnimation();
    cancelHold();
}

double EditorTabBar::scrollTarget() const
{
    return m_animTo.value_or(m_offset);
}

void EditorTabBar::setOffset(double offset)
{
    // After this clamp the offset cannot exceed maxOffset, so the jump back to the start in
    // _updateFadeState is not triggered from here and a running animation is not stopped by its
    // own step.
    const double next = std::clamp(offset, 0.0, maxOffset());
    if (next == m_offset) {
        return;
    }
    m_offset = next;
    onScrolled();
    _updateFadeState();
    update();
}

// An end is faded when more than half a pixel is hidden beyond it. With a maximum of 201, an
// offset of 200.6 is past 200.5 and counts as the end, so the right fade goes.
void EditorTabBar::onScrolled()
{
    const double end = maxOffset();
    const bool atStart = m_offset <= kFadeThreshold;
    const bool atEnd = m_offset >= end - kFadeThreshold;
    const bool scrollable = end > 0;
    const bool left = scrollable && !atStart;
    const bool right = scrollable && !atEnd;
    if (left != m_leftFade || right != m_rightFade) {
        m_leftFade = left;
        m_rightFade = right;
        update();
    }
}

// Besides setting the fades as onScrolled does, this handles an offset that the content or width
// no longer allows. With seven tabs in 800 px the maximum is 601; closing one lowers it to 401, so
// an offset of 601 is reset to 0.
void EditorTabBar::_updateFadeState()
{
    const double end = maxOffset();
    if (m_offset > end) {
        // After tabs were closed while scrolled far right: back to the start, not the new end.
        stopAnimation();
        m_offset = 0;
        m_leftFade = false;
        m_rightFade = end > 0;
    } else if (end > 0) {
        m_leftFade = m_offset > kFadeThreshold;
        m_rightFade = m_offset < end - kFadeThreshold;
    } else {
        m_leftFade = false;
        m_rightFade = false;
    }
    update();
}

// A new target during a running animation starts from the offset reached so far, so the strip does
// not jump. stopAnimation comes first because it clears m_animTo, which is set again here.
void EditorTabBar::animateTo(double offset)
{
    stopAnimation();
    m_animFrom = m_offset;
    m_animTo = offset;
    m_animStartMs = m_timers.nowMs();
    stepAnimation();
}

void EditorTabBar::stopAnimation()
{
    m_timers.cancelTimer(std::exchange(m_animTimer, 0));
    m_animTo.reset();
}

// The position is computed from the elapsed time and not from the number of steps, so late timers
// do not lengthen the scroll. Going from 0 to 200, after 150 ms t is 0.5, the eased value is 1 -
// 0.5³ = 0.875 and the offset is 175.
void EditorTabBar::stepAnimation()
{
    m_animTimer = 0;
    if (!m_animTo) {
        return;
    }
    const double t = std::clamp(double(m_timers.nowMs() - m_animStartMs) / kScrollMs, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const double target = *m_animTo;
    // Clearing the target before the last setOffset ends the chain: no further timer is started
    // below, and scrollTarget falls back to the offset itself.
    if (t >= 1.0) {
        m_animTo.reset();
    }
    setOffset(m_animFrom + (target - m_animFrom) * eased);
    if (m_animTo) {
        QPointer<EditorTabBar> self(this);
        m_animTimer = m_timers.startTimer(16, [self] {
            if (self) {
                self->stepAnimation();
            }
        });
    }
}

// Gives -1 when no note is active or the active id is not among the tabs; scrollToTab ignores that
// value.
int EditorTabBar::activeIndex() const
{
    for (int i = 0; i < m_notes.size(); ++i) {
        if (m_activeNoteId && m_notes[i].id == *m_activeNoteId) {
            return i;
        }
    }
    return -1;
}

void EditorTabBar::_scrollToActiveTab()
{
    scrollToTab(activeIndex());
}

void EditorTabBar::scrollToTab(int index)
{
    if (index < 0 || index >= m_notes.size()) {
        return;
    }
    // The cell from left to right includes the lead pixel and the tab after it, so both edges can
    // be compared with the offset directly. In an 800 px strip at offset 0, tab 5 covers 1000 to
    // 1200 and the target becomes 400. A tab already in full view starts no scroll.
    const double left = index * kTabSpace;
    const double right = left + kTabSpace;
    if (left < m_offset) {
        animateTo(left);
    } else if (right > m_offset + width()) {
        animateTo(std::clamp(right - width(), 0.0, maxOffset()));
    }
}

bool EditorTabBar::fadesShown() const
{
    // The lead pixel is left out on purpose of this test: four tabs in 800 px count as fitting and
    // show no fade, although maxOffset is 1 and m_rightFade may be set.
    const bool allFit = m_notes.size() * kTabSpace <= width();
    return !allFit && (m_leftFade || m_rightFade);
}

QRect EditorTabBar::tabRect(int index) const
{
    return QRect(int(std::lround(kLead + index * kTabSpace - m_offset)), 0, kTabWidth, kHeight);
}

QRect EditorTabBar::closeButtonRect(int index) const
{
    const QRect tab = tabRect(index);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a tab at x = 1 it
    // is 199, so the button starts at 170, ends at 191 and leaves 8 px free. paintTab repeats this
    // formula, and the two must agree for clicks to match the picture.
    return QRect(tab.right() - 8 - 22 + 1, (kHeight - 22) / 2, 22, 22);
}

int EditorTabBar::tabAt(const QPoint& pos) const
{
    // The inverse of tabRect. Negative values must be rejected before the cast, which rounds
    // toward zero and would turn them into tab 0.
    const double x = pos.x() + m_offset - kLead;
    if (x < 0 || pos.y() < 0 || pos.y() >= kHeight) {
        return -1;
    }
    const int index = int(x / kTabSpace);
    // The one-pixel gap between tabs belongs to no tab. At offset 0, x = 200 gives 199, which is
    // past tab 0's 199 pixels, while x = 201 gives tab 1.
    if (index >= m_notes.size() || x - index * kTabSpace >= kTabWidth) {
        return -1;
    }
    return index;
}

void EditorTabBar::resizeEvent(QResizeEvent*)
{
    _updateFadeState();
}

// asActive is passed in rather than worked out here, because the lifted copy of a dragged tab is
// drawn as active whichever note it shows. For the same reason the geometry comes from rect and
// not from the index.
void EditorTabBar::paintTab(QPainter& p, int index, const QRect& rect, bool asActive) const
{
    const auto& colors = AppColorsContext::colors(this);
    const NoteEntity& note = m_notes[index];
    p.fillRect(rect, asActive ? colors.surface : colors.surfaceLight);
    if (m_pressIndex == index && !m_pressClose && m_dragIndex < 0) {
        p.fillRect(rect, colors.pressedOverlay());
    } else if (m_hoverIndex == index && !asActive) {
        p.fillRect(rect, colors.hoverOverlay());
    }
    if (asActive) {
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), colors.primary);
    }
    p.setFont(AppFonts::font(AppFonts::body(), 13, asActive ? 500 : 400));
    p.setPen(asActive ? colors.textPrimary : colors.textSecondary);
    // The 34 px on the right hold the close button (8 + 22) and a 4 px gap before it, so a 199 px
    // tab leaves 153 px for the title.
    const QRect text(rect.left() + 12, rect.top(), rect.width() - 12 - 34, rect.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(tabTitle(note), Qt::ElideRight, text.width()));
    const QRect close(rect.right() - 8 - 22 + 1, rect.top() + (rect.height() - 22) / 2, 22, 22);
    if (m_hoverIndex == index && m_hoverClose) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(colors.error, 0.08));
        p.drawEllipse(close);
    }
    AppIcons::close.paint(p, close, 14, asActive ? colors.textPrimary : colors.textMuted);
}

void EditorTabBar::paintEvent(QPaintEvent*)
{
    // The strip is painted into its own transparent image because the fade mask multiplies the
    // alpha of whatever it covers. Applied to the widget directly, it would also cut into the
    // background behind the tabs. The image is sized in device pixels to stay sharp on scaled
    // screens.
    QImage strip(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(devicePixelRatio());
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = AppColorsContext::colors(this);
        for (int i = 0; i < m_notes.size(); ++i) {
            const QRect r = tabRect(i);
            if (r.right() < 0 || r.left() > width()) {
                continue;
            }
            p.setOpacity(i == m_dragIndex ? 0.3 : 1.0);
            paintTab(p, i, r, m_activeNoteId == m_notes[i].id);
        }
        p.setOpacity(1.0);
        if (m_dragIndex >= 0 && m_dropIndex >= 0) {
            // Where the tab will land: the right edge when it comes from the left.
            const QRect r = tabRect(m_dropIndex);
            const int x = m_dragIndex < m_dropIndex ? r.right() - 1 : r.left();
            p.fillRect(QRect(x, 0, 2, kHeight), colors.primary);
        }
        if (fadesShown()) {
            // The strip through a left-to-right opacity mask.
            QLinearGradient mask(0, 0, width(), 0);
            mask.setColorAt(0, m_leftFade ? Qt::transparent : Qt::black);
            mask.setColorAt(kFadeFraction, Qt::black);
            mask.setColorAt(1 - kFadeFraction, Qt::black);
            mask.setColorAt(1, m_rightFade ? Qt::transparent : Qt::black);
            // DestinationIn keeps the painted pixels in proportion to the mask's alpha, so only
            // the opacity of the gradient matters and not its black.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(rect(), mask);
        }
    }
    // The focus mark and the lifted tab are drawn after the mask, straight on the widget, so they
    // are not faded at the edges.
    QPainter out(this);
    out.drawImage(0, 0, strip);
    if (FocusMarks::focusShownFor(this) && m_keyIndex >= 0 && m_keyIndex < m_notes.size()) {
        // The focus mark on the tab under the keyboard cursor.
        out.setRenderHint(QPainter::Antialiasing);
        out.setPen(QPen(AppColorsContext::colors(this).primary, 2));
        out.setBrush(Qt::NoBrush);
        out.drawRoundedRect(QRectF(tabRect(m_keyIndex)).adjusted(1, 1, -1, -1), 3, 3);
    }
    if (m_dragIndex >= 0) {
        // The lifted copy under the pointer, drawn as active.
        out.setOpacity(0.9);
        const QRect lifted(m_dragPos.x() - kTabSpace / 2, 0, kTabSpace, kHeight);
        paintTab(out, m_dragIndex, lifted, true);
    }
}

void EditorTabBar::cancelHold()
{
    if (m_holdTimer) {
        m_timers.cancelTimer(m_holdTimer);
        m_holdTimer = 0;
    }
}

void EditorTabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int index = tabAt(pos);
    if (index < 0) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        showTabMenu(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressIndex = index;
    m_pressClose = closeButtonRect(index).contains(pos);
    // Remembered now so that the lifted copy has a position if the hold ends without the mouse
    // moving.
    m_dragPos = pos;
    cancelHold();
    // A press on the close button starts no hold, so it cannot turn into a drag.
    if (!m_pressClose) {
        QPointer<EditorTabBar> self(this);
        m_holdTimer = m_timers.startTimer(kTabHoldMs, [self] {
            // The press may have ended by now. If it has not, the tab pressed becomes the tab
            // dragged.
            if (self && self->m_pressIndex >= 0) {
                self->m_holdTimer = 0;
                self->m_dragIndex = self->m_pressIndex;
                self->update();
            }
        });
    }
    update();
}

// Qt reports the second press of a quick pair as a double click. Handling it as a press lets its
// release select or close a tab as usual.
void EditorTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void EditorTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragIndex >= 0) {
        m_dragPos = pos;
        const int target = tabAt(pos);
        // Over its own tab the drag has no drop target, so no landing mark is drawn.
        m_dropIndex = target == m_dragIndex ? -1 : target;
        update();
        return;
    }
    const int index = tabAt(pos);
    const bool overClose = index >= 0 && closeButtonRect(index).contains(pos);
    if (index != m_hoverIndex || overClose != m_hoverClose) {
        m_hoverIndex = index;
        m_hoverClose = overClose;
        update();
    }
}

void EditorTabBar::endDrag()
{
    m_dragIndex = -1;
    m_dropIndex = -1;
    m_pressIndex = -1;
    update();
}

void EditorTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    cancelHold();
    const QPoint pos = event->position().toPoint();
    if (m_dragIndex >= 0) {
        const int from = m_dragIndex;
        const int onto = tabAt(pos);
        // The drag state is cleared before the callback, which may pass in new tabs.
        endDrag();
        // Dropped on its own tab, or beside every tab: nothing changes.
        if (onto >= 0 && onto != from && m_callbacks.onTabsReordered) {
            // The new index is the insertion slot counted with the moved tab still in its old
            // place. Dragging tab 1 onto tab 3 reports 4, the slot behind tab 3; dragging tab 3
            // onto tab 1 reports 1. This matches the side on which the landing mark is drawn.
            m_callbacks.onTabsReordered(from, from < onto ? onto + 1 : onto);
        }
        return;
    }
    const int pressed = std::exchange(m_pressIndex, -1);
    const bool pressedClose = m_pressClose;
    update();
    const int index = tabAt(pos);
    // A click needs press and release on the same tab. If it began on the close button it must end
    // there too, otherwise nothing happens.
    if (pressed < 0 || index != pressed) {
        return;
    }
    // Copied because the callback may replace m_notes.
    const QString id = m_notes[index].id;
    if (pressedClose && closeButtonRect(index).contains(pos)) {
        if (m_callbacks.onTabClosed) {
            m_callbacks.onTabClosed(id);
        }
    } else if (!pressedClose && m_callbacks.onTabSelected) {
        m_callbacks.onTabSelected(id);
    }
}

void EditorTabBar::leaveEvent(QEvent*)
{
    m_hoverIndex = -1;
    m_hoverClose = false;
    update();
}

void EditorTabBar::wheelEvent(QWheelEvent* event)
{
    // A vertical wheel turn scrolls the strip sideways; a turn down moves it to the right.
    const int delta =
        event->pixelDelta().isNull() ? event->angleDelta().y() : event->pixelDelta().y();
    if (maxOffset() > 0) {
        // Otherwise the next animation step would overwrite the wheel's offset.
        stopAnimation();
        // Turning down gives a negative delta, so -120 moves the offset 120 px further right.
        setOffset(m_offset - delta);
    }
    // Accepted even when all tabs fit, so the turn does not scroll a parent.
    event->accept();
}

bool EditorTabBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        if (index >= 0) {
            QToolTip::showText(help->globalPos(), tabTitle(m_notes[index]), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void EditorTabBar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The cursor starts on the active tab.
    if (m_keyIndex < 0 || m_keyIndex >= m_notes.size() || event->reason() == Qt::TabFocusReason ||
        event->reason() == Qt::BacktabFocusReason) {
        m_keyIndex = std::max(0, activeIndex());
    }
    scrollToTab(m_keyIndex);
    update();
}

void EditorTabBar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void EditorTabBar::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_notes.size());
    if (count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Tabs may have been closed since the cursor was last set, so it is brought back into range
    // before use.
    m_keyIndex = std::clamp(m_keyIndex, 0, count - 1);
    int next = m_keyIndex;
    switch (event->key()) {
    case Qt::Key_Left:
        next = std::max(0, m_keyIndex - 1);
        break;
    case Qt::Key_Right:
        next = std::min(count - 1, m_keyIndex + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    default:
        if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
            event->accept();
            if (m_callbacks.onTabSelected) {
                // A copy: choosing the tab rebuilds the tabs, and with them this note's id.
                const QString id = m_notes[m_keyIndex].id;
                m_callbacks.onTabSelected(id);
            }
            return;
        }
        if (isContextMenuKey(*event)) {
            event->accept();
            const QRect tab = tabRect(m_keyIndex);
            showTabMenu(m_keyIndex, mapToGlobal(QPoint(tab.left() + 12, tab.bottom())));
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (next != m_keyIndex) {
        m_keyIndex = next;
        scrollToTab(next);
        update();
    }
}

void EditorTabBar::showTabMenu(int index, const QPoint& globalPos)
{
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("close"),
                                                  .icon = AppIcons::close,
                                                  .label = QStringLiteral("Close")});
    // The last tab has nothing to its right, so the entry is left out.
    if (index < m_notes.size() - 1) {
        options.entries.push_back(
            MenuAction<QString>{.value = QStringLiteral("close_right"),
                                .icon = AppIcons::keyboardTab,
                                .label = QStringLiteral("Close to the right")});
    }
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("close_all"),
                                                  .label = QStringLiteral("Close all")});
    const QPoint local = window()->mapFromGlobal(globalPos);
    const scrivlet::RelativeRect at{.left = qreal(local.x()), .top = qreal(local.y())};
    QPointer<EditorTabBar> self(this);
    const QString id = m_notes[index].id;
    // The lambda takes its values as parameters, not captures: parameters are copied or moved into
    // the coroutine's frame and survive the wait, whereas captures would die with the temporary
    // lambda. The id is taken before the menu opens, so "close" still means the same note if the
    // tabs change meanwhile; the index is the one from that moment.
    runDetached(
        [](QPointer<EditorTabBar> self, scrivlet::RelativeRect at,
           ContextMenuOptions<QString> options, int index, QString id) -> QCoro::Task<void> {
            const auto choice = co_await showContextMenu<QString>(self, at, std::move(options));
            // The tab bar may have been destroyed while the menu was open, and a menu closed
            // without a choice yields nothing.
            if (!self || !choice) {
                co_return;
            }
            const auto& callbacks = self->m_callbacks;
            if (*choice == QLatin1String("close") && callbacks.onTabClosed) {
                callbacks.onTabClosed(id);
            } else if (*choice == QLatin1String("close_right") && callbacks.onCloseToTheRight) {
                callbacks.onCloseToTheRight(index);
            } else if (*choice == QLatin1String("close_all") && callbacks.onCloseAll) {
                callbacks.onCloseAll();
            }
        }(self, at, std::move(options), index, id),
        QStringLiteral("Tab menu"));
}

} // namespace varnel
