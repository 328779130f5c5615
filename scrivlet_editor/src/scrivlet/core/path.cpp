/*
 * Does arithmetic on lists of child indices: each method builds a new path or answers a question,
 * and none checks that a node exists there. The empty path has no last index, so the methods that
 * step or shorten handle it first.
 */
#include "scrivlet/core/path.h"

#include "scrivlet/core/selection.h"

#include <QStringList>

namespace scrivlet {

bool Path::isAncestorOf(const Path& other) const
{
    if (isEmpty())
        return true;
    // Also keeps std::equal in bounds, as it reads size() indices from the other path.
    if (other.size() <= size())
        return false;
    return std::equal(m_indices.begin(), m_indices.end(), other.m_indices.begin());
}

Path Path::parent() const
{
    if (isEmpty())
        return {};
    return Path(std::vector<int>(m_indices.begin(), m_indices.end() - 1));
}

Path Path::next() const
{
    if (isEmpty())
        return {};
    return withLast(last() + 1);
}

Path Path::previous() const
{
    if (isEmpty())
        return {};
    // Stops at the first sibling: [2, 0] stays [2, 0].
    return withLast(std::max(0, last() - 1));
}

Path Path::child(int index) const
{
    auto v = m_indices;
    v.push_back(index);
    return Path(std::move(v));
}

bool Path::inSelection(const std::optional<Selection>& selection, bool isSameDepth) const
{
    if (!selection)
        return false;
    const Selection n = selection->normalized();
    // Depth is compared with the start path only. For a selection from [1] to [3], [2, 0] counts
    // as inside unless isSameDepth is set; [3, 0] sorts after [3] and is outside.
    if (isSameDepth && size() != n.start.path.size())
        return false;
    return n.start.path <= *this && *this <= n.end.path;
}

Path Path::withLast(int index) const
{
    auto v = m_indices;
    if (!v.empty())
        v.back() = index;
    return Path(std::move(v));
}

Path Path::prefix(int n) const
{
    // Out-of-range lengths are allowed: 5 on a path of three gives all of it, -1 the empty path.
    n = std::clamp(n, 0, size());
    return Path(std::vector<int>(m_indices.begin(), m_indices.begin() + n));
}

Json Path::toJson() const
{
    return Json(m_indices);
}

QString Path::toString() const
{
    QStringList parts;
    for (int i : m_indices)
        parts << QString::number(i);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace scrivlet
