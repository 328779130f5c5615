// The one-pass reader of a note blob's plaintext against the general parser it stands in for:
// the same fields or the same error on every text, and the pass itself decides the texts blobs
// are made of.
#include "core/utils/exceptions.h"
#include "features/notes/data/blob_plaintext.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace varnel {

// Lets GoogleTest print the fields when a comparison fails. It looks this function up through the
// namespace of its argument, which is why it stands outside the unnamed namespace below. An absent
// time prints as -1 and an absent folder as "none", so a stored time of -1 looks the same in a
// message although the two values do not compare equal.
void PrintTo(const NoteBlobFields& f, std::ostream* os)
{
    *os << "{title=" << f.title.toStdString() << " contentJson=" << f.contentJson.toStdString()
        << " folderId=" << (f.folderId ? f.folderId->toStdString() : "none")
        << " isPinned=" << f.isPinned << " createdAt=" << f.createdAt.value_or(-1)
        << " updatedAt=" << f.updatedAt.value_or(-1) << "}";
}

namespace {

/// The fields, or the error's kind and text.
using Outcome = std::variant<NoteBlobFields, std::string>;

// Turns a read into a value that can be compared, whether it succeeded or threw, so that two
// readers agree only when they give equal fields or fail in the same way.
template <typename Read> Outcome outcome(Read read)
{
    try {
        // The returned fields become the first alternative of the variant, so a success never
        // equals a failure, whatever the error's text.
        return read();
    } catch (const Error& e) {
        // typeid on the caught reference gives the type that was really thrown, not Error. Two
        // error classes with the same text therefore still count as different outcomes.
        return std::string(typeid(e).name()) + ": " + e.toString().toStdString();
    } catch (const std::exception& e) {
        // Catches the failures that are not an Error, which have what() but no toString().
        // Anything outside both families leaves this function and fails the test.
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

// Holds three functions together on each text. parseNoteBlob gives the reference outcome,
// readNoteBlob must match it down to the error's text, and readPlainNoteBlob either gives the same
// fields or returns nothing. Nothing means only "not decided here" and is no verdict that the text
// is bad.
TEST(NoteBlobPlaintext, TheOnePassReadAgreesWithTheParserOnEveryInput)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        // Carries its own length, which the row with a nul byte needs: its literal has the s
        // suffix, so the nul and the x after it are part of the text instead of ending it.
        std::string text;
        /// Whether the one pass reads it itself (else it leaves it to the parser).
        bool decided;
    };
    const Case cases[] = {
        {"every field",
         R"({"title":"T","contentJson":"{\"document\":{}}","folderId":"f1","isPinned":true,)"
         R"("createdAt":1700000000123,"updatedAt":1700000005456})",
         true},
        {"the two texts alone", R"({"title":"","contentJson":""})", true},
        {"nulls",
         R"({"title":"t","contentJson":"c","folderId":null,"isPinned":null,)"
         R"("createdAt":null,"updatedAt":null})",
         true},
        {"white space everywhere", " \t\r\n{ \"title\" : \"t\" ,\n\"contentJson\"\t:\"c\" } \n",
         true},
        {"fields in another order",
         R"({"updatedAt":-5,"contentJson":"c","isPinned":false,)"
         R"("title":"t","createdAt":0})",
         true},
        {"negative zero", R"({"title":"t","contentJson":"c","createdAt":-0})", true},
        {"eighteen digits", R"({"title":"t","contentJson":"c","createdAt":999999999999999999})",
         true},
        {"every short escape", R"({"title":"\"\\\/\b\f\n\r\t","contentJson":"a\\nb"})", true},
        {"unicode escapes", R"({"title":"\u0041\u00e9\u20AC\uFFFF\u0000x","contentJson":"c"})",
         true},
        {"a surrogate pair", R"({"title":"\ud83d\ude00","contentJson":"\uD834\uDD1E!"})", true},
        {"raw non-ASCII", "{\"title\":\"Tïtle € 😀\",\"contentJson\":\"\xe4\xb8\xad\"}", true},
        {"a byte-order mark in a text", "{\"title\":\"\xef\xbb\xbfT\",\"contentJson\":\"c\"}",
         true},
        {"two byte-order marks in a text",
         "{\"title\":\"\xef\xbb\xbf\\ufeffT\",\"contentJson\":\"c\"}", true},
        {"DEL is no control", "{\"title\":\"\x7f\",\"contentJson\":\"c\"}", true},
        {"unknown keys of every kind",
         R"({"x":{"a":[1,-2,{"b":null}],"c":"\u00e9"},"title":"t","y":[],"z":{},)"
         R"("w":true,"v":false,"u":null,"contentJson":"c","ü":1})",
         true},
        {"a key named like a field inside the content",
         R"({"title":"t","contentJson":"{\"title\":\"not this\",\"isPinned\":true}"})", true},
        {"a field twice: the last wins", R"({"title":"a","contentJson":"c","title":"b"})", true},
        {"an escaped key", R"({"\u0074itle":"t","contentJson":"c"})", false},
        {"lone high surrogate", R"({"title":"\ud83d","contentJson":"c"})", false},
        {"high surrogate before a plain escape", R"({"title":"\ud83d\n","contentJson":"c"})",
         false},
        {"lone low surrogate", R"({"title":"\ude00","contentJson":"c"})", false},
        {"two high surrogates", R"({"title":"\ud83d\ud83d","contentJson":"c"})", false},
        {"unknown escape", R"({"title":"\x","contentJson":"c"})", false},
        {"short unicode escape", R"({"title":"\u12","contentJson":"c"})", false},
        {"raw control character", "{\"title\":\"a\nb\",\"contentJson\":\"c\"}", false},
        {"missing title", R"({"contentJson":"c"})", false},
        {"missing content", R"({"title":"t"})", false},
        {"empty object", R"({})", false},
        {"numeric title", R"({"title":1,"contentJson":"c"})", false},
        {"null content", R"({"title":"t","contentJson":null})", false},
        {"numeric folder", R"({"title":"t","contentJson":"c","folderId":3})", false},
        {"text isPinned", R"({"title":"t","contentJson":"c","isPinned":"yes"})", false},
        {"integer isPinned", R"({"title":"t","contentJson":"c","isPinned":1})", false},
        {"real time", R"({"title":"t","contentJson":"c","createdAt":1.5})", false},
        {"exponent time", R"({"title":"t","contentJson":"c","createdAt":1e3})", false},
        {"text time", R"({"title":"t","contentJson":"c","updatedAt":"1"})", false},
        {"time past 64 bits", R"({"title":"t","contentJson":"c","createdAt":18446744073709551616})",
         false},
        {"time past int64", R"({"title":"t","contentJson":"c","createdAt":9223372036854775808})",
         false},
        {"leading zero", R"({"title":"t","contentJson":"c","createdAt":01})", false},
        {"a field twice, first of the wrong type", R"({"title":1,"contentJson":"c","title":"b"})",
         false},
        {"an unknown number overflowing", R"({"title":"t","contentJson":"c","x":1e400})", false},
        {"an array", R"([1,2])", false},
        {"a text", R"("title")", false},
        {"not JSON", "title", false},
        {"empty", "", false},
        {"trailing garbage", R"({"title":"t","contentJson":"c"}x)", false},
        {"a second object", R"({"title":"t","contentJson":"c"}{})", false},
        {"garbage after a nul byte", "{\"title\":\"t\",\"contentJson\":\"c\"}\0x"s, false},
        {"trailing comma", R"({"title":"t","contentJson":"c",})", false},
        {"unclosed object", R"({"title":"t","contentJson":"c")", false},
        {"unclosed text", R"({"title":"t","contentJson":"c)", false},
        {"missing colon", R"({"title" "t","contentJson":"c"})", false},
        {"bad literal", R"({"title":"t","contentJson":"c","isPinned":tru})", false},
        {"a leading byte-order mark", "\xef\xbb\xbf{\"title\":\"t\",\"contentJson\":\"c\"}", false},
        {"bad UTF-8 in a text", "{\"title\":\"\xff\",\"contentJson\":\"c\"}", false},
        {"overlong UTF-8", "{\"title\":\"\xc0\xaf\",\"contentJson\":\"c\"}", false},
        {"an encoded surrogate", "{\"title\":\"\xed\xa0\x80\",\"contentJson\":\"c\"}", false},
        {"past U+10FFFF", "{\"title\":\"\xf4\x90\x80\x80\",\"contentJson\":\"c\"}", false},
        {"truncated UTF-8", "{\"title\":\"t\",\"contentJson\":\"\xe4\xb8", false},
        {"bad UTF-8 outside a text", "{\"title\":\"t\",\"contentJson\":\"c\"}\xff", false},
        {"deep nesting",
         R"({"title":"t","contentJson":"c","x":)" + std::string(100, '[') + std::string(100, ']') +
             "}",
         false},
        {"nesting a blob could have",
         R"({"title":"t","contentJson":"c","x":)" + std::string(20, '[') + std::string(20, ']') +
             "}",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view takes the string's size rather than searching for a terminating nul, so garbage
        // behind a nul byte reaches the readers.
        const QByteArrayView text(c.text.data(), qsizetype(c.text.size()));
        const Outcome parsed = outcome([&] { return parseNoteBlob(text); });
        EXPECT_EQ(outcome([&] { return readNoteBlob(text); }), parsed);
        const auto plain = readPlainNoteBlob(text);
        // Checked in both directions. A one-pass reader that gave up on everything would still
        // pass the comparison above through the parser, and only this line would show it.
        EXPECT_EQ(plain.has_value(), c.decided);
        if (plain) {
            // The fields are wrapped in an Outcome so that they can be compared with an error too:
            // if the one pass accepts a text the parser refuses, this fails.
            EXPECT_EQ(Outcome(*plain), parsed);
        }
    }
}

// A note of megabytes, with escapes and multi-byte characters at both ends and across the
// reader's words, reads as the parser reads it.
TEST(NoteBlobPlaintext, ALargeContentDecodesWhole)
{
    std::string content = "\\\"\\u00e9\xe2\x82\xac";
    for (int i = 0; i < 200000; ++i) {
        // An escaped piece is 5 bytes long and a plain one 11, so seven pieces take 5 + 6 * 11 =
        // 71 bytes. As 71 is odd, the escapes and the two-byte character move to another offset
        // within an 8-byte word each round. The whole comes to about two million bytes.
        content += i % 7 == 0 ? "\\\"x\xc3\xa9" : "abcdefghijk";
    }
    // A surrogate pair for U+1F600 comes last, directly before the closing quote, so the end of
    // the text is itself an escape.
    content += "\\ud83d\\ude00";
    // isPinned follows the long text, so a reader that misjudged where the content ends would not
    // get this field right.
    const std::string text = R"({"title":"t","contentJson":")" + content + R"(","isPinned":true})";
    const QByteArrayView view(text.data(), qsizetype(text.size()));
    const auto plain = readPlainNoteBlob(view);
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, parseNoteBlob(view));
}

} // namespace
} // namespace varnel
