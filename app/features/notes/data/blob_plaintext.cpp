#include "features/notes/data/blob_plaintext.h"

#include "core/utils/exceptions.h"
#include "core/utils/json_string_escapes.h"
#include "features/notes/domain/entity_json.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <string_view>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;
namespace ej = entity_json;
namespace je = json_escapes;

/// The blob's plaintext as a JSON object: FormatException for bad UTF-8 or JSON, TypeError for
/// anything but an object.
Json parseObject(QByteArrayView plaintext)
{
    // Checked here and parsed as bytes: a large note is not copied into UTF-16 and back first.
    if (!plaintext.isValidUtf8()) {
        throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence"));
    }
    Json json;
    try {
        json = Json::parse(plaintext.begin(), plaintext.end());
    } catch (const Json::parse_error& e) {
        throw FormatException(QString::fromUtf8(e.what()));
    }
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'Map<String, dynamic>'")
                            .arg(ej::typeName(json)));
    }
    return json;
}

std::optional<std::int64_t> optionalInt(const Json& json, const char* key)
{
    const Json* value = ej::find(json, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number_integer()) {
        ej::typeError(key, value, "int?");
    }
    return value->get<std::int64_t>();
}

QByteArray requiredUtf8(const Json& json, const char* key)
{
    const Json* value = ej::find(json, key);
    if (value == nullptr || !value->is_string()) {
        ej::typeError(key, value, "String");
    }
    const auto& text = value->get_ref<const std::string&>();
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool optionalBool(const Json& json, const char* key)
{
    const Json* value = ej::find(json, key);
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (!value->is_boolean()) {
        ej::typeError(key, value, "bool?");
    }
    return value->get<bool>();
}

/// The one pass gives up: the text is left to the parser.
struct Undecided {
};

/// A character of well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF):
/// what the parser takes, and so all the pass may take.
struct Utf8Char {
    char32_t codePoint = 0;
    int length = 0;
};

Utf8Char readUtf8(const char* p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p);
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        cp = lead & 0x0f;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        throw Undecided();
    }
    if (end - p < length) {
        throw Undecided();
    }
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < low || c > high) {
            throw Undecided();
        }
        low = 0x80;
        high = 0xbf;
        cp = (cp << 6) | (c & 0x3f);
    }
    return {cp, length};
}

/// A JSON text read once from its start. Strings are found and checked before they are decoded,
/// so that each is decoded into a string of its exact size.
class PlainBlobReader
{
public:
    explicit PlainBlobReader(QByteArrayView text)
        : m_at(text.data()), m_end(text.data() + text.size())
    {}

    NoteBlobFields readNote()
    {
        NoteBlobFields fields;
        bool hasTitle = false;
        bool hasContent = false;
        skipSpace();
        expect('{');
        skipSpace();
        if (peek() != '}') {
            for (;;) {
                expect('"');
                const std::string_view key = readKey();
                skipSpace();
                expect(':');
                skipSpace();
                // A key that comes twice keeps its last value, as the parser keeps it.
                if (key == "title") {
                    fields.title = readText();
                    hasTitle = true;
                } else if (key == "contentJson") {
                    fields.contentJson = readUtf8Text();
                    hasContent = true;
                } else if (key == "folderId") {
                    fields.folderId = readNull() ? std::nullopt : std::optional(readText());
                } else if (key == "isPinned") {
                    fields.isPinned = !readNull() && readBool();
                } else if (key == "createdAt") {
                    fields.createdAt = readNull() ? std::nullopt : std::optional(readInteger());
                } else if (key == "updatedAt") {
                    fields.updatedAt = readNull() ? std::nullopt : std::optional(readInteger());
                } else {
                    skipValue(0);
                }
                skipSpace();
                if (peek() == '}') {
                    break;
                }
                expect(',');
                skipSpace();
            }
        }
        ++m_at;
        skipSpace();
        if (m_at != m_end || !hasTitle || !hasContent) {
            throw Undecided();
        }
        return fields;
    }

private:
    // Blobs nest only inside texts; deeper than this is the parser's.
    static constexpr int deepestNesting = 64;
    // Eighteen digits always fit 64 bits; a longer number is the parser's to read.
    static constexpr int longestInteger = 18;

    char peek() const { return m_at == m_end ? '\0' : *m_at; }

    void expect(char c)
    {
        if (peek() != c) {
            throw Undecided();
        }
        ++m_at;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    /// A key, after its opening quote: only plain ones are compared as they are written.
    std::string_view readKey()
    {
        const char* start = m_at;
        m_at = je::plainEnd(m_at, m_end);
        if (peek() == '"') {
            return {start, std::size_t(m_at++ - start)};
        }
        m_at = start;
        scanString();
        if (std::memchr(start, '\\', std::size_t(m_at - start)) != nullptr) {
            throw Undecided();
        }
        // Not ASCII, so none of the fields.
        return {};
    }

    /// A decoded string's length in UTF-16 units and in UTF-8 bytes.
    struct Length {
        qsizetype utf16 = 0;
        qsizetype utf8 = 0;
    };

    /// Checks the string that starts after the quote at `m_at` and stands past its closing
    /// quote; gives its decoded length.
    Length scanString()
    {
        Length length;
        for (;;) {
            const char* run = je::plainEnd(m_at, m_end);
            length.utf16 += run - m_at;
            length.utf8 += run - m_at;
            m_at = run;
            if (m_at == m_end) {
                throw Undecided();
            }
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return length;
            }
            if (c == '\\') {
                const je::Escape escape = je::readEscape(m_at + 1, m_end);
                if (escape.kind != je::Escape::Kind::character) {
                    throw Undecided(); // the parser refuses a lone surrogate too
                }
                char utf8[4];
                length.utf16 += escape.value >= 0x10000 ? 2 : 1;
                length.utf8 += je::encodeUtf8(escape.value, utf8);
                m_at += 1 + escape.length;
            } else if (c < 0x20) {
                throw Undecided();
            } else {
                const Utf8Char read = readUtf8(m_at, m_end);
                length.utf16 += read.codePoint >= 0x10000 ? 2 : 1;
                length.utf8 += read.length;
                m_at += read.length;
            }
        }
    }

    /// A string value, checked and then decoded into a string of its size.
    QString readText()
    {
        expect('"');
        const char* start = m_at;
        const qsizetype units = scanString().utf16;
        const char* end = m_at - 1;
        QString text;
        text.reserve(units);
        const auto append = [&text](char32_t cp) {
            if (cp >= 0x10000) {
                text.append(QChar::highSurrogate(cp));
                text.append(QChar::lowSurrogate(cp));
            } else {
                text.append(QChar(char16_t(cp)));
            }
        };
        for (const char* p = start; p != end;) {
            const char* run = je::plainEnd(p, end);
            if (run != p) {
                text.append(QLatin1StringView(p, run - p));
                p = run;
            } else if (*p == '\\') {
                const je::Escape escape = je::readEscape(p + 1, end);
                append(escape.value);
                p += 1 + escape.length;
            } else {
                const Utf8Char read = readUtf8(p, end);
                append(read.codePoint);
                p += read.length;
            }
        }
        // Read as Qt reads UTF-8 into a string, as the parser's texts are: without a leading
        // byte-order mark.
        if (text.startsWith(QChar(0xfeff))) {
            text.remove(0, 1);
        }
        return text;
    }

    /// A string value as UTF-8, decoded into an array of its size.
    QByteArray readUtf8Text()
    {
        expect('"');
        const char* start = m_at;
        const qsizetype size = scanString().utf8;
        const char* end = m_at - 1;
        // Every escape is longer than what it stands for: a text of its own length has none.
        if (size == end - start) {
            return QByteArray(start, size);
        }
        QByteArray text(size, Qt::Uninitialized);
        char* out = text.data();
        for (const char* p = start; p != end;) {
            qsizetype taken = je::plainEnd(p, end) - p;
            if (taken == 0 && *p == '\\') {
                const je::Escape escape = je::readEscape(p + 1, end);
                out += je::encodeUtf8(escape.value, out);
                p += 1 + escape.length;
                continue;
            }
            if (taken == 0) {
                taken = readUtf8(p, end).length;
            }
            std::memcpy(out, p, std::size_t(taken));
            out += taken;
            p += taken;
        }
        return text;
    }

    bool readWord(std::string_view word)
    {
        if (std::size_t(m_end - m_at) < word.size() ||
            std::memcmp(m_at, word.data(), word.size()) != 0) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    bool readNull() { return readWord("null"); }

    bool readBool()
    {
        if (readWord("true")) {
            return true;
        }
        if (readWord("false")) {
            return false;
        }
        throw Undecided();
    }

    std::int64_t readInteger()
    {
        const bool negative = peek() == '-';
        if (negative) {
            ++m_at;
        }
        const char* digits = m_at;
        std::int64_t value = 0;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            if (m_at - digits == longestInteger) {
                throw Undecided();
            }
            value = value * 10 + (*m_at - '0');
            ++m_at;
        }
        const auto count = m_at - digits;
        if (count == 0 || (digits[0] == '0' && count > 1)) {
            throw Undecided();
        }
        const char next = peek();
        if (next == '.' || next == 'e' || next == 'E') {
            throw Undecided();
        }
        return negative ? -value : value;
    }

    /// Passes over a value of a key the note does not have, checking that it is JSON.
    void skipValue(int depth)
    {
        switch (peek()) {
        case '"':
            ++m_at;
            scanString();
            return;
        case '{':
        case '[': {
            if (depth == deepestNesting) {
                throw Undecided();
            }
            const char close = *m_at == '{' ? '}' : ']';
            ++m_at;
            skipSpace();
            if (peek() == close) {
                ++m_at;
                return;
            }
            for (;;) {
                if (close == '}') {
                    expect('"');
                    scanString();
                    skipSpace();
                    expect(':');
                    skipSpace();
                }
                skipValue(depth + 1);
                skipSpace();
                if (peek() == close) {
                    ++m_at;
                    return;
                }
                expect(',');
                skipSpace();
            }
        }
        case 't':
        case 'f':
            (void)readBool();
            return;
        case 'n':
            if (!readNull()) {
                throw Undecided();
            }
            return;
        default:
            (void)readInteger();
            return;
        }
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

NoteBlobFields readNoteBlob(QByteArrayView plaintext)
{
    if (auto fields = readPlainNoteBlob(plaintext)) {
        return std::move(*fields);
    }
    return parseNoteBlob(plaintext);
}

std::optional<NoteBlobFields> readPlainNoteBlob(QByteArrayView plaintext)
{
    try {
        return PlainBlobReader(plaintext).readNote();
    } catch (const Undecided&) {
        // The parser reads it, or words its fault.
        return std::nullopt;
    }
}

NoteBlobFields parseNoteBlob(QByteArrayView plaintext)
{
    const Json json = parseObject(plaintext);
    NoteBlobFields fields;
    fields.title = ej::requiredText(json, "title");
    fields.contentJson = requiredUtf8(json, "contentJson");
    fields.folderId = ej::optionalText(json, "folderId");
    fields.isPinned = optionalBool(json, "isPinned");
    fields.createdAt = optionalInt(json, "createdAt");
    fields.updatedAt = optionalInt(json, "updatedAt");
    return fields;
}

FolderBlobFields parseFolderBlob(QByteArrayView plaintext)
{
    const Json json = parseObject(plaintext);
    FolderBlobFields fields;
    fields.name = ej::requiredText(json, "name");
    fields.parentId = ej::optionalText(json, "parentId");
    fields.sortOrder = optionalInt(json, "sortOrder").value_or(0);
    fields.createdAt = optionalInt(json, "createdAt");
    return fields;
}

} // namespace varnel
