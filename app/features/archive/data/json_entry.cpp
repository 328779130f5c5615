/*
 * Turns one archive entry into a JSON tree while it inflates, and writes a note's JSON text
 * straight from UTF-8 bytes. On reading, readJsonEntry refuses an entry by its declared size, then
 * puts an EntryBuffer over the ZipReader stream; the JSON parser pulls pieces from it and reports
 * values to MovingBuilder, which grows the tree. A size refusal comes back as nullopt, while bad
 * JSON or a failed inflation ends in FormatException. On writing, noteEntryJson appends fixed keys
 * and escaped texts to one buffer.
 */
#include "features/archive/data/json_entry.h"

#include "core/utils/exceptions.h"

#include <array>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

/// The entry's bytes for the JSON reader, a piece at a time, ending early past the limit.
class EntryBuffer final : public std::streambuf
{
public:
    EntryBuffer(const ZipReader& zip, std::size_t index, std::uint64_t maxBytes)
        : m_stream(zip, index), m_maxBytes(maxBytes)
    {}
    bool overLimit() const { return m_overLimit; }

protected:
    // Called when the parser has used up the current piece. Refills m_piece with up to 64 KiB and
    // returns its first byte without consuming it, as the streambuf contract asks.
    int_type underflow() override
    {
        if (m_overLimit) {
            return traits_type::eof();
        }
        const std::size_t got = m_stream.read(m_piece.data(), m_piece.size());
        // The piece that crosses the limit is dropped whole, so the parser meets an early end of
        // input; the flag lets readJsonEntry tell this from broken JSON.
        if (m_stream.position() > m_maxBytes) {
            m_overLimit = true;
            return traits_type::eof();
        }
        if (got == 0) {
            return traits_type::eof();
        }
        setg(m_piece.data(), m_piece.data(), m_piece.data() + got);
        return traits_type::to_int_type(m_piece[0]);
    }

private:
    ZipReader::Stream m_stream;
    std::uint64_t m_maxBytes;
    bool m_overLimit = false;
    std::array<char, 64 * 1024> m_piece{};
};

/// Builds the document as the reader meets it, taking over each string the reader made instead
/// of copying it (the reader's own builder copies, which doubles a note's largest field).
class MovingBuilder
{
public:
    Json result;
    std::optional<QString> error;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return put(Json(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    // One pending key is enough for any depth: place() uses it as soon as the value starts, before
    // a nested object can report keys of its own.
    bool key(std::string& name)
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    // Returning false stops the parser; the message is kept so that readJsonEntry can put the
    // entry's name before it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        error = QString::fromUtf8(e.what());
        return false;
    }

private:
    // Stores a value where the parse currently stands: as the root, at the end of the open array,
    // or under m_key in the open object. The returned address lets open() make a container the
    // next parent.
    Json* place(Json&& value)
    {
        if (m_open.empty()) {
            result = std::move(value);
            return &result;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A repeated key finds its existing slot, so the last value wins and the key keeps its
        // first position.
        Json& slot = parent[m_key];
        slot = std::move(value);
        return &slot;
    }
    bool put(Json&& value)
    {
        (void)place(std::move(value));
        return true;
    }
    bool open(Json&& container)
    {
        m_open.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    // The containers still open, outermost first. Appending to the innermost may move its children
    // in memory, but those are already closed, so no pointer held here is left dangling.
    std::vector<Json*> m_open;
    std::string m_key;
};

} // namespace

// An index past the last entry throws std::out_of_range from at(), which also makes the unchecked
// access after it valid.
std::optional<Json> readJsonEntry(const ZipReader& zip, std::size_t index, std::uint64_t maxBytes)
{
    const QString& name = zip.entries().at(index).name;
    if (zip.entries()[index].size > maxBytes) {
        return std::nullopt; // refused on its declaration, before anything is inflated
    }
    EntryBuffer buffer(zip, index, maxBytes);
    // The reader pulls straight from the buffer, so what the buffer throws reaches the caller.
    std::istream in(&buffer);
    MovingBuilder builder;
    // The parse is strict by default: text after the first complete value is an error, so a good
    // entry is read to its end.
    const bool parsed = Json::sax_parse(in, &builder);
    // Must come before the check of `parsed`: the early end usually makes the parser fail too, and
    // that failure would be reported as bad JSON instead of as a size refusal.
    if (buffer.overLimit()) {
        return std::nullopt;
    }
    if (!parsed) {
        throw FormatException(name + QStringLiteral(": ") +
                              builder.error.value_or(QStringLiteral("not JSON")));
    }
    // A member of a local is not moved implicitly; without std::move the whole document would be
    // copied.
    return std::move(builder.result);
}

namespace {

/// `text` as a JSON string, escaped as the JSON library escapes it: quote, backslash and the
/// control characters; every other byte, UTF-8 sequences included, as it is.
void appendJsonString(QByteArray& out, QByteArrayView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the run not yet written. For a"b the quote at index 1 writes a, then the escape,
    // and sets this to 2; the append after the loop writes b.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Unsigned, since with a signed char the bytes of multi-byte UTF-8 sequences would be
        // negative and pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.sliced(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(text.sliced(plain));
    out += '"';
}

void appendTextOrNull(QByteArray& out, std::optional<QByteArrayView> text)
{
    if (text) {
        appendJsonString(out, *text);
    } else {
        out += "null";
    }
}

} // namespace

QByteArray noteEntryJson(const QString& id, QByteArrayView title, QByteArrayView content,
                         std::optional<QByteArrayView> createdAt,
                         std::optional<QByteArrayView> updatedAt,
                         const std::optional<QString>& folderId, bool isPinned)
{
    const QByteArray idText = id.toUtf8();
    // Held in a named variable because the view passed for "folderId" points into it. A folder id
    // that is present but empty is written as "", not null.
    const QByteArray folderText = folderId ? folderId->toUtf8() : QByteArray();
    // Of the 160 extra bytes reserved below, the keys and punctuation take at most 86 and the
    // quotes around six texts 12, which leaves 62 for the two dates.
    QByteArray out;
    // The escapes are rare in a document: room for the texts and the keys is nearly always all.
    out.reserve(title.size() + content.size() + idText.size() + folderText.size() + 160);
    out += "{\"id\":";
    appendJsonString(out, idText);
    out += ",\"title\":";
    appendJsonString(out, title);
    out += ",\"contentJson\":";
    appendJsonString(out, content);
    out += ",\"createdAt\":";
    appendTextOrNull(out, createdAt);
    out += ",\"updatedAt\":";
    appendTextOrNull(out, updatedAt);
    out += ",\"folderId\":";
    appendTextOrNull(out, folderId ? std::optional<QByteArrayView>(folderText) : std::nullopt);
    out += isPinned ? ",\"isPinned\":true}" : ",\"isPinned\":false}";
    return out;
}

} // namespace varnel
