#include "core/utils/text_codec.h"

#include "core/utils/exceptions.h"

#include <QStringDecoder>
#include <QSysInfo>

#include <array>
#include <cstring>
#include <type_traits>

namespace varnel {

namespace {

constexpr unsigned char invalidSextet = 0xff;

constexpr std::array<unsigned char, 256> sextetTable()
{
    std::array<unsigned char, 256> table{};
    table.fill(invalidSextet);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = i;
    }
    return table;
}

constexpr auto sextets = sextetTable();

/// For each of the four places in a group, every byte's sextet already shifted to its place in
/// the group's 24 bits; a byte outside the alphabet sets the top bit instead.
constexpr std::array<std::array<quint32, 256>, 4> placedSextetTables()
{
    std::array<std::array<quint32, 256>, 4> tables{};
    for (int place = 0; place < 4; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            const unsigned char value = sextets[std::size_t(byte)];
            tables[std::size_t(place)][std::size_t(byte)] =
                value == invalidSextet ? 0x80000000u : quint32(value) << (18 - 6 * place);
        }
    }
    return tables;
}

constexpr auto placedSextets = placedSextetTables();

template <typename Unit> unsigned sextet(Unit unit)
{
    const auto code = static_cast<std::make_unsigned_t<Unit>>(unit);
    return code < 256 ? sextets[code] : invalidSextet;
}

/// Whether four units all fit in a byte (always, for bytes).
template <typename Unit> bool fitBytes(const Unit* units)
{
    if constexpr (sizeof(Unit) == 1) {
        return true;
    } else {
        return ((units[0] | units[1] | units[2] | units[3]) & ~Unit(0xff)) == 0;
    }
}

template <typename Unit> quint32 placed(int place, Unit unit)
{
    return placedSextets[std::size_t(place)][static_cast<unsigned char>(unit)];
}

/// Standard padded Base64 of any code unit type. Written out because sync decodes megabytes
/// of blobs per pull, several times faster than the general decoder of Qt; it accepts exactly
/// what that decoder accepts under AbortOnBase64DecodingErrors with the length rule.
template <typename Unit> std::optional<QByteArray> decodeBase64(const Unit* text, qsizetype size)
{
    // Standard Base64 is padded: its length is always a multiple of 4.
    if (size % 4 != 0) {
        return std::nullopt;
    }
    if (size == 0) {
        return QByteArray();
    }
    const qsizetype padding = text[size - 1] != Unit('=') ? 0 : text[size - 2] != Unit('=') ? 1 : 2;
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const qsizetype whole = padding == 0 ? size : size - 4;
    // A whole group is four table reads joined: one test finds a unit outside the alphabet.
    for (qsizetype i = 0; i < whole; i += 4) {
        const Unit* group = text + i;
        quint32 v = 0;
        if constexpr (sizeof(Unit) == 2 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            // The group's four 16-bit units read as one word: one test finds a unit above a
            // byte, and the bytes are taken out by shifts (the first unit lowest).
            quint64 word;
            std::memcpy(&word, group, sizeof word);
            if ((word & 0xff00ff00ff00ff00ull) != 0) {
                return std::nullopt;
            }
            v = placed(0, word) | placed(1, word >> 16) | placed(2, word >> 32) |
                placed(3, word >> 48);
        } else {
            if (!fitBytes(group)) {
                return std::nullopt;
            }
            v = placed(0, group[0]) | placed(1, group[1]) | placed(2, group[2]) |
                placed(3, group[3]);
        }
        if ((v & 0x80000000u) != 0) {
            return std::nullopt;
        }
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
    }
    if (padding > 0) {
        const Unit* last = text + whole;
        const unsigned a = sextet(last[0]), b = sextet(last[1]);
        const unsigned c = padding == 1 ? sextet(last[2]) : 0;
        if (((a | b | c) & 0xc0) != 0) {
            return std::nullopt;
        }
        const unsigned v = a << 18 | b << 12 | c << 6;
        *o++ = static_cast<unsigned char>(v >> 16);
        if (padding == 1) {
            *o++ = static_cast<unsigned char>(v >> 8);
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> tryDecodeBase64(QByteArrayView base64)
{
    return decodeBase64(base64.data(), base64.size());
}

std::optional<QByteArray> tryDecodeBase64(QStringView base64)
{
    return decodeBase64(base64.utf16(), base64.size());
}

QByteArray decodeBase64Strict(const QString& text)
{
    auto decoded = tryDecodeBase64(QStringView(text));
    if (!decoded) {
        throw FormatException(QStringLiteral("Invalid Base64 data"));
    }
    return std::move(*decoded);
}

QString decodeUtf8Strict(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence"));
    }
    return text;
}

QString toHex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

} // namespace varnel
