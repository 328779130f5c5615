/*
 * Runs the commands that restyle whole table cells and compares the blocks they leave behind, then
 * checks how hex colour texts are read and written. RowFixture builds a one-row table in a
 * headless editor state, hands a command a transaction with the row's cells, applies it and dumps
 * the blocks as text. The dump reads the fixture's own table node, so it must follow the apply.
 * Expected strings therefore spell out block type, attributes and runs exactly, including their
 * order.
 */
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"
#include "features/notes/presentation/widgets/editor/table/table_cell_formatting.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "table_test_support.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// A block of runs given as (text, attributes JSON) pairs.
NodePtr runsBlock(std::initializer_list<std::pair<const char*, const char*>> runs,
                  const char* type = "paragraph", Attributes extra = {})
{
    Json delta = Json::array();
    for (const auto& [text, attrs] : runs) {
        Json run{{"insert", text}};
        // A null second member leaves the attributes key out altogether, which is also how the
        // expected dumps show a plain run.
        if (attrs)
            run["attributes"] = Json::parse(attrs);
        delta.push_back(run);
    }
    Attributes attributes{{"delta", delta}};
    // Set after the delta, so an extra entry named delta would take the place of the runs built
    // above.
    for (const auto& [key, value] : extra.items())
        attributes.set(key, value);
    return Node::create(QString::fromLatin1(type), attributes);
}

// The row position is fixed at 0, the row that RowFixture::run asks for; a cell with another
// position would not belong to the row under test.
NodePtr cellOf(int col, NodeList blocks)
{
    return Node::create(QStringLiteral("table/cell"),
                        Attributes{{"colPosition", col}, {"rowPosition", 0}}, std::move(blocks));
}

// One row of cells in a table, in a headless editor state.
struct RowFixture {
    explicit RowFixture(std::vector<NodeList> cells)
    {
        NodeList children;
        // The place in the outer list becomes the column position, so the order of the braces in a
        // test is the order of the cells.
        for (std::size_t i = 0; i < cells.size(); ++i)
            children.push_back(cellOf(int(i), std::move(cells[i])));
        table =
            Node::create(QStringLiteral("table"),
                         Attributes{{"colsLen", int(children.size())}, {"rowsLen", 1}}, children);
        // The state is given the same node that `table` points to. The dumps rely on this: edits
        // applied through the state are read back through `table`.
        state = stateOf({table});
    }
    // Runs the command and gives the number of operations it recorded.
    std::size_t run(const std::function<void(scrivlet::Transaction&, const NodeList&)>& command)
    {
        auto t = state->transaction();
        // The cells are looked up afresh for each command, so a second command on the same fixture
        // starts from what the first one left.
        command(t, tableCellsInRow(*table, 0));
        // Counted before the apply, so the number covers what the command itself recorded.
        const std::size_t ops = t.operations().size();
        state->apply(t, {}, false, false);
        return ops;
    }
    // Every block of the row as "type{attributes}[runs]".
    QString dump() const
    {
        QStringList out;
        for (const auto& cell : table->children()) {
            for (const auto& block : cell->children()) {
                Json data = block->attributesRef().toJson();
                // `data` is a local copy, so erasing the runs from it leaves the node alone; they
                // are printed separately after the attributes. A block without runs prints null
                // there, as in divider{}null.
                data.erase("delta");
                out << block->type() + QString::fromStdString(data.dump()) +
                           QString::fromStdString(block->attributesRef().value("delta").dump());
            }
        }
        return out.join(QLatin1Char('\n'));
    }
    NodePtr table;
    std::unique_ptr<scrivlet::EditorState> state;
};

} // namespace

TEST(TableCellFormattingTest, FormatTogglesEveryRunOfEveryCell)
{
    // The two cells disagree on purpose: the first is bold throughout, the second only in its last
    // run. The toggle has to judge the row as a whole, since flipping run by run would take bold
    // away from "all bold" while adding it to "part ".
    RowFixture row({{runsBlock({{"all bold", R"({"bold":true})"}})},
                    {runsBlock({{"part ", nullptr}, {"bold", R"({"bold":true,"italic":true})"}})}});
    row.run([](auto& t, const auto& cells) { applyStyleCommand(t, cells, "fmt:bold"); });
    EXPECT_EQ(row.dump(),
              QStringLiteral(R"(paragraph{}[{"insert":"all bold","attributes":{"bold":true}}]
paragraph{}[{"insert":"part ","attributes":{"bold":true}},{"insert":"bold","attributes":{"bold":true,"italic":true}}])"));
    // Now that each run is bold, the same command removes bold from them all and leaves the italic
    // of the last run standing.
    row.run([](auto& t, const auto& cells) { applyStyleCommand(t, cells, "fmt:bold"); });
    EXPECT_EQ(row.dump(), QStringLiteral(R"(paragraph{}[{"insert":"all bold"}]
paragraph{}[{"insert":"part "},{"insert":"bold","attributes":{"italic":true}}])"));

    // Empty blocks: nothing to format, nothing recorded.
    RowFixture empty({{scrivlet::paragraphNode()}, {scrivlet::paragraphNode()}});
    EXPECT_EQ(
        empty.run([](auto& t, const auto& cells) { applyStyleCommand(t, cells, "fmt:italic"); }),
        0u);
}

TEST(TableCellFormattingTest, BlockTypeKeepsTextAlignmentAndRuns)
{
    // The divider has no runs, so it shows that a type command passes over blocks without text,
    // even between blocks that it converts.
    RowFixture row({{runsBlock({{"a", R"({"bold":true})"}}, "paragraph", {{"align", "center"}}),
                     Node::create(QStringLiteral("divider"))},
                    {runsBlock({{"b", nullptr}}, "heading", {{"level", 1}})}});
    row.run([](auto& t, const auto& cells) { applyStyleCommand(t, cells, "type:heading2"); });
    EXPECT_EQ(row.dump(),
              QStringLiteral(
                  R"(heading{"align":"center","level":2}[{"insert":"a","attributes":{"bold":true}}]
divider{}null
heading{"level":2}[{"insert":"b"}])"));
    // Going back to a paragraph drops the heading's level but keeps the alignment, so the second
    // cell ends with no attributes besides its runs.
    row.run([](auto& t, const auto& cells) { applyStyleCommand(t, cells, "type:paragraph"); });
    EXPECT_EQ(
        row.dump(),
        QStringLiteral(R"(paragraph{"align":"center"}[{"insert":"a","attributes":{"bold":true}}]
divider{}null
paragraph{}[{"insert":"b"}])"));
}

TEST(TableCellFormattingTest, ColoursAndAlignment)
{
    struct Case {
        const char* command;
        const char* after;
    };
    // Each case starts from the same run, with black text on a translucent blue highlight, so what
    // is missing or changed in the result comes from that one command. An unreadable colour acts
    // like clear and removes the attribute, while an unknown command such as shape:round leaves
    // the row as it was.
    const Case cases[] = {
        {"color:text:clear",
         R"(paragraph{}[{"insert":"x","attributes":{"bg_color":"#bf2196f3"}}])"},
        {"color:highlight:clear",
         R"(paragraph{}[{"insert":"x","attributes":{"font_color":"#ff000000"}}])"},
        {"color:text:#ffe91e63",
         R"(paragraph{}[{"insert":"x","attributes":{"font_color":"#ffe91e63","bg_color":"#bf2196f3"}}])"},
        {"color:text:ff0000", // six digits: opaque
         R"(paragraph{}[{"insert":"x","attributes":{"font_color":"#ffff0000","bg_color":"#bf2196f3"}}])"},
        {"color:highlight:#80112233",
         R"(paragraph{}[{"insert":"x","attributes":{"font_color":"#ff000000","bg_color":"#80112233"}}])"},
        {"color:text:notacolour",
         R"(paragraph{}[{"insert":"x","attributes":{"bg_color":"#bf2196f3"}}])"},
        {"align:justify",
         R"(paragraph{"align":"justify"}[{"insert":"x","attributes":{"font_color":"#ff000000","bg_color":"#bf2196f3"}}])"},
        {"shape:round",
         R"(paragraph{}[{"insert":"x","attributes":{"font_color":"#ff000000","bg_color":"#bf2196f3"}}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        RowFixture row(
            {{runsBlock({{"x", R"({"font_color":"#ff000000","bg_color":"#bf2196f3"})"}})}});
        row.run([&](auto& t, const auto& cells) { applyStyleCommand(t, cells, c.command); });
        EXPECT_EQ(row.dump(), QString::fromUtf8(c.after));
    }
}

TEST(TableCellFormattingTest, ClearFormattingLeavesALeftAlignedParagraphWithItsLinks)
{
    RowFixture row(
        {{runsBlock({{"Title ", R"({"bold":true,"font_color":"#ffe91e63"})"},
                     {"link", R"({"href":"https://example.org","italic":true,"code":true})"}},
                    "heading", {{"level", 2}, {"align", "center"}})}});
    // Kept to compare node identity later: clearing has to put a new paragraph node in the
    // heading's place, not change the old node.
    const NodePtr before = row.table->children()[0]->children()[0];
    row.run([](auto& t, const auto& cells) { clearStyleToCells(t, cells); });
    EXPECT_EQ(
        row.dump(),
        QStringLiteral(
            R"(paragraph{}[{"insert":"Title "},{"insert":"link","attributes":{"href":"https://example.org"}}])"));
    EXPECT_NE(row.table->children()[0]->children()[0], before);
    // One undo step brings the heading back.
    row.state->undoManager().undo();
    EXPECT_EQ(row.table->children()[0]->children()[0]->type(), "heading");
}

TEST(TableCellFormattingTest, BackgroundsOnEveryCell)
{
    RowFixture row({{scrivlet::paragraphNode()}, {scrivlet::paragraphNode()}});
    row.run([](auto& t, const auto& cells) {
        setCellsAttribute(t, cells, "colBackgroundColor", QStringLiteral("#bff44336"));
    });
    for (const auto& cell : row.table->children())
        EXPECT_EQ(cell->attributesRef().string("colBackgroundColor"), "#bff44336");
    // An absent value removes the key itself, so the attribute is gone from the cell and not
    // stored as an empty text.
    row.run([](auto& t, const auto& cells) {
        setCellsAttribute(t, cells, "colBackgroundColor", std::nullopt);
    });
    for (const auto& cell : row.table->children())
        EXPECT_FALSE(cell->attributesRef().contains("colBackgroundColor"));
}

TEST(TableCellFormattingTest, HexColourTexts)
{
    struct Case {
        const char* text;
        std::optional<QRgb> argb;
    };
    // Up to six digits are read as a number under an opaque alpha, so "#1" becomes ff000001. With
    // seven digits the alpha comes from the text: "#1234567" gives 01234567. One leading # is
    // accepted, and a sign, a second # or no digits at all give no colour.
    const Case cases[] = {
        {"#ffe91e63", 0xffe91e63},  {"ff0000", 0xffff0000},   {"#80112233", 0x80112233},
        {"#1", 0xff000001},         {"#1234567", 0x01234567}, {"#", std::nullopt},
        {"##ff0000", std::nullopt}, {"#ggg", std::nullopt},   {"", std::nullopt},
        {"-ff", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = parseHexColor(QString::fromLatin1(c.text));
        // Must stop the test on a mismatch, because the expected value is dereferenced below
        // whenever a colour was parsed.
        ASSERT_EQ(color.has_value(), c.argb.has_value());
        if (color)
            EXPECT_EQ(color->rgba(), *c.argb);
    }

    QColor translucentRed(Qt::red);
    translucentRed.setAlphaF(0.75f);
    // Alpha is written first: 0.75 of 255 is 191.25, stored as 191, which is bf.
    EXPECT_EQ(HexColor::toAlphaHex(translucentRed), "#bfff0000");
    EXPECT_EQ(HexColor::toAlphaHex(QColor(Qt::red)), "#ffff0000");
    EXPECT_EQ(HexColor::toAlphaHex(QColor::fromRgba(0x0a0b0c0d)), "#0a0b0c0d");
    // A channel of one half is written 80.
    EXPECT_EQ(HexColor::toAlphaHex(QColor::fromRgbF(0.5f, 0, 0, 1)), "#ff800000");
}
