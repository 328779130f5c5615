#include "process_memory.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace varnel::test {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
constexpr std::uintptr_t kLargestHeapMapping = std::uintptr_t(1) << 40;
// Static, not heap: the search reads through these without allocating, and skips the chunk's
// own range so that what it copied there is not found a second time.
char g_maps[std::size_t(1) << 20];
alignas(char16_t) char g_chunk[kChunkBytes];

std::vector<char16_t> masked(const QString& text)
{
    std::vector<char16_t> out;
    out.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        out.push_back(char16_t(c.unicode() ^ 0x5a5a));
    }
    return out;
}

/// Whether the chunk holds `needle` (masked units) at a unit boundary, at a place not directly
/// after `except`. The first `skip` bytes start no match: the previous read looked at them.
template <typename Unit, Unit mask>
bool chunkHolds(std::size_t bytes, const std::vector<Unit>& needle, std::size_t skip,
                QByteArrayView except)
{
    const std::size_t units = bytes / sizeof(Unit);
    const auto* text = reinterpret_cast<const Unit*>(g_chunk);
    for (std::size_t i = skip / sizeof(Unit); i + needle.size() <= units; ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Unit(text[i + k] ^ mask) == needle[k]) {
            ++k;
        }
        if (k != needle.size()) {
            continue;
        }
        const std::size_t at = i * sizeof(Unit);
        const auto size = std::size_t(except.size());
        if (size == 0 || at < size || std::memcmp(g_chunk + at - size, except.data(), size) != 0) {
            return true;
        }
    }
    return false;
}

// One entry of /proc/self/pagemap per page: bit 63 set while the page is in memory, bit 62
// while it is in swap. A page with neither was never written, or was given back, and holds
// nothing.
constexpr std::uint64_t kPageInMemory = std::uint64_t(1) << 63;
constexpr std::uint64_t kPageInSwap = std::uint64_t(1) << 62;
constexpr std::size_t kPagemapEntries = 16384;
std::uint64_t g_pagemap[kPagemapEntries];

/// Calls `read(from, to)` for each stretch of [from, to) whose pages the process holds, and
/// stops at the first that returns true. Only those stretches are read: a read through
/// /proc/self/mem fills every page it touches, so reading a sparse reservation whole (the
/// allocator's and the sanitizer's run to gigabytes) would make the process that large.
template <typename Read>
bool eachHeldStretch(int pagemap, std::uintptr_t from, std::uintptr_t to, Read read)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uintptr_t stretch = 0;
    bool open = false;
    for (std::uintptr_t window = from; window < to;) {
        const std::size_t pages = std::min<std::uintptr_t>(kPagemapEntries, (to - window) / page);
        const auto bytes = ssize_t(pages * sizeof(std::uint64_t));
        if (::pread(pagemap, g_pagemap, std::size_t(bytes),
                    off_t(window / page * sizeof(std::uint64_t))) != bytes) {
            std::memset(g_pagemap, 0, std::size_t(bytes)); // unmapped meanwhile
        }
        for (std::size_t i = 0; i < pages; ++i) {
            const std::uintptr_t at = window + i * page;
            const bool held = (g_pagemap[i] & (kPageInMemory | kPageInSwap)) != 0;
            if (held && !open) {
                stretch = at;
                open = true;
            } else if (!held && open) {
                open = false;
                if (read(stretch, at)) {
                    return true;
                }
            }
        }
        window += pages * page;
    }
    return open && read(stretch, to);
}

template <typename Unit, Unit mask>
bool memoryHolds(const std::vector<Unit>& needle, QByteArrayView except)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY);
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY);
    if (maps < 0 || mem < 0 || pagemap < 0) {
        std::abort();
    }
    std::size_t length = 0;
    for (ssize_t got = 1; got > 0 && length < sizeof(g_maps) - 1; length += std::size_t(got)) {
        got = ::read(maps, g_maps + length, sizeof(g_maps) - 1 - length);
        if (got <= 0) {
            break;
        }
    }
    g_maps[length] = '\0';
    ::close(maps);
    const auto chunkFrom = reinterpret_cast<std::uintptr_t>(g_chunk);
    const auto chunkTo = chunkFrom + kChunkBytes;
    // Each read starts this far back into the one before, so that no match, nor the bytes just
    // before it, spans two reads; the starts in that stretch were looked at already.
    const std::size_t fresh =
        (std::size_t(except.size()) + sizeof(Unit) - 1) / sizeof(Unit) * sizeof(Unit);
    const std::size_t overlap = needle.size() * sizeof(Unit) + fresh;
    // A match cannot run past a page the process does not hold (it reads as zeros), so each
    // held stretch is searched on its own.
    const auto search = [&](std::uintptr_t from, std::uintptr_t to) {
        bool first = true;
        for (std::uintptr_t at = from; at < to;) {
            if (at >= chunkFrom && at < chunkTo) {
                at = chunkTo; // the search's own copy
                first = true;
                continue;
            }
            const std::uintptr_t limit = at < chunkFrom && chunkFrom < to ? chunkFrom : to;
            const std::size_t want = std::min<std::uintptr_t>(kChunkBytes, limit - at);
            const ssize_t got = ::pread(mem, g_chunk, want, off_t(at));
            if (got <= 0) {
                return false;
            }
            const bool found =
                chunkHolds<Unit, mask>(std::size_t(got), needle, first ? 0 : fresh, except);
            std::memset(g_chunk, 0, std::size_t(got));
            if (found) {
                return true;
            }
            first = false;
            at += std::size_t(got) > overlap ? std::size_t(got) - overlap : std::size_t(got);
        }
        return false;
    };
    bool found = false;
    for (char* line = g_maps; !found && *line;) {
        char* end = std::strchr(line, '\n');
        if (end) {
            *end = '\0';
        }
        char* rest = nullptr;
        const std::uintptr_t from = std::strtoull(line, &rest, 16);
        const std::uintptr_t to = std::strtoull(rest + 1, &rest, 16);
        // The terabytes of shadow memory an AddressSanitizer build reserves hold no heap: passed
        // over, or the search would not end.
        const bool writable =
            rest[0] == ' ' && rest[1] == 'r' && rest[2] == 'w' && to - from <= kLargestHeapMapping;
        found = writable && eachHeldStretch(pagemap, from, to, search);
        line = end ? end + 1 : line + std::strlen(line);
    }
    ::close(pagemap);
    ::close(mem);
    return found;
}

} // namespace

UniqueText makeUniqueText(int size)
{
    UniqueText out;
    out.text = QString(size, Qt::Uninitialized);
    out.masked.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) {
        const auto unit = char16_t(u'A' + QRandomGenerator::system()->bounded(26));
        out.text[i] = QChar(unit);
        out.masked[std::size_t(i)] = char16_t(unit ^ 0x5a5a);
    }
    return out;
}

std::vector<char16_t> maskedJsonInsert(const QString& text)
{
    std::vector<char16_t> out = masked(QStringLiteral("\"insert\":\""));
    const auto rest = masked(text);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

bool processMemoryHolds(const std::vector<char16_t>& needle)
{
    return memoryHolds<char16_t, char16_t(0x5a5a)>(needle, {});
}

std::vector<char> maskedBytes(QByteArrayView bytes)
{
    std::vector<char> out;
    out.reserve(std::size_t(bytes.size()));
    for (const char c : bytes) {
        out.push_back(char(c ^ 0x5a));
    }
    return out;
}

bool processMemoryHoldsBytes(const std::vector<char>& needle, QByteArrayView except)
{
    return memoryHolds<char, char(0x5a)>(needle, except);
}

std::vector<char16_t> maskedText(const QString& text)
{
    return masked(text);
}

} // namespace varnel::test
