/*
 * Turns the text of grid cells into numbers and dates, and those back into two kinds of text: a
 * canonical form for storage, which does not depend on the locale, and a display form that follows
 * the current locale. Parsing tries the locale-free grammar first and the locale's conventions
 * only after it fails, so stored text reads the same everywhere. Numbers stay either 64-bit
 * integers or doubles, and comparison handles the mix without rounding. The cell functions at the
 * end combine these steps and add their edits to the caller's transaction, which they do not apply
 * themselves.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_values.h"

#include "features/notes/presentation/widgets/editor/table/data_grid_locale.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "scrivlet/core/transaction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::NodePtr;

// 2^63 is exact as a double, while the largest qint64, 2^63 − 1, is not. Range tests therefore use
// it as an exclusive upper bound and its negative as an inclusive lower bound.
constexpr double twoTo63 = 9223372036854775808.0;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Writes the text's characters as ASCII bytes to `out` (room for text.size() bytes); false when
// any character is outside ASCII (the plain grammar has no use for them).
bool narrowAscii(QStringView text, char* out)
{
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (in[i] > 0x7f)
            return false;
        out[i] = char(in[i]);
    }
    return true;
}

// The text as ASCII bytes; nothing when any character is outside ASCII.
std::optional<std::string> asciiBytes(QStringView text)
{
    std::string out(std::size_t(text.size()), '\0');
    if (!narrowAscii(text, out.data()))
        return std::nullopt;
    return out;
}

// A run of ASCII digits as an unsigned 64-bit number; nothing when it does not fit.
std::optional<quint64> unsignedDigits(std::string_view digits, int base = 10)
{
    quint64 value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars stops quietly at the first character it cannot use, so the end is compared as
    // well: a partly read run is no number.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Optional sign and decimal digits, within the signed 64-bit range.
std::optional<qint64> decimalInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The emptiness test is needed because all_of accepts an empty run; without it a lone "-"
    // would get past this check.
    if (s.empty() || !std::all_of(s.begin(), s.end(), isDigit))
        return std::nullopt;
    const auto magnitude = unsignedDigits(s);
    if (!magnitude)
        return std::nullopt;
    constexpr auto max = quint64(std::numeric_limits<qint64>::max());
    if (!negative)
        return *magnitude <= max ? std::optional<qint64>(qint64(*magnitude)) : std::nullopt;
    // The negative side reaches one further than the positive: -9223372036854775808 fits although
    // its magnitude does not. That value is returned as a constant, because its magnitude cannot
    // be held as a qint64 and then negated.
    if (*magnitude > max + 1)
        return std::nullopt;
    return *magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -qint64(*magnitude);
}

// "0x" and hexadecimal digits, within the signed 64-bit range.
std::optional<qint64> hexInteger(std::string_view s)
{
    // At least one digit must follow the prefix, the x must be lower case and no sign is taken:
    // "0x1F" gives 31, while "0x" and "-0x1F" give nothing.
    if (s.size() < 3 || s[0] != '0' || s[1] != 'x')
        return std::nullopt;
    s.remove_prefix(2);
    if (!std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; }))
        return std::nullopt;
    const auto value = unsignedDigits(s, 16);
    if (!value || *value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(*value);
}

// Where a literal that from_chars cannot hold lies: the power of ten of its first significant
// digit, saturated. Positive means it overflowed, otherwise it underflowed.
qint64 decimalMagnitude(std::string_view mantissa, std::string_view exponent)
{
    // Only the sign of the result matters to the caller. For "12.5e400" the first significant
    // digit stands for tens, so the result is 1 + 400 = 401; for "0.001e-400" it is -3 - 400 =
    // -403.
    qint64 exp = 0;
    bool negativeExp = false;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        negativeExp = exponent.front() == '-';
        exponent.remove_prefix(1);
    }
    // The cap keeps an exponent of any length from overflowing the integer, and is far beyond what
    // a double can hold anyway.
    for (char c : exponent)
        exp = std::min<qint64>(exp * 10 + (c - '0'), 1'000'000'000);
    if (negativeExp)
        exp = -exp;
    const auto dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    const auto firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string_view::npos)
        return qint64(whole.size() - firstWhole) - 1 + exp;
    const auto firstFraction = fraction.find_first_not_of('0');
    return -(qint64(firstFraction) + 1) + exp;
}

// Up to 15 digits without an exponent: the digits as an integer and the power of ten are both
// exact doubles, so their quotient is the correctly rounded value from_chars gives.
constexpr std::size_t exactDigits = 15;

double exactDecimal(quint64 digits, std::size_t fractionDigits, bool negative)
{
    // The table ends at 10^15, so a caller must pass at most 15 fraction digits; counting all
    // digits against exactDigits ensures that.
    static constexpr std::array<double, exactDigits + 1> powersOfTen{
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // "12.34" arrives as 1234 with two fraction digits and becomes 1234 / 100, a single division
    // and so a single rounding.
    const double value = double(digits) / powersOfTen[fractionDigits];
    return negative ? -value : value;
}

// A decimal floating-point literal (optional sign, "5.", ".5", exponent) or "NaN" / "Infinity"
// with an optional sign. The grammar is checked by hand: from_chars alone would also take
// "inf", "nan" and hexadecimal floats.
std::optional<double> decimalDouble(std::string_view s)
{
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // The lambda moves the shared index past a run of digits and returns its length, so the checks
    // below consume the text strictly from left to right.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < body.size() && isDigit(body[i]))
            ++i;
        return i - from;
    };
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < body.size() && body[i] == '.') {
        ++i;
        fraction = digits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, a lone "." does not.
    if (whole + fraction == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = i;
    std::string_view exponent;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        const std::size_t from = i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        // An exponent mark must be followed by digits, so "1e" and "1e+" are refused rather than
        // read as 1.
        if (digits() == 0)
            return std::nullopt;
        exponent = body.substr(from, i - from);
    }
    // Text left over after the literal makes the whole cell no number: "12 kg" is not 12.
    if (i != body.size())
        return std::nullopt;

    if (exponent.empty() && whole + fraction <= exactDigits) {
        quint64 digitsValue = 0;
        for (const char c : body.substr(0, mantissaEnd)) {
            if (c != '.')
                digitsValue = digitsValue * 10 + quint64(c - '0');
        }
        return exactDecimal(digitsValue, fraction, negative);
    }

    // The sign was taken off above, since from_chars does not accept a leading plus; it is put
    // back at the end.
    double value = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: the value rounds to infinity or to zero.
        const bool overflow = decimalMagnitude(body.substr(0, mantissaEnd), exponent) > 0;
        // from_chars leaves the value untouched when out of range, so it is set here: "1e400"
        // becomes infinity and "1e-400" becomes zero.
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<DataGridNumber> parseAsciiNumber(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    // Integers are tried before doubles so that large ones keep every digit: 9007199254740993
    // stays exact, where a double would round it to an even neighbour. An integer too big for 64
    // bits falls through and is read as a double.
    if (const auto integer = decimalInteger(bytes))
        return *integer;
    if (const auto hex = hexInteger(bytes))
        return *hex;
    if (const auto real = decimalDouble(bytes))
        return *real;
    return std::nullopt;
}

// The usual cell number, an optional sign and at most 15 digits with at most one point, read in
// one pass over the text: the integer or the double the whole grammar gives for it. Nothing for
// every other text, which the whole grammar then reads.
std::optional<DataGridNumber> shortDecimal(QStringView text)
{
    const char16_t* in = text.utf16();
    const std::size_t size = std::size_t(text.size());
    std::size_t i = 0;
    bool negative = false;
    if (i < size && (in[i] == u'+' || in[i] == u'-')) {
        negative = in[i] == u'-';
        ++i;
    }
    quint64 digits = 0;
    std::size_t count = 0;
    std::size_t fraction = 0;
    bool point = false;
    for (; i < size; ++i) {
        const char16_t c = in[i];
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count as digits too. A longer text is not refused for good, only
            // handed to the slower grammar.
            if (++count > exactDigits)
                return std::nullopt;
            digits = digits * 10 + quint64(c - u'0');
            fraction += point ? 1 : 0;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0)
        return std::nullopt;
    // The point decides the kind, not the value: "5" is an integer and "5." a double. Fifteen
    // digits always fit a qint64, so neither the cast nor the negation can overflow.
    if (!point)
        return negative ? -qint64(digits) : qint64(digits);
    return exactDecimal(digits, fraction, negative);
}

std::optional<DataGridNumber> parsePlainNumber(QStringView text)
{
    if (auto number = shortDecimal(text))
        return number;
    // A cell's number is short: its bytes go on the stack.
    std::array<char, 64> buffer;
    if (text.size() <= qsizetype(buffer.size())) {
        // A character outside ASCII ends the plain reading here, which lets parseDataGridNumber go
        // on to the locale's rules.
        if (!narrowAscii(text, buffer.data()))
            return std::nullopt;
        return parseAsciiNumber(std::string_view(buffer.data(), std::size_t(text.size())));
    }
    const auto bytes = asciiBytes(text);
    if (!bytes)
        return std::nullopt;
    return parseAsciiNumber(*bytes);
}

QString shortestText(double value, std::chars_format format)
{
    // The longest text asked for is a whole double written out in full, up to 309 digits and a
    // sign, so the buffer is large enough and the result's error code need not be checked.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return QString::fromLatin1(buffer.data(), qsizetype(result.ptr - buffer.data()));
}

// "1.5e-07" → "1.5e-7": the exponent without its padding.
QString unpaddedExponent(QString text)
{
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    qsizetype digits = e + 1;
    if (digits < text.size() && (text[digits] == u'-' || text[digits] == u'+'))
        ++digits;
    qsizetype end = digits;
    // The last digit is kept even when it is zero, so an exponent of "00" shrinks to "0" and does
    // not vanish.
    while (end + 1 < text.size() && text[end] == u'0')
        ++end;
    text.remove(digits, end - digits);
    return text;
}

scrivlet::Json plainDelta(const QString& text)
{
    scrivlet::Delta delta;
    delta.insert(text);
    return delta.toJson();
}

int sign(double value)
{
    // NaN fails both tests and gives 0, which compareDataGridNumbers relies on for two equal
    // infinities.
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int compareIntegerWithDouble(qint64 i, double d)
{
    // The two range checks settle the infinities and must come before the cast below, because
    // converting a double outside the qint64 range is undefined. NaN must already have been ruled
    // out by the caller.
    if (d >= twoTo63)
        return -1;
    if (d < -twoTo63)
        return 1;
    // Inside the range the whole part is exactly an integer, so nothing is rounded.
    const double whole = std::trunc(d);
    const auto w = qint64(whole);
    if (i != w)
        return i < w ? -1 : 1;
    // With equal whole parts the fraction decides: 2 against 2.5 leaves 0.5 and gives -1, while -2
    // against -2.5 leaves -0.5 and gives 1.
    return -sign(d - whole);
}

} // namespace

std::optional<DataGridNumber> parseDataGridNumber(QStringView text)
{
    const QStringView trimmed = trimmedCellView(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The plain reading wins over the locale: "1.234" is a little over one even where the point
    // groups thousands. This keeps canonical text stable when the locale changes.
    if (auto plain = parsePlainNumber(trimmed))
        return plain;

    const auto locale = DataGridLocale::current();
    QString normalised;
    normalised.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // White space is dropped inside the number as well, which covers locales that group digits
        // with some kind of space.
        if (!isCellWhiteSpace(c))
            normalised += c;
    }
    // A separator that is itself white space trims to nothing; the loop above has already removed
    // it from the text.
    const QString grouping = trimmedCellText(locale->groupingSeparator());
    if (!grouping.isEmpty())
        normalised.remove(grouping);
    const QString& decimal = locale->decimalSeparator();
    if (decimal != u".") {
        // Points go before the decimal separator is turned into one, or the new point would be
        // lost too. With a decimal comma and grouping points, "1.234,5" becomes "1234,5", then
        // "1234.5".
        normalised.remove(u'.');
        if (!decimal.isEmpty())
            normalised.replace(decimal, QStringLiteral("."));
    }
    return parsePlainNumber(normalised);
}

QString canonicalDataGridNumberText(const DataGridNumber& number)
{
    if (const auto* integer = std::get_if<qint64>(&number))
        return QString::number(*integer);
    const double d = std::get<double>(number);
    if (std::isnan(d))
        return QStringLiteral("NaN");
    // Infinities must be handled before the whole-number test, since truncating an infinity gives
    // the same infinity.
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (d == std::trunc(d)) {
        // A whole double is written like an integer, so 5.0 becomes "5" and is an integer when
        // read again.
        if (d >= -twoTo63 && d < twoTo63)
            return QString::number(qint64(d)); // negative zero included: "0"
        // Beyond the integers: every digit written out, which reads back as the same double.
        return shortestText(d, std::chars_format::fixed);
    }
    // Shortest digits are used either way: 0.25 stays "0.25", while 0.00000015 becomes "1.5e-7"
    // instead of a row of zeros.
    if (std::abs(d) >= 1e-6)
        return shortestText(d, std::chars_format::fixed);
    return unpaddedExponent(shortestText(d, std::chars_format::scientific));
}

QString formatDataGridNumber(const DataGridNumber& number)
{
    const auto locale = DataGridLocale::current();
    if (const auto* d = std::get_if<double>(&number)) {
        const double magnitude = std::abs(*d);
        // Only finite, non-zero doubles of extreme size go to the locale's own formatter. The rest
        // is built from the canonical text, so the display shows the digits that are stored.
        if (std::isfinite(*d) && *d != 0 && (magnitude < 1e-6 || magnitude >= 1e21))
            return locale->formatDecimal(*d);
    }
    QString text = canonicalDataGridNumberText(number);
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    const auto bytes = asciiBytes(whole);
    // The whole part may not be a 64-bit integer: "NaN", "Infinity" and digits beyond the range
    // give nothing here and are shown as they stand. For -1234.5 the parts are the sign, 1234 and
    // "5".
    const auto integer = bytes ? decimalInteger(*bytes) : std::nullopt;
    QString out = negative ? locale->minusSign() : QString();
    out += integer ? locale->formatInteger(*integer) : whole;
    if (!fraction.isEmpty())
        out += locale->decimalSeparator() + fraction;
    return out;
}

int compareDataGridNumbers(const DataGridNumber& a, const DataGridNumber& b)
{
    const auto* ai = std::get_if<qint64>(&a);
    const auto* bi = std::get_if<qint64>(&b);
    // Two integers are compared directly, not by subtraction, which could overflow, nor as
    // doubles, which could merge close neighbours.
    if (ai && bi)
        return *ai < *bi ? -1 : *ai > *bi ? 1 : 0;
    // NaN after every other number, equal to another NaN.
    const bool aNaN = !ai && std::isnan(std::get<double>(a));
    const bool bNaN = !bi && std::isnan(std::get<double>(b));
    // The difference gives 1 when only the first is NaN, -1 when only the second is and 0 for
    // both. Without this step NaN would compare equal to everything and break the ordering a sort
    // needs.
    if (aNaN || bNaN)
        return int(aNaN) - int(bNaN);
    if (ai)
        return compareIntegerWithDouble(*ai, std::get<double>(b));
    if (bi)
        return -compareIntegerWithDouble(*bi, std::get<double>(a));
    // Equal infinities subtract to NaN, which sign turns into 0, so they count as equal.
    return sign(std::get<double>(a) - std::get<double>(b));
}

std::optional<QDate> validCalendarDate(qint64 year, qint64 month, qint64 day)
{
    // The ranges are checked while the values are still 64 bits wide, so a huge number cannot wrap
    // into a valid one when narrowed to int. The year limits match the four digits of the
    // canonical text.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate date{int(year), int(month), int(day)};
    // Month lengths and leap years are left to QDate: 2024-02-29 passes and 2023-02-29 gives
    // nothing.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> parseLocaleNumericDate(const QString& text)
{
    // Only the runs of digits matter; whatever stands between them is skipped, so "31.12.2024" and
    // "31/12/2024" give the same three numbers.
    std::vector<qint64> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        std::string digits;
        while (i < text.size() && isAsciiDigit(text[i]))
            digits.push_back(char(text[i++].unicode()));
        const auto value = decimalInteger(digits);
        if (!value)
            return std::nullopt;
        runs.push_back(*value);
    }
    if (runs.size() != 3)
        return std::nullopt;
    const QString pattern = DataGridLocale::current()->shortDatePattern();
    std::array<std::pair<qsizetype, char>, 3> letters = {
        std::pair{pattern.indexOf(u'd'), 'd'},
        std::pair{pattern.indexOf(u'M'), 'M'},
        std::pair{pattern.indexOf(u'y'), 'y'},
    };
    if (std::any_of(letters.begin(), letters.end(), [](const auto& l) { return l.first < 0; }))
        return std::nullopt;
    // Sorting by position puts the letters in the order the locale writes them. For the pattern
    // "dd.MM.yyyy" the positions 0, 3 and 6 give day, month, year, so the runs 31, 12 and 2024
    // become 2024-12-31.
    std::sort(letters.begin(), letters.end());
    qint64 year = 0, month = 0, day = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        qint64& target = letters[i].second == 'y' ? year : letters[i].second == 'M' ? month : day;
        target = runs[i];
    }
    return validCalendarDate(year, month, day);
}

std::optional<QDate> parseDataGridDate(const QString& text)
{
    const QString t = trimmedCellText(text);
    if (t.isEmpty())
        return std::nullopt;
    // "^(\d{4})-(\d{1,2})-(\d{1,2})$" in ASCII digits.
    const auto digitRun = [&t](qsizetype from) {
        qsizetype end = from;
        while (end < t.size() && isAsciiDigit(t[end]))
            ++end;
        return end - from;
    };
    const qsizetype yearDigits = digitRun(0);
    if (yearDigits == 4 && t.size() > 4 && t[4] == u'-') {
        const qsizetype monthDigits = digitRun(5);
        // Position of the first day digit. For "2024-3-7" the month has one digit, so the day
        // starts at 7 and the second hyphen is expected at 6.
        const qsizetype dayStart = 5 + monthDigits + 1;
        if (monthDigits >= 1 && monthDigits <= 2 && dayStart - 1 < t.size() &&
            t[dayStart - 1] == u'-') {
            const qsizetype dayDigits = digitRun(dayStart);
            // The day must end the text. Once the shape matches, the result is final: "2024-13-01"
            // gives nothing and is not tried again in the locale's order.
            if (dayDigits >= 1 && dayDigits <= 2 && dayStart + dayDigits == t.size())
                return validCalendarDate(t.left(4).toLongLong(), t.mid(5, monthDigits).toInt(),
                                         t.mid(dayStart, dayDigits).toInt());
        }
    }
    return parseLocaleNumericDate(t);
}

QString formatDataGridDate(const QDate& date)
{
    const auto locale = DataGridLocale::current();
    const QString& pattern = locale->shortDatePattern();
    const auto padded = [](int value, qsizetype width) {
        return QStringLiteral("%1").arg(value, int(width), 10, QLatin1Char('0'));
    };
    // The pattern is walked once, with runs of one letter replaced by a date field and the rest
    // copied. For 7 March 2024 the pattern "d.M.yy" yields 7, 3 and 24 with points between, the
    // numbers in the locale's digits.
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Quoted literal text; a doubled quote stands for one quote.
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == u'\'') {
                out += u'\'';
                i = j + 1;
                continue;
            }
            while (j < pattern.size()) {
                if (pattern[j] == u'\'' && j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                    out += u'\'';
                    j += 2;
                } else if (pattern[j] == u'\'') {
                    break;
                } else {
                    out += pattern[j++];
                }
            }
            // Steps over the closing quote. If the quote was never closed, this lands past the end
            // and the outer loop stops.
            i = j + 1;
            continue;
        }
        if (!c.isLetter() || c.unicode() > 0x7f) {
            out += c;
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < pattern.size() && pattern[i + count] == c)
            ++count;
        i += count;
        switch (c.unicode()) {
        case u'y':
            // Exactly two letters give the last two digits of the year; another count gives the
            // full year, padded with zeros to that width.
            out += locale->localeDigits(count == 2 ? padded(date.year() % 100, 2)
                                                   : padded(date.year(), count));
            break;
        case u'M':
        case u'L':
            // The width is capped at two, so a pattern asking for a month name still gets the
            // month's number.
            out += locale->localeDigits(padded(date.month(), std::min<qsizetype>(count, 2)));
            break;
        case u'd':
            out += locale->localeDigits(padded(date.day(), std::min<qsizetype>(count, 2)));
            break;
        default:
            break; // a field a numeric day has no use for (an era, say)
        }
    }
    return out;
}

QString canonicalDataGridDateText(const QDate& date)
{
    // This is the form parseDataGridDate tries first, so it reads back as the same day in every
    // locale.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Rewrites a number or date cell to its canonical text and returns true only if it added an update
// to the transaction. Cells with several blocks, text that does not parse and other column types
// are left alone, so what the user typed is not lost.
bool normalizeTypedCellValue(scrivlet::Transaction& transaction, const NodePtr& cell,
                             const QString& columnType)
{
    if (cell->children().size() != 1)
        return false;
    const NodePtr& block = cell->children().front();
    const auto delta = block->delta();
    if (!delta)
        return false;
    const QString& text = delta->toPlainText();
    QString candidate;
    if (columnType == u"number") {
        const auto number = parseDataGridNumber(text);
        if (!number)
            return false;
        candidate = canonicalDataGridNumberText(*number);
    } else if (columnType == u"date") {
        const auto date = parseDataGridDate(text);
        if (!date)
            return false;
        candidate = canonicalDataGridDateText(*date);
    } else {
        return false;
    }
    // Text that is already canonical adds no step, which keeps the transaction free of updates
    // without effect.
    if (candidate == text)
        return false;
    transaction.updateNode(block, Attributes{{"delta", plainDelta(candidate)}});
    return true;
}

namespace {

// The cell's first block holds `text` alone and its other blocks go, the last first.
void writeSingleBlockText(scrivlet::Transaction& transaction, const NodePtr& cell,
                          const QString& text)
{
    // The cell must have at least one block: with none there is no front, and the size minus one
    // would wrap around. Both callers return early for an empty cell.
    const auto& children = cell->children();
    transaction.updateNode(children.front(), Attributes{{"delta", plainDelta(text)}});
    for (std::size_t i = children.size() - 1; i >= 1; --i)
        transaction.deleteNode(children[i]);
}

} // namespace

void normalizeBoolCell(scrivlet::Transaction& transaction, const NodePtr& cell)
{
    const auto& children = cell->children();
    if (children.empty())
        return;
    // The blocks are judged together: "yes" followed by an empty block joins to "yes" and a line
    // feed, which trims to a checked text.
    const QString text = cellPlainText(*cell);
    const QString target = isCheckedCellText(text) ? QStringLiteral("1") : QStringLiteral("0");
    if (text == target && children.size() == 1)
        return;
    // Text that is not a known checked word, blank text included, ends as "0", and further blocks
    // are removed.
    writeSingleBlockText(transaction, cell, target);
}

void toggleBoolCellValue(scrivlet::Transaction& transaction, const NodePtr& cell)
{
    if (cell->children().empty())
        return;
    const bool checked = isCheckedCellText(cellPlainText(*cell));
    // The new value follows from the interpreted state, not the stored text: "yes" turns into "0",
    // while an unrecognised word counts as unchecked and turns into "1".
    writeSingleBlockText(transaction, cell, checked ? QStringLiteral("0") : QStringLiteral("1"));
}

} // namespace varnel
