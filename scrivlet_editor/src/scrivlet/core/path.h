#pragma once

#include "scrivlet/core/json.h"

#include <QString>
#include <compare>
#include <initializer_list>
#include <optional>
#include <vector>

namespace scrivlet {

struct Selection;

// The child indices from the root down to a node; the empty path is the root. A value type:
// every operation returns a new path. The `PathExtensions` operations are its members.
class Path
{
public:
    Path() = default;
    Path(std::initializer_list<int> indices) : m_indices(indices) {}
    explicit Path(std::vector<int> indices) : m_indices(std::move(indices)) {}

    [[nodiscard]] bool isEmpty() const { return m_indices.empty(); }
    [[nodiscard]] int size() const { return int(m_indices.size()); }
    [[nodiscard]] int operator[](int i) const { return m_indices[std::size_t(i)]; }
    [[nodiscard]] int last() const { return m_indices.back(); }
    [[nodiscard]] const std::vector<int>& indices() const { return m_indices; }
    [[nodiscard]] auto begin() const { return m_indices.begin(); }
    [[nodiscard]] auto end() const { return m_indices.end(); }

    [[nodiscard]] bool equals(const Path& other) const { return m_indices == other.m_indices; }
    bool operator==(const Path&) const = default;
    // Document (pre-)order: an ancestor comes before its descendants.
    std::strong_ordering operator<=>(const Path& other) const
    {
        return m_indices <=> other.m_indices;
    }

    // A proper prefix; the empty path is also an ancestor of itself.
    [[nodiscard]] bool isAncestorOf(const Path& other) const;
    [[nodiscard]] Path parent() const;
    [[nodiscard]] Path next() const;
    [[nodiscard]] Path previous() const;
    [[nodiscard]] Path child(int index = 0) const;
    // Whether this path lies between the normalized selection's start and end paths.
    [[nodiscard]] bool inSelection(const std::optional<Selection>& selection,
                                   bool isSameDepth = false) const;
    // This path with the last index replaced.
    [[nodiscard]] Path withLast(int index) const;
    // The leading `n` indices.
    [[nodiscard]] Path prefix(int n) const;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

private:
    std::vector<int> m_indices;
};

} // namespace scrivlet
