#pragma once

#include "list_and_overlay/positioned_list.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace scrivlet {
class EditorScrollController;
class EditorState;
class TimerSource;
} // namespace scrivlet

namespace varnel {

/// The content-height estimate behind the pane's scrollbar, in viewport heights: every block seen
/// on screen is remembered at its measured height, unseen blocks count with the mean of those.
/// Pure functions of the remembered heights and the list's item positions.
class ScrollbarEstimate
{
public:
    struct Heights {
        double mean = 0;
        double total = 1;
    };
    struct Target {
        int index = 0;
        double alignment = 0;
        bool operator==(const Target&) const = default;
    };
    struct Geometry {
        double thumbFraction = 1;
        double scrollFraction = 0;
    };

    /// Mean and total height of `blockCount` blocks; a total of 0 or less counts as 1.
    [[nodiscard]] Heights computeHeights(int blockCount) const;
    /// The thumb's height on a track of `trackHeight` px: at least 48 px unless the track is
    /// shorter, 0 for an empty track.
    [[nodiscard]] static double clampThumbHeight(double thumbFraction, double trackHeight);
    /// The block and alignment that put the point `fraction` of the way through the scrollable
    /// range at the top of the viewport.
    [[nodiscard]] Target scrollTargetAtFraction(int blockCount, double fraction) const;
    /// Remembers the heights of the visible blocks and gives the thumb's size and position;
    /// none when no block is visible.
    std::optional<Geometry> onPositions(const std::vector<scrivlet::ItemPosition>& positions,
                                        int blockCount);

    const std::map<int, double>& itemHeights() const { return m_itemHeights; }

private:
    [[nodiscard]] double heightOf(int index, double mean) const;

    std::map<int, double> m_itemHeights;
};

/// Wraps the editor view with its own overlay scrollbar at the right edge: a thin thumb sized
/// and placed from the estimate, shown while the user scrolls, hovers or drags and hidden 1.2 s
/// later; drags and presses on the track jump the block list. Each editor state gets a wrapper
/// of its own, so the remembered heights last as long as the note's scroll controller.
class EditorWithScrollbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripWidth = 16;
    static constexpr int hideDelayMs = 1200;

    /// `headerItems` leading list items that are not blocks (the editor's header).
    EditorWithScrollbar(scrivlet::EditorState& editorState,
                        scrivlet::EditorScrollController& scrollController,
                        scrivlet::TimerSource& timers, QWidget* child, int headerItems,
                        QWidget* parent = nullptr);
    ~EditorWithScrollbar() override;

    QWidget* child() const { return m_child; }
    /// The strip, or null while the estimate fits the viewport (thumb fraction 0.95 or more).
    QWidget* strip() const;
    QRectF thumbRect() const;
    double thumbFraction() const { return m_thumbFraction; }
    double scrollFraction() const { return m_scrollFraction; }
    bool isScrollbarVisible() const { return m_isVisible; }
    bool isDragging() const { return m_isDragging; }
    const ScrollbarEstimate& estimate() const { return m_estimate; }
    /// The strip's 300 ms fade (tests and screenshots run it to its end).
    QVariantAnimation* fade() const { return m_fade; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Strip;
    friend class Strip;

    int blockCount() const;
    void onPositionsChanged();
    void scheduleHide();
    void cancelHide();
    void setVisibleNow(bool visible);
    void onDragStart(double y, double trackHeight);
    void onDragUpdate(double y);
    void onDragEnd();
    void onHover(bool hovered);
    void jumpTo(const ScrollbarEstimate::Target& target);
    void updateStrip();

    scrivlet::EditorState& m_editorState;
    scrivlet::EditorScrollController& m_scrollController;
    scrivlet::TimerSource& m_timers;
    QPointer<QWidget> m_child;
    int m_headerItems;
    Strip* m_strip;
    QVariantAnimation* m_fade;
    ScrollbarEstimate m_estimate;
    double m_scrollFraction = 0;
    double m_thumbFraction = 1;
    bool m_isDragging = false;
    bool m_isHovered = false;
    bool m_isVisible = false;
    quint64 m_hideTimer = 0;
    double m_dragGrabOffset = 0;
    double m_dragTrackHeight = 0;
    int m_positionsListener = 0;
};

} // namespace varnel
