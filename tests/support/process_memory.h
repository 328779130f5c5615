#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace varnel::test {

/// A text that exists nowhere else in the process, and its units masked for the search below.
struct UniqueText {
    QString text;
    /// Each UTF-16 unit XOR 0x5a5a, so that the search never finds the needle's own copy.
    std::vector<char16_t> masked;
};

/// `size` random capital letters made in place, so that no other copy of them ever exists.
UniqueText makeUniqueText(int size);

/// The same for the stored JSON of a one-paragraph document whose text is `text`: the masked
/// units are those of `"insert":"` followed by the text, which only a copy of the JSON holds
/// (the editor keeps the text alone).
std::vector<char16_t> maskedJsonInsert(const QString& text);

/// Whether the process's writable memory holds the masked needle as UTF-16 text, freed blocks
/// included. The search allocates nothing while it reads: a block freed just before could
/// otherwise be handed out again, overwritten, and hide what it held.
bool processMemoryHolds(const std::vector<char16_t>& masked);

/// The masked UTF-16 units of `text`, for a text the test did not make itself.
std::vector<char16_t> maskedText(const QString& text);

/// Each byte XOR 0x5a.
std::vector<char> maskedBytes(QByteArrayView bytes);
/// The same search for bytes at any offset; a match directly after `except` does not count.
bool processMemoryHoldsBytes(const std::vector<char>& masked, QByteArrayView except = {});

} // namespace varnel::test
