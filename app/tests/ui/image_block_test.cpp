/*
 * Checks image blocks from the text of their address to the pixels on screen: how an address is
 * classed, how wide the picture is shown, what dragging its edges writes to the node, and how
 * loading, failing and reloading look. Most tests build an editor around one image node, then read
 * the block's widget and the node side by side, since the widget may run ahead of the node during
 * a drag. A fake vault supplies pictures and can hold its loads back, which lets a test finish
 * them in an order of its choosing.
 */
#include "core/utils/exceptions.h"
#include "features/notes/presentation/widgets/editor/image/image_source_text.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"
#include "image_source_fixtures.h"
#include "test_app.h"
#include "themed_block_editor.h"

#include <QPromise>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using Kind = ImageSourceText::Kind;
using LoadState = FixedResizableImage::LoadState;

// A 1000 by 500 picture: wider than any block here, so that it scales down.
QString widePicture()
{
    static const QString text = QString::fromLatin1(scrivlet::test::pngBytes(1000, 500).toBase64());
    return text;
}

// Starts from a centred picture without a stored size and lets the extra attributes override that,
// so a test names just what matters to it.
scrivlet::NodePtr image(const QString& url, Attributes extra = {})
{
    Attributes attributes{
        {"url", url.toStdString()}, {"align", "center"}, {"width", nullptr}, {"height", nullptr}};
    for (const auto& [key, value] : extra.items())
        attributes.set(key, value);
    return scrivlet::Node::create(QStringLiteral("image"), attributes);
}

// The vault: pictures by id, a failure ("Image not found") for any other id; with `hold` set,
// loads wait until the test finishes them.
struct FakeVault {
    QStringList requested;
    std::map<QString, QByteArray> pictures;
    bool hold = false;
    std::vector<std::shared_ptr<QPromise<QByteArray>>> held;

    // The loader keeps a pointer to this vault, so the vault must outlive the editor that uses it.
    // The tests declare it first for that reason.
    VaultImageLoader loader()
    {
        return [this](QString id) { return load(std::move(id)); };
    }
    // The id is taken by value, so the coroutine owns it while it waits. It is recorded before the
    // outcome is known, so failed requests are listed too.
    QCoro::Task<QByteArray> load(QString id)
    {
        requested << id;
        if (hold) {
            // The test and the suspended load share the promise. The load goes on once the test
            // has added a result and finished it.
            auto promise = std::make_shared<QPromise<QByteArray>>();
            promise->start();
            held.push_back(promise);
            const QByteArray bytes = co_await promise->future();
            co_return bytes;
        }
        const auto it = pictures.find(id);
        if (it == pictures.end())
            throw FileSystemException(QStringLiteral("Image not found"), id);
        co_return it->second;
    }
};

// An editor whose "image" blocks are the application's, over `vault` (none: no repository).
struct ImageFixture : test::ThemedBlockEditor {
    // Without a vault the builder gets an empty repository pointer, spelled out in full to choose
    // that constructor over the one taking a loader.
    explicit ImageFixture(scrivlet::NodeList blocks, FakeVault* vault = nullptr)
        : ThemedBlockEditor(
              std::move(blocks),
              {{QStringLiteral("image"),
                vault ? std::make_shared<VarnelImageBlockComponentBuilder>(vault->loader())
                      : std::make_shared<VarnelImageBlockComponentBuilder>(
                            std::shared_ptr<ImageRepository>())}})
    {}
    VarnelImageBlockComponentWidget* block(int index = 0) const
    {
        return viewAs<VarnelImageBlockComponentWidget>({index});
    }
    FixedResizableImage* picture(int index = 0) const
    {
        auto* b = block(index);
        return b ? b->image() : nullptr;
    }
    // Waits for a load that runs on another thread, then lays out.
    bool settled(int index = 0)
    {
        const bool done =
            test::waitUntil([&] { return picture(index)->loadState() != LoadState::loading; });
        flush();
        return done;
    }
    // Drags a strip by `dx` with real mouse events, in global coordinates fixed at the press.
    void drag(QWidget* strip, int dx, bool release = true)
    {
        const QPoint start = strip->mapToGlobal(QPoint(strip->width() / 2, strip->height() / 2));
        QTest::mousePress(strip, Qt::LeftButton, {}, strip->mapFromGlobal(start));
        QTest::mouseMove(strip, strip->mapFromGlobal(start + QPoint(dx / 2, 0)));
        QTest::mouseMove(strip, strip->mapFromGlobal(start + QPoint(dx, 0)));
        if (release)
            QTest::mouseRelease(strip, Qt::LeftButton, {},
                                strip->mapFromGlobal(start + QPoint(dx, 0)));
        flush();
    }
};

// The block is 380 wide with no side padding; the picture keeps 2 on each side inside its box.
constexpr int kLayoutWidth = 376;

} // namespace

TEST(ImageBlockSources, TheUrlTextNamesTheSource)
{
    struct Case {
        const char* name;
        QString url;
        Kind kind;
        QString detail;
    };
    const QString png = QString::fromLatin1(scrivlet::test::pngBytes(4, 4).toBase64());
    const Case cases[] = {
        {"vault picture", "varnel://image/abc-123", Kind::vault, "abc-123"},
        {"vault prefix alone", "varnel://image/", Kind::vault, ""},
        {"data address", "data:image/png;base64," + png, Kind::base64, ""},
        {"four letters are Base64", "abcd", Kind::base64, ""},
        {"web address without a protocol", "example.com/a.png", Kind::web,
         "https://example.com/a.png"},
        {"web address", "http://example.org/a.png", Kind::web, "http://example.org/a.png"},
        {"underscore in the host", "http://a_b.com/x", Kind::file, "http://a_b.com/x"},
        {"port out of range", "https://h.com:70000/x", Kind::file, "https://h.com:70000/x"},
        {"mailto", "mailto:a@b.c", Kind::file, "mailto:a@b.c"},
        {"empty", "", Kind::file, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = ImageSourceText::of(c.url);
        EXPECT_EQ(source.kind, c.kind);
        // Each kind fills a different field of the source, so only the field belonging to the
        // expected kind is compared.
        switch (c.kind) {
        case Kind::vault:
            EXPECT_EQ(source.imageId, c.detail);
            break;
        case Kind::base64:
            EXPECT_FALSE(source.bytes.isEmpty());
            break;
        case Kind::web:
            EXPECT_EQ(source.url.toString(), c.detail);
            break;
        case Kind::file:
            EXPECT_EQ(source.path, c.detail);
            break;
        }
    }
    // A "data:" payload that is no Base64 decodes to nothing (the failure box).
    EXPECT_TRUE(ImageSourceText::of(QStringLiteral("data:image/png;base64,@@@")).bytes.isEmpty());
    // Without a comma there is no payload to decode, so the bytes are empty here too.
    EXPECT_TRUE(ImageSourceText::of(QStringLiteral("data:no-comma")).bytes.isEmpty());
}

TEST(ImageBlockWidths, StoredWidthIsShownWithinThirtyAndTheBlockWidth)
{
    struct Case {
        const char* name;
        Json width;
        const char* align;
        int shown;
        int left;
    };
    // The shown width is the stored one held between 30 and 376. A picture of 200 has 176 left
    // over: right alignment puts all of it on the left, centring puts 88 there. Justify has no
    // meaning of its own for a picture and centres it.
    const Case cases[] = {
        {"below 30", 10, "left", 30, 0},
        {"above the block", 5000, "center", kLayoutWidth, 0},
        {"left", 200, "left", 200, 0},
        {"right", 200, "right", 200, kLayoutWidth - 200},
        {"centred", 200, "center", 200, (kLayoutWidth - 200) / 2},
        {"justify centres", 200, "justify", 200, (kLayoutWidth - 200) / 2},
        {"negative", -50, "left", 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture f({image(widePicture(), {{"width", c.width}, {"align", c.align}})});
        auto* picture = f.picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->loadState(), LoadState::loaded);
        EXPECT_EQ(picture->layoutWidth(), kLayoutWidth);
        // The box is positioned inside the wrapper, so the wrapper's position is added to get the
        // offset within the whole picture area.
        const QRect box = picture->pictureBox()->geometry().translated(picture->wrapper()->pos());
        EXPECT_EQ(box.width(), c.shown);
        EXPECT_EQ(box.height(), c.shown / 2);
        EXPECT_EQ(box.left(), c.left);
        // The box of 2 around the picture and the block's 4 above and below.
        EXPECT_EQ(f.block()->height(), c.shown / 2 + 4 + 8);
        // The wrapper answers heights for the narrower of a width and the one it asks for.
        EXPECT_EQ(picture->wrapper()->heightForWidth(2000), c.shown / 2);
        EXPECT_EQ(picture->wrapper()->heightForWidth(20), 10);
    }
}

TEST(ImageBlockWidths, DraggingAStripWritesTheClampedWidthOnceAtTheEnd)
{
    struct Case {
        const char* name;
        const char* align;
        bool leftStrip;
        int dx;
        double expected;
    };
    // All start at 200. Moving right widens by the right strip and narrows by the left one, so 50
    // on the left strip gives 150. A centred picture grows on both sides, so 40 counts as 80 and
    // gives 280. Moving the left strip 400 inwards would give -200 and stops at 30; 1000 outwards
    // stops at 376.
    const Case cases[] = {
        {"right strip of a left picture", "left", false, 40, 240},
        {"left strip of a left picture", "left", true, 50, 150},
        {"left strip of a right picture", "right", true, -30, 230},
        {"centred counts double", "center", false, 40, 280},
        {"centred left strip inwards", "center", true, 20, 160},
        {"clamped at 30", "left", true, 400, 30},
        {"clamped at the block width", "left", false, 1000, kLayoutWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture f({image(widePicture(), {{"width", 200.0}, {"align", c.align}})});
        auto* picture = f.picture();
        QWidget* strip = c.leftStrip ? picture->leftEdge() : picture->rightEdge();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->width(), FixedResizableImage::edgeWidth);
        // Counted before the drag, because the several moves of one drag must add up to a single
        // undo step.
        const auto undoBefore = f.state->undoManager().undoSteps.size();

        f.drag(strip, c.dx, false);
        // The view follows the drag; the node is written only when it ends.
        EXPECT_NE(picture->dragDistance(), 0);
        EXPECT_TRUE(f.node({0})->attributesRef().value("width") == 200.0);
        // Released at the middle of the strip, which is not where the pointer last was: the left
        // strip of a left-aligned picture, for one, has stayed in place. The width written must
        // therefore come from the last move, not from the release.
        QTest::mouseRelease(strip, Qt::LeftButton);
        f.flush();

        const Json& width = f.node({0})->attributesRef().value("width");
        // The width is stored as a floating-point number even when it is whole, so 240 is written
        // as 240.0.
        ASSERT_TRUE(width.is_number_float()) << width.dump();
        EXPECT_DOUBLE_EQ(width.get<double>(), c.expected);
        EXPECT_EQ(picture->dragDistance(), 0);
        EXPECT_EQ(picture->pictureBox()->width(), int(c.expected));
        EXPECT_EQ(f.state->undoManager().undoSteps.size(), undoBefore + 1);
    }
}

// A node without a width has nothing stored to add the drag to, so the shown 376 is the starting
// point. Dragging 76 inwards then writes 300.
TEST(ImageBlockWidths, FirstDragStartsFromTheShownWidthAndWritesANumber)
{
    ImageFixture f({image(widePicture(), {{"align", "left"}})});
    auto* picture = f.picture();
    EXPECT_FALSE(picture->storedWidth());
    EXPECT_EQ(picture->pictureBox()->width(), kLayoutWidth);
    f.drag(picture->rightEdge(), -76);
    const Json& width = f.node({0})->attributesRef().value("width");
    ASSERT_TRUE(width.is_number_float()) << width.dump();
    EXPECT_DOUBLE_EQ(width.get<double>(), kLayoutWidth - 76);
}

TEST(ImageBlockWidths, APictureNarrowerThanAskedCapsTheWidthAtWhatItShows)
{
    struct Case {
        const char* name;
        QString url;
        Attributes attributes;
        int rendered;
    };
    // Both ask for 300 and show 100. In the first, a height of 50 allows a 2:1 picture no more
    // than 100; in the second, the picture is 100 wide by nature and is not enlarged.
    const Case cases[] = {
        {"fixed height", widePicture(), {{"width", 300}, {"height", 50}}, 100},
        {"natural width",
         QString::fromLatin1(scrivlet::test::pngBytes(100, 50).toBase64()),
         {{"width", 300}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture f({image(c.url, c.attributes)});
        auto* picture = f.picture();
        ASSERT_TRUE(picture->renderedWidthLimit());
        EXPECT_DOUBLE_EQ(*picture->renderedWidthLimit(), c.rendered);
        EXPECT_DOUBLE_EQ(picture->allowedMaximum(), c.rendered);
        // The box takes the width really shown, not the one asked for. Otherwise the strips would
        // float beside the picture.
        EXPECT_EQ(picture->pictureBox()->width(), c.rendered);
        // The strips sit on the picture's real edges.
        EXPECT_EQ(picture->rightEdge()->geometry().right(), c.rendered - 6);
        // Widening by dragging stops there.
        f.drag(picture->rightEdge(), 200);
        EXPECT_DOUBLE_EQ(f.node({0})->attributesRef().value("width").get<double>(), c.rendered);

        // A new height lifts the cap.
        auto transaction = f.state->transaction();
        transaction.updateNode(f.node({0}), Attributes{{"height", 150}});
        f.state->apply(transaction);
        f.flush();
        EXPECT_TRUE(!picture->renderedWidthLimit() || *picture->renderedWidthLimit() > c.rendered);
    }
}

TEST(ImageBlockLoading, VaultPicturesComeFromTheRepository)
{
    FakeVault vault;
    vault.pictures[QStringLiteral("a")] = scrivlet::test::pngBytes(1000, 500);
    struct Case {
        const char* name;
        QString url;
        bool withRepository;
        LoadState state;
        int height;
        QStringList requested;
    };
    // A failed load shows a box 100 high, whatever the reason. An empty id still reaches the vault
    // and fails there, while without a repository nothing is asked and the block fails by itself.
    const Case cases[] = {
        {"bytes", "varnel://image/a", true, LoadState::loaded, kLayoutWidth / 2, {"a"}},
        {"Image not found", "varnel://image/b", true, LoadState::failed, 100, {"b"}},
        {"empty id", "varnel://image/", true, LoadState::failed, 100, {""}},
        {"no repository", "varnel://image/a", false, LoadState::failed, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vault is shared by the cases, so its list is cleared to hold the requests of this
        // case alone.
        vault.requested.clear();
        ImageFixture f({image(c.url)}, c.withRepository ? &vault : nullptr);
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.picture()->loadState(), c.state);
        EXPECT_EQ(f.picture()->pictureBox()->height(), c.height);
        EXPECT_EQ(vault.requested, c.requested);
        // Nothing is written to the node on a failure.
        EXPECT_TRUE(f.node({0})->attributesRef().value("width").is_null());
    }
}

// Keeps both loads pending to show two rules: changes of size or alignment do not load again, and
// a load that has been overtaken must not replace the newer picture.
TEST(ImageBlockLoading, ShowsTheSpinnerWhileLoadingAndReloadsOnlyForANewSource)
{
    FakeVault vault;
    vault.hold = true;
    ImageFixture f({image(QStringLiteral("varnel://image/a"), {{"width", 200}})}, &vault);
    auto* picture = f.picture();
    EXPECT_EQ(picture->loadState(), LoadState::loading);
    EXPECT_EQ(picture->pictureBox()->height(), FixedResizableImage::loadingHeight);
    ASSERT_EQ(vault.held.size(), 1u);

    // Changes the node through a transaction, as an edit would, and lays out before the next
    // check.
    auto update = [&](Attributes attributes) {
        auto transaction = f.state->transaction();
        transaction.updateNode(f.node({0}), attributes);
        f.state->apply(transaction);
        f.flush();
    };
    // Neither change touches the address, so the vault has still been asked once and the same load
    // goes on.
    update({{"width", 240}});
    update({{"align", "left"}});
    EXPECT_EQ(vault.requested, QStringList{QStringLiteral("a")});
    EXPECT_EQ(picture->loadCount(), 1);
    EXPECT_EQ(picture->storedWidth(), 240);

    update({{"url", "varnel://image/b"}});
    EXPECT_EQ(vault.requested, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The first load finishing late changes nothing: the new source's load wins.
    vault.held[0]->addResult(scrivlet::test::pngBytes(10, 10));
    vault.held[0]->finish();
    vault.held[1]->addResult(scrivlet::test::pngBytes(1000, 500));
    vault.held[1]->finish();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(picture->loadState(), LoadState::loaded);
    EXPECT_EQ(picture->picture().width(), 1000);
}

TEST(ImageBlockLoading, ReadOnlyShowsNoStrips)
{
    ImageFixture f({image(widePicture(), {{"width", 200}})});
    ASSERT_NE(f.picture()->leftEdge(), nullptr);
    f.state->setEditable(false);
    f.flush();
    // Asked for again, since the switch to read-only may have rebuilt the block.
    auto* picture = f.picture();
    EXPECT_EQ(picture->leftEdge(), nullptr);
    EXPECT_EQ(picture->rightEdge(), nullptr);
    // Seven pixels in from the right edge is where the strip lies while editing. Dragging there
    // must now leave the node's width alone.
    const QPoint strip(picture->pictureBox()->width() - 7, 20);
    QTest::mousePress(picture->pictureBox(), Qt::LeftButton, {}, strip);
    QTest::mouseMove(picture->pictureBox(), strip + QPoint(60, 0));
    QTest::mouseRelease(picture->pictureBox(), Qt::LeftButton, {}, strip + QPoint(60, 0));
    f.flush();
    EXPECT_TRUE(f.node({0})->attributesRef().value("width") == 200);
}

TEST(ImageBlockLoading, HoverShowsTheHandlesAndSelectionTheBackground)
{
    ImageFixture f({image(widePicture(), {{"width", 200}})});
    auto* block = f.block();
    auto* box = f.picture()->pictureBox();
    // The events are sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(f.picture()->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    EXPECT_FALSE(f.picture()->hovered());

    const QImage before = block->grab().toImage();
    EXPECT_FALSE(block->inSelection());
    // From offset 0 to 1 is the whole block, since a picture counts as one unit.
    f.state->updateSelectionWithReason(scrivlet::Selection{{{0}, 0}, {{0}, 1}});
    f.flush();
    EXPECT_TRUE(block->inSelection());
    // Beside the centred picture the box now shows the selection colour.
    const QImage after = block->grab().toImage();
    // The picture, 200 wide, is centred in a block of 380, so x = 8 lies well to its left, where
    // the background shows. The middle of the block lies on the picture, whose pixel must stay as
    // it was.
    EXPECT_NE(after.pixel(8, block->height() / 2), before.pixel(8, block->height() / 2));
    EXPECT_EQ(before.pixel(block->width() / 2, block->height() / 2),
              after.pixel(block->width() / 2, block->height() / 2));
}

// A picture has just two positions, 0 before it and 1 after it. A point inside gives 1, and even a
// small drag across it selects all of it.
TEST(ImageBlockSelectable, IsOneWholeUnit)
{
    ImageFixture f({image(widePicture(), {{"width", 200}})});
    auto* selectable = f.block()->selectable();
    EXPECT_EQ(selectable->start(), (scrivlet::Position{{0}, 0}));
    EXPECT_EQ(selectable->end(), (scrivlet::Position{{0}, 1}));
    EXPECT_EQ(selectable->getPositionInOffset(QPointF(3, 3)), (scrivlet::Position{{0}, 1}));
    EXPECT_EQ(selectable->getSelectionInRange(QPointF(), QPointF(5, 5)),
              (scrivlet::Selection{{{0}, 0}, {{0}, 1}}));
    const QSizeF size = f.block()->size();
    EXPECT_EQ(selectable->getBlockRect(), QRectF(QPointF(), size));
    EXPECT_EQ(selectable->getRectsInSelection({{{0}, 0}, {{0}, 1}}),
              std::vector<QRectF>{QRectF(QPointF(), size)});
    // The caret rectangle is as large as the block and shifted left by half its width.
    EXPECT_EQ(selectable->getCursorRectInPosition({{0}, 0}),
              QRectF(-size.width() / 2, 0, size.width(), size.height()));
    // An empty loader is enough to check nodes. A node with a delta is refused, because a picture
    // holds no text.
    VarnelImageBlockComponentBuilder builder{VaultImageLoader()};
    EXPECT_TRUE(builder.validate(*image(QStringLiteral("a.png"))));
    EXPECT_FALSE(builder.validate(
        *scrivlet::Node::create(QStringLiteral("image"), Attributes{{"delta", Json::array()}})));
}

TEST(ImageBlockMends, ReadsOnlyBoundedSourcesAndShowsTheFailureBoxForTheRest)
{
    scrivlet::test::ImageSourceCases sources;
    for (const auto& c : sources.cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so reads made for one source do not carry over into the next.
        scrivlet::test::ScopedImageSourceReader reader;
        ImageFixture f({image(c.url, {{"width", 200}})});
        auto* picture = f.picture();
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(
            sources.settle(c, reader, [&] { return picture->loadState() != LoadState::loading; }));
        f.flush();
        EXPECT_EQ(picture->loadState(), c.shows ? LoadState::loaded : LoadState::failed);
        EXPECT_EQ(picture->pictureBox()->height(), c.shows ? 20 : FixedResizableImage::errorHeight);
    }
    // The server saw no request for this picture: the address was turned down before anything was
    // fetched, not after a failed try.
    EXPECT_FALSE(sources.server.requests().contains(QStringLiteral("/ftp.png")));
}

} // namespace varnel
