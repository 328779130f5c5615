/*
 * Checks how the grid attributes of a table node read when they are present, missing or of the
 * wrong kind, and which cell texts count as a ticked checkbox.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;

namespace {
scrivlet::NodePtr table(Attributes attrs)
{
    return Node::create(QStringLiteral("table"), std::move(attrs));
}
} // namespace

TEST(DataGridReadersTest, TableAttributesReadWithTheirDefaults)
{
    const auto plain = table({});
    EXPECT_FALSE(tableNodeIsDataGrid(*plain));
    EXPECT_EQ(dataGridColumnTypeAt(*plain, 0), "text");
    EXPECT_EQ(dataGridSortColumn(*plain), std::nullopt);
    EXPECT_TRUE(dataGridSortAscending(*plain));

    // The sort column 1.7 is cut to 1. Columns 2 and -1 lie outside the list of two types and read
    // as "text".
    const auto grid = table({{"isDataGrid", true},
                             {"columnTypes", Json::array({"number", "date"})},
                             {"sortColumn", 1.7},
                             {"sortAscending", false}});
    EXPECT_TRUE(tableNodeIsDataGrid(*grid));
    EXPECT_EQ(dataGridColumnTypeAt(*grid, 1), "date");
    EXPECT_EQ(dataGridColumnTypeAt(*grid, 2), "text");
    EXPECT_EQ(dataGridColumnTypeAt(*grid, -1), "text");
    EXPECT_EQ(dataGridSortColumn(*grid), 1);
    EXPECT_FALSE(dataGridSortAscending(*grid));

    // Values of the wrong kind are not converted: the string "true" makes no grid, and 0 does not
    // mean false, so the order stays ascending. 1e300 fits no column index and counts as no sort
    // column.
    const auto odd = table({{"isDataGrid", "true"}, {"sortColumn", 1e300}, {"sortAscending", 0}});
    EXPECT_FALSE(tableNodeIsDataGrid(*odd));
    EXPECT_EQ(dataGridSortColumn(*odd), std::nullopt);
    EXPECT_TRUE(dataGridSortAscending(*odd));
}

TEST(DataGridReadersTest, CheckedCellTexts)
{
    struct Case {
        const char* text;
        bool checked;
    };
    // Outer spaces and case do not matter, but the word must match: "2" is a number other than
    // zero and still unchecked.
    const Case cases[] = {{" Yes ", true}, {"TRUE", true}, {"y", true},  {"1", true},
                          {"no", false},   {"", false},    {"2", false}, {"checked", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isCheckedCellText(QString::fromUtf8(c.text)), c.checked);
    }
}
