#include "core/storage/note_search_text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

/// Reads the stored document form ({"document": node}, a node holding "children" and "data",
/// the text in "data"."delta" as {"insert": text} runs) in one pass over the JSON text, without
/// building a tree: only the runs' texts are decoded, each into the slot of its block; every
/// other value is only checked and skipped. A block's slot is taken when its object opens, so
/// the lines come out in document order although a node writes its children before its data.
/// The index rebuild reads every note through here, so this stays a plain byte loop.
class SearchTextReader
{
public:
    SearchTextReader(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    /// False when the text is not JSON.
    [[nodiscard]] bool read()
    {
        Role role = Role::root;
        for (;;) {
            // A value with `role`.
            skipSpace();
            if (m_p == m_end) {
                return false;
            }
            const char c = *m_p;
            if (c == '{' || c == '[') {
                ++m_p;
                const bool object = c == '{';
                const Role container = role == Role::insert ? Role::skip : role;
                m_frames.push_back(
                    {object, container, object ? Role::skip : elementRole(container)});
                if (object && container == Role::node) {
                    m_blocks.push_back(m_lines.size());
                    m_lines.emplace_back();
                }
                skipSpace();
                if (m_p != m_end && *m_p == (object ? '}' : ']')) {
                    ++m_p;
                    close();
                } else if (object) {
                    if (!readKey()) {
                        return false;
                    }
                    role = m_frames.back().next;
                    continue;
                } else {
                    role = m_frames.back().next;
                    continue;
                }
            } else if (c == '"') {
                std::string* into =
                    role == Role::insert && !m_blocks.empty() ? &m_lines[m_blocks.back()] : nullptr;
                if (!readString(into)) {
                    return false;
                }
            } else if (!readScalar()) {
                return false;
            }
            // After a value: the next one in its container, the container's end, or the end.
            for (;;) {
                skipSpace();
                if (m_frames.empty()) {
                    return m_p == m_end;
                }
                if (m_p == m_end) {
                    return false;
                }
                const Frame& frame = m_frames.back();
                if (*m_p == ',') {
                    ++m_p;
                    if (frame.object && !readKey()) {
                        return false;
                    }
                    role = m_frames.back().next;
                    break;
                }
                if (*m_p != (frame.object ? '}' : ']')) {
                    return false;
                }
                ++m_p;
                close();
            }
        }
    }

    /// The lines joined, each block's runs on one line.
    [[nodiscard]] std::string text() const
    {
        std::string out;
        for (const std::string& line : m_lines) {
            if (line.empty()) {
                continue;
            }
            if (!out.empty()) {
                out += '\n';
            }
            out += line;
        }
        return out;
    }

private:
    enum class Role { root, node, children, data, delta, run, insert, skip };
    struct Frame {
        bool object;
        Role role;
        /// In an object, the role of the value after the last key; in an array, of every
        /// element.
        Role next;
    };

    static Role elementRole(Role array)
    {
        if (array == Role::children) {
            return Role::node;
        }
        return array == Role::delta ? Role::run : Role::skip;
    }

    static Role valueRole(Role object, std::string_view key)
    {
        switch (object) {
        case Role::root:
            return key == "document" ? Role::node : Role::skip;
        case Role::node:
            if (key == "children") {
                return Role::children;
            }
            return key == "data" ? Role::data : Role::skip;
        case Role::data:
            return key == "delta" ? Role::delta : Role::skip;
        case Role::run:
            return key == "insert" ? Role::insert : Role::skip;
        default:
            return Role::skip;
        }
    }

    void close()
    {
        const Frame& frame = m_frames.back();
        if (frame.object && frame.role == Role::node) {
            m_blocks.pop_back();
        }
        m_frames.pop_back();
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    /// A key, the colon after it, and the role of the value that follows.
    bool readKey()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"') {
            return false;
        }
        std::string key;
        if (!readString(&key)) {
            return false;
        }
        skipSpace();
        if (m_p == m_end || *m_p != ':') {
            return false;
        }
        ++m_p;
        Frame& frame = m_frames.back();
        frame.next = valueRole(frame.role, key);
        return true;
    }

    /// A string from its opening quote; decoded into `into` when given, else only checked.
    bool readString(std::string* into)
    {
        ++m_p;
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' &&
                   static_cast<unsigned char>(*m_p) >= 0x20) {
                ++m_p;
            }
            if (into) {
                into->append(run, std::size_t(m_p - run));
            }
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20) {
                return false;
            }
            if (*m_p == '"') {
                ++m_p;
                return true;
            }
            if (!readEscape(into)) {
                return false;
            }
        }
    }

    bool readEscape(std::string* into)
    {
        ++m_p;
        if (m_p == m_end) {
            return false;
        }
        const char c = *m_p++;
        char plain = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            plain = c;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            char32_t unit = 0;
            if (!readHex(unit)) {
                return false;
            }
            char32_t code = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' &&
                m_p[1] == 'u') {
                const char* back = m_p;
                m_p += 2;
                char32_t low = 0;
                if (!readHex(low)) {
                    return false;
                }
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    m_p = back;
                }
            }
            if (code >= 0xD800 && code <= 0xDFFF) {
                code = 0xFFFD; // a surrogate without its other half
            }
            if (into) {
                appendUtf8(*into, code);
            }
            return true;
        }
        default:
            return false;
        }
        if (into) {
            into->push_back(plain);
        }
        return true;
    }

    bool readHex(char32_t& value)
    {
        if (m_end - m_p < 4) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            value = value * 16 + char32_t(digit);
        }
        return true;
    }

    static void appendUtf8(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    /// A number, true, false or null.
    bool readScalar()
    {
        for (const char* word : {"true", "false", "null"}) {
            const std::size_t length = std::strlen(word);
            if (std::size_t(m_end - m_p) >= length && std::memcmp(m_p, word, length) == 0) {
                m_p += length;
                return true;
            }
        }
        // -?digits(.digits)?([eE][+-]?digits)?
        const auto digits = [this] {
            const char* start = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
                ++m_p;
            }
            return m_p != start;
        };
        if (m_p != m_end && *m_p == '-') {
            ++m_p;
        }
        if (!digits()) {
            return false;
        }
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!digits()) {
                return false;
            }
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    const char* m_p;
    const char* m_end;
    std::vector<Frame> m_frames;
    /// The slots of the blocks open around the current value, innermost last.
    std::vector<std::size_t> m_blocks;
    std::vector<std::string> m_lines;
};

} // namespace

QByteArray noteSearchText(QByteArrayView contentJsonUtf8)
{
    const char* begin = contentJsonUtf8.data();
    SearchTextReader reader(begin, begin + contentJsonUtf8.size());
    if (!reader.read()) {
        return contentJsonUtf8.toByteArray();
    }
    const std::string text = reader.text();
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString noteSearchText(const QString& contentJson)
{
    return QString::fromUtf8(noteSearchText(QByteArrayView(contentJson.toUtf8())));
}

} // namespace varnel
