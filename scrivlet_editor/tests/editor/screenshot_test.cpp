/*
 * Renders a document of standard blocks in the light and the dark theme and saves each picture as
 * a PNG beside the test program. The fixture builds the editor from the node list, selections are
 * set through its state, and a flush follows each one before the widget is grabbed. Nothing is
 * compared with stored pictures: the checks are that an image exists, that it was saved, and that
 * one pixel of the quote bar has its colour.
 */
#include "editor_test_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// The order is part of the contract: the test addresses blocks by top-level index, with the rich
// paragraph at 3, the highlighted one at 4 and the quote at 10. Nested items do not count, so a
// new block is best added after the quote.
NodeList everyStandardBlock()
{
    Json rich = Json::array(
        {Json{{"insert", "Rich "}}, Json{{"insert", "bold"}, {"attributes", {{"bold", true}}}},
         Json{{"insert", ", "}}, Json{{"insert", "italic"}, {"attributes", {{"italic", true}}}},
         Json{{"insert", ", "}}, Json{{"insert", "code"}, {"attributes", {{"code", true}}}},
         Json{{"insert", " and "}},
         Json{{"insert", "a link"}, {"attributes", {{"href", "https://a.b"}}}}});
    return {
        block("heading", QStringLiteral("Heading one"), {{"level", 1}}),
        block("heading", QStringLiteral("Heading two"), {{"level", 2}}),
        block("heading", QStringLiteral("Heading three"), {{"level", 3}}),
        Node::create(QStringLiteral("paragraph"), Attributes{{"delta", rich}}),
        block("paragraph", QStringLiteral("Highlighted paragraph"), {{"bgColor", "0x4000bcf0"}}),
        block("bulleted_list", QStringLiteral("Bulleted item"), {},
              {block("bulleted_list", QStringLiteral("Nested item"), {},
                     {block("bulleted_list", QStringLiteral("Deeper item"))})}),
        block("numbered_list", QStringLiteral("First"), {},
              {block("numbered_list", QStringLiteral("Nested a"), {},
                     {block("numbered_list", QStringLiteral("Nested I"))})}),
        block("numbered_list", QStringLiteral("Second")),
        block("todo_list", QStringLiteral("Done task"), {{"checked", true}}),
        block("todo_list", QStringLiteral("Open task"), {{"checked", false}}),
        block("quote", QStringLiteral("A quote that runs long enough to wrap onto a second line")),
        Node::create(QStringLiteral("divider")),
        block("paragraph", QStringLiteral("Centred"), {{"align", "center"}}),
        block("paragraph", QStringLiteral("שלום עולם"), {{"textDirection", "rtl"}}),
        block("paragraph", {})};
}

} // namespace

TEST(EditorScreenshots, EveryStandardBlockInBothThemes)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        EditorFixture f(everyStandardBlock(), dark, 520);
        f.editor->resize(520, 900);
        // Taken from the document, so the caret lands in the closing empty paragraph, index 14
        // here, even if the list grows.
        const int last = int(f.state->document().root()->children().size()) - 1;
        f.state->updateSelectionWithReason(Selection::collapsed({{last}, 0}),
                                           SelectionUpdateReason::uiEvent);
        f.flush();
        // Replaces the caret, so the picture shows this range. It starts after "Rich ", 5
        // characters, and ends after "Highlighted", 11 characters, crossing from one block into
        // the next.
        f.state->updateSelectionWithReason(Selection{{{3}, 5}, {{4}, 11}},
                                           SelectionUpdateReason::uiEvent);
        f.flush();
        const QImage image = f.editor->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The save reports false when the file cannot be written, which fails the test.
        EXPECT_TRUE(image.save(dir + (dark ? QStringLiteral("/editor_blocks_dark.png")
                                           : QStringLiteral("/editor_blocks_light.png"))));
        // The quote bar is painted in its fixed colour.
        auto* quote = f.view({10});
        // The point is given in the quote's own coordinates, 13 from its left edge and halfway
        // down, then mapped to the editor, whose picture is being read.
        const QPoint bar = quote->mapTo(f.editor.get(), QPoint(13, quote->height() / 2));
        EXPECT_EQ(image.pixelColor(bar), QColor(0x00, 0xBC, 0xF0));
    }
}
