#pragma once

#include <QPointF>
#include <QString>
#include <optional>

namespace scrivlet {

// The key of the selection extra info that marks a selection extended from the same start as
// the one before it (a Shift move or a drag), so the caret scroll can follow its moving end.
inline const QString selectionExtendedFromAnchorKey = QStringLiteral("selectionExtendedFromAnchor");

// The direction of an axis, as an auto-scroll request names it.
enum class AxisDirection { up, right, down, left };

// The editor's scroll service (implemented over the positioned list).
class ScrivletScrollService
{
public:
    virtual ~ScrivletScrollService() = default;
    [[nodiscard]] virtual double dy() const = 0;
    // The height of the scroll view; none before its first layout.
    [[nodiscard]] virtual std::optional<double> onePageHeight() const = 0;
    [[nodiscard]] virtual double minScrollExtent() const = 0;
    [[nodiscard]] virtual double maxScrollExtent() const = 0;
    // Animates to `dy` clamped to the extents.
    virtual void scrollTo(double dy, int durationMs = 150) = 0;
    // Does nothing when the top-level block at `index` is visible; else brings it to the top.
    virtual void jumpTo(int index) = 0;
    virtual void jumpToTop() = 0;
    virtual void jumpToBottom() = 0;
    // Scrolls while the area around `offset` (window coordinates) lies near the view's edges.
    virtual void startAutoScroll(const QPointF& offset,
                                 std::optional<double> edgeOffset = std::nullopt,
                                 std::optional<AxisDirection> direction = std::nullopt,
                                 std::optional<int> durationMs = std::nullopt)
    {
        Q_UNUSED(offset);
        Q_UNUSED(edgeOffset);
        Q_UNUSED(direction);
        Q_UNUSED(durationMs);
    }
    virtual void stopAutoScroll() {}
    virtual void enable() = 0;
    virtual void disable() = 0;
};

} // namespace scrivlet
