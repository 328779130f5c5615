/*
 * Counts shared leading or trailing characters, skipping equal blocks with memcmp and finishing
 * one character at a time.
 */
#include "infra/pure/text_compare.h"

#include <algorithm>
#include <cstring>

namespace scrivlet {

namespace {

constexpr qsizetype block = 256;

} // namespace

qsizetype commonPrefixLength(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block * sizeof(QChar)) == 0)
        i += block;
    // Finds the exact spot inside the first unequal block: a difference at index 300 takes one
    // block and 44 steps.
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype limit)
{
    // A negative limit counts as zero, so the result is never negative.
    const qsizetype n = std::max<qsizetype>(0, std::min({a.size(), b.size(), limit}));
    const QChar* endA = a.data() + a.size();
    const QChar* endB = b.data() + b.size();
    qsizetype i = 0;
    while (i + block <= n &&
           std::memcmp(endA - i - block, endB - i - block, block * sizeof(QChar)) == 0)
        i += block;
    while (i < n && endA[-1 - i] == endB[-1 - i])
        ++i;
    return i;
}

} // namespace scrivlet
