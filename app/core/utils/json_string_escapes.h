#pragma once

#include <QtGlobal>

#include <cstdint>
#include <cstring>

// The parts of a JSON string that every reader of JSON text here decodes alike: the runs of
// characters taken as they are, the escapes, and the surrogate pairs of "\u" escapes.
namespace varnel::json_escapes {

/// The first byte at or after `p` that a string cannot take as it is: a quote, a backslash, a
/// control or a non-ASCII byte.
inline const char* plainEnd(const char* p, const char* end)
{
    // Eight bytes at a time: none of them special lets the whole word through.
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
        const quint64 special = hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\')) |
                                ((word - ones * 0x20) & ~word & highs) | (word & highs);
        if (special != 0) {
            break;
        }
        p += 8;
    }
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            break;
        }
        ++p;
    }
    return p;
}

/// The value of a hexadecimal digit; -1 for any other character.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// The character a one-letter escape stands for; 0 for "u" and for a letter that escapes
/// nothing.
constexpr char shortEscape(char letter)
{
    switch (letter) {
    case '"':
    case '\\':
    case '/':
        return letter;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

constexpr bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

constexpr bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

constexpr char32_t joinSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
}

/// Writes the UTF-8 of a code point below 0x110000 to `out` (room for four bytes); gives how
/// many bytes it took.
inline int encodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xc0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xe0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3f));
        out[2] = char(0x80 | (cp & 0x3f));
        return 3;
    }
    out[0] = char(0xf0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3f));
    out[2] = char(0x80 | ((cp >> 6) & 0x3f));
    out[3] = char(0x80 | (cp & 0x3f));
    return 4;
}

/// One escape of a string, as read after its backslash.
struct Escape {
    enum class Kind : std::uint8_t {
        character,
        /// A "\u" surrogate without its other half: readers differ in what they make of it.
        loneSurrogate,
        /// No escape (an unknown letter, fewer than four hex digits, the text ends).
        invalid,
    };
    Kind kind = Kind::invalid;
    /// The character, or the lone surrogate's unit.
    char32_t value = 0;
    /// The bytes it spans after the backslash.
    int length = 0;
};

/// Reads the escape after a backslash in `[p, end)`, joining a high and a low surrogate that
/// follow each other as "\uXXXX\uXXXX" into one character.
inline Escape readEscape(const char* p, const char* end)
{
    if (p == end) {
        return {};
    }
    if (*p != 'u') {
        const char plain = shortEscape(*p);
        if (plain == 0) {
            return {};
        }
        return {Escape::Kind::character, char32_t(plain), 1};
    }
    const auto unitAt = [end](const char* at) -> int {
        if (end - at < 4) {
            return -1;
        }
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(at[i]);
            if (digit < 0) {
                return -1;
            }
            unit = unit * 16 + digit;
        }
        return unit;
    };
    const int unit = unitAt(p + 1);
    if (unit < 0) {
        return {};
    }
    const auto first = char32_t(unit);
    if (isLowSurrogate(first)) {
        return {Escape::Kind::loneSurrogate, first, 5};
    }
    if (!isHighSurrogate(first)) {
        return {Escape::Kind::character, first, 5};
    }
    if (end - p >= 7 && p[5] == '\\' && p[6] == 'u') {
        const int second = unitAt(p + 7);
        if (second >= 0 && isLowSurrogate(char32_t(second))) {
            return {Escape::Kind::character, joinSurrogates(first, char32_t(second)), 11};
        }
    }
    return {Escape::Kind::loneSurrogate, first, 5};
}

} // namespace varnel::json_escapes
