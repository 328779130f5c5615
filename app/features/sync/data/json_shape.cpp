/*
 * Reads the server's JSON responses into typed values, with errors that name the operation and the
 * path of the key at fault. parseObject tries a strict single-pass reader first and falls back to
 * Qt's parser, so both routes end in the same JsonShape. The getters build on find and require,
 * and nested shapes carry an extended path along. Wrong shapes throw FormatException, while a bad
 * entry id or an undecodable item blob is logged and gives an empty result, so one entry need not
 * sink the whole response.
 */
#include "features/sync/data/json_shape.h"

#include "features/sync/data/sync_log.h"

#include "core/utils/exceptions.h"
#include "core/utils/json_string_escapes.h"
#include "core/utils/text_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QVariant>

#include <cstring>

namespace varnel {

namespace {

/// Qt keeps a JSON number written without fraction or exponent that fits 64 bits as an
/// integer; everything else (1.5, 1e3, 2^64) is a double, which no integer field accepts.
bool isInteger(const QJsonValue& v)
{
    // isDouble() is true for both ways of storing a number; the variant's type tells them apart.
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

/// Reads the plain JSON the account server writes: ASCII texts without escapes, integers, true,
/// false, null, arrays and objects without repeated keys. Anything else (an escape, a fraction,
/// a repeated key, an error) ends the read with nothing, and the caller parses the text again
/// with Qt's parser, which gives the same values for what is read here.
class PlainJsonReader
{
public:
    // Keeps pointers into the caller's bytes without copying, so these must outlive the reader.
    explicit PlainJsonReader(QByteArrayView text)
        : m_at(text.data()), m_end(text.data() + text.size())
    {}

    std::optional<QJsonObject> readDocument()
    {
        skipSpace();
        if (m_at == m_end || *m_at != '{') {
            return std::nullopt;
        }
        QJsonObject object;
        if (!readObject(object, 0)) {
            return std::nullopt;
        }
        // Anything but whitespace after the closing brace refuses the whole text, so a valid first
        // object followed by more is not accepted.
        skipSpace();
        if (m_at != m_end) {
            return std::nullopt;
        }
        return object;
    }

private:
    // Nesting deeper than the server ever writes goes to the full parser and its limit.
    static constexpr int kMostDepth = 32;

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    /// A text's characters, after its opening quote; the reader stands past the closing one.
    bool readString(QLatin1StringView& out)
    {
        const char* start = m_at;
        // Nothing is unescaped or converted here: the view points straight into the input and is
        // valid only as long as that is.
        m_at = json_escapes::plainEnd(m_at, m_end);
        // An escape, a control or a non-ASCII byte is the full parser's.
        if (m_at == m_end || *m_at != '"') {
            return false;
        }
        out = QLatin1StringView(start, m_at - start);
        ++m_at;
        return true;
    }

    /// An integer without fraction or exponent, of at most 18 digits (always within 64 bits).
    bool readInteger(qint64& out)
    {
        // Reads a byte without a bounds check; readValue, the one caller, has already ruled out
        // the end of the input.
        const bool negative = *m_at == '-';
        if (negative) {
            ++m_at;
        }
        const char* digits = m_at;
        qint64 value = 0;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            // Eighteen nines stay below 2^63 - 1, about 9.2 * 10^18, so neither the accumulation
            // nor the negation below can overflow.
            if (m_at - digits == 18) {
                return false; // too long: a nineteenth digit could leave 64 bits
            }
            // For "-42" the value goes 4, then 4 * 10 + 2 = 42, and is negated at the end.
            value = value * 10 + (*m_at - '0');
            ++m_at;
        }
        const auto count = m_at - digits;
        if (count == 0 || (digits[0] == '0' && (count > 1 || negative))) {
            return false; // no digit, a leading zero, or "-0"
        }
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E')) {
            return false;
        }
        out = negative ? -value : value;
        return true;
    }

    bool readWord(const char* word, qsizetype size)
    {
        // The length is compared first, so a text cut off at "tru" is refused before memcmp could
        // read past the end.
        if (m_end - m_at < size || std::memcmp(m_at, word, std::size_t(size)) != 0) {
            return false;
        }
        m_at += size;
        return true;
    }

    // Expects to stand on the value's first character, since the callers skip the whitespace. On
    // false, `out` may already be set and must not be used.
    bool readValue(QJsonValue& out, int depth)
    {
        if (m_at == m_end) {
            return false;
        }
        switch (*m_at) {
        case '"': {
            ++m_at;
            QLatin1StringView text;
            if (!readString(text)) {
                return false;
            }
            out = QJsonValue(text);
            return true;
        }
        case '{': {
            QJsonObject object;
            // Each nesting level adds one, starting from 0 at the root: 32 levels below the root
            // are read, and the next one is refused in readList.
            if (!readObject(object, depth + 1)) {
                return false;
            }
            out = QJsonValue(std::move(object));
            return true;
        }
        case '[': {
            QJsonArray array;
            if (!readArray(array, depth + 1)) {
                return false;
            }
            out = QJsonValue(std::move(array));
            return true;
        }
        case 't':
            out = QJsonValue(true);
            return readWord("true", 4);
        case 'f':
            out = QJsonValue(false);
            return readWord("false", 5);
        case 'n':
            out = QJsonValue(QJsonValue::Null);
            return readWord("null", 4);
        default: {
            qint64 integer = 0;
            if (!readInteger(integer)) {
                return false;
            }
            out = QJsonValue(integer);
            return true;
        }
        }
    }

    /// The members of an object or the elements of an array, each read by `readOne`; stands on
    /// the opening brace or bracket, and ends past `close`.
    template <typename ReadOne> bool readList(char close, int depth, ReadOne readOne)
    {
        // readValue and readList call each other, so this limit also bounds the stack that a
        // deeply nested text can take.
        if (depth > kMostDepth) {
            return false;
        }
        ++m_at;
        skipSpace();
        // The empty list is accepted here, before the loop, so a close after a comma is not: in
        // "[1,]" the second readOne meets "]", finds no digit and fails.
        if (m_at != m_end && *m_at == close) {
            ++m_at;
            return true;
        }
        for (;;) {
            if (!readOne()) {
                return false;
            }
            skipSpace();
            if (m_at == m_end) {
                return false;
            }
            if (*m_at == close) {
                ++m_at;
                return true;
            }
            if (*m_at != ',') {
                return false;
            }
            ++m_at;
            skipSpace();
        }
    }

    bool readObject(QJsonObject& object, int depth)
    {
        return readList('}', depth, [&] {
            if (m_at == m_end || *m_at != '"') {
                return false;
            }
            ++m_at;
            QLatin1StringView key;
            if (!readString(key)) {
                return false;
            }
            skipSpace();
            if (m_at == m_end || *m_at != ':') {
                return false;
            }
            ++m_at;
            skipSpace();
            QJsonValue value;
            // A repeated key is refused rather than overwritten, which leaves the choice between
            // the two values to Qt's parser.
            if (!readValue(value, depth) || object.contains(key)) {
                return false;
            }
            object.insert(key, value);
            return true;
        });
    }

    bool readArray(QJsonArray& array, int depth)
    {
        return readList(']', depth, [&] {
            QJsonValue value;
            if (!readValue(value, depth)) {
                return false;
            }
            array.append(value);
            return true;
        });
    }

    // Moves forward only. After a failed read it stands somewhere inside the text, so a reader
    // serves for one document.
    const char* m_at;
    const char* m_end;
};

} // namespace

// Nothing returned means "not plain enough", not "invalid": the text may still be good JSON for
// the full parser.
std::optional<QJsonObject> readPlainJsonObject(QByteArrayView utf8)
{
    return PlainJsonReader(utf8).readDocument();
}

// Names the place but not the rejected value, so the server's text stays out of the log.
void warnSkippedEntry(const QString& operation, const QString& path, const char* key)
{
    qCWarning(lcSync).noquote() << QStringLiteral(
                                       "%1: skipped the entry %2, whose \"%3\" is not a valid id")
                                       .arg(operation, path, QString::fromUtf8(key));
}

void warnUnreadableBlob(const QString& operation, const QString& path, const char* key)
{
    qCWarning(lcSync).noquote()
        << QStringLiteral("%1: the entry %2 has invalid Base64 in \"%3\"; it is read as a blob "
                          "that does not open")
               .arg(operation, path, QString::fromUtf8(key));
}

JsonShape::JsonShape(QJsonObject object, QString operation, QString path)
    : m_object(std::move(object)), m_operation(std::move(operation)), m_path(std::move(path))
{}

JsonShape JsonShape::parseObject(QByteArrayView utf8, const QString& operation)
{
    // A pull answers megabytes of Base64 in plain JSON: read without Qt's general parser, that
    // is several times faster. What the quick reader leaves goes to that parser.
    if (auto plain = readPlainJsonObject(utf8)) {
        // The empty path marks the root, so keyPath gives the bare key there.
        return JsonShape(std::move(*plain), operation, {});
    }
    QJsonParseError error;
    // fromRawData borrows the bytes instead of copying a large response; they need to live only
    // until the parse returns.
    const auto document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    // Tested before isObject(), because a failed parse leaves a null document that would otherwise
    // be reported as "not a JSON object".
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not valid JSON").arg(operation));
    }
    if (!document.isObject()) {
        throw FormatException(
            QStringLiteral("%1: the server's response is not a JSON object").arg(operation));
    }
    return JsonShape(document.object(), operation, {});
}

// With the path "devices[2]" and the key "deviceId" this gives "devices[2].deviceId".
QString JsonShape::keyPath(const char* key) const
{
    const auto name = QString::fromUtf8(key);
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

// Never returns. The getters rely on that: after a failed check they go on to use the value
// without another test.
void JsonShape::fail(const QString& what) const
{
    throw FormatException(QStringLiteral("%1: the server's response %2").arg(m_operation, what));
}

void JsonShape::wrongType(const char* key, const char* expected) const
{
    fail(QStringLiteral("has \"%1\" of the wrong type (expected %2)")
             .arg(keyPath(key), QString::fromUtf8(expected)));
}

// A missing key comes back as Undefined, which differs from a null written in the JSON; require
// tells the two apart, the optional getters do not.
QJsonValue JsonShape::find(const char* key) const
{
    return m_object.value(QLatin1String(key));
}

QJsonValue JsonShape::require(const char* key) const
{
    auto v = find(key);
    // A null value passes here and then fails the caller's type check, so it is reported as a
    // wrong type rather than as lacking.
    if (v.isUndefined()) {
        fail(QStringLiteral("lacks \"%1\"").arg(keyPath(key)));
    }
    return v;
}

QString JsonShape::requireString(const char* key) const
{
    const auto v = require(key);
    if (!v.isString()) {
        wrongType(key, "a text");
    }
    return v.toString();
}

std::optional<QString> JsonShape::optionalString(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    // Optional covers absence and null only; a value of another type still throws.
    if (!v.isString()) {
        wrongType(key, "a text or null");
    }
    return v.toString();
}

qint64 JsonShape::requireInt(const char* key) const
{
    const auto v = require(key);
    if (!isInteger(v)) {
        wrongType(key, "an integer");
    }
    return v.toInteger();
}

std::optional<qint64> JsonShape::optionalInt(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!isInteger(v)) {
        wrongType(key, "an integer or null");
    }
    // toInteger() is exact here, since isInteger has let through only numbers stored as 64-bit
    // integers.
    return v.toInteger();
}

bool JsonShape::requireBool(const char* key) const
{
    const auto v = require(key);
    if (!v.isBool()) {
        wrongType(key, "a boolean");
    }
    return v.toBool();
}

QDateTime JsonShape::requireTime(const char* key) const
{
    // The integer counts milliseconds since the Unix epoch, and the resulting date-time is in
    // local time: 1000 is one second after the epoch.
    return QDateTime::fromMSecsSinceEpoch(requireInt(key));
}

std::optional<QDateTime> JsonShape::optionalTime(const char* key) const
{
    const auto ms = optionalInt(key);
    if (!ms) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

QString JsonShape::requireBase64(const char* key) const
{
    auto text = requireString(key);
    // The decoded bytes are dropped: decoding serves as the check, and the caller gets the text
    // unchanged.
    if (!tryDecodeBase64(QStringView(text))) {
        fail(QStringLiteral("has invalid Base64 in \"%1\"").arg(keyPath(key)));
    }
    return text;
}

QByteArray JsonShape::requireBase64Bytes(const char* key) const
{
    // The view points into a temporary string, which lives until the end of this full expression
    // and so outlasts the decoding.
    auto bytes = tryDecodeBase64(QStringView(requireString(key)));
    if (!bytes) {
        fail(QStringLiteral("has invalid Base64 in \"%1\"").arg(keyPath(key)));
    }
    // Moves the bytes out of the optional; returning `*bytes` plainly would copy them.
    return std::move(*bytes);
}

// Softer than requireBase64Bytes on bad Base64 only: a missing key or a value that is not a text
// still throws.
QByteArray JsonShape::itemBlob(const char* key) const
{
    auto bytes = tryDecodeBase64(QStringView(requireString(key)));
    if (!bytes) {
        warnUnreadableBlob(m_operation, m_path, key);
        return QByteArray();
    }
    return std::move(*bytes);
}

// Throws on an invalid id, for places where the response is useless without it; entryId is the
// lenient counterpart for list entries.
QString JsonShape::requireId(const char* key, bool (*isValid)(const QString&)) const
{
    auto id = requireString(key);
    if (!isValid(id)) {
        fail(QStringLiteral("has an invalid id in \"%1\"").arg(keyPath(key)));
    }
    return id;
}

std::optional<QString> JsonShape::entryId(const char* key, bool (*isValid)(const QString&)) const
{
    auto id = requireString(key);
    if (!isValid(id)) {
        warnSkippedEntry(m_operation, m_path, key);
        // The caller has to test for this and drop the entry; the rest of its list can still be
        // read.
        return std::nullopt;
    }
    return id;
}

JsonShape JsonShape::requireObject(const char* key) const
{
    const auto v = require(key);
    if (!v.isObject()) {
        wrongType(key, "an object");
    }
    // The child keeps the operation and takes the extended path, so errors further down name the
    // full way from the root.
    return JsonShape(v.toObject(), m_operation, keyPath(key));
}

std::vector<JsonShape> JsonShape::requireObjectList(const char* key) const
{
    const auto v = require(key);
    if (!v.isArray()) {
        wrongType(key, "a list");
    }
    const QJsonArray list = v.toArray();
    std::vector<JsonShape> items;
    items.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto item = list.at(i);
        // The third element of "devices" gets the path "devices[2]", counted from 0.
        const auto path = QStringLiteral("%1[%2]").arg(keyPath(key)).arg(i);
        if (!item.isObject()) {
            // One element that is not an object fails the whole list, unlike an invalid id, which
            // entryId merely skips.
            fail(QStringLiteral("has \"%1\" of the wrong type (expected an object)").arg(path));
        }
        items.push_back(JsonShape(item.toObject(), m_operation, path));
    }
    return items;
}

std::vector<JsonShape> JsonShape::optionalObjectList(const char* key) const
{
    const auto v = find(key);
    if (v.isUndefined() || v.isNull()) {
        return {};
    }
    // Looks the key up again and applies the strict checks, so a present value that is not a list
    // throws instead of passing as empty.
    return requireObjectList(key);
}

} // namespace varnel
