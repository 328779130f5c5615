/*
 * Checks how JSON attribute values are read as numbers within limits. Table cases and single
 * checks pass a pointer to a value to the readers and expect either a number or nullopt. Between
 * them they separate truncating reads, exact integral reads, finite reals and reads that also take
 * numeric text.
 */
#include "scrivlet/core/attribute_numbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivlet;

TEST(AttributeNumbersTest, WholeNumbersAreTruncatedAndRangeChecked)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Json value;
        std::optional<qint64> expected;
    };
    // Truncation comes before the range check: -0.5 becomes 0 and passes the lower limit of 0,
    // while -1 is refused. Text and booleans are not converted.
    const Case cases[] = {
        {"integer", Json(7), 7},
        {"real truncated", Json(7.9), 7},
        {"negative real truncated toward zero", Json(-0.5), 0},
        {"below range", Json(-1), std::nullopt},
        {"above range", Json(10001), std::nullopt},
        {"huge real", Json(1e300), std::nullopt},
        {"infinity", Json(inf), std::nullopt},
        {"not a number", Json(nan), std::nullopt},
        {"64-bit integer", Json(std::numeric_limits<qint64>::max()), std::nullopt},
        {"unsigned beyond 2^63", Json(std::numeric_limits<quint64>::max()), std::nullopt},
        {"text", Json("5"), std::nullopt},
        {"boolean", Json(true), std::nullopt},
        {"null", Json(nullptr), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeNumber(&c.value, qint64(0), qint64(10000)), c.expected);
    }
    EXPECT_EQ(wholeNumber(nullptr, 0, 10), std::nullopt);
    // Even the widest signed range must refuse this value. Wrapped into qint64 it would be -1,
    // which lies inside the range.
    const Json big = Json(std::numeric_limits<quint64>::max());
    EXPECT_EQ(
        wholeNumber(&big, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()),
        std::nullopt);
}

TEST(AttributeNumbersTest, RealNumbersMustBeFiniteAndInRange)
{
    const Json inf = Json(std::numeric_limits<double>::infinity());
    const Json half = Json(0.5);
    const Json two = Json(2);
    const Json text = Json("1");
    EXPECT_EQ(finiteNumber(&half), 0.5);
    EXPECT_EQ(finiteNumber(&two), 2.0);
    EXPECT_EQ(finiteNumber(&inf), std::nullopt);
    // Numeric text is refused here, whereas numberOrNumberText below accepts it.
    EXPECT_EQ(finiteNumber(&text), std::nullopt);
    EXPECT_EQ(numberInRange(&half, 0.0, 1.0), 0.5);
    EXPECT_EQ(numberInRange(&two, 0.0, 1.0), std::nullopt);
}

TEST(AttributeNumbersTest, IntegralNumbersAndNumberTexts)
{
    struct Case {
        const char* name;
        Json value;
        std::optional<qint64> integral;
        std::optional<double> numberOrText;
    };
    // The limits are 0 to 100 for both readers. So -2 fails twice, 7.5 fails just the integral
    // read, and " 12.5 " shows that surrounding spaces are tolerated in text but a trailing unit
    // is not.
    const Case cases[] = {
        {"integer", Json(7), 7, 7.0},
        {"real without a fraction", Json(7.0), 7, 7.0},
        {"real with a fraction", Json(7.5), std::nullopt, 7.5},
        {"huge real", Json(1e300), std::nullopt, std::nullopt},
        {"negative", Json(-2), std::nullopt, std::nullopt},
        {"text of a number", Json(" 12.5 "), std::nullopt, 12.5},
        {"text of a huge number", Json("1e300"), std::nullopt, std::nullopt},
        {"text that is no number", Json("12px"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(integralNumber(&c.value, 0, 100), c.integral);
        EXPECT_EQ(numberOrNumberText(&c.value, 0, 100), c.numberOrText);
    }
}
