/*
 * Turns loosely typed JSON values into bounded C++ numbers. finiteNumber does the type and
 * finiteness check for reals, and the other readers add range, truncation or text parsing to it. A
 * value that fails a check comes back as an empty optional.
 */
#include "scrivlet/core/attribute_numbers.h"

#include <QString>

#include <cmath>

namespace scrivlet {

std::optional<double> finiteNumber(const Json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    const double d = value->get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> numberInRange(const Json* value, double min, double max)
{
    const auto d = finiteNumber(value);
    if (!d || *d < min || *d > max)
        return std::nullopt;
    return d;
}

std::optional<qint64> wholeNumber(const Json* value, qint64 min, qint64 max)
{
    if (!value)
        return std::nullopt;
    // Integers are compared as integers so that values near 2^63 are never rounded into range.
    if (value->is_number_unsigned()) {
        // Compared in unsigned form, since a value above 2^63 - 1 would turn negative as a qint64;
        // a negative max therefore rules out every value first.
        const auto u = value->get<quint64>();
        if (max < 0 || u > quint64(max) || (min > 0 && u < quint64(min)))
            return std::nullopt;
        return qint64(u);
    }
    if (value->is_number_integer()) {
        const auto i = value->get<qint64>();
        if (i < min || i > max)
            return std::nullopt;
        return i;
    }
    const auto d = finiteNumber(value);
    if (!d)
        return std::nullopt;
    // Truncation comes before the range test: with [0, 2], 2.9 becomes 2 and passes, and so does
    // -0.5, which becomes zero.
    const double t = std::trunc(*d);
    // Both bounds are checked as reals before the cast, which is only defined inside the range.
    if (t < double(min) || t > double(max))
        return std::nullopt;
    const auto i = qint64(t);
    if (i < min || i > max)
        return std::nullopt;
    return i;
}

std::optional<int> wholeNumber(const Json* value, int min, int max)
{
    const auto i = wholeNumber(value, qint64(min), qint64(max));
    if (!i)
        return std::nullopt;
    return int(*i);
}

std::optional<qint64> integralNumber(const Json* value, qint64 min, qint64 max)
{
    // Only reals need the fraction test: 3.0 goes on and reads as 3, while 3.5 gives nothing.
    if (value && value->is_number_float()) {
        const auto d = finiteNumber(value);
        if (!d || *d != std::floor(*d))
            return std::nullopt;
    }
    return wholeNumber(value, min, max);
}

std::optional<double> numberOrNumberText(const Json* value, double min, double max)
{
    if (!value || !value->is_string())
        return numberInRange(value, min, max);
    bool ok = false;
    const double d =
        QString::fromStdString(value->get_ref<const std::string&>()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < min || d > max)
        return std::nullopt;
    return d;
}

} // namespace scrivlet
