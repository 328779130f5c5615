/*
 * Holds readJsonText to the behaviour of Json::parse, which serves as the reference. Both helpers
 * turn a text into its dumped value, or nullopt when it is refused, so one comparison covers
 * acceptance and content alike. A fixed list covers the edge cases, and 20000 random texts cover
 * combinations of pieces.
 */
#include "scrivlet/core/json_reader.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivlet;

namespace {

// The value the fast reader builds, through the same DOM builder Json::parse uses.
std::optional<std::string> readThrough(const std::string& text)
{
    Json result;
    // With false the builder does not throw on an error, so a refusal has to show in the return
    // value of readJsonText.
    nlohmann::detail::json_sax_dom_parser<Json> dom(result, false);
    if (!readJsonText(text.data(), text.data() + text.size(), dom))
        return std::nullopt;
    return result.dump();
}

std::optional<std::string> parsedByReference(const std::string& text)
{
    // No callback and no exceptions: a text that cannot be parsed comes back as a discarded value.
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed.dump();
}

} // namespace

TEST(JsonReaderTest, ReadsAndRefusesWhatJsonParseReadsAndRefuses)
{
    // Reals no double holds, whose mantissa alone decides whether they are too large or too
    // small.
    const std::string zeros(400, '0');
    // Only agreement is checked, so the list states no expected results. The first text is 1e399,
    // too large for a double despite its negative exponent; the third is 1e-396, too small despite
    // its positive one.
    const std::string texts[] = {
        "1" + zeros + "e-1",
        "-1" + zeros + ".5e-80",
        "0." + zeros + "1e5",
        "-0." + zeros + "7",
        // read
        "{}",
        "[]",
        " [ 1 , 2 ] ",
        "{\"a\":{\"b\":[true,false,null]}}",
        "\"plain\"",
        R"("esc \" \\ \/ \b \f \n \r \t")",
        R"("\u00e9\u0000")",
        R"("\ud83d\ude00")",
        "\"\xc3\xa9\xf0\x9f\x98\x80\"",
        "0",
        "-0",
        "12",
        "-12",
        "1.5",
        "-1.5e-3",
        "1E10",
        "2e+2",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e400",
        "-1e400",
        "1e-400",
        "0.1",
        "123456789.123456789e-5",
        "\xEF\xBB\xBF{\"bom\":1}",
        "{\"dup\":1,\"dup\":2}",
        // refused
        "",
        " ",
        "{",
        "}",
        "[1,]",
        "{,}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1 2]",
        "01",
        "1.",
        ".5",
        "1e",
        "+1",
        "-",
        "tru",
        "nul",
        "[nul]",
        "\"\\x\"",
        "\"\\ud800\"",
        "\"\\ud800\\u0041\"",
        "\"\\udc00\"",
        "\"\\u12\"",
        "\"a\nb\"",
        "\"open",
        "\xff",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe2\x82\"",
        "[1]x",
        "[\"a\"\"b\"]",
        "{\"a\" 1}",
        "{1:2}",
        "/* c */ 1",
        "1 // c",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readThrough(text), parsedByReference(text));
    }
}

TEST(JsonReaderTest, RandomTextsAreReadAsJsonParseReadsThem)
{
    // Texts put together from pieces of JSON, mostly well-formed, some not.
    static const char* const pieces[] = {
        "{",           "}", "[",    "]",    ",",    ":",        "\"k\"", "\"v w\"",
        "\"\\u00e9\"", "1", "-2",   "3.25", "4e5",  "true",     "null",  " ",
        "\"\\n\"",     "0", "\"\"", "-0.0", "1e-9", "\"\\\\\"", "false", "\n",
    };
    // The fixed seed makes each run test the same texts with a given standard library.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    int agreedValid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Pieces are joined with nothing between them, so they can merge: "1" and "0" become the
        // number 10, while "1" and "-2" make a text that is refused.
        for (int i = length(rng); i > 0; --i)
            text += pieces[pick(rng)];
        const auto reference = parsedByReference(text);
        // Counts the texts the reference accepts, since two refusals also compare equal and would
        // prove little by themselves.
        agreedValid += reference ? 1 : 0;
        ASSERT_EQ(readThrough(text), reference) << text;
    }
    // The pieces make valid texts often enough for the comparison to mean something.
    EXPECT_GT(agreedValid, 1000);
}
