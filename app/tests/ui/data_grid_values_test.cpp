/*
 * Tests how the number and date texts of typed grid cells are read, stored, shown and compared,
 * and how whole cells are normalised. A text is first parsed into a value, and the value is then
 * written either as canonical text, which is the stored form, or in the form of the current
 * locale. Parsing depends on the locale as well, so a test opens a LocaleScope before it parses or
 * formats. The normaliser tests go one step further and apply the resulting transaction to an
 * editor state.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_locale.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_values.h"

#include "table_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>

using namespace varnel;
using namespace varnel::test;

namespace {

const char* const kLocales[] = {"en", "de", "en_GB", "ja"};

// The stored text, or "invalid" when the text is not a number.
QString stored(const QString& text)
{
    // Parsing and writing are checked as a pair, so an expected text shows both that the input was
    // accepted and which value it gave.
    const auto number = parseDataGridNumber(text);
    return number ? canonicalDataGridNumberText(*number) : QStringLiteral("invalid");
}

QString storedDate(const QString& text)
{
    const auto date = parseDataGridDate(text);
    return date ? canonicalDataGridDateText(*date) : QStringLiteral("invalid");
}

} // namespace

// These texts are settled before any locale separator is looked at, so the whole table must give
// the same result under each locale of the list.
TEST(DataGridNumbersTest, PlainGrammarIsTheSameInEveryLocale)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // Hexadecimal takes a small "0x" without a sign, up to the largest 64-bit integer. A point or
    // an exponent makes a double, yet a whole double is stored without a point: "5.0" gives "5".
    // Small values are written out down to 0.000001 and take an exponent below that. Negative zero
    // loses its sign, and a value too large for a double becomes Infinity. The names NaN and
    // Infinity count only in this spelling.
    const Case cases[] = {
        {"0x1F", "31"},
        {"0x7fffffffffffffff", "9223372036854775807"},
        {"0x8000000000000000", "invalid"}, // beyond the integers, and no double literal
        {"-0x1F", "invalid"},
        {"0X1F", "invalid"},
        {"0x", "invalid"},
        {"+5", "5"},
        {"007", "7"},
        {" \t42\u00a0", "42"},
        {"\ufeff-3\ufeff", "-3"},
        {"5.0", "5"},
        {"1e3", "1000"},
        {"-0.0", "0"},
        {"5.", "5"},
        {".5", "0.5"},
        {"-2.5E-3", "-0.0025"},
        {"0.0001", "0.0001"},
        {"0.000001", "0.000001"},
        {"0.0000001", "1e-7"},
        {"1.5e-7", "1.5e-7"},
        {"1e-300", "1e-300"},
        {"NaN", "NaN"},
        {"-NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"-Infinity", "-Infinity"},
        {"1e400", "Infinity"},
        {"-1e400", "-Infinity"},
        {"1e-400", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Past the integers the decimal text is a double: every digit is written out.
        {"9223372036854775808", "9223372036854775808"},
        {"1e20", "100000000000000000000"},
        {"inf", "invalid"},
        {"nan", "invalid"},
        {"1e", "invalid"},
        {"e3", "invalid"},
        {".", "invalid"},
        {"+-1", "invalid"},
        {"-", "invalid"},
        {"+.5", "0.5"},
        {"-0", "0"},
        {"123456789012345", "123456789012345"},
        {"-1234567890123456", "-1234567890123456"},
        {"0x1p3", "invalid"},
        {"١٢", "invalid"},
        {"", "invalid"},
        {"   ", "invalid"},
    };
    for (const char* locale : kLocales) {
        LocaleScope scope(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.text);
            EXPECT_EQ(stored(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored));
        }
    }
}

TEST(DataGridNumbersTest, IntegersAndDoublesKeepTheirKind)
{
    // The point alone decides the kind, not the value: "42" is an integer and "42.0" a double,
    // although both are the same number.
    EXPECT_TRUE(std::holds_alternative<qint64>(*parseDataGridNumber(QStringLiteral("42"))));
    EXPECT_TRUE(std::holds_alternative<double>(*parseDataGridNumber(QStringLiteral("42.0"))));
    // The sum is not exactly 0.3, and it takes all 17 digits to read the same double back.
    EXPECT_EQ(canonicalDataGridNumberText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(canonicalDataGridNumberText(1e-7), QStringLiteral("1e-7"));
    // Every stored text reads back as the same value.
    for (const double d : {0.1 + 0.2, 1e-7, 1.5e-7, 1e20, 123456789012345678901.0, -1e300,
                           std::numeric_limits<double>::denorm_min(), 0.000001}) {
        const QString text = canonicalDataGridNumberText(d);
        SCOPED_TRACE(text.toStdString());
        const auto back = parseDataGridNumber(text);
        ASSERT_TRUE(back);
        // Compares by value, which would also hold if a text came back as the other kind of
        // number.
        EXPECT_EQ(compareDataGridNumbers(*back, d), 0);
    }
}

// Short decimals are read by a quicker path than long ones: both must give the nearest double,
// as the standard reader does, whatever the digits and the place of the point; without a point,
// the integer.
TEST(DataGridNumbersTest, DecimalsReadAsTheNearestDouble)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // At most 18 digits, so that an integer always fits in 64 bits, whose largest value has
        // 19.
        const int digits = 1 + int(random() % 18);
        const char* const signs[] = {"", "-", "+"};
        std::string text = signs[random() % 3];
        std::string body;
        for (int d = 0; d < digits; ++d)
            body.push_back(char('0' + random() % 10));
        const bool integer = random() % 4 == 0;
        // The point can land at either end as well, which gives forms such as ".5" and "5." among
        // the others.
        if (!integer)
            body.insert(random() % (body.size() + 1), 1, '.');
        text += body;
        SCOPED_TRACE(text);
        if (integer) {
            qint64 expected = 0;
            // The standard reader takes a minus but no plus, so only a plus has to go before the
            // expected value is read.
            const std::string_view digitsText = text.front() == '+' ? std::string_view(text).substr(1)
                                                                    : std::string_view(text);
            std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), expected);
            const auto number = parseDataGridNumber(QString::fromStdString(text));
            ASSERT_TRUE(number);
            ASSERT_TRUE(std::holds_alternative<qint64>(*number));
            ASSERT_EQ(std::get<qint64>(*number), expected);
            continue;
        }
        double expected = 0;
        // Here both signs are cut off and a minus is put back afterwards. For "-0." this gives
        // negative zero as the expected value.
        const std::string_view magnitude = text.front() == '-' || text.front() == '+'
                                               ? std::string_view(text).substr(1)
                                               : std::string_view(text);
        std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), expected);
        if (text.front() == '-')
            expected = -expected;
        const auto number = parseDataGridNumber(QString::fromStdString(text));
        ASSERT_TRUE(number);
        ASSERT_TRUE(std::holds_alternative<double>(*number));
        const double got = std::get<double>(*number);
        // Compares the bits, because == would let 0.0 pass for -0.0. The parser keeps that sign;
        // it is the canonical text that drops it.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " != " << expected;
    }
}

TEST(DataGridNumbersTest, LocaleSeparatorsAfterThePlainGrammar)
{
    struct Case {
        const char* locale;
        const char* text;
        const char* stored;
    };
    // Group separators are taken out wherever they stand, so "1,5" is 15 under "en", and spaces go
    // too. Two decimal points remain invalid. Under "de" the text "1.500" already parses as plain
    // 1.5, while "1.500,25" does not, so there the point groups, the comma is the decimal sign and
    // the result is 1500.25.
    const Case cases[] = {
        {"en", "1,234.50", "1234.5"},   {"en", "1,5", "15"},
        {"en", "1 234 567", "1234567"}, {"en", "1,2,3.4.5", "invalid"},
        {"de", "1.500", "1.5"}, // the plain parse comes first
        {"de", "1.500,25", "1500.25"},  {"de", "-1.234,5", "-1234.5"},
        {"de", "1,5", "1.5"},           {"en_GB", "1,234.5", "1234.5"},
        {"ja", "1,234", "1234"},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        EXPECT_EQ(stored(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored));
    }
}

TEST(DataGridNumbersTest, DisplayUnderEachLocale)
{
    struct Case {
        DataGridNumber number;
        const char* en;
        const char* de;
    };
    // The display groups the whole part and never uses an exponent: 1e-7, stored as "1e-7", is
    // shown as "0.0000001", and 1e21 with all its zeros. The digits are otherwise those of the
    // stored text, without rounding. NaN and Infinity are not translated.
    const Case cases[] = {
        {1234567.891, "1,234,567.891", "1.234.567,891"},
        {qint64(-5), "-5", "-5"},
        {qint64(1234567), "1,234,567", "1.234.567"},
        {0.1 + 0.2, "0.30000000000000004", "0,30000000000000004"},
        {0.0001, "0.0001", "0,0001"},
        {0.000001, "0.000001", "0,000001"},
        {1e-7, "0.0000001", "0,0000001"},
        {-0.5, "-0.5", "-0,5"},
        {1e21, "1,000,000,000,000,000,000,000", "1.000.000.000.000.000.000.000"},
        {std::nan(""), "NaN", "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity", "-Infinity"},
    };
    for (const char* locale : kLocales) {
        LocaleScope scope(locale);
        // en_GB and ja write numbers as "en" does.
        const bool german = QLatin1String(locale) == QLatin1String("de");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + (german ? c.de : c.en));
            EXPECT_EQ(formatDataGridNumber(c.number), QString::fromUtf8(german ? c.de : c.en));
        }
    }
}

TEST(DataGridNumbersTest, NumericOrderAcrossKinds)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        DataGridNumber a;
        DataGridNumber b;
        int expected;
    };
    // An integer and a double must be compared without turning the integer into a double. The
    // largest qint64 is 2^63 - 1 and would round up to 2^63, which makes the two look equal
    // instead of -1. The smallest is exactly -2^63 and does equal its double. NaN lies above
    // infinity and equals itself, which gives sorting a full order.
    const Case cases[] = {
        {qint64(2), qint64(10), -1},
        {qint64(5), 5.0, 0},
        {qint64(5), 5.5, -1},
        {qint64(-5), -5.5, 1},
        {std::numeric_limits<qint64>::max(), 9223372036854775808.0, -1},
        {qint64(std::numeric_limits<qint64>::min()), -9223372036854775808.0, 0},
        {-0.0, qint64(0), 0},
        {inf, std::numeric_limits<qint64>::max(), 1},
        {nan, inf, 1},
        {qint64(0), nan, -1},
        {nan, nan, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(canonicalDataGridNumberText(c.a).toStdString() + " vs " +
                     canonicalDataGridNumberText(c.b).toStdString());
        EXPECT_EQ(compareDataGridNumbers(c.a, c.b), c.expected);
        // Swapping the sides must flip the sign, and a sort relies on that.
        EXPECT_EQ(compareDataGridNumbers(c.b, c.a), -c.expected);
    }
}

TEST(DataGridDatesTest, ShortDatePatternsFromTheLocaleData)
{
    const std::pair<const char*, const char*> patterns[] = {
        {"en", "M/d/y"}, {"de", "d.M.y"}, {"en_GB", "dd/MM/y"}, {"ja", "y/M/d"}};
    for (const auto& [locale, pattern] : patterns) {
        SCOPED_TRACE(locale);
        // The same pattern is asked for twice: by name here, before the scope of this round is
        // opened, and as the current locale within it.
        EXPECT_EQ(DataGridLocale::forName(QString::fromLatin1(locale))->shortDatePattern(),
                  QString::fromLatin1(pattern));
        LocaleScope scope(locale);
        EXPECT_EQ(DataGridLocale::current()->shortDatePattern(), QString::fromLatin1(pattern));
    }
}

TEST(DataGridDatesTest, ParsedByIsoFormThenByTheLocaleOrder)
{
    struct Case {
        const char* locale;
        const char* text;
        const char* stored;
    };
    // The form year-month-day is tried first in each locale and takes months and days of one
    // digit. Otherwise the text must hold three runs of digits, read in the locale's order
    // whatever stands between them, so "31/12/2024" works under "de". The date must exist: 29
    // February is valid in 2024 and not in 2023. Years run from 1 to 9999, and "24" means the year
    // 24.
    const Case cases[] = {
        {"en", "2024-2-5", "2024-02-05"},
        {"de", "2024-2-5", "2024-02-05"},
        {"ja", " 2024-12-31 ", "2024-12-31"},
        {"en", "2023-02-29", "invalid"},
        {"en", "2024-02-29", "2024-02-29"},
        {"de", "2024-04-31", "invalid"},
        {"en", "2024/12/31", "invalid"}, // its first run is read as the month
        {"en", "1/2/3/4", "invalid"},
        {"en", "12/31/2024", "2024-12-31"},
        {"en", "12/31/24", "0024-12-31"}, // the year as written
        {"de", "31.12.2024", "2024-12-31"},
        {"de", "31/12/2024", "2024-12-31"},
        {"de", "31 12 2024", "2024-12-31"},
        {"de", "12/31/2024", "invalid"},
        {"en_GB", "31/12/2024", "2024-12-31"},
        {"en_GB", "5/2/2024", "2024-02-05"},
        {"ja", "2024/12/31", "2024-12-31"},
        {"ja", "24/1/2", "0024-01-02"},
        {"en", "1/1/0", "invalid"},
        {"en", "1/1/10000", "invalid"},
        {"en", "1/1/99999999999999999999", "invalid"},
        {"en", "", "invalid"},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        EXPECT_EQ(storedDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored));
    }
}

TEST(DataGridDatesTest, DisplayInTheLocalePattern)
{
    struct Case {
        const char* locale;
        QDate date;
        const char* shown;
    };
    // Only a doubled letter in the pattern pads: "dd/MM/y" shows 5 February as "05/02", while
    // "y/M/d" shows "2/5". The year is not padded, so the year 24 shows as "24". "ar_EG" uses its
    // own digits and puts direction marks before the separators.
    const Case cases[] = {
        {"en", QDate(2024, 12, 31), "12/31/2024"},
        {"de", QDate(2024, 12, 31), "31.12.2024"},
        {"en_GB", QDate(2024, 2, 5), "05/02/2024"},
        {"ja", QDate(2024, 2, 5), "2024/2/5"},
        {"en", QDate(24, 12, 31), "12/31/24"},
        {"en_GB", QDate(24, 1, 2), "02/01/24"},
        {"ar_EG", QDate(2024, 2, 5), "٥‏/٢‏/٢٠٢٤"},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(formatDataGridDate(c.date), QString::fromUtf8(c.shown));
    }
    // The stored form pads the year to four digits, so that it reads back through the
    // year-month-day form and not as a two-digit year.
    EXPECT_EQ(canonicalDataGridDateText(QDate(24, 12, 31)), QStringLiteral("0024-12-31"));
}

TEST(DataGridNormalisersTest, TypedCellsGetTheirCanonicalText)
{
    LocaleScope scope("en");
    struct Case {
        const char* type;
        QStringList blocks;
        const char* after;
    };
    // In the expected texts "|" stands between two blocks. A cell is rewritten only if it has a
    // single block whose text parses and differs from the canonical one.
    const Case cases[] = {
        {"number", {" 1,234.50 "}, "1234.5"},
        {"number", {"5"}, "5"},        // already canonical: no update
        {"number", {"abc"}, "abc"},    // unparsable stays as typed
        {"number", {""}, ""},          // blank stays blank
        {"number", {"1", "2"}, "1|2"}, // two blocks are never rewritten
        {"date", {"12/31/2024"}, "2024-12-31"},
        {"date", {"2024-12-31"}, "2024-12-31"},
        {"text", {"007"}, "007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.blocks.join('|').toStdString());
        auto state = stateOf({tableNode({{QStringLiteral("x")}})});
        // Taken from the state, so the cell inserted below belongs to the document that the
        // transaction is applied to.
        const NodePtr table = state->getNodeAtPath({0});
        const NodePtr cell = cellNode(0, 0, c.blocks);
        table->insert(cell);
        auto t = state->transaction();
        // The change is only added to the transaction here, and apply below carries it out. The
        // returned flag must say whether anything was added, as a caller could not tell from the
        // cell yet.
        const bool added = normalizeTypedCellValue(t, cell, QString::fromLatin1(c.type));
        EXPECT_EQ(added, !t.operations().empty());
        state->apply(t);
        EXPECT_EQ(blockTexts(*cell), QString::fromUtf8(c.after));
        // An update that writes the same text again would fail here: the flag may be true only if
        // the text really changed.
        EXPECT_EQ(added, blockTexts(*cell) != c.blocks.join('|'));
    }
}

TEST(DataGridNormalisersTest, CheckboxCellsBecomeOneOrZero)
{
    struct Case {
        QStringList blocks;
        const char* after;
        bool changes;
    };
    // A checkbox cell is always brought down to one block, unlike number and date cells. "1" with
    // an empty block after it still reads as checked but counts as a change, since a block goes.
    // "y" and "z" together are no checked text and give "0". Only a cell that already holds just
    // "0" or "1" needs no write.
    const Case cases[] = {
        {{"1", ""}, "1", true}, {{"0"}, "0", false}, {{" Yes "}, "1", true},
        {{"no"}, "0", true},    {{""}, "0", true},   {{"y", "z"}, "0", true},
        {{"true"}, "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks.join('|').toStdString());
        auto state = stateOf({tableNode({{QStringLiteral("x")}})});
        const NodePtr cell = cellNode(0, 0, c.blocks);
        state->getNodeAtPath({0})->insert(cell);
        auto t = state->transaction();
        normalizeBoolCell(t, cell);
        EXPECT_EQ(!t.operations().empty(), c.changes);
        state->apply(t);
        EXPECT_EQ(blockTexts(*cell), QString::fromUtf8(c.after));
    }
    // A cell without blocks is left alone.
    auto state = stateOf({});
    // There is no text to read and no block to replace. The cell stays without a "0", and the
    // transaction stays empty.
    const NodePtr empty = Node::create(QStringLiteral("table/cell"), {});
    auto t = state->transaction();
    normalizeBoolCell(t, empty);
    EXPECT_TRUE(t.operations().empty());
}
