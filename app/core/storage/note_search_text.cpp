#include "core/storage/note_search_text.h"

#include "core/utils/json_string_escapes.h"

#include <cstring>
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
                QByteArray* into =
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

    /// The lines joined, each block's runs on one line; the reader is spent. A document of one
    /// block gives its line itself: the text of a large note is not copied again.
    [[nodiscard]] QByteArray takeText()
    {
        qsizetype size = -1;
        QByteArray* only = nullptr;
        int filled = 0;
        for (QByteArray& line : m_lines) {
            if (!line.isEmpty()) {
                size += line.size() + 1;
                only = &line;
                ++filled;
            }
        }
        if (filled <= 1) {
            QByteArray text = only != nullptr ? std::move(*only) : QByteArray();
            text.squeeze(); // grown by appends, it may hold twice the room it needs
            return text;
        }
        QByteArray out;
        out.reserve(size);
        for (const QByteArray& line : m_lines) {
            if (line.isEmpty()) {
                continue;
            }
            if (!out.isEmpty()) {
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
        // Kept between keys: reading one takes no allocation.
        m_key.resize(0);
        if (!readString(&m_key)) {
            return false;
        }
        skipSpace();
        if (m_p == m_end || *m_p != ':') {
            return false;
        }
        ++m_p;
        Frame& frame = m_frames.back();
        frame.next =
            valueRole(frame.role, std::string_view(m_key.constData(), std::size_t(m_key.size())));
        return true;
    }

    /// A string from its opening quote; decoded into `into` when given, else only checked.
    bool readString(QByteArray* into)
    {
        ++m_p;
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' &&
                   static_cast<unsigned char>(*m_p) >= 0x20) {
                ++m_p;
            }
            if (into) {
                into->append(run, m_p - run);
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

    bool readEscape(QByteArray* into)
    {
        const json_escapes::Escape escape = json_escapes::readEscape(m_p + 1, m_end);
        if (escape.kind == json_escapes::Escape::Kind::invalid) {
            return false;
        }
        m_p += 1 + escape.length;
        if (into) {
            // A surrogate without its other half reads as the replacement character.
            const char32_t code =
                escape.kind == json_escapes::Escape::Kind::character ? escape.value : 0xFFFD;
            char utf8[4];
            into->append(utf8, json_escapes::encodeUtf8(code, utf8));
        }
        return true;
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
    std::vector<QByteArray> m_lines;
    QByteArray m_key;
};

} // namespace

QByteArray noteSearchText(QByteArrayView contentJsonUtf8)
{
    const char* begin = contentJsonUtf8.data();
    SearchTextReader reader(begin, begin + contentJsonUtf8.size());
    if (!reader.read()) {
        return contentJsonUtf8.toByteArray();
    }
    return reader.takeText();
}

QString noteSearchText(const QString& contentJson)
{
    return QString::fromUtf8(noteSearchText(QByteArrayView(contentJson.toUtf8())));
}

} // namespace varnel
