/*
 * Checks image blocks, mainly by building a small document in an EditorFixture, finding the
 * picture's view by its path and comparing geometry, load state and node attributes with expected
 * values. Mouse and hover events go straight to the widgets, and f.flush() runs before the results
 * of a drag, a reader's answer or a change of editability are read. Pictures come from Base64
 * text, from a fake reader whose callbacks the test calls by hand, or from shared source cases.
 * The fake reader makes itself the current one, so it is declared before the fixture that opens
 * the document.
 */
#include "editor/block_component/image/image_block_component.h"
#include "editor/block_component/image/resizable_image.h"
#include "editor/block_component/standard_block_components.h"
#include "editor_test_fixture.h"
#include "extensions/blocks/image_node.h"
#include "image_source_fixtures.h"

#include <QBuffer>
#include <QTest>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// A 100 by 50 PNG as Base64 text, so pictures load from memory.
QString base64Picture()
{
    return QString::fromLatin1(pngBytes(100, 50).toBase64());
}

// Extras are set after the attributes that imageNode() gives, so an extra with the same key wins.
// The result is a new node without children.
NodePtr image(const QString& url, Attributes extra = {})
{
    NodePtr node = imageNode(url);
    Attributes attributes = node->attributes();
    for (const auto& [key, value] : extra.items())
        attributes.set(key, value);
    return Node::create(QStringLiteral("image"), attributes);
}

// Records reads and answers them when told to; never touches the network or the disk.
class FakeImageSourceReader : public ImageSourceReader
{
public:
    // Registration lasts as long as the object. A fixture declared after it is destroyed first, so
    // its views never outlive the reader they were given.
    FakeImageSourceReader() { ImageSourceReader::setCurrent(this); }
    ~FakeImageSourceReader() override { ImageSourceReader::setCurrent(nullptr); }
    void fetch(const QUrl& url, QObject*, ImageSourceCallbacks callbacks) override
    {
        urls.push_back(url);
        // The callbacks are kept in request order, whichever of the three methods was called, so
        // pending[0] belongs to the first request. Until a test calls one, that picture gets no
        // answer.
        pending.push_back(std::move(callbacks));
    }
    void readFile(const QString& path, QObject*, ImageSourceCallbacks callbacks) override
    {
        paths.push_back(path);
        pending.push_back(std::move(callbacks));
    }
    void decode(QByteArray, QObject*, ImageSourceCallbacks callbacks) override
    {
        pending.push_back(std::move(callbacks));
    }
    std::vector<QUrl> urls;
    std::vector<QString> paths;
    std::vector<ImageSourceCallbacks> pending;
};

// Gives null when the view at the path is not an image block, so callers that may meet one assert
// before using the result.
ResizableImage* pictureOf(EditorFixture& f, const Path& path)
{
    auto* view = f.viewAs<ImageBlockComponentWidget>(path);
    return view ? view->resizableImage() : nullptr;
}

} // namespace

TEST(ImageBlock, PlacesThePictureByAlignAndWidth)
{
    // The picture is 100 by 50, so without a usable height the expected height is half the width:
    // 200 gives 100, and the full 380 gives 190. A width that cannot be used falls back to 380,
    // and an unknown align falls back to the centre.
    struct Case {
        const char* name;
        Attributes attributes;
        int width;
        int height;
        const char* side;
    };
    // The editor is 400 wide with 10 on each side: the block's content is 380 wide.
    const Case cases[] = {
        {"right, 200 wide", {{"align", "right"}, {"width", 200}}, 200, 100, "right"},
        {"left, 120 wide", {{"align", "left"}, {"width", 120.0}}, 120, 60, "left"},
        {"centre by default", {{"align", "middle"}, {"width", 200}}, 200, 100, "center"},
        {"no width: the full width", {}, 380, 190, "center"},
        {"fixed height", {{"width", 200}, {"height", 40}}, 200, 40, "center"},
        {"sizes no picture has read as absent", {{"width", 1e300}, {"height", -40}}, 380, 190,
         "center"},
        {"a 64-bit width, a huge height", {{"width", INT64_MAX}, {"height", 1e300}}, 380, 190,
         "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f({image(base64Picture(), c.attributes)});
        auto* view = f.viewAs<ImageBlockComponentWidget>({0});
        ASSERT_NE(view, nullptr);
        auto* picture = view->resizableImage();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->source(), ResizableImage::Source::memory);
        EXPECT_EQ(picture->loadState(), ResizableImage::LoadState::loaded);
        const QRect box = picture->geometry();
        EXPECT_EQ(box.width(), c.width);
        EXPECT_EQ(box.height(), c.height);
        // With a 200 wide picture 180 is free, so its left side is at 0, 90 or 180 for left,
        // centre and right.
        const int free = 380 - c.width;
        const int expectedLeft = std::string(c.side) == "left"    ? 0
                                 : std::string(c.side) == "right" ? free
                                                                  : free / 2;
        EXPECT_EQ(box.left(), expectedLeft);
        // Block padding: 4 above and below.
        EXPECT_EQ(view->height(), c.height + 8);
    }
}

TEST(ImageBlock, DraggingAnEdgeWritesTheWidthInOneUndoStep)
{
    struct Case {
        const char* name;
        const char* align;
        bool leftEdge;
        int dx;
        double expected;
    };
    // Moving an edge outwards adds to the starting 200 and inwards takes away, so the left edge at
    // -30 gives 230. A centred picture grows on both sides: 200 + 2 * 40 = 280. The last case
    // would reach 200 - 400 = -200 and is held at the minimum of 30.
    const Case cases[] = {
        {"right edge of a left picture", "left", false, 40, 240},
        {"right edge of a centred picture counts double", "center", false, 40, 280},
        {"right edge dragged inwards", "right", false, -50, 150},
        {"left edge of a right picture", "right", true, -30, 230},
        {"left edge far right stops at 30", "left", true, 400, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f({image(base64Picture(), {{"align", c.align}, {"width", 200}})});
        auto* picture = pictureOf(f, {0});
        ASSERT_NE(picture, nullptr);
        QWidget* edge = c.leftEdge ? picture->leftEdge() : picture->rightEdge();
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->width(), ResizableImage::edgeWidth);
        EXPECT_EQ(edge->height(), picture->height());
        // Taken before the press, so that the whole gesture, two moves and a release, can be shown
        // to add exactly one step.
        const int undoBefore = f.state->undoManager().undoSteps.size();

        const QPoint start(edge->width() / 2, edge->height() / 2);
        QTest::mousePress(edge, Qt::LeftButton, {}, start);
        // Stops halfway first so the state during the drag can be seen. The offsets count from the
        // press and do not add up: moves to 20 and then 40 must end at 240, not 260.
        QTest::mouseMove(edge, start + QPoint(c.dx / 2, 0));
        // Mid-drag the view follows, but the node is not written yet.
        EXPECT_NE(picture->moveDistance(), 0);
        EXPECT_TRUE(f.node({0})->attributesRef().value("width") == 200);
        QTest::mouseMove(edge, start + QPoint(c.dx, 0));
        QTest::mouseRelease(edge, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        f.flush();

        const Json& width = f.node({0})->attributesRef().value("width");
        // The node starts with the integer 200, but a drag must store a floating-point number,
        // even when the result is whole.
        ASSERT_TRUE(width.is_number_float()) << width.dump();
        EXPECT_DOUBLE_EQ(width.get<double>(), c.expected);
        EXPECT_DOUBLE_EQ(picture->imageWidth(), c.expected);
        EXPECT_EQ(picture->moveDistance(), 0);
        EXPECT_EQ(picture->width(), int(c.expected));
        EXPECT_EQ(f.state->undoManager().undoSteps.size(), undoBefore + 1);

        f.state->undoManager().undo();
        // The JSON comparison is by numeric value, so this holds for 200 and 200.0 alike.
        EXPECT_TRUE(f.node({0})->attributesRef().value("width") == 200);
    }
}

TEST(ImageBlock, NotEditableHasNoEdgesAndKeepsItsWidth)
{
    EditorFixture f({image(base64Picture(), {{"width", 200}})});
    auto* picture = pictureOf(f, {0});
    // Shows that the edge exists while the document is editable, so the null results below come
    // from setEditable(false).
    ASSERT_NE(picture->rightEdge(), nullptr);
    f.state->setEditable(false);
    f.flush();
    EXPECT_EQ(picture->leftEdge(), nullptr);
    EXPECT_EQ(picture->rightEdge(), nullptr);
    // A press where the strip was reaches no gesture.
    const QPoint strip(picture->width() - 7, picture->height() / 2);
    // The events go to the picture itself because no edge widget is left to receive them. This
    // picture has no align and is therefore centred, so a working drag of 60 would have made it
    // 320 wide.
    QTest::mousePress(picture, Qt::LeftButton, {}, strip);
    QTest::mouseMove(picture, strip + QPoint(60, 0));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, strip + QPoint(60, 0));
    f.flush();
    EXPECT_TRUE(f.node({0})->attributesRef().value("width") == 200);
    EXPECT_EQ(picture->width(), 200);
}

TEST(ImageBlock, HoverShowsTheHandles)
{
    EditorFixture f({image(base64Picture(), {{"width", 200}})});
    auto* picture = pictureOf(f, {0});
    EXPECT_FALSE(picture->onFocus());
    // The events are made by hand, so the result does not depend on where the real pointer is.
    // sendEvent delivers them before it returns, which is why no flush is needed.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(picture, &enter);
    EXPECT_TRUE(picture->onFocus());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(picture, &leave);
    EXPECT_FALSE(picture->onFocus());
}

TEST(ImageBlock, ChoosesTheSourceByTheTextOfUrl)
{
    FakeImageSourceReader loader;
    struct Case {
        const char* name;
        QString url;
        ResizableImage::Source source;
        QString fetched;
    };
    const Case cases[] = {
        {"Base64", base64Picture(), ResizableImage::Source::memory, {}},
        {"https address", "https://example.com/a.png", ResizableImage::Source::network,
         "https://example.com/a.png"},
        {"address without a scheme", "example.com/a.png", ResizableImage::Source::network,
         "http://example.com/a.png"},
        {"ftp address", "ftp://files.example.org/p.jpg", ResizableImage::Source::network,
         "ftp://files.example.org/p.jpg"},
        {"a path", "/tmp/no-such-picture.png", ResizableImage::Source::file, {}},
        {"a word", "picture", ResizableImage::Source::file, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One reader serves all the cases, so the records of the previous case must go before the
        // next fixture makes its requests. The pending callbacks may stay, since this test never
        // calls them.
        loader.urls.clear();
        loader.paths.clear();
        EditorFixture f({image(c.url, {{"width", 200}})});
        auto* picture = pictureOf(f, {0});
        EXPECT_EQ(picture->source(), c.source);
        if (c.fetched.isEmpty()) {
            EXPECT_TRUE(loader.urls.empty());
        } else {
            // Asserts instead of expecting, because the next line reads element 0.
            ASSERT_EQ(loader.urls.size(), 1u);
            EXPECT_EQ(loader.urls[0].toString(), c.fetched);
        }
        // Files are read by the reader too, never by the view on the interface thread.
        EXPECT_EQ(loader.paths.size(), c.source == ResizableImage::Source::file ? 1u : 0u);
    }
}

TEST(ImageBlock, WebPictureShowsLoadingThenThePictureOrTheFailureBox)
{
    FakeImageSourceReader loader;
    EditorFixture f({image("https://example.com/a.png", {{"width", 200}}),
                     image("https://example.com/b.png", {{"width", 200}})});
    auto* first = pictureOf(f, {0});
    auto* second = pictureOf(f, {1});
    // Both requests must be waiting, in document order, before they are answered by index: 0 is
    // a.png and 1 is b.png.
    ASSERT_EQ(loader.pending.size(), 2u);
    EXPECT_EQ(first->loadState(), ResizableImage::LoadState::loading);
    EXPECT_EQ(first->height(), ResizableImage::loadingHeight);

    // Progress comes before the result and must not keep the picture from ending as loaded.
    loader.pending[0].progress(10, 100);
    loader.pending[0].loaded(decodeImageBytes(pngBytes(100, 50)));
    loader.pending[1].failed(ImageSourceFailure::network);
    f.flush();
    EXPECT_EQ(first->loadState(), ResizableImage::LoadState::loaded);
    EXPECT_EQ(first->height(), 100); // 100 by 50 picture at 200 wide
    EXPECT_EQ(second->loadState(), ResizableImage::LoadState::failed);
    EXPECT_EQ(second->height(), ResizableImage::errorHeight);
    // The failure box has a height of its own but keeps the width from the node.
    EXPECT_EQ(second->width(), 200);
}

TEST(ImageBlock, IsOneWholeSelectableUnit)
{
    EditorFixture f({block("paragraph", "before"), image(base64Picture(), {{"width", 200}})});
    auto* selectable = f.selectable({1});
    ASSERT_NE(selectable, nullptr);
    // Any point inside maps to the block as a whole: (5, 5) gives offset 1, and even a 3 by 3 drag
    // selects from 0 to 1.
    EXPECT_EQ(selectable->getPositionInOffset(QPointF(5, 5)), (Position{{1}, 1}));
    EXPECT_EQ(selectable->getSelectionInRange(QPointF(0, 0), QPointF(3, 3)),
              (Selection{{{1}, 0}, {{1}, 1}}));
    EXPECT_EQ(selectable->cursorStyle(), CursorStyle::cover);
    // The block rectangle spans the full content width, not the picture's 200, and leaves out the
    // 4 of padding above and below.
    EXPECT_EQ(selectable->getBlockRect(), QRectF(0, 0, 380, 100));
    auto* view = f.view({1});
    const auto caret = selectable->getCursorRectInPosition({{1}, 0});
    ASSERT_TRUE(caret);
    // The caret rectangle is as wide as the view but shifted left by half of it, so its middle
    // lies on x = 0. Its height is the view's, padding included.
    EXPECT_EQ(*caret, QRectF(-view->width() / 2.0, 0, view->width(), view->height()));
}

TEST(ImageBlock, StandardMapRegistersTheImageBuilder)
{
    const auto map = standardBlockComponentBuilderMap();
    std::shared_ptr<BlockComponentBuilder> builder;
    for (const auto& [type, b] : map)
        if (type == QLatin1String("image"))
            builder = b;
    ASSERT_NE(builder, nullptr);
    EXPECT_TRUE(builder->validate(*imageNode("a.png")));
    // An image node may carry neither text nor children; the two refusals test one of these each.
    EXPECT_FALSE(builder->validate(*block("image", "text")));
    EXPECT_FALSE(builder->validate(
        *Node::create(QStringLiteral("image"), {}, {Node::create(QStringLiteral("paragraph"))})));
    auto* image = dynamic_cast<ImageBlockComponentBuilder*>(builder.get());
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->showMenu);
}

TEST(ImageBlock, ReadsOnlyBoundedSourcesAndShowsTheFailureBoxForTheRest)
{
    // Declared outside the loop so that its server is shared by the cases and its request list can
    // be checked after the last one.
    ImageSourceCases sources;
    for (const auto& c : sources.cases) {
        SCOPED_TRACE(c.name);
        ScopedImageSourceReader reader;
        EditorFixture f({image(c.url, {{"width", 200}})});
        auto* picture = pictureOf(f, {0});
        ASSERT_NE(picture, nullptr);
        // Waits until the picture leaves the loading state, whether it loaded or failed, because
        // reading the state earlier could catch it midway.
        ASSERT_TRUE(sources.settle(
            c, reader, [&] { return picture->loadState() != ResizableImage::LoadState::loading; }));
        f.flush();
        EXPECT_EQ(picture->loadState(),
                  c.shows ? ResizableImage::LoadState::loaded : ResizableImage::LoadState::failed);
        EXPECT_EQ(picture->height(), c.shows ? 100 : ResizableImage::errorHeight);
    }
    // A failure box alone would not show that nothing was requested, so the server's own record is
    // checked as well.
    EXPECT_FALSE(sources.server.requests().contains(QStringLiteral("/ftp.png")));
}
