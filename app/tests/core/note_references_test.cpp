/*
 * Checks that note links and image ids are found in raw text by their prefix and the 36 characters
 * after it, without regard to the JSON around them. Links come back without repeats, in order of
 * first appearance, and the QString and UTF-8 versions must agree on the same cases.
 */
#include "features/notes/domain/note_references.h"

#include "test_app.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {
// Contains letters, so that its upper-case form is a different text and can be shown not to match.
const QString idA = QStringLiteral("6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b");
const QString idB = QStringLiteral("00000000-0000-4000-8000-000000000001");
} // namespace

TEST(NoteReferencesTest, FindsReferencesByTheirExactPattern)
{
    struct Case {
        const char* name;
        QString text;
        QStringList links;
        QStringList images;
    };
    // The 36 characters may be lower-case hex digits or hyphens in whatever arrangement, so 36
    // hyphens count as an id. A 37th character is left over, and 35 followed by a quote are too
    // few. In the repeated case B, A, B, B gives B, A.
    const std::vector<Case> cases{
        {"empty", "", {}, {}},
        {"no references", R"({"document":{"type":"page"}})", {}, {}},
        {"a link attribute",
         R"({"insert":"￼","attributes":{"href":"varnel://note/)" + idA + R"("}})",
         {idA},
         {}},
        {"the same link three times, then another",
         "varnel://note/" + idB + " varnel://note/" + idA + " varnel://note/" + idB +
             "varnel://note/" + idB,
         {idB, idA},
         {}},
        {"capital prefix", "VARNEL://note/" + idA + " varnel://Note/" + idA, {}, {}},
        {"upper-case digits", "varnel://note/" + idA.toUpper(), {}, {}},
        {"37 characters give the first 36", "varnel://note/" + idA + "f", {idA}, {}},
        {"35 characters give nothing", "varnel://note/" + idA.left(35) + "\"", {}, {}},
        {"image and note ids kept apart",
         R"({"type":"image","data":{"url":"varnel://image/)" + idA + R"("}} varnel://note/)" + idB,
         {idB},
         {idA}},
        {"typed as paragraph text",
         R"({"delta":[{"insert":"see varnel://image/)" + idB + R"("}]})",
         {},
         {idB}},
        {"no shape check",
         "varnel://note/------------------------------------",
         {QString(36, '-')},
         {}},
        {"adjacent references do not overlap",
         "varnel://note/" + idA + "varnel://note/" + idB,
         {idA, idB},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractNoteLinks(c.text), c.links);
        // The import reads links straight from the UTF-8 it parsed.
        EXPECT_EQ(extractNoteLinks(QByteArrayView(c.text.toUtf8())), c.links);
        EXPECT_EQ(extractImageIds(c.text), c.images);
    }
}
