#include "core/attribute_numbers.h"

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
    EXPECT_EQ(finiteNumber(&text), std::nullopt);
    EXPECT_EQ(numberInRange(&half, 0.0, 1.0), 0.5);
    EXPECT_EQ(numberInRange(&two, 0.0, 1.0), std::nullopt);
}
