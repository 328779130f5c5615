#include "core/storage/note_search_text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace varnel {

namespace {

/// Reads the stored document form ({"document": node}, a node holding "children" and "data",
/// the text in "data"."delta" as {"insert": text} runs) as a stream, without building the JSON
/// tree: only the runs' texts are kept, each in the slot of its block. A block's slot is taken
/// when its object opens, so the lines come out in document order although a node writes its
/// children before its own data.
class SearchTextReader
{
public:
    using json = nlohmann::json;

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

    // Other values carry no text.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }

    bool string(json::string_t& value)
    {
        if (nextRole() == Role::insert && !m_blocks.empty()) {
            m_lines[m_blocks.back()] += value;
        }
        return true;
    }

    bool start_object(std::size_t)
    {
        const Role role = nextRole();
        m_frames.push_back({role, Role::skip});
        if (role == Role::node) {
            m_blocks.push_back(m_lines.size());
            m_lines.emplace_back();
        }
        return true;
    }

    bool key(json::string_t& name)
    {
        Frame& frame = m_frames.back();
        frame.next = Role::skip;
        switch (frame.role) {
        case Role::root:
            if (name == "document") {
                frame.next = Role::node;
            }
            break;
        case Role::node:
            if (name == "children") {
                frame.next = Role::children;
            } else if (name == "data") {
                frame.next = Role::data;
            }
            break;
        case Role::data:
            if (name == "delta") {
                frame.next = Role::delta;
            }
            break;
        case Role::run:
            if (name == "insert") {
                frame.next = Role::insert;
            }
            break;
        default:
            break;
        }
        return true;
    }

    bool end_object()
    {
        if (m_frames.back().role == Role::node) {
            m_blocks.pop_back();
        }
        m_frames.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        const Role role = nextRole();
        Role element = Role::skip;
        if (role == Role::children) {
            element = Role::node;
        } else if (role == Role::delta) {
            element = Role::run;
        }
        // An array's "next" role is the same for every element.
        m_frames.push_back({role, element});
        return true;
    }

    bool end_array()
    {
        m_frames.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }

private:
    enum class Role { root, node, children, data, delta, run, insert, skip };
    struct Frame {
        Role role;
        /// In an object, the role of the value after the last key; in an array, of every
        /// element.
        Role next;
    };

    [[nodiscard]] Role nextRole() const
    {
        return m_frames.empty() ? Role::root : m_frames.back().next;
    }

    std::vector<Frame> m_frames;
    /// The slots of the blocks open around the current value, innermost last.
    std::vector<std::size_t> m_blocks;
    std::vector<std::string> m_lines;
};

} // namespace

QByteArray noteSearchText(QByteArrayView contentJsonUtf8)
{
    SearchTextReader reader;
    const char* begin = contentJsonUtf8.data();
    const char* end = begin + contentJsonUtf8.size();
    if (!nlohmann::json::sax_parse(begin, end, &reader)) {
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
