/*
 * Checks searching in a document: which hits are found, and how the selected hit moves. A search
 * fills the list of hits and selects one of them in the editor, and navigation then moves an index
 * through that list. The index outlives a new search on the same service, so the order of calls
 * within a test matters.
 */
#include "document_fixture.h"
#include "editor_harness.h"
#include "extensions/find/search_service_v3.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {
// Writes each hit as path, start and end offset, for example "[0]:9-13".
QStringList hits(SearchServiceV3& search)
{
    QStringList out;
    for (const auto& hit : search.matchWrappers().value()) {
        const Selection s = hit.selection();
        out << hit.path.toString() + QStringLiteral(":%1-%2").arg(s.start.offset).arg(s.end.offset);
    }
    return out;
}
} // namespace

TEST(SearchServiceV3Test, FindsLiteralCaseInsensitiveHitsInDocumentOrder)
{
    struct Case {
        const char* target;
        QStringList expected;
    };
    EditorHarness h(pageOf({textBlock("Note and NOTE", {textBlock("note")}), textBlock("a.b aXb ("),
                            runsBlock({{"wo", Json{{"bold", true}}}, {"rd", nullptr}}),
                            textBlock("aaaa"), textBlock("spl"), textBlock("it")}));
    // The dot in "a.b" matches only a dot, so "aXb" is no hit. "word" is found across two
    // differently formatted runs of one block, but "split" is not found across two blocks. In
    // "aaaa" the hits do not overlap: the second starts where the first ends.
    const Case cases[] = {
        {"note", {"[0]:0-4", "[0]:9-13", "[0, 0]:0-4"}},
        {"a.b", {"[1]:0-3"}},
        {"(", {"[1]:8-9"}},
        {"word", {"[2]:0-4"}},
        {"aa", {"[3]:0-2", "[3]:2-4"}},
        {"split", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // A fresh service per case starts with no index left over from the case before.
        SearchServiceV3 search(h.state());
        EXPECT_EQ(search.findAndHighlight(QString::fromLatin1(c.target)), "");
        EXPECT_EQ(hits(search), c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(h.selectionText(), "none");
        }
    }
}

TEST(SearchServiceV3Test, NavigatesWithWrapAroundAndKeepsTheIndex)
{
    EditorHarness h(pageOf({textBlock("x ab"), textBlock("ab ab"), textBlock("abc abd abc")}));
    SearchServiceV3 search(h.state());
    EXPECT_EQ(search.findAndHighlight("ab"), "");
    ASSERT_EQ(search.matchWrappers().value().size(), 6u);
    EXPECT_EQ(search.selectedIndex(), 0);
    EXPECT_EQ(h.selectionText(), "[0]:2-[0]:4");
    EXPECT_EQ(h.state().selectionUpdateReason(), SelectionUpdateReason::searchHighlight);
    EXPECT_EQ(h.state().selectionExtraInfo()->value("selectionExtraInfoDoNotAttachTextService"),
              true);
    // The argument true goes backwards; from index 0 that wraps to the last of the six hits, 5,
    // and the next step wraps back to 0.
    search.navigateToMatch(true);
    EXPECT_EQ(search.selectedIndex(), 5);
    search.navigateToMatch(false);
    EXPECT_EQ(search.selectedIndex(), 0);
    for (int i = 0; i < 4; ++i)
        search.navigateToMatch();
    EXPECT_EQ(search.selectedIndex(), 4);
    // Index 4 is the second hit in the third block, so the scroll target is block 2.
    EXPECT_EQ(h.services().scroll.jumps.back(), 2);
    // Refining keeps the index as far as it can: 2 hits left.
    EXPECT_EQ(search.findAndHighlight("abc"), "");
    ASSERT_EQ(search.matchWrappers().value().size(), 2u);
    // The old index 4 is cut to the last of the two new hits.
    EXPECT_EQ(search.selectedIndex(), 1);
    EXPECT_EQ(h.selectionText(), "[2]:8-[2]:11");

    EXPECT_EQ(search.findAndHighlight("zzz"), "");
    // Without hits, navigating leaves the index alone and selects nothing.
    search.navigateToMatch();
    EXPECT_EQ(search.selectedIndex(), 1);
    EXPECT_EQ(h.selectionText(), "none");

    EXPECT_EQ(search.findAndHighlight(""), "Empty");
    EXPECT_TRUE(search.matchWrappers().value().empty());
    EXPECT_EQ(h.selectionText(), "none");
}

TEST(SearchServiceV3Test, OneHitStaysOnNextAndPrevious)
{
    EditorHarness h(pageOf({textBlock("only one")}));
    SearchServiceV3 search(h.state());
    search.findAndHighlight("one");
    // The listener is added after the search, so it counts only changes made by navigation. Both
    // steps wrap from 0 to 0, which is no change.
    int notified = 0;
    search.selectedIndexNotifier().addListener([&notified] { ++notified; });
    search.navigateToMatch();
    search.navigateToMatch(true);
    EXPECT_EQ(search.selectedIndex(), 0);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(h.selectionText(), "[0]:5-[0]:8");
}
