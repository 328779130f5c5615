#pragma once

#include "scrivlet/core/value_notifier.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace scrivlet {

class TimerSource;
class ScrollablePositionedList;

// One laid-out item: its index and its top and bottom edges as fractions of the view height
// (0 at the top, 1 at the bottom, negative above).
struct ItemPosition {
    int index = 0;
    double itemLeadingEdge = 0;
    double itemTrailingEdge = 0;

    bool operator==(const ItemPosition&) const = default;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] std::size_t hash() const;
};

// The visible items after every layout pass (`ItemPositionsListener`).
class ItemPositionsNotifier : public ValueNotifier<std::vector<ItemPosition>>
{
public:
    static std::unique_ptr<ItemPositionsNotifier> create()
    {
        return std::make_unique<ItemPositionsNotifier>();
    }
};

// One scroll delta per change of the list's offset, programmatic or not (`ScrollOffsetListener`).
class ScrollOffsetNotifier
{
public:
    static std::unique_ptr<ScrollOffsetNotifier> create()
    {
        return std::make_unique<ScrollOffsetNotifier>();
    }
    int subscribe(std::function<void(double delta)> listener);
    void unsubscribe(int id);
    void add(double delta);

private:
    std::vector<std::pair<int, std::function<void(double)>>> m_listeners;
    int m_nextId = 1;
};

// Handles attached to a mounted list; using one while detached is a programming error (throws).
class ItemScrollController
{
public:
    [[nodiscard]] bool isAttached() const { return m_list != nullptr; }
    void jumpTo(int index, double alignment = 0);

private:
    friend class ScrollablePositionedList;
    ScrollablePositionedList* m_list = nullptr;
};

class ScrollOffsetController
{
public:
    [[nodiscard]] bool isAttached() const { return m_list != nullptr; }
    // Animates the list's offset to `offset` over 150 ms, linearly.
    void animateTo(double offset);

private:
    friend class ScrollablePositionedList;
    ScrollablePositionedList* m_list = nullptr;
};

// What the list shows: items by index, each with a stable key (its height is remembered by key).
class PositionedListDelegate
{
public:
    virtual ~PositionedListDelegate() = default;
    [[nodiscard]] virtual int itemCount() const = 0;
    [[nodiscard]] virtual const void* itemKey(int index) const = 0;
    // A new item view, parented to `parent`.
    [[nodiscard]] virtual QWidget* buildItem(int index, QWidget* parent) = 0;
    // Lays the item out for the list's width and returns its height.
    virtual int layoutItem(QWidget* item, int width) = 0;
    // Places the item in its row (the delegate may inset it).
    virtual void placeItem(QWidget* item, const QRect& row) { item->setGeometry(row); }
    // The item left the built range; the default deletes it.
    virtual void releaseItem(QWidget* item) { delete item; }
};

// A vertical list that builds only the items within two view heights of the visible area. Items
// are laid out around an anchor item whose top lies at alignment × view height when the offset
// is 0; heights of items never built are estimated from the measured ones. Jumps re-anchor and
// reset the offset to 0.
class ScrollablePositionedList : public QWidget
{
    Q_OBJECT

public:
    ScrollablePositionedList(PositionedListDelegate& delegate, TimerSource* timers = nullptr,
                             QWidget* parent = nullptr);
    ~ScrollablePositionedList() override;

    void attach(ItemScrollController* items, ScrollOffsetController* offsets,
                ItemPositionsNotifier* positions, ScrollOffsetNotifier* deltas);
    void detach();

    // The widget the item views live in.
    [[nodiscard]] QWidget* viewport() const { return m_viewport; }
    // Asked whenever a layout pass is needed; without it the list lays itself out on the next
    // event-loop turn.
    void setLayoutRequest(std::function<void()> request) { m_layoutRequest = std::move(request); }

    // The item count or keys changed.
    void itemsChanged();
    // Builds, measures, places and releases items, corrects the offset into the extents and
    // publishes the visible positions.
    void layoutItems();
    [[nodiscard]] bool hasLayout() const { return m_laidOut; }

    [[nodiscard]] int anchor() const { return m_anchor; }
    [[nodiscard]] double alignment() const { return m_alignment; }
    [[nodiscard]] double scrollOffset() const { return m_offset; }
    [[nodiscard]] double minScrollExtent() const;
    [[nodiscard]] double maxScrollExtent() const;
    [[nodiscard]] int viewHeight() const { return height(); }

    void jumpTo(int index, double alignment = 0);
    // Moves at once, clamped to the extents; reports the delta.
    void setScrollOffset(double offset);
    void animateTo(double offset, int durationMs = 150);
    [[nodiscard]] bool isAnimating() const { return m_animation.has_value(); }

    [[nodiscard]] QWidget* itemWidget(int index) const;
    [[nodiscard]] int builtItemCount() const { return int(m_built.size()); }
    [[nodiscard]] std::vector<QWidget*> builtItems() const;
    [[nodiscard]] const std::vector<ItemPosition>& allPositions() const { return m_positions; }

Q_SIGNALS:
    void scrolled();
    // A scroll someone asked for (the wheel, a jump, an animation), as opposed to the steps of
    // an auto-scroll or a layout's correction: a running auto-scroll gives way to it.
    void scrollRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Built {
        QPointer<QWidget> widget;
        int index = 0;
    };
    struct Animation {
        double from = 0;
        double to = 0;
        qint64 startMs = 0;
        int durationMs = 150;
        bool toMin = false;
        bool toMax = false;
        quint64 timer = 0;
    };

    // The measured heights of the items before `index` and how many of them are measured.
    struct MeasuredPrefix {
        double sum = 0;
        int count = 0;
    };

    void requestLayout();
    [[nodiscard]] double heightOf(int index) const;
    [[nodiscard]] double estimate() const;
    void rebuildHeightTable();
    // Records a measured height for the item at `index`.
    void setMeasuredHeight(int index, double height);
    [[nodiscard]] MeasuredPrefix measuredBefore(int index) const;
    // The heights of the items before and from the anchor, estimated ones included.
    [[nodiscard]] std::pair<double, double> extentsAroundAnchor() const;
    void applyOffset(double offset);
    void animationTick();
    void stopAnimation();
    void release(const void* key);

    PositionedListDelegate& m_delegate;
    TimerSource* m_timers;
    QWidget* m_viewport;
    std::function<void()> m_layoutRequest;
    ItemScrollController* m_items = nullptr;
    ScrollOffsetController* m_offsets = nullptr;
    ItemPositionsNotifier* m_positionsNotifier = nullptr;
    ScrollOffsetNotifier* m_deltas = nullptr;

    int m_anchor = 0;
    double m_alignment = 0;
    double m_offset = 0;
    int m_count = 0;
    // Heights by index (negative: never measured) and by key, which survives reordering.
    std::vector<double> m_heights;
    QHash<const void*, double> m_heightByKey;
    double m_measuredSum = 0;
    int m_measuredCount = 0;
    // Binary indexed trees over the measured heights and the measured flags, so that the extents
    // of a long list cost a logarithm of its length rather than a walk over every item.
    std::vector<double> m_measuredSumTree;
    std::vector<int> m_measuredCountTree;
    QHash<const void*, Built> m_built;
    std::vector<ItemPosition> m_positions;
    std::optional<Animation> m_animation;
    // After a scroll to an end, the list stays at that end while heights become known.
    enum class Pin { none, min, max };
    Pin m_pin = Pin::none;
    bool m_layoutPending = false;
    bool m_laidOut = false;
};

} // namespace scrivlet
