/*
 * Pins down how a text delta is built up, composed, sliced, read from JSON and stepped through by
 * visible character. Many expectations are compact JSON strings, so run boundaries and attributes
 * count as well as the text. The tests are largely table driven: a row holds an input and its
 * expected result, and a trace names the row that failed. Offsets count UTF-16 code units, as the
 * emoji rows show.
 */
#include "scrivlet/core/delta.h"

#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
const Attributes bold{{"bold", true}};

Delta ops(std::vector<TextOperation> list)
{
    return Delta(std::move(list));
}

// Comparing dumps makes a split run visible: "ab" in one insert and "a" then "b" in two have the
// same plain text but give different strings.
std::string json(const Delta& d)
{
    return d.toJson().dump();
}
} // namespace

TEST(DeltaTest, AddMergeRules)
{
    struct Case {
        const char* name;
        std::vector<TextOperation> added;
        const char* expected;
    };
    // Neighbours join when their kind and attributes match, with missing and empty attributes
    // counting as the same. Position matters too: after x and delete 1, a plain y is put in front
    // of the delete yet stays a separate insert from x, while a bold y is appended after the
    // delete.
    const Case cases[] = {
        {"inserts merge", {TextInsert{"a", {}}, TextInsert{"b", {}}}, R"([{"insert":"ab"}])"},
        {"equal attributes merge",
         {TextInsert{"a", bold}, TextInsert{"b", bold}},
         R"([{"insert":"ab","attributes":{"bold":true}}])"},
        {"different attributes stay apart",
         {TextInsert{"a", {}}, TextInsert{"b", bold}},
         R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}}])"},
        {"empty and none are equal",
         {TextInsert{"a", Attributes{}}, TextInsert{"b", {}}},
         R"([{"insert":"ab"}])"},
        {"deletes merge", {TextDelete{2}, TextDelete{3}}, R"([{"delete":5}])"},
        {"retains merge", {TextRetain{2, {}}, TextRetain{3, {}}}, R"([{"retain":5}])"},
        {"plain insert moves before delete",
         {TextInsert{"x", {}}, TextDelete{1}, TextInsert{"y", {}}},
         R"([{"insert":"x"},{"insert":"y"},{"delete":1}])"},
        {"attributed insert stays after delete",
         {TextInsert{"x", {}}, TextDelete{1}, TextInsert{"y", bold}},
         R"([{"insert":"x"},{"delete":1},{"insert":"y","attributes":{"bold":true}}])"},
        {"empty operations are ignored",
         {TextInsert{"", {}}, TextRetain{0, {}}, TextDelete{0}},
         R"([])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each row, since add looks at the operations already there to decide
        // whether to merge.
        Delta d;
        for (const auto& op : c.added)
            d.add(op);
        EXPECT_EQ(json(d), c.expected);
    }
}

TEST(DeltaTest, Compose)
{
    struct Case {
        const char* name;
        Delta base;
        Delta change;
        const char* expected;
    };
    // A change walks over the base, and whatever it does not reach is carried over. In the
    // middle-run row, retain 3 passes "ab" and the bold "c", X goes in, and the leftover "d"
    // follows; the three bold pieces then join as "cXd". A null attribute removes the key from
    // inserted text but must survive on a retain, because the text it will apply to is not known
    // yet. In the last row the emoji takes two units, so retain 3 ends just after it.
    const Case cases[] = {
        {"insert at end", ops({TextInsert{"abc", {}}}),
         ops({TextRetain{3, {}}, TextInsert{"d", {}}}), R"([{"insert":"abcd"}])"},
        {"delete in middle", ops({TextInsert{"abc", {}}}), ops({TextRetain{1, {}}, TextDelete{1}}),
         R"([{"insert":"ac"}])"},
        {"format all", ops({TextInsert{"abc", {}}}), ops({TextRetain{3, bold}}),
         R"([{"insert":"abc","attributes":{"bold":true}}])"},
        {"null removes attribute", ops({TextInsert{"ab", bold}}),
         ops({TextRetain{2, Attributes{{"bold", nullptr}}}}), R"([{"insert":"ab"}])"},
        {"two retains keep null", ops({TextRetain{2, {}}}),
         ops({TextRetain{2, Attributes{{"bold", nullptr}}}}),
         R"([{"retain":2,"attributes":{"bold":null}}])"},
        {"empty change", ops({TextInsert{"a", bold}, TextInsert{"b", {}}}), Delta(),
         R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])"},
        {"insert into middle run", ops({TextInsert{"ab", {}}, TextInsert{"cd", bold}}),
         ops({TextRetain{3, {}}, TextInsert{"X", bold}}),
         R"([{"insert":"ab"},{"insert":"cXd","attributes":{"bold":true}}])"},
        {"insert at start", ops({TextInsert{"bc", {}}}), ops({TextInsert{"a", {}}}),
         R"([{"insert":"abc"}])"},
        {"delete over inserted text", ops({TextInsert{"abc", {}}}), ops({TextDelete{3}}), R"([])"},
        {"utf16 offsets", ops({TextInsert{QString::fromUtf8("a👍b"), {}}}),
         ops({TextRetain{3, {}}, TextInsert{"!", {}}}), R"([{"insert":"a👍!b"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before composing so the last check can prove that compose leaves its left operand
        // alone.
        const Delta before = c.base;
        EXPECT_EQ(json(c.base.compose(c.change)), c.expected);
        EXPECT_EQ(c.base, before);
    }
}

TEST(DeltaTest, SliceAndPlainText)
{
    const Delta d = ops({TextInsert{"abcd", {}}});
    // The end offset is exclusive: 1 to 3 takes "b" and "c". A start at the length, or an end
    // before the start, gives an empty delta instead of an error.
    EXPECT_EQ(json(d.slice(1, 3)), R"([{"insert":"bc"}])");
    EXPECT_EQ(json(d.slice(2)), R"([{"insert":"cd"}])");
    EXPECT_EQ(json(d.slice(4)), "[]");
    EXPECT_EQ(json(d.slice(3, 2)), "[]");
    const Delta two = ops({TextInsert{"ab", {}}, TextInsert{"cd", bold}});
    // A slice that crosses a run boundary cuts both runs and keeps the attributes of each.
    EXPECT_EQ(json(two.slice(1, 3)),
              R"([{"insert":"b"},{"insert":"c","attributes":{"bold":true}}])");
    EXPECT_EQ(two.toPlainText(), "abcd");
    EXPECT_EQ(two.length(), 4);
    Delta grown = two;
    grown.insert("e");
    EXPECT_EQ(grown.toPlainText(), "abcde");
    // The seam joins bold "cd" to plain "ab", so all four runs remain. It also shows that growing
    // the copy left the source at four characters.
    EXPECT_EQ(json(two + two), json(ops({TextInsert{"ab", {}}, TextInsert{"cd", bold},
                                         TextInsert{"ab", {}}, TextInsert{"cd", bold}})));
}

TEST(DeltaTest, JsonReading)
{
    struct Case {
        const char* input;
        const char* written;
    };
    // Entries that cannot be read as text operations are skipped and the rest kept: an object as
    // insert, a bare number, a fractional retain, an unknown key. Unlike add, reading does not
    // merge, so two equal inserts stay two and stored text keeps its run boundaries.
    const Case cases[] = {
        {R"([{"insert":"a","attributes":{}}])", R"([{"insert":"a"}])"},
        {R"([{"insert":{"image":"x"}},5,{"insert":"b"}])", R"([{"insert":"b"}])"},
        {R"([{"retain":2.5},{"retain":2,"attributes":{"bold":true}},{"delete":1},{"foo":1}])",
         R"([{"retain":2,"attributes":{"bold":true}},{"delete":1}])"},
        {R"([{"insert":"a"},{"insert":"a"}])", R"([{"insert":"a"},{"insert":"a"}])"},
        {R"([{"insert":"x","attributes":null}])", R"([{"insert":"x"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(json(Delta::fromJson(Json::parse(c.input))), c.written);
    }
}

TEST(DeltaTest, GraphemeSteps)
{
    struct Case {
        const char16_t* text;
        int offset;
        int next;
        int prev;
    };
    // A step covers one visible character, however many units it takes. The thumb and its skin
    // tone are 2 + 2 units, so 1 goes to 5; each flag is two letters of 2 units; the family is
    // three people of 2 units and two joiners, so 1 goes to 9. Stepping forward from the end stays
    // there, while stepping back from the first character gives -1.
    const Case cases[] = {
        {u"a😀b", 1, 3, 0},
        {u"a😀b", 3, 4, 1},
        {u"a👍🏽b", 1, 5, 0},
        {u"a👍🏽b", 5, 6, 1},
        {u"x🇩🇪🇫🇷y", 1, 5, 0},
        {u"x🇩🇪🇫🇷y", 5, 9, 1},
        {u"x🇩🇪🇫🇷y", 9, 10, 5},
        {u"a👨‍👩‍👧b", 1, 9, 0},
        {u"a👨‍👩‍👧b", 9, 10, 1},
        {u"e\u0301x", 0, 2, -1},
        {u"ab", 1, 2, 0},
        {u"ab", 2, 2, 1},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString() + " @" + std::to_string(c.offset));
        const Delta d = ops({TextInsert{text, {}}});
        EXPECT_EQ(d.nextRunePosition(c.offset), c.next);
        EXPECT_EQ(d.prevRunePosition(c.offset), c.prev);
    }
}

TEST(DeltaTest, DefaultSliceAttributes)
{
    const Attributes link{{"href", "https://a.b"}};
    const Delta text = ops({TextInsert{"ab", bold}, TextInsert{"link", link}, TextInsert{"z", {}}});
    struct Case {
        const char* name;
        Delta delta;
        int offset;
        std::optional<Attributes> expected;
    };
    // The runs cover 0-2 (bold), 2-6 (link) and 6-7 (plain). An offset takes the style of the
    // character before it, and offset 0 that of the first character. The href is kept only inside
    // the link: at 4 both neighbours carry it, at 6 the next one does not.
    const Case cases[] = {
        {"after bold", text, 2, bold},
        {"end of link drops href", text, 6, std::nullopt},
        {"middle of link keeps href", text, 4, link},
        {"before a linked first character", ops({TextInsert{"l", link}}), 0, std::nullopt},
        {"before a bold first character", text, 0, bold},
        {"negative", text, -1, std::nullopt},
        {"empty delta", Delta(), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.delta.sliceAttributes(c.offset);
        EXPECT_TRUE(attributesEqual(got, c.expected))
            << (got ? got->toString().toStdString() : "none");
    }
    // End of a link with other formatting keeps the rest.
    const Delta boldLink = ops({TextInsert{"l", Attributes{{"href", "x"}, {"bold", true}}}});
    EXPECT_EQ(boldLink.sliceAttributes(1), bold);
}
