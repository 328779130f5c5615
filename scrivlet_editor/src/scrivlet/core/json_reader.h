#pragma once

#include "scrivlet/core/json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace scrivlet {

// A strict JSON reader (RFC 8259: UTF-8 text, one value, no comments) that hands what it reads
// to a SAX handler with nlohmann's event interface, reading exactly as Json::parse reads (the
// same values, integers and reals apart, the same texts refused). It is the fast path of stored
// documents: it scans strings a run at a time and keeps no diagnostic copy of each token. It
// never recurses. False when the text is no JSON or the handler stopped.
template <class Sax> bool readJsonText(const char* begin, const char* end, Sax& sax);

namespace json_reader_detail {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `p` that starts with a byte of 0x80 or more
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF); 0 when there is none.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    const auto inRange = [&](int i, unsigned char low, unsigned char high) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return inRange(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0)
        return inRange(1, 0xA0, 0xBF) && inRange(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return inRange(1, 0x80, 0xBF) && inRange(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED)
        return inRange(1, 0x80, 0x9F) && inRange(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0)
        return inRange(1, 0x90, 0xBF) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return inRange(1, 0x80, 0xBF) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4)
        return inRange(1, 0x80, 0x8F) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Reads the string whose opening quote is just before `p` into `out`; `p` ends after the
// closing quote. False for a malformed string.
inline bool readString(const char*& p, const char* end, std::string& out)
{
    out.clear();
    for (;;) {
        // Plain characters go over in one run.
        const char* run = p;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p;
        }
        out.append(run, std::size_t(p - run));
        if (p >= end)
            return false;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            const int n = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                             reinterpret_cast<const unsigned char*>(end));
            if (n == 0)
                return false;
            out.append(p, std::size_t(n));
            p += n;
            continue;
        }
        // An escape.
        if (++p >= end)
            return false;
        switch (*p++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const auto unit = [&](char32_t& value) {
                if (end - p < 4)
                    return false;
                value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(p[i]);
                    if (d < 0)
                        return false;
                    value = value * 16 + char32_t(d);
                }
                p += 4;
                return true;
            };
            char32_t code = 0;
            if (!unit(code))
                return false;
            if (code >= 0xDC00 && code <= 0xDFFF)
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate must be followed by an escaped low one.
                char32_t low = 0;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                    return false;
                p += 2;
                if (!unit(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
}

// Whether the well-formed real number [begin, end), one no double holds, is too large rather
// than too small: its decimal order (the power of ten of its first nonzero digit) is positive.
inline bool overflows(const char* begin, const char* end)
{
    const char* p = begin;
    if (*p == '-')
        ++p;
    long long order = 0;
    bool seenNonzero = false;
    bool fraction = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (seenNonzero) {
            order += fraction ? 0 : 1;
        } else if (*p != '0') {
            seenNonzero = true;
            order -= fraction ? 1 : 0;
        } else if (fraction) {
            --order;
        }
    }
    if (!seenNonzero)
        return false;
    if (p < end) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        long long exponent = 0;
        // Past a billion the exponent decides alone.
        for (; p < end && exponent < 1'000'000'000; ++p)
            exponent = exponent * 10 + (*p - '0');
        order += negativeExponent ? -exponent : exponent;
    }
    return order > 0;
}

// Reads a number starting at `p` and hands it to `sax` typed as Json::parse types it: an integer
// that fits keeps its kind (signed when negative), anything else is a real. False for a
// malformed number or when the handler stopped.
template <class Sax> bool readNumber(const char*& p, const char* end, Sax& sax)
{
    const char* start = p;
    const auto digits = [&] {
        const char* from = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > from;
    };
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    if (p < end && *p == '0')
        ++p;
    else if (p >= end || *p < '1' || *p > '9' || !digits())
        return false;
    bool integral = true;
    if (p < end && *p == '.') {
        integral = false;
        ++p;
        if (!digits())
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits())
            return false;
    }
    if (integral && negative) {
        Json::number_integer_t value = 0;
        if (const auto r = std::from_chars(start, p, value); r.ec == std::errc() && r.ptr == p)
            return sax.number_integer(value);
    } else if (integral) {
        Json::number_unsigned_t value = 0;
        if (const auto r = std::from_chars(start, p, value); r.ec == std::errc() && r.ptr == p)
            return sax.number_unsigned(value);
    }
    double value = 0;
    const auto r = std::from_chars(start, p, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Json::parse refuses a number past the largest real and reads one below the smallest
        // as zero.
        if (overflows(start, p))
            return false;
        value = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return false;
    }
    Json::string_t token(start, p);
    return sax.number_float(value, token);
}

} // namespace json_reader_detail

template <class Sax> bool readJsonText(const char* begin, const char* end, Sax& sax)
{
    using namespace json_reader_detail;
    const char* p = begin;
    // A byte order mark is passed over, as Json::parse does.
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    std::vector<bool> openObjects; // the containers not yet closed: true for an object
    Json::string_t text;
    const auto skipSpace = [&] {
        while (p < end && isSpace(*p))
            ++p;
    };
    const auto literal = [&](const char* word, std::size_t length) {
        if (std::size_t(end - p) < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    };
    for (;;) {
        // One value; `complete` unless it opened a container with members to come.
        skipSpace();
        if (p >= end)
            return false;
        bool complete = true;
        switch (*p) {
        case '{':
        case '[': {
            const bool object = *p++ == '{';
            if (!(object ? sax.start_object(std::size_t(-1)) : sax.start_array(std::size_t(-1))))
                return false;
            skipSpace();
            if (p < end && *p == (object ? '}' : ']')) {
                ++p;
                if (!(object ? sax.end_object() : sax.end_array()))
                    return false;
            } else {
                openObjects.push_back(object);
                complete = false;
            }
            break;
        }
        case '"':
            ++p;
            if (!readString(p, end, text) || !sax.string(text))
                return false;
            break;
        case 't':
            if (!literal("true", 4) || !sax.boolean(true))
                return false;
            break;
        case 'f':
            if (!literal("false", 5) || !sax.boolean(false))
                return false;
            break;
        case 'n':
            if (!literal("null", 4) || !sax.null())
                return false;
            break;
        default:
            if (!readNumber(p, end, sax))
                return false;
            break;
        }
        // After a complete value: a separator or the end of its container (perhaps of several);
        // then the next member's key.
        while (complete) {
            skipSpace();
            if (openObjects.empty())
                return p == end;
            if (p >= end)
                return false;
            const bool object = openObjects.back();
            if (*p == ',') {
                ++p;
                break;
            }
            if (*p != (object ? '}' : ']'))
                return false;
            ++p;
            openObjects.pop_back();
            if (!(object ? sax.end_object() : sax.end_array()))
                return false;
        }
        if (openObjects.back()) {
            skipSpace();
            if (p >= end || *p != '"')
                return false;
            ++p;
            if (!readString(p, end, text))
                return false;
            skipSpace();
            if (p >= end || *p != ':')
                return false;
            ++p;
            if (!sax.key(text))
                return false;
        }
    }
}

} // namespace scrivlet
