/*
 * Builds, orders and prints pairs of positions. Each operation returns a new selection and leaves
 * its own unchanged. Paths decide the order, and offsets count only when both paths are equal.
 */
#include "scrivlet/core/selection.h"

namespace scrivlet {

Selection Selection::single(const Path& path, int startOffset, std::optional<int> endOffset)
{
    return {Position{path, startOffset}, Position{path, endOffset ? *endOffset : startOffset}};
}

Selection Selection::invalid()
{
    const Position p{Path{-1}, -1};
    return {p, p};
}

bool Selection::isBackward() const
{
    // Both this test and isForward() are strict, so a collapsed selection is neither.
    return start.path < end.path || (start.path == end.path && start.offset < end.offset);
}

bool Selection::isForward() const
{
    return start.path > end.path || (start.path == end.path && end.offset < start.offset);
}

Selection Selection::copyWith(std::optional<Position> newStart,
                              std::optional<Position> newEnd) const
{
    return {newStart ? std::move(*newStart) : start, newEnd ? std::move(*newEnd) : end};
}

Selection Selection::normalized() const
{
    // With both ends in one node, start 5 and end 2 come back as start 2 and end 5.
    return isBackward() || isCollapsed() ? *this : reversed();
}

Selection Selection::collapse(bool atStart) const
{
    return atStart ? collapsed(start) : collapsed(end);
}

Selection Selection::shift(int offset) const
{
    // Offsets are not clamped: shifting offset 1 by -3 gives -2.
    return {start.copyWith(std::nullopt, start.offset + offset),
            end.copyWith(std::nullopt, end.offset + offset)};
}

Json Selection::toJson() const
{
    Json j = Json::object();
    j["start"] = start.toJson();
    j["end"] = end.toJson();
    return j;
}

QString Selection::toString() const
{
    return QStringLiteral("start = ") + start.toString() + QStringLiteral(", end = ") +
           end.toString();
}

} // namespace scrivlet
