/*
 * Shows a long column of items by building only the widgets near the view. Positions count from an
 * anchor item: at offset 0 its top lies at the alignment fraction of the view height, and the
 * other items stack above and below it. Heights come from the delegate once an item is laid out,
 * and from an average until then. Changes of items, size or offset lead to requestLayout();
 * layoutItems() then measures, corrects the offset, releases far widgets and publishes the visible
 * positions. Jumps move the anchor, while the wheel, animations and setScrollOffset() change only
 * the offset.
 */
#include "list_and_overlay/positioned_list.h"

#include "infra/pure/timer_source.h"

#include <QResizeEvent>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace scrivlet {

namespace {
constexpr int maxLayoutAttempts = 10;
constexpr int animationTickMs = 16;
constexpr double defaultItemHeight = 24;
} // namespace

QString ItemPosition::toString() const
{
    return QStringLiteral("ItemPosition(index: ") + QString::number(index) +
           QStringLiteral(", itemLeadingEdge: ") + QString::number(itemLeadingEdge) +
           QStringLiteral(", itemTrailingEdge: ") + QString::number(itemTrailingEdge) +
           QStringLiteral(")");
}

std::size_t ItemPosition::hash() const
{
    const quint64 a = quint64(std::hash<int>{}(index)) + 7;
    const quint64 b = 31 * a + quint64(std::hash<double>{}(itemLeadingEdge));
    return std::size_t(31 * b + quint64(std::hash<double>{}(itemTrailingEdge)));
}

int ScrollOffsetNotifier::subscribe(std::function<void(double)> listener)
{
    const int id = m_nextId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void ScrollOffsetNotifier::unsubscribe(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void ScrollOffsetNotifier::add(double delta)
{
    // Runs over a copy, so a listener may subscribe or unsubscribe meanwhile; one removed during
    // the call still gets this delta.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners)
        listener(delta);
}

void ItemScrollController::jumpTo(int index, double alignment)
{
    if (!m_list)
        throw std::logic_error("ItemScrollController used while no list is attached");
    m_list->jumpTo(index, alignment);
}

void ScrollOffsetController::animateTo(double offset)
{
    if (!m_list)
        throw std::logic_error("ScrollOffsetController used while no list is attached");
    m_list->animateTo(offset, 150);
}

// Ends in itemsChanged(), which asks the delegate for its count and keys, so the delegate must be
// able to answer before the list is made.
ScrollablePositionedList::ScrollablePositionedList(PositionedListDelegate& delegate,
                                                   TimerSource* timers, QWidget* parent)
    : QWidget(parent), m_delegate(delegate), m_timers(timers ? timers : &TimerSource::system()),
      m_viewport(new QWidget(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_viewport->setAutoFillBackground(false);
    m_viewport->setGeometry(rect());
    // The view clips its items to its bounds (child widgets are clipped by their parent).
    itemsChanged();
}

ScrollablePositionedList::~ScrollablePositionedList()
{
    stopAnimation();
    detach();
}

void ScrollablePositionedList::attach(ItemScrollController* items, ScrollOffsetController* offsets,
                                      ItemPositionsNotifier* positions,
                                      ScrollOffsetNotifier* deltas)
{
    detach();
    m_items = items;
    m_offsets = offsets;
    m_positionsNotifier = positions;
    m_deltas = deltas;
    if (m_items)
        m_items->m_list = this;
    if (m_offsets)
        m_offsets->m_list = this;
}

void ScrollablePositionedList::detach()
{
    // A controller that has since been attached to another list points there and must not be cut
    // off from it.
    if (m_items && m_items->m_list == this)
        m_items->m_list = nullptr;
    if (m_offsets && m_offsets->m_list == this)
        m_offsets->m_list = nullptr;
    m_items = nullptr;
    m_offsets = nullptr;
    m_positionsNotifier = nullptr;
    m_deltas = nullptr;
}

void ScrollablePositionedList::requestLayout()
{
    // With a layout hook set, scheduling is the hook's job and each request reaches it; otherwise
    // the requests before the next pass share one queued call.
    if (m_layoutRequest) {
        m_layoutRequest();
        return;
    }
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_layoutPending)
                layoutItems();
        },
        Qt::QueuedConnection);
}

// Average of the measured heights: 20 and 40 give 30 for an unmeasured item.
double ScrollablePositionedList::estimate() const
{
    return m_measuredCount > 0 ? m_measuredSum / m_measuredCount : defaultItemHeight;
}

double ScrollablePositionedList::heightOf(int index) const
{
    const double h = m_heights[std::size_t(index)];
    return h >= 0 ? h : estimate();
}

// Keeps the totals and two Fenwick trees (height sum and count of measured items) in step with the
// table, where a negative height means unmeasured. Only the difference is added: a row growing
// from 24 to 40 adds 16. With 8 items, index 2 updates nodes 3, 4 and 8.
void ScrollablePositionedList::setMeasuredHeight(int index, double height)
{
    double& slot = m_heights[std::size_t(index)];
    const bool first = slot < 0;
    const double change = first ? height : height - slot;
    slot = height;
    m_measuredSum += change;
    if (first)
        ++m_measuredCount;
    // A first height of 0 still has to raise the counts in the tree, so only a repeated height may
    // stop here.
    if (change == 0 && !first)
        return;
    for (std::size_t i = std::size_t(index) + 1; i < m_measuredSumTree.size(); i += i & (~i + 1)) {
        m_measuredSumTree[i] += change;
        if (first)
            ++m_measuredCountTree[i];
    }
}

// Sums up the measured items among the first `index`, dropping the lowest set bit at each turn: 6
// reads nodes 6 and 4.
ScrollablePositionedList::MeasuredPrefix ScrollablePositionedList::measuredBefore(int index) const
{
    MeasuredPrefix prefix;
    for (std::size_t i = std::size_t(std::clamp(index, 0, m_count)); i > 0; i -= i & (~i + 1)) {
        prefix.sum += m_measuredSumTree[i];
        prefix.count += m_measuredCountTree[i];
    }
    return prefix;
}

// Splits the content height at the anchor's top. With 10 items, anchor 4, three measured above it
// (90 in all) and five measured in total (150), the average is 30, which gives 90 + 1 * 30 = 120
// before and 60 + 4 * 30 = 180 after.
std::pair<double, double> ScrollablePositionedList::extentsAroundAnchor() const
{
    const int split = std::clamp(m_anchor, 0, m_count);
    const MeasuredPrefix before = measuredBefore(split);
    const double each = estimate();
    const double beforeHeight = before.sum + (split - before.count) * each;
    const double afterHeight = (m_measuredSum - before.sum) +
                               ((m_count - split) - (m_measuredCount - before.count)) * each;
    return {beforeHeight, afterHeight};
}

// Carries heights over by item key, so items that only moved keep theirs, and renumbers the built
// widgets. Keys no longer in the list lose their height and their widget.
void ScrollablePositionedList::rebuildHeightTable()
{
    m_heights.assign(std::size_t(m_count), -1);
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_measuredSumTree.assign(std::size_t(m_count) + 1, 0);
    m_measuredCountTree.assign(std::size_t(m_count) + 1, 0);
    QHash<const void*, double> kept;
    QSet<const void*> keys;
    for (int i = 0; i < m_count; ++i) {
        const void* key = m_delegate.itemKey(i);
        keys.insert(key);
        const auto it = m_heightByKey.constFind(key);
        if (it != m_heightByKey.constEnd()) {
            m_heights[std::size_t(i)] = it.value();
            kept.insert(key, it.value());
            m_measuredSum += it.value();
            ++m_measuredCount;
            m_measuredSumTree[std::size_t(i) + 1] += it.value();
            ++m_measuredCountTree[std::size_t(i) + 1];
        }
        const auto built = m_built.find(key);
        if (built != m_built.end())
            built->index = i;
    }
    // Each node of the trees passes its total on to its parent.
    for (std::size_t i = 1; i < m_measuredSumTree.size(); ++i) {
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < m_measuredSumTree.size()) {
            m_measuredSumTree[parent] += m_measuredSumTree[i];
            m_measuredCountTree[parent] += m_measuredCountTree[i];
        }
    }
    m_heightByKey = std::move(kept);
    const auto builtKeys = m_built.keys();
    for (const void* key : builtKeys)
        if (!keys.contains(key))
            release(key);
}

// The anchor stays an index, moved to the last item when the list got too short for it: anchor 7
// with 5 items becomes 4. The offset is left for the next layout to clamp.
void ScrollablePositionedList::itemsChanged()
{
    m_count = std::max(0, m_delegate.itemCount());
    if (m_count == 0)
        m_anchor = 0;
    else if (m_anchor > m_count - 1)
        m_anchor = m_count - 1;
    rebuildHeightTable();
    requestLayout();
}

void ScrollablePositionedList::release(const void* key)
{
    const auto it = m_built.find(key);
    if (it == m_built.end())
        return;
    QPointer<QWidget> widget = it->widget;
    m_built.erase(it);
    // A view adopted by another parent (a block that became nested) is not ours any more.
    if (widget && widget->parentWidget() == m_viewport)
        m_delegate.releaseItem(widget);
}

// The offset that puts the first item's top at the view's top. The cap keeps the minimum from
// passing the maximum, as std::clamp requires of its bounds.
double ScrollablePositionedList::minScrollExtent() const
{
    const double before = extentsAroundAnchor().first;
    const double h = height();
    return std::min(m_alignment * h - before, maxScrollExtent());
}

// The offset that puts the last item's bottom at the view's bottom, unless the content is too
// short. With alignment 0, height 600, 120 before and 180 after, 180 - 600 = -420 gives way to
// -120, the same as the minimum, so nothing scrolls. The cap at 0 lets an anchor aligned lower in
// the view stay there.
double ScrollablePositionedList::maxScrollExtent() const
{
    const auto [before, after] = extentsAroundAnchor();
    const double h = height();
    return std::max(std::min(m_alignment * h - before, 0.0), after - (1 - m_alignment) * h);
}

void ScrollablePositionedList::layoutItems()
{
    // Cleared first, so that a request made during the pass can queue another one.
    m_layoutPending = false;
    m_viewport->setGeometry(rect());
    const int viewH = height();
    const int width = this->width();
    // Items are built up to two view heights beyond each edge: from -1200 to 1800 for a view of
    // 600.
    const double cache = std::max(2.0 * viewH, 0.0);
    const double lo = -cache;
    const double hi = viewH + cache;
    struct Placed {
        int index;
        double top;
        double height;
    };
    std::vector<Placed> placed;
    const auto measure = [&](int index) -> double {
        const void* key = m_delegate.itemKey(index);
        auto it = m_built.find(key);
        if (it == m_built.end() || !it->widget) {
            QWidget* widget = m_delegate.buildItem(index, m_viewport);
            widget->show();
            it = m_built.insert(key, Built{widget, index});
        }
        it->index = index;
        const double h = m_delegate.layoutItem(it->widget, width);
        setMeasuredHeight(index, h);
        m_heightByKey.insert(key, h);
        return h;
    };
    // Measured heights replace estimates and shift the extents, so the offset may need correcting
    // and the items placing anew; the limit ends the loop if this does not settle.
    for (int attempt = 0; attempt < maxLayoutAttempts; ++attempt) {
        placed.clear();
        const double anchorLine = m_alignment * viewH - m_offset;
        double y = anchorLine;
        for (int i = m_anchor; i < m_count && y <= hi; ++i) {
            double h = heightOf(i);
            if (y + h >= lo) {
                h = measure(i);
                placed.push_back({i, y, h});
            }
            y += h;
        }
        double bottom = anchorLine;
        for (int i = m_anchor - 1; i >= 0 && bottom >= lo; --i) {
            double h = heightOf(i);
            if (bottom - h <= hi) {
                h = measure(i);
                placed.push_back({i, bottom - h, h});
            }
            bottom -= h;
        }
        const double minExtent = minScrollExtent();
        const double maxExtent = maxScrollExtent();
        double corrected = std::clamp(m_offset, minExtent, maxExtent);
        // After an animation to an end, the offset stays at that end while heights change.
        if (!m_animation && m_pin == Pin::max)
            corrected = maxExtent;
        else if (!m_animation && m_pin == Pin::min)
            corrected = minExtent;
        if (std::abs(corrected - m_offset) < 1e-6)
            break;
        // applyOffset() clears the pin, which has to survive a mere correction.
        const Pin pin = m_pin;
        applyOffset(corrected);
        m_pin = pin;
    }
    // Release what lies outside the built range.
    QSet<const void*> keep;
    for (const auto& p : placed)
        keep.insert(m_delegate.itemKey(p.index));
    const auto builtKeys = m_built.keys();
    for (const void* key : builtKeys)
        if (!keep.contains(key))
            release(key);
    // The walk down from the anchor came first and the walk up second, so the entries are not yet
    // in index order.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.index < b.index; });
    m_positions.clear();
    std::vector<ItemPosition> visible;
    for (const auto& p : placed) {
        QWidget* widget = itemWidget(p.index);
        if (!widget)
            continue;
        m_delegate.placeItem(widget, QRect(0, int(std::round(p.top)), width, int(p.height)));
        if (viewH <= 0)
            continue;
        // Edges are fractions of the view height: a top of 150 and a height of 300 in a view of
        // 600 give 0.25 and 0.75. m_positions also takes built items outside the view.
        const ItemPosition position{p.index, std::round(p.top) / viewH,
                                    std::round(p.top + p.height) / viewH};
        m_positions.push_back(position);
        if (position.itemLeadingEdge < 1 && position.itemTrailingEdge > 0)
            visible.push_back(position);
    }
    m_laidOut = true;
    // Published after every pass, so that hit testing follows blocks that grew in place.
    if (m_positionsNotifier)
        m_positionsNotifier->setValue(std::move(visible));
}

QWidget* ScrollablePositionedList::itemWidget(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const auto it = m_built.constFind(m_delegate.itemKey(index));
    return it == m_built.constEnd() ? nullptr : it->widget.data();
}

std::vector<QWidget*> ScrollablePositionedList::builtItems() const
{
    std::vector<QWidget*> items;
    for (const auto& built : m_built)
        if (built.widget)
            items.push_back(built.widget);
    return items;
}

// Takes the offset unclamped and tells the listeners the change. The pin goes even when nothing
// moves, so a caller that wants it must set it again afterwards.
void ScrollablePositionedList::applyOffset(double offset)
{
    m_pin = Pin::none;
    const double delta = offset - m_offset;
    if (delta == 0)
        return;
    m_offset = offset;
    if (m_deltas)
        m_deltas->add(delta);
    Q_EMIT scrolled();
    requestLayout();
}

// Neither emits scrollRequested nor stops a running animation; wheelEvent() does both itself
// beforehand.
void ScrollablePositionedList::setScrollOffset(double offset)
{
    applyOffset(std::clamp(offset, minScrollExtent(), maxScrollExtent()));
}

void ScrollablePositionedList::jumpTo(int index, double alignment)
{
    Q_EMIT scrollRequested();
    stopAnimation();
    if (m_count > 0 && index > m_count - 1)
        index = m_count - 1;
    m_anchor = std::max(0, index);
    m_alignment = alignment;
    applyOffset(0);
    // applyOffset(0) returns early when the offset was already 0, yet a new anchor or alignment
    // needs a layout.
    requestLayout();
}

void ScrollablePositionedList::animateTo(double offset, int durationMs)
{
    Q_EMIT scrollRequested();
    stopAnimation();
    Animation animation;
    animation.from = m_offset;
    animation.to = offset;
    animation.startMs = m_timers->nowMs();
    // At least 1, because the tick divides by it.
    animation.durationMs = std::max(1, durationMs);
    animation.toMin = offset <= minScrollExtent() + 0.5;
    animation.toMax = offset >= maxScrollExtent() - 0.5;
    m_animation = animation;
    m_animation->timer = m_timers->startTimer(animationTickMs, [this] { animationTick(); });
}

void ScrollablePositionedList::animationTick()
{
    if (!m_animation)
        return;
    // This timer has fired, so stopAnimation() must find no id to cancel.
    m_animation->timer = 0;
    const double t = std::clamp(
        double(m_timers->nowMs() - m_animation->startMs) / m_animation->durationMs, 0.0, 1.0);
    // A scroll to either end follows the end as estimated heights become measured ones.
    const double to = m_animation->toMax   ? maxScrollExtent()
                      : m_animation->toMin ? minScrollExtent()
                                           : m_animation->to;
    // Linear in time: from 0 to 300 over 150 ms, 48 ms in gives t = 0.32 and a value of 96.
    const double value = m_animation->from + (to - m_animation->from) * t;
    const Pin pin = m_animation->toMax ? Pin::max : m_animation->toMin ? Pin::min : Pin::none;
    applyOffset(std::clamp(value, minScrollExtent(), maxScrollExtent()));
    if (t >= 1) {
        m_animation.reset();
        // Set after applyOffset(), which clears it. layoutItems() heeds the pin only once
        // m_animation is gone, and the offset may not have changed, hence the extra request.
        m_pin = pin;
        requestLayout();
        return;
    }
    m_animation->timer = m_timers->startTimer(animationTickMs, [this] { animationTick(); });
}

void ScrollablePositionedList::stopAnimation()
{
    if (!m_animation)
        return;
    if (m_animation->timer)
        m_timers->cancelTimer(m_animation->timer);
    m_animation.reset();
}

void ScrollablePositionedList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_viewport->setGeometry(rect());
    requestLayout();
}

void ScrollablePositionedList::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas count as they are; otherwise an angle delta of 120 gives 60, which takes offset
    // 200 to 140.
    const double delta =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 2.0;
    Q_EMIT scrollRequested();
    stopAnimation();
    setScrollOffset(m_offset - delta);
    event->accept();
}

} // namespace scrivlet
