/*
 * Turns the JSON text of a pull answer into lists of notes, folders, images and their tombstones
 * while the text is still arriving. A byte-driven state machine, able to pause between any two
 * bytes, reads the tokens; on top of it startValue and key decide where each value goes, and
 * endEntry adds a finished entry to the held group. When the group reaches a limit, feed returns
 * early with the number of bytes it used, and the caller takes the group and feeds the rest. After
 * the last byte comes finish, which notices an answer that was cut off. Malformed text raises a
 * FormatException.
 */
#include "features/sync/data/pull_answer_reader.h"

#include "core/utils/exceptions.h"
#include "core/utils/json_string_escapes.h"
#include "core/utils/text_codec.h"
#include "core/utils/uuid.h"
#include "features/sync/data/json_shape.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace varnel {

/// A JSON tokenizer that keeps its place between pieces, and above it the shape of the answer:
/// the six lists of the top object, their entries and the entries' fields. Values the answer
/// does not define are tokenized (so that the text must still be JSON) and dropped.
class PullAnswerReader::Impl
{
    // The numbers are indexes into listShapes and bit positions in m_seenLists, so the order here
    // and the order of the table must stay the same.
    enum class ListKind : std::uint8_t {
        notes,
        tombstones,
        folders,
        folderTombstones,
        images,
        imageTombstones
    };
    static constexpr int listCount = 6;

    /// How one list of the answer is written: its key, its entries' keys, whether it must be there.
    struct ListShape {
        const char* key;
        const char* idKey;
        const char* timeKey;
        bool required;
        bool hasBlob;
        bool hasSize;
    };

    // Key, id key, time key, then required, hasBlob and hasSize. For example, "images" may be
    // missing, carries no blob and must give a "blobSize" in each entry.
    static constexpr ListShape listShapes[listCount] = {
        {"notes", "noteId", "serverUpdatedAt", true, true, false},
        {"tombstones", "noteId", "deletedAt", true, false, false},
        {"folders", "folderId", "serverUpdatedAt", false, true, false},
        {"folderTombstones", "folderId", "deletedAt", false, false, false},
        {"images", "imageId", "serverUpdatedAt", false, false, true},
        {"imageTombstones", "imageId", "deletedAt", false, false, false},
    };

    enum class Field : std::uint8_t { id, blob, size, time };

    static const char* fieldKey(const ListShape& shape, Field field)
    {
        switch (field) {
        case Field::id:
            return shape.idKey;
        case Field::blob:
            return "blob";
        case Field::size:
            return "blobSize";
        case Field::time:
            return shape.timeKey;
        }
        return "";
    }

    // The field's bit in m_seenFields: id is 1, blob 2, size 4 and time 8.
    static unsigned bit(Field field) { return 1u << unsigned(field); }

    // Every key the answer defines is shorter: a longer one is none of them, and only this much of
    // it is kept.
    static constexpr qsizetype longestKey = 32;
    // Longer than any id: what is longer is not kept, and the entry is skipped as one of an invalid
    // id.
    static constexpr qsizetype longestId = 64;
    // Only values the answer does not define can nest; deeper than this is refused.
    static constexpr std::size_t deepestNesting = 512;
    // A blob's Base64 is decoded in runs of about this many characters.
    static constexpr qsizetype base64Run = 256 * 1024;

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

public:
    explicit Impl(QString operation) : m_operation(std::move(operation)) {}

    // Both limits must be above zero: with a limit of 0 the group counts as full even when empty,
    // and feed would use no bytes.
    void setGroupLimits(std::size_t entries, qsizetype blobBytes)
    {
        m_limitEntries = entries;
        m_limitBytes = blobBytes;
    }

    // Reaching either limit is enough. The bytes are those of decoded blobs, so lists without
    // blobs fill a group by their entry count alone.
    bool isFull() const { return m_heldEntries >= m_limitEntries || m_heldBytes >= m_limitBytes; }

    // Returns how many bytes were used, which is less than the size given when the group filled
    // up. The caller must pass the unused rest again after take, or the text would have a gap.
    qsizetype feed(QByteArrayView text)
    {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* p = begin;
        // A group that is still full from the last call stops the loop before its first byte, so
        // nothing is read until take has emptied it.
        m_stop = isFull();
        while (p < end && !m_stop) {
            switch (m_state) {
            case State::string:
                p = readString(p, end);
                break;
            // An escape may be split between two pieces, so the byte after the backslash is a
            // state of its own instead of a look ahead.
            case State::escape:
                readEscape(*p++);
                break;
            case State::unicode:
                readUnicode(*p++);
                break;
            case State::number:
                // The byte that ends a number is the next token's.
                if (readNumber(*p)) {
                    ++p;
                }
                break;
            case State::literal:
                readLiteral(*p++);
                break;
            default:
                p = readStructure(p, end);
                break;
            }
        }
        return p - begin;
    }

    // To be called once all text has been fed and used. Bytes left over because the group was full
    // would make the answer look cut off.
    void finish()
    {
        // A number has no closing byte of its own, so one at the very end of the text is still
        // open here. Inside an object or array it then leads to commaOrEnd, which is refused below
        // as cut off.
        if (m_state == State::number) {
            endNumber();
        }
        if (m_state != State::end) {
            invalid();
        }
        // Checked last, so that text which is broken as well is reported as invalid JSON first.
        if (m_notObject) {
            fail(QStringLiteral("is not a JSON object"));
        }
    }

    // Hands over the group and starts an empty one. The reader's place in the text is untouched,
    // so this may be called in the middle of an answer; entries held after finish are also fetched
    // with it.
    PullResult take()
    {
        PullResult taken = std::move(m_held);
        // A moved-from result has no promised content, so it is replaced by an empty one.
        m_held = PullResult();
        m_heldEntries = 0;
        m_heldBytes = 0;
        return taken;
    }

private:
    enum class State : std::uint8_t {
        value,      // a value must come
        valueOrEnd, // after "[": a value or "]"
        keyOrEnd,   // after "{": a key or "}"
        key,        // after "," in an object
        colon,
        commaOrEnd, // after a value in an object or an array
        string,
        escape,  // after a backslash in a string
        unicode, // in the four digits of "\u"
        number,
        literal,
        end, // after the whole value: only white space may follow
    };
    /// What a string's characters go to.
    enum class Role : std::uint8_t { key, text, base64, discard };
    enum class Number : std::uint8_t {
        start,
        sign,
        zero,
        digits,
        dot,
        fraction,
        exponent,
        exponentSign,
        exponentDigits
    };
    enum class ValueType : std::uint8_t { object, array, string, number, boolean, null };
    /// Where the next value of the answer goes.
    enum class Slot : std::uint8_t { root, list, element, field, skip };
    /// The answer's own levels: the top object, a list, an entry.
    enum class Level : std::uint8_t { none, top, list, entry };

    // Collects an entry's fields in whatever order they come. Whether the id is valid is judged in
    // endEntry, when all of them are there.
    struct Entry {
        QByteArray id;
        bool idTooLong = false;
        QByteArray blob;
        /// The blob is not Base64: the entry is kept with none, as an item that does not open.
        bool blobUnreadable = false;
        qint64 size = 0;
        qint64 time = 0;
    };

    [[noreturn]] void fail(const QString& what) const
    {
        throw FormatException(
            QStringLiteral("%1: the server's response %2").arg(m_operation, what));
    }
    [[noreturn]] void invalid() const { fail(QStringLiteral("is not valid JSON")); }

    const ListShape& shape() const { return listShapes[int(m_list)]; }
    // The entry's position as the server sent it, such as "notes[3]"; skipped entries and those
    // already taken count too.
    QString entryPath() const
    {
        return QStringLiteral("%1[%2]").arg(QLatin1String(shape().key)).arg(m_index);
    }
    QString fieldPath(Field field) const
    {
        return entryPath() + QLatin1Char('.') + QLatin1String(fieldKey(shape(), field));
    }
    [[noreturn]] void wrongType(const QString& path, const char* expected) const
    {
        fail(QStringLiteral("has \"%1\" of the wrong type (expected %2)")
                 .arg(path, QLatin1String(expected)));
    }

    // The tokenizer.

    const char* readStructure(const char* p, const char* end)
    {
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end) {
            return p;
        }
        const char c = *p;
        switch (m_state) {
        // The end bracket is accepted here but not in the value state, which follows a comma: "[]"
        // passes while "[1,]" is refused. keyOrEnd and key divide the work in the same way for
        // objects.
        case State::valueOrEnd:
            if (c == ']') {
                closeContainer('[');
                return p + 1;
            }
            [[fallthrough]];
        case State::value:
            return beginValue(p);
        case State::keyOrEnd:
            if (c == '}') {
                closeContainer('{');
                return p + 1;
            }
            [[fallthrough]];
        case State::key:
            if (c != '"') {
                invalid();
            }
            beginString(Role::key);
            return p + 1;
        case State::colon:
            if (c != ':') {
                invalid();
            }
            m_state = State::value;
            return p + 1;
        case State::commaOrEnd: {
            // There is an open container whenever this state is set, because valueDone chooses the
            // end state when none is left.
            const char open = m_containers.back();
            if (c == ',') {
                m_state = open == '{' ? State::key : State::value;
                return p + 1;
            }
            if (c != (open == '{' ? '}' : ']')) {
                invalid();
            }
            closeContainer(open);
            return p + 1;
        }
        default:
            // After the whole value.
            invalid();
        }
    }

    // Calls startValue before changing the state, so a value of the wrong type is refused at its
    // first byte. A number's first byte is not used up here, as readNumber must see it for the
    // sign or first digit.
    const char* beginValue(const char* p)
    {
        const char c = *p;
        switch (c) {
        case '{':
        case '[':
            if (m_containers.size() >= deepestNesting) {
                invalid();
            }
            startValue(c == '{' ? ValueType::object : ValueType::array);
            m_containers.push_back(c);
            m_state = c == '{' ? State::keyOrEnd : State::valueOrEnd;
            return p + 1;
        case '"':
            beginString(startValue(ValueType::string));
            return p + 1;
        case 't':
        case 'f':
        case 'n':
            startValue(c == 'n' ? ValueType::null : ValueType::boolean);
            m_literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
            // The first letter has just been matched, so the comparison goes on with the second.
            m_literalAt = 1;
            m_state = State::literal;
            return p + 1;
        default:
            if (c != '-' && (c < '0' || c > '9')) {
                invalid();
            }
            startValue(ValueType::number);
            m_number = Number::start;
            m_negative = false;
            m_magnitude = 0;
            m_overflow = false;
            m_state = State::number;
            return p;
        }
    }

    // Not for keys, which are followed by a colon instead.
    void valueDone() { m_state = m_containers.empty() ? State::end : State::commaOrEnd; }

    // The container is popped before valueDone looks at the stack, so that the state fits the
    // container around it; closing the outermost one leads to the end state.
    void closeContainer(char open)
    {
        m_containers.pop_back();
        if (open == '{') {
            endObject();
        } else {
            endArray();
        }
        valueDone();
    }

    // Takes one byte and returns whether it belongs to the number. For "12," the digits give true
    // and the comma false: the number is then ended, and feed gives the same comma to the next
    // state.
    bool readNumber(char c)
    {
        const bool digit = c >= '0' && c <= '9';
        switch (m_number) {
        case Number::start:
            if (c == '-') {
                m_negative = true;
                m_number = Number::sign;
                return true;
            }
            [[fallthrough]];
        case Number::sign:
            if (c == '0') {
                m_number = Number::zero;
                return true;
            }
            if (!digit) {
                invalid();
            }
            m_magnitude = quint64(c - '0');
            m_number = Number::digits;
            return true;
        case Number::zero:
        case Number::digits:
            if (digit) {
                if (m_number == Number::zero) {
                    invalid(); // a leading zero
                }
                const auto d = quint64(c - '0');
                // Tests before multiplying, because unsigned arithmetic would wrap silently. With
                // 1844674407370955161 so far, a 5 still fits 64 bits and a 6 does not. The number
                // is read on after an overflow, since it is an error just where an integer is
                // expected.
                if (m_magnitude > (std::numeric_limits<quint64>::max() - d) / 10) {
                    m_overflow = true;
                } else {
                    m_magnitude = m_magnitude * 10 + d;
                }
                return true;
            }
            if (c == '.') {
                m_number = Number::dot;
                return true;
            }
            if (c == 'e' || c == 'E') {
                m_number = Number::exponent;
                return true;
            }
            endNumber();
            return false;
        case Number::dot:
            if (!digit) {
                invalid();
            }
            m_number = Number::fraction;
            return true;
        case Number::fraction:
            if (digit) {
                return true;
            }
            if (c == 'e' || c == 'E') {
                m_number = Number::exponent;
                return true;
            }
            endNumber();
            return false;
        case Number::exponent:
            if (c == '+' || c == '-') {
                m_number = Number::exponentSign;
                return true;
            }
            [[fallthrough]];
        case Number::exponentSign:
            if (!digit) {
                invalid();
            }
            m_number = Number::exponentDigits;
            return true;
        case Number::exponentDigits:
            if (digit) {
                return true;
            }
            endNumber();
            return false;
        }
        return false;
    }

    // Refuses a number that stops halfway, such as "-", "1." or "2e", then passes on its value.
    // "1.0" and "1e3" are valid JSON but do not count as integers.
    void endNumber()
    {
        switch (m_number) {
        case Number::zero:
        case Number::digits:
        case Number::fraction:
        case Number::exponentDigits:
            break;
        default:
            invalid();
        }
        // An integer is what fits 64 bits without fraction or exponent; anything else is a
        // number no integer field takes.
        constexpr auto most = quint64(std::numeric_limits<qint64>::max());
        const bool whole = m_number == Number::zero || m_number == Number::digits;
        // The negative range reaches one further: 9223372036854775808 fits with a minus sign and
        // not without.
        const bool fits =
            !m_overflow && (m_negative ? m_magnitude <= most + 1 : m_magnitude <= most);
        qint64 value = 0;
        if (whole && fits) {
            // Negated while unsigned, because the lowest value has no positive counterpart in
            // qint64.
            value = m_negative ? qint64(0 - m_magnitude) : qint64(m_magnitude);
        }
        numberValue(whole && fits, value);
        valueDone();
    }

    // Done at the literal's last letter without looking further. In "truex" the x is then refused
    // as neither a comma nor a closing bracket.
    void readLiteral(char c)
    {
        if (c != m_literal[m_literalAt]) {
            invalid();
        }
        if (m_literal[++m_literalAt] == '\0') {
            valueDone();
        }
    }

    // Clears what the last string left behind. m_base64 is not cleared here, as the end of a blob,
    // or finding it unreadable, leaves it empty.
    void beginString(Role role)
    {
        m_role = role;
        m_state = State::string;
        m_text.clear();
        m_textTooLong = false;
        m_utf8Need = 0;
        m_highSurrogate = 0;
    }

    // Reads up to the closing quote, a backslash or the end of the piece. What is unfinished
    // there, such as half a UTF-8 character, stays in the members and goes on with the next piece.
    const char* readString(const char* p, const char* end)
    {
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            // Comes before the test for a quote, so a character cut short by the end of its string
            // is refused as invalid UTF-8.
            if (m_utf8Need > 0) {
                if (c < m_utf8Low || c > m_utf8High) {
                    invalid();
                }
                --m_utf8Need;
                // Just the second byte of a character can have a narrower range; the ones after it
                // take any continuation byte.
                m_utf8Low = 0x80;
                m_utf8High = 0xbf;
                takeChars(p, 1);
                ++p;
                continue;
            }
            // Passes on a whole run of ordinary characters at once; the tests below are for the
            // byte that ends a run.
            const char* run = json_escapes::plainEnd(p, end);
            if (run != p) {
                flushHighSurrogate();
                takeChars(p, run - p);
                p = run;
                continue;
            }
            if (c == '"') {
                endString();
                return p + 1;
            }
            if (c == '\\') {
                m_state = State::escape;
                return p + 1;
            }
            if (c < 0x20) {
                invalid();
            }
            flushHighSurrogate();
            startUtf8(c);
            takeChars(p, 1);
            ++p;
        }
        return p;
    }

    // Sets how many bytes must follow a lead byte and the range of the first of them. The narrowed
    // ranges refuse overlong forms (after e0 and f0), surrogates (after ed) and code points above
    // 10ffff (after f4). A continuation byte without a lead, c0, c1 and f5 upwards are invalid.
    void startUtf8(unsigned char c)
    {
        m_utf8Low = 0x80;
        m_utf8High = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            m_utf8Need = 1;
        } else if (c == 0xe0) {
            m_utf8Need = 2;
            m_utf8Low = 0xa0;
        } else if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) {
            m_utf8Need = 2;
        } else if (c == 0xed) {
            m_utf8Need = 2;
            m_utf8High = 0x9f;
        } else if (c == 0xf0) {
            m_utf8Need = 3;
            m_utf8Low = 0x90;
        } else if (c >= 0xf1 && c <= 0xf3) {
            m_utf8Need = 3;
        } else if (c == 0xf4) {
            m_utf8Need = 3;
            m_utf8High = 0x8f;
        } else {
            invalid();
        }
    }

    void readEscape(char c)
    {
        if (c != 'u') {
            flushHighSurrogate();
        }
        m_state = State::string;
        if (c == 'u') {
            m_state = State::unicode;
            m_unit = 0;
            m_unitDigits = 0;
            return;
        }
        const char plain = json_escapes::shortEscape(c);
        if (plain == 0) {
            invalid();
        }
        takeChars(&plain, 1);
    }

    void readUnicode(char c)
    {
        const int v = json_escapes::hexValue(c);
        if (v < 0) {
            invalid();
        }
        m_unit = m_unit * 16 + char32_t(v);
        if (++m_unitDigits < 4) {
            return;
        }
        m_state = State::string;
        const char32_t unit = m_unit;
        const bool high = json_escapes::isHighSurrogate(unit);
        const bool low = json_escapes::isLowSurrogate(unit);
        if (m_highSurrogate != 0 && low) {
            const char32_t pair = json_escapes::joinSurrogates(m_highSurrogate, unit);
            m_highSurrogate = 0;
            takeCodePoint(pair);
            return;
        }
        flushHighSurrogate();
        if (high) {
            m_highSurrogate = unit;
        } else {
            // A lone surrogate reads as the replacement character, as Qt's parser reads it.
            takeCodePoint(low ? char32_t(0xfffd) : unit);
        }
    }

    // Must run before anything else is added to the string, or the replacement character would
    // come after the text that follows it.
    void flushHighSurrogate()
    {
        if (m_highSurrogate != 0) {
            m_highSurrogate = 0;
            takeCodePoint(0xfffd);
        }
    }

    // Escapes go the same way as plain text, so Base64 with "\/" in it is decoded like Base64 with
    // a bare slash.
    void takeCodePoint(char32_t cp)
    {
        char out[4];
        takeChars(out, json_escapes::encodeUtf8(cp, out));
    }

    /// A string's characters, as UTF-8.
    void takeChars(const char* p, qsizetype n)
    {
        switch (m_role) {
        case Role::key:
        case Role::text: {
            const qsizetype most = m_role == Role::key ? longestKey : longestId;
            const qsizetype room = most - m_text.size();
            // Keeps what fits and notes that there was more. A cut text is never used as a key or
            // id: the flag makes key pass over the member and endEntry skip the entry.
            if (n > room) {
                m_textTooLong = true;
                n = std::max<qsizetype>(room, 0);
            }
            m_text.append(p, n);
            break;
        }
        case Role::base64:
            if (m_entry.blobUnreadable) {
                break;
            }
            m_base64.append(p, n);
            // Decoding as the text comes keeps little more than one run of Base64 in memory beside
            // the decoded bytes, unless a single piece is larger than a run.
            if (m_base64.size() >= base64Run) {
                decodeBase64(false);
            }
            break;
        case Role::discard:
            break;
        }
    }

    // A high surrogate that was the last thing in the string is still held and must be written
    // before the text is used.
    void endString()
    {
        flushHighSurrogate();
        switch (m_role) {
        case Role::key:
            key();
            m_state = State::colon;
            return;
        case Role::text:
            m_entry.id = m_text;
            m_entry.idTooLong = m_textTooLong;
            break;
        case Role::base64:
            decodeBase64(true);
            break;
        case Role::discard:
            break;
        }
        valueDone();
    }

    /// Decodes what has come of a blob; all of it at its end, else all but its last group,
    /// which may turn out to be the padded end.
    void decodeBase64(bool last)
    {
        if (m_entry.blobUnreadable) {
            return;
        }
        qsizetype count = m_base64.size();
        if (!last) {
            // Rounds down to whole groups of four and holds one back: of 262146 characters 262140
            // are decoded and 6 stay. At least four characters thus remain for the final call.
            count = count / 4 * 4 - 4;
            if (count <= 0) {
                return;
            }
            // A piece ending in padding could pass as complete Base64 on its own, though more text
            // follows it here. The check keeps the result independent of where the runs were cut.
            if (m_base64.at(count - 1) == '=') {
                unreadableBlob(); // padding before the end
                return;
            }
        }
        const auto bytes = tryDecodeBase64(QByteArrayView(m_base64.constData(), count));
        if (!bytes) {
            unreadableBlob();
            return;
        }
        m_entry.blob += *bytes;
        m_base64.remove(0, count);
        if (last) {
            m_entry.blob.squeeze(); // growing by appends leaves up to twice the room it needs
        }
    }

    /// The rest of a blob that is not Base64 is passed over.
    void unreadableBlob()
    {
        m_entry.blobUnreadable = true;
        m_entry.blob = QByteArray();
        m_base64 = QByteArray();
    }

    // The answer's shape.

    /// Decides what the value that begins goes to, and how a string's characters are taken.
    Role startValue(ValueType type)
    {
        const bool container = type == ValueType::object || type == ValueType::array;
        // Cleared for each value, so that a number in a skipped member cannot land in the size or
        // time of the entry.
        m_target = Target::none;
        // Inside a dropped value just the depth is counted. For "x":{"y":[1]} it goes 1, 2, 1, 0,
        // and at 0 the answer's own keys are looked at again.
        if (m_skipDepth > 0) {
            m_skipDepth += container ? 1 : 0;
            return Role::discard;
        }
        switch (m_slot) {
        case Slot::root:
            if (type == ValueType::object) {
                m_level = Level::top;
                return Role::discard;
            }
            // Read to its end all the same: JSON that is no object is refused as that.
            m_notObject = true;
            m_skipDepth = container ? 1 : 0;
            return Role::discard;
        case Slot::skip:
            m_skipDepth = container ? 1 : 0;
            return Role::discard;
        case Slot::list:
            if (type == ValueType::array) {
                m_level = Level::list;
                m_index = 0;
                m_slot = Slot::element;
                return Role::discard;
            }
            // The null leaves the slot as it is; the next key sets it anew.
            if (type == ValueType::null && !shape().required) {
                return Role::discard; // the same as no list
            }
            wrongType(QLatin1String(shape().key), "a list");
        case Slot::element:
            if (type != ValueType::object) {
                fail(QStringLiteral("has \"%1\" of the wrong type (expected an object)")
                         .arg(entryPath()));
            }
            // The slot stays at element until the entry's first key changes it, and endObject sets
            // it back for the next entry.
            m_level = Level::entry;
            m_entry = Entry();
            m_seenFields = 0;
            return Role::discard;
        case Slot::field:
            break;
        }
        switch (m_field) {
        case Field::id:
        case Field::blob:
            if (type != ValueType::string) {
                wrongType(fieldPath(m_field), "a text");
            }
            return m_field == Field::id ? Role::text : Role::base64;
        case Field::size:
        case Field::time:
            if (type != ValueType::number) {
                wrongType(fieldPath(m_field), "an integer");
            }
            m_target = m_field == Field::size ? Target::size : Target::time;
            return Role::discard;
        }
        return Role::discard;
    }

    // Gets each number of the text, but keeps it just when startValue set a target. A fraction or
    // a number too large is an error for a defined field and harmless elsewhere.
    void numberValue(bool integer, qint64 value)
    {
        if (m_target == Target::none) {
            return;
        }
        if (!integer) {
            wrongType(fieldPath(m_field), "an integer");
        }
        (m_target == Target::size ? m_entry.size : m_entry.time) = value;
    }

    // Looks the finished key up for the current level and sets where its value goes. Keys inside a
    // dropped value are ignored, so a nested "noteId" is not mistaken for the entry's own.
    void key()
    {
        if (m_skipDepth > 0) {
            return;
        }
        const QByteArrayView name(m_text);
        // The default for an unknown key, so additions to the answer are passed over. Those may
        // even repeat; a defined key may not.
        m_slot = Slot::skip;
        if (m_textTooLong) {
            return;
        }
        if (m_level == Level::top) {
            for (int i = 0; i < listCount; ++i) {
                if (name == listShapes[i].key) {
                    // A second list of the same name would add its entries to those of the first,
                    // which may have been handed out already.
                    if ((m_seenLists & (1u << i)) != 0) {
                        fail(QStringLiteral("has \"%1\" twice").arg(QLatin1String(name)));
                    }
                    m_seenLists |= 1u << i;
                    m_list = ListKind(i);
                    m_slot = Slot::list;
                    return;
                }
            }
            return;
        }
        if (m_level != Level::entry) {
            return;
        }
        for (const Field field : {Field::id, Field::blob, Field::size, Field::time}) {
            // A field that the list does not define counts as unknown: a "blob" in a tombstone is
            // skipped, whatever its type.
            if ((field == Field::blob && !shape().hasBlob) ||
                (field == Field::size && !shape().hasSize) || name != fieldKey(shape(), field)) {
                continue;
            }
            if ((m_seenFields & bit(field)) != 0) {
                fail(QStringLiteral("has \"%1\" twice").arg(fieldPath(field)));
            }
            m_seenFields |= bit(field);
            m_field = field;
            m_slot = Slot::field;
            return;
        }
    }

    // The depth comes first: while it is above zero, the object that ends belongs to a dropped
    // value and not to the answer's levels.
    void endObject()
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_level == Level::entry) {
            endEntry();
            m_level = Level::list;
            m_slot = Slot::element;
            // Counts skipped entries as well, so the paths in errors and warnings match the list
            // as received.
            ++m_index;
        } else if (m_level == Level::top) {
            m_level = Level::none;
            // Required lists can be checked no sooner, as the keys may come in any order. By then
            // earlier groups may have been taken, so a caller can meet this error after using part
            // of the answer.
            for (int i = 0; i < listCount; ++i) {
                if (listShapes[i].required && (m_seenLists & (1u << i)) == 0) {
                    fail(QStringLiteral("lacks \"%1\"").arg(QLatin1String(listShapes[i].key)));
                }
            }
        }
    }

    // Goes back to the top level after a list. An array inside a dropped value just lowers the
    // depth.
    void endArray()
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_level == Level::list) {
            m_level = Level::top;
            m_slot = Slot::skip;
        }
    }

    // Checks the finished entry and moves it into the held group. A missing field fails the whole
    // answer, even when the id is invalid too; an invalid id alone skips the entry, and an
    // unreadable blob leaves it in with no bytes.
    void endEntry()
    {
        const ListShape& list = shape();
        for (const Field field : {Field::id, Field::blob, Field::size, Field::time}) {
            const bool wanted =
                (field != Field::blob || list.hasBlob) && (field != Field::size || list.hasSize);
            if (wanted && (m_seenFields & bit(field)) == 0) {
                fail(QStringLiteral("lacks \"%1\"").arg(fieldPath(field)));
            }
        }
        auto id = QString::fromUtf8(m_entry.id);
        const bool skipped = m_entry.idTooLong || !isUuidV4(id);
        if (skipped) {
            warnSkippedEntry(m_operation, entryPath(), list.idKey);
        }
        if (m_entry.blobUnreadable) {
            warnUnreadableBlob(m_operation, entryPath(), "blob");
        }
        if (skipped) {
            m_entry = Entry();
            return;
        }
        // Read before the blob is moved into the group, as its size can no longer be relied on
        // afterwards.
        const qsizetype blobBytes = m_entry.blob.size();
        switch (m_list) {
        case ListKind::notes:
            m_held.notes.push_back({std::move(id), std::move(m_entry.blob), m_entry.time});
            break;
        case ListKind::tombstones:
            m_held.tombstones.push_back({std::move(id), m_entry.time});
            break;
        case ListKind::folders:
            m_held.folders.push_back({std::move(id), std::move(m_entry.blob), m_entry.time});
            break;
        case ListKind::folderTombstones:
            m_held.folderTombstones.push_back({std::move(id), m_entry.time});
            break;
        case ListKind::images:
            m_held.images.push_back({std::move(id), m_entry.size, m_entry.time});
            break;
        case ListKind::imageTombstones:
            m_held.imageTombstones.push_back({std::move(id), m_entry.time});
            break;
        }
        // Skipped entries return above and do not count towards the limits.
        m_entry = Entry();
        ++m_heldEntries;
        m_heldBytes += blobBytes;
        // Tested after adding, so a group can exceed the byte limit by its last blob: with a limit
        // of 1000 and 900 held, a blob of 500 makes 1400. feed stops once the closing brace is
        // fully handled, so reading resumes cleanly after it.
        if (isFull()) {
            m_stop = true;
        }
    }

    // Which number of the entry is being read. It is set when the number begins and used when it
    // ends, possibly in a later piece.
    enum class Target : std::uint8_t { none, size, time };

    const QString m_operation;
    std::size_t m_limitEntries = std::numeric_limits<std::size_t>::max();
    qsizetype m_limitBytes = std::numeric_limits<qsizetype>::max();
    bool m_stop = false;

    // The tokenizer's place.
    State m_state = State::value;
    // The open brackets as '{' or '[', innermost last. Dropped values are in it too, so their
    // brackets must also match.
    std::vector<char> m_containers;
    Role m_role = Role::discard;
    // The current key or id as UTF-8, cut to longestKey or longestId bytes.
    QByteArray m_text;
    bool m_textTooLong = false;
    // The Base64 of the current blob that is not decoded yet.
    QByteArray m_base64;
    int m_utf8Need = 0;
    unsigned char m_utf8Low = 0x80;
    unsigned char m_utf8High = 0xbf;
    char32_t m_unit = 0;
    int m_unitDigits = 0;
    // Zero when none is held back, which no high surrogate can be.
    char32_t m_highSurrogate = 0;
    Number m_number = Number::start;
    bool m_negative = false;
    quint64 m_magnitude = 0;
    bool m_overflow = false;
    const char* m_literal = "";
    int m_literalAt = 0;

    // The answer's place.
    Level m_level = Level::none;
    Slot m_slot = Slot::root;
    // How many containers of a dropped value are open; zero while reading the answer's own
    // structure.
    std::size_t m_skipDepth = 0;
    bool m_notObject = false;
    // One bit per list, kept for the whole answer, whereas m_seenFields starts again with each
    // entry.
    unsigned m_seenLists = 0;
    ListKind m_list = ListKind::notes;
    std::size_t m_index = 0;
    Field m_field = Field::id;
    Target m_target = Target::none;
    unsigned m_seenFields = 0;
    Entry m_entry;

    PullResult m_held;
    std::size_t m_heldEntries = 0;
    qsizetype m_heldBytes = 0;
};

PullAnswerReader::PullAnswerReader(QString operation)
    : m_impl(std::make_unique<Impl>(std::move(operation)))
{}

// Defined here because destroying the held Impl needs its full definition, which the header does
// not have.
PullAnswerReader::~PullAnswerReader() = default;

void PullAnswerReader::setGroupLimits(std::size_t entries, qsizetype blobBytes)
{
    m_impl->setGroupLimits(entries, blobBytes);
}

qsizetype PullAnswerReader::feed(QByteArrayView text)
{
    return m_impl->feed(text);
}

void PullAnswerReader::finish()
{
    m_impl->finish();
}

bool PullAnswerReader::isFull() const
{
    return m_impl->isFull();
}

PullResult PullAnswerReader::take()
{
    return m_impl->take();
}

} // namespace varnel
