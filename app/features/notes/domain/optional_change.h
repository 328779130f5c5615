#pragma once

#include <optional>
#include <utility>

namespace varnel {

/// A copy-with-changes slot for an optional field: left out (keep the old value), or given as
/// a value or as none (`std::nullopt`), which clears the field.
template <typename T> class OptionalChange
{
public:
    OptionalChange() = default;
    OptionalChange(std::nullopt_t) : m_given(true) {}
    OptionalChange(T value) : m_given(true), m_value(std::move(value)) {}
    OptionalChange(std::optional<T> value) : m_given(true), m_value(std::move(value)) {}

    bool given() const { return m_given; }
    /// The new value when given, else `current`.
    std::optional<T> applyTo(const std::optional<T>& current) const
    {
        return m_given ? m_value : current;
    }

private:
    bool m_given = false;
    std::optional<T> m_value;
};

} // namespace varnel
