// The band over the active block, the hover bars, the block handle's menu and dragging blocks
// with it, on the mounted pane with real pointer events.
#include "note_pane_harness.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/theme/app_colors_context.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_row.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/active_block_indicator_overlay.h"
#include "features/notes/presentation/widgets/editor/block_drag_handle.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/positioned_list.h"
#include "service/editor_service.h"
#include "table_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varnel;
using scrivlet::Json;
using scrivlet::Path;
using varnel::test::PaneHarness;

namespace {

// Builds one block as document JSON. The text is written into a copy of extra, so a delta passed
// in extra would be overwritten. Empty text gives an empty delta array, not a missing one, which
// keeps the block a text block.
Json block(const char* type, const std::string& text, Json children = Json::array(),
           Json extra = Json::object())
{
    Json data = extra;
    data["delta"] = text.empty() ? Json::array() : Json::array({Json{{"insert", text}}});
    Json node{{"type", type}, {"data", data}};
    // Leaf blocks get no children key at all.
    if (!children.empty()) {
        node["children"] = children;
    }
    return node;
}

// Adds block geometry, pointer input and menu access to the pane harness. A document must be
// opened first, since the helpers go through the open pane, and the caret must be put in a block
// before its handle is used, because the handle belongs to the active block. Points and rectangles
// are in the editor's coordinates unless a helper converts them.
struct IndicatorHarness : PaneHarness {
    /// Presses the drag handle at its centre (the hold starts); gives that point.
    QPoint pressGrip()
    {
        // Only the press is sent. The caller has to advance the clock by kHoldMs to start the drag
        // and send the release itself.
        auto* handle = overlay().dragHandle();
        const QPoint start = handle->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        return start;
    }
    NoteEditorPanel& openDocument(const Json& document)
    {
        const auto note = createNote(QStringLiteral("Blocks"), document);
        auto& opened = open(note.id);
        // Block rectangles are read straight after opening, so the layout is forced here and
        // pending work is allowed to finish before the pane is handed out.
        opened.editor()->flushLayout();
        settle([] { return true; });
        return opened;
    }
    ActiveBlockIndicatorOverlay& overlay() { return *pane->blockIndicator(); }
    QWidget* viewport() { return pane->editor()->list()->viewport(); }
    /// The block's rectangle in the editor's coordinates.
    QRect blockRect(const Path& path)
    {
        // The rectangle is a snapshot of the mounted view. After an edit or a drop it has to be
        // read again, and the path must name a block that currently has a view.
        auto node = pane->editorState()->getNodeAtPath(path);
        auto* view = scrivlet::EditorService::of(*pane->editorState()).viewOf(node.get());
        return QRect(view->mapTo(pane->editor(), QPoint(0, 0)), view->size());
    }
    QPoint inWindow(const QPoint& editorPoint)
    {
        return pane->editor()->mapTo(window.get(), editorPoint);
    }
    void hover(const QPoint& editorPoint)
    {
        // Mouse events go to the list's viewport, not to the editor, so the point is converted
        // before the move.
        QTest::mouseMove(viewport(), viewport()->mapFrom(pane->editor(), editorPoint));
        settle([] { return true; });
    }
    // Gives one string per top-level block, with each direct child's text in brackets: A nested
    // under C reads C[A]. A block without text shows its type instead. Children must have a delta,
    // as it is read without a check, and deeper levels are not shown.
    QStringList topLevel()
    {
        QStringList texts;
        for (const auto& node : pane->editorState()->document().root()->children()) {
            QString text = node->delta() ? node->delta()->toPlainText() : node->type();
            for (const auto& child : node->children()) {
                text += QLatin1Char('[') + child->delta()->toPlainText() + QLatin1Char(']');
            }
            texts << text;
        }
        return texts;
    }
    // Takes the setter as a member pointer, so one helper serves each on-off setting. Settling
    // afterwards lets the overlay react before the test looks at it.
    void setSetting(void (EditorSettingsNotifier::*set)(bool), bool value)
    {
        (EditorSettingsNotifier(container()).*set)(value);
        settle([] { return true; });
    }
    /// Presses the handle, holds it, moves to `to` (editor coordinates) and lets go there.
    void drag(const QPoint& to)
    {
        BlockDragHandle* handle = overlay().dragHandle();
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's later
        // checks still run against a document in which nothing was dropped.
        ASSERT_TRUE(handle->isVisible());
        const QPoint start = handle->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        // The drag begins through the time held alone; no pointer move is needed before isDragging
        // turns true.
        advance(BlockDragHandle::kHoldMs);
        ASSERT_TRUE(handle->isDragging());
        // The events keep going to the handle even when the pointer is far outside it, as they do
        // for a widget that holds the mouse. The local point may therefore be negative or larger
        // than the handle.
        const QPoint local = handle->mapFrom(pane->editor(), to);
        // A move changes no button, so the button is NoButton while the held buttons still include
        // the left one.
        QMouseEvent move(QEvent::MouseMove, local, handle->mapToGlobal(local), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        settle([] { return true; });
        // Looked up while the button is still down, because the line belongs to the running drag
        // and could not be judged after the release.
        dropLineShown = scrivlet::OverlayHost::of(window.get())
                            ->findChild<QWidget*>(QStringLiteral("blockDropLine")) != nullptr;
        QMouseEvent release(QEvent::MouseButtonRelease, local, handle->mapToGlobal(local),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
        settle([] { return true; });
        // The drop changes the document, so the layout is brought up to date here; otherwise block
        // rectangles read afterwards could be the old ones.
        pane->editor()->flushLayout();
        settle([] { return true; });
    }
    // Gives null when no overlay is open or when the topmost one is not a context menu, so a
    // caller that uses the result directly must have opened the menu first.
    ContextMenuPanel* menu()
    {
        auto* entry = scrivlet::OverlayHost::of(window.get())->topEntry();
        return entry ? qobject_cast<ContextMenuPanel*>(entry->content()) : nullptr;
    }
    QStringList menuLabels()
    {
        QStringList labels;
        if (auto* panel = menu()) {
            for (auto* row : panel->rows()) {
                // Rows without a label are left out, so the list holds the header and the choices
                // in their order on screen.
                if (!row->label().isEmpty()) {
                    labels << row->label();
                }
            }
        }
        return labels;
    }
    void tapHandle()
    {
        // Press and release come without the clock advancing by the hold time, which makes this a
        // tap that opens the menu and not a drag.
        QTest::mouseClick(overlay().dragHandle(), Qt::LeftButton);
        settle([this] { return menu() != nullptr; });
    }
    bool dropLineShown = false;
};

const Json kThree = page(
    std::vector<Json>({block("paragraph", "A"), block("paragraph", "B"), block("paragraph", "C")}));

} // namespace

TEST(ActiveBlockIndicatorTest, NestedCaretMarksItsTopLevelBlock)
{
    IndicatorHarness h;
    h.openDocument(page(std::vector<Json>(
        {block("paragraph", "A"),
         block("bulleted_list", "B", Json::array({block("bulleted_list", "nested")}))})));
    // The caret is at path {1, 0}, inside the nested item, yet the band has to report {1}: only
    // the first step of the path counts.
    h.caretAt({1, 0}, 2);
    h.settle([] { return true; });
    ASSERT_TRUE(h.overlay().activePath().has_value());
    EXPECT_EQ(*h.overlay().activePath(), (Path{1}));
    ASSERT_TRUE(h.overlay().activeRect().has_value());
    const QRect top = h.blockRect({1});
    EXPECT_EQ(int(h.overlay().activeRect()->top()), top.top());
    EXPECT_EQ(int(h.overlay().activeRect()->height()), top.height());
    EXPECT_TRUE(h.overlay().drawsBand());
    // The grip sits 4 from the left, centred on the band.
    auto* grip = h.overlay().dragHandle();
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->x(), 4);
    // Centres of integer rectangles are rounded, so two pixels of difference are allowed.
    EXPECT_NEAR(grip->geometry().center().y(), top.center().y(), 2);

    // The setting governs the band alone; the grip must stay so that the block can still be
    // dragged.
    h.setSetting(&EditorSettingsNotifier::setShowBlockIndicator, false);
    EXPECT_FALSE(h.overlay().drawsBand());
    EXPECT_TRUE(grip->isVisible());
    h.shoot(QStringLiteral("block_indicator_band_and_grip"));
}

TEST(ActiveBlockIndicatorTest, HoverBarsFollowThePointerOverOtherBlocks)
{
    IndicatorHarness h;
    h.openDocument(kThree);
    h.caretAt({0}, 0);
    const QRect b = h.blockRect({1});
    // Over the active block: no bars.
    h.hover(h.blockRect({0}).center());
    EXPECT_EQ(h.overlay().hoverPath(), std::optional<Path>(Path{0}));
    EXPECT_FALSE(h.overlay().drawsHoverBars());
    // Over another block: both bars.
    h.hover(b.center());
    EXPECT_EQ(h.overlay().hoverPath(), std::optional<Path>(Path{1}));
    EXPECT_TRUE(h.overlay().drawsHoverBars());
    h.shoot(QStringLiteral("block_indicator_hover_bars"));
    // Into the left margin: cleared.
    h.hover(QPoint(2, b.center().y()));
    EXPECT_FALSE(h.overlay().hoverPath().has_value());
    EXPECT_FALSE(h.overlay().drawsHoverBars());

    // Hover switched off: nothing is tracked.
    h.setSetting(&EditorSettingsNotifier::setShowHoverIndicator, false);
    // The margin step has already cleared the hover path, so an empty path here means that this
    // move set nothing new.
    h.hover(b.center());
    EXPECT_FALSE(h.overlay().hoverPath().has_value());
    EXPECT_FALSE(h.overlay().drawsHoverBars());
}

TEST(ActiveBlockIndicatorTest, ATallerBlockMovesTheBandAfterTheNextFrame)
{
    IndicatorHarness h;
    auto& pane = h.openDocument(kThree);
    h.caretAt({1}, 1);
    const double before = h.overlay().activeRect()->bottom();
    pane.editor()->setFocus();
    // Shift+Enter adds a line inside block B instead of splitting it, so the same block grows and
    // path {1} stays valid.
    QTest::keyClick(pane.editor(), Qt::Key_Return, Qt::ShiftModifier);
    // The edit is applied but not laid out yet: the band has not moved.
    EXPECT_DOUBLE_EQ(h.overlay().activeRect()->bottom(), before);
    pane.editor()->flushLayout();
    h.settle([] { return true; });
    EXPECT_GT(h.overlay().activeRect()->bottom(), before);
    // QRect::bottom() is top plus height minus one, while the band's edge is top plus height. For
    // a block at 40 with height 20 they are 59 and 60, hence the added one.
    EXPECT_EQ(int(h.overlay().activeRect()->bottom()), h.blockRect({1}).bottom() + 1);
}

// The half of the target decides between before and after, and in the lower half a pointer far
// enough to the right nests the block: 10 pixels in goes after, 80 nests. In the upper half, 60
// pixels in still goes before. Dropping B after A leaves the order as it was but does show a line,
// whereas a block over itself shows none. A point 30 pixels left of the target counts as its left
// edge.
TEST(BlockDragTest, DropPlacesTheBlockByWhereThePointerIs)
{
    struct Case {
        const char* name;
        Path dragged;
        Path target;
        /// Where in the target: fractions of its height, and pixels right of its left edge.
        double yShare;
        int xFromLeft;
        QStringList expected;
        bool line;
    } cases[] = {
        {"upper half goes before", {0}, {2}, 0.25, 60, {"B", "A", "C"}, true},
        {"lower left goes after", {0}, {2}, 0.75, 10, {"B", "C", "A"}, true},
        {"lower right nests", {0}, {2}, 0.75, 80, {"B", "C[A]"}, true},
        {"onto itself", {0}, {0}, 0.75, 80, {"A", "B", "C"}, false},
        {"its own place", {1}, {0}, 0.75, 10, {"A", "B", "C"}, true},
        {"left margin clamps", {0}, {2}, 0.75, -30, {"B", "C", "A"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own harness, because a drop reorders the document the next case
        // would start from.
        IndicatorHarness h;
        h.openDocument(kThree);
        h.caretAt(c.dragged, 0);
        const QRect target = h.blockRect(c.target);
        // The vertical share is cut to whole pixels: 0.75 of a height of 30 gives 22, still in the
        // lower half.
        h.drag(QPoint(target.left() + c.xFromLeft, target.top() + int(target.height() * c.yShare)));
        EXPECT_EQ(h.topLevel(), c.expected);
        EXPECT_EQ(h.dropLineShown, c.line);
        EXPECT_FALSE(h.overlay().dragHandle()->isDragging());
        EXPECT_EQ(h.overlay().draggedNode(), nullptr);
    }
}

TEST(BlockDragTest, ABlockCannotGoIntoItsOwnChild)
{
    IndicatorHarness h;
    h.openDocument(page(std::vector<Json>(
        {block("paragraph", "A"), block("paragraph", "B", Json::array({block("paragraph", "b")})),
         block("paragraph", "C")})));
    h.caretAt({1}, 0);
    const QRect child = h.blockRect({1, 0});
    // Two pixels below the child's top would mean before b, which lies inside the dragged block B.
    // The move has to be refused, with no line shown and the tree unchanged.
    h.drag(QPoint(child.left() + 10, child.top() + 2));
    EXPECT_EQ(h.topLevel(), (QStringList{"A", "B[b]", "C"}));
    EXPECT_FALSE(h.dropLineShown);
}

TEST(BlockDragTest, AHeldGripShowsThePreview)
{
    IndicatorHarness h;
    h.openDocument(kThree);
    h.caretAt({0}, 0);
    auto* handle = h.overlay().dragHandle();
    h.pressGrip();
    // One millisecond short of the hold time must not start the drag, and the next one must, which
    // pins the exact limit.
    h.advance(BlockDragHandle::kHoldMs - 1);
    EXPECT_FALSE(handle->isDragging());
    h.advance(1);
    EXPECT_TRUE(handle->isDragging());
    const QRect target = h.blockRect({2});
    const QPoint to = handle->mapFrom(h.pane->editor(), target.center());
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(handle, &move);
    h.settle([] { return true; });
    EXPECT_NE(scrivlet::OverlayHost::of(h.window.get())
                  ->findChild<QWidget*>(QStringLiteral("blockDragPreview")),
              nullptr);
    h.shoot(QStringLiteral("block_drag_in_progress"));
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    h.settle([] { return true; });
    EXPECT_EQ(scrivlet::OverlayHost::of(h.window.get())
                  ->findChild<QWidget*>(QStringLiteral("blockDragPreview")),
              nullptr);
}

// Drives one long drag through several positions without letting go, so a preview or line that was
// only right at the first move is caught. The preview must keep a fixed distance from the pointer,
// and the line must come and go with the target.
TEST(BlockDragTest, ThePreviewAndTheDropLineFollowEveryMoveOfTheDrag)
{
    IndicatorHarness h;
    h.openDocument(kThree);
    h.caretAt({0}, 0);
    auto* handle = h.overlay().dragHandle();
    const QPoint start = h.pressGrip();
    h.advance(BlockDragHandle::kHoldMs);
    ASSERT_TRUE(handle->isDragging());
    auto* host = scrivlet::OverlayHost::of(h.window.get());
    // Back and forth over the blocks; over the dragged block itself no line is drawn, and a
    // message that comes up meanwhile makes the host lay every entry out again.
    struct Step {
        int block;
        double yShare;
        bool line;
        bool message;
    };
    const Step steps[] = {{1, 0.25, true, false}, {0, 0.5, false, false}, {2, 0.75, true, false},
                          {2, 0.75, true, true},  {1, 0.75, true, false}, {0, 0.25, false, true},
                          {2, 0.25, true, false}};
    std::optional<QPoint> previewFromPointer;
    for (const auto& step : steps) {
        const QRect block = h.blockRect({step.block});
        SCOPED_TRACE(testing::Message() << "block " << step.block << " at " << step.yShare
                                        << (step.message ? " with a message" : ""));
        const QPoint at(block.left() + 10, block.top() + int(block.height() * step.yShare));
        const QPoint local = handle->mapFrom(h.pane->editor(), at);
        QMouseEvent move(QEvent::MouseMove, local, handle->mapToGlobal(local), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        h.settle([] { return true; });
        if (step.message) {
            showTransientMessage(h.pane, QStringLiteral("Saved"));
            h.settle([] { return true; });
        }

        auto* preview = host->findChild<QWidget*>(QStringLiteral("blockDragPreview"));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        // Both points are in window coordinates, so the difference is the preview's offset from
        // the pointer. The first step sets the value and each later step must match it, including
        // those where a message has just appeared.
        const QPoint previewAt = preview->mapTo(h.window.get(), QPoint(0, 0)) - h.inWindow(at);
        if (!previewFromPointer) {
            previewFromPointer = previewAt;
        }
        EXPECT_EQ(previewAt, *previewFromPointer);

        auto* line = host->findChild<QWidget*>(QStringLiteral("blockDropLine"));
        ASSERT_EQ(line != nullptr, step.line);
        if (line) {
            EXPECT_TRUE(line->isVisible());
            const int lineY = line->mapTo(h.window.get(), QPoint(0, 0)).y();
            // Below half the height the line belongs at the block's top edge, otherwise at its
            // bottom edge. With yShare 0.25 on block 2 that is the top of C. Twelve pixels are
            // allowed, since the line need not lie exactly on the edge.
            const int edge =
                h.inWindow(step.yShare < 0.5 ? block.topLeft() : block.bottomLeft()).y();
            EXPECT_LE(std::abs(lineY - edge), 12) << lineY << " vs " << edge;
        }
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, handle->mapToGlobal(start),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    h.settle([] { return true; });
}

TEST(BlockDragTest, TheGripsTooltipIsThemedAndStaysAwayDuringTheDrag)
{
    IndicatorHarness h;
    h.openDocument(kThree);
    h.caretAt({0}, 0);
    auto* handle = h.overlay().dragHandle();
    auto* tip = handle->findChild<DelayedToolTip*>();
    ASSERT_NE(tip, nullptr);
    const QPoint centre = handle->rect().center();
    const auto hoverAt = [&](QPoint at) {
        QHoverEvent hover(QEvent::HoverMove, at, handle->mapToGlobal(at), at);
        QApplication::sendEvent(handle, &hover);
    };
    QEnterEvent enter(centre, handle->mapTo(h.window.get(), centre), handle->mapToGlobal(centre));
    QApplication::sendEvent(handle, &enter);
    h.advance(1000);
    ASSERT_TRUE(tip->isShown());
    // Drawn in the theme's colours, not the platform's light box.
    QWidget* label = nullptr;
    // Qt's tooltip window is a private class, so it can only be found by its class name among the
    // visible top-level widgets.
    for (auto* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible()) {
            label = w;
        }
    }
    ASSERT_NE(label, nullptr);
    const QImage shot = label->grab().toImage();
    // Three pixels from the left at half height is meant to hit the background beside the text, as
    // a pixel on a letter would give the text's colour.
    const QColor background = shot.pixelColor(3, shot.height() / 2);
    const QColor expected = AppColorsContext::colors(h.pane).surfaceLight;
    EXPECT_LE(std::abs(background.lightness() - expected.lightness()), 20)
        << background.name().toStdString() << " vs " << expected.name().toStdString();

    // The press hides it; the held pointer moving over the grip does not bring it back.
    h.pressGrip();
    EXPECT_FALSE(tip->isShown());
    h.advance(BlockDragHandle::kHoldMs);
    ASSERT_TRUE(handle->isDragging());
    // Each round waits a full second, the same wait that brought the tooltip up before the press,
    // so a tooltip restarted by a hover move would have time to show.
    for (int i = 0; i < 4; ++i) {
        hoverAt(centre + QPoint(0, i));
        h.advance(1000);
        EXPECT_FALSE(tip->isShown());
    }
    QMouseEvent release(QEvent::MouseButtonRelease, centre, handle->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    h.settle([] { return true; });
}

TEST(BlockDragTest, ThePreviewShowsTheDraggedBlocksText)
{
    IndicatorHarness h;
    h.openDocument(
        page(std::vector<Json>({block("heading", "WWWWWWWW", Json::array(), Json{{"level", 1}}),
                                block("paragraph", "B")})));
    h.caretAt({0}, 0);
    auto* handle = h.overlay().dragHandle();
    const QPoint start = h.pressGrip();
    h.advance(BlockDragHandle::kHoldMs);
    ASSERT_TRUE(handle->isDragging());
    auto* preview = scrivlet::OverlayHost::of(h.window.get())
                        ->findChild<QWidget*>(QStringLiteral("blockDragPreview"));
    ASSERT_NE(preview, nullptr);
    // In the window: the preview's box is the dark surface, and the heading's letters stand out
    // from it in the upper part, where the fade is lightest.
    const QImage shot = h.window->grab().toImage();
    const QRect box(preview->mapTo(h.window.get(), QPoint(0, 0)), preview->size());
    const AppColors& colors = AppColorsContext::colors(h.pane);
    const int dark = colors.editorBackground.lightness();
    // Sampled near the right end of the box, away from the short heading at the left, so the pixel
    // shows the surface and not a letter.
    EXPECT_LE(std::abs(shot.pixelColor(box.right() - 30, box.top() + 8).lightness() - dark), 30);
    int ink = 0;
    for (int y = box.top(); y < box.center().y(); ++y) {
        for (int x = box.left(); x < box.center().x(); ++x) {
            // Counts pixels in the upper left quarter that are at least 121 lightness steps above
            // the background. More than 40 are required, so a few stray bright pixels do not pass
            // for text.
            if (shot.pixelColor(x, y).lightness() > dark + 120) {
                ++ink;
            }
        }
    }
    EXPECT_GT(ink, 40);
    h.shoot(QStringLiteral("block_drag_preview"));
    QMouseEvent release(QEvent::MouseButtonRelease, start, handle->mapToGlobal(start),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    h.settle([] { return true; });
}

// A heading without a level is named Heading 1. Types without a name of their own show the type
// string with underscores turned into spaces, so custom_kind reads custom kind. The label is
// worked out from the node alone, with no pane open.
TEST(BlockDragTest, MenuHeaderNamesTheBlockType)
{
    struct Case {
        Json node;
        QString header;
    } cases[] = {
        {block("paragraph", "p"), QStringLiteral("Paragraph")},
        {block("heading", "h"), QStringLiteral("Heading 1")},
        {block("heading", "h", Json::array(), Json{{"level", 3}}), QStringLiteral("Heading 3")},
        {block("bulleted_list", "b"), QStringLiteral("Bulleted list")},
        {block("todo_list", "t"), QStringLiteral("Todo list")},
        {block("code", "c"), QStringLiteral("Code block")},
        {Json{{"type", "divider"}}, QStringLiteral("divider")},
        {Json{{"type", "custom_kind"}}, QStringLiteral("custom kind")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(ActiveBlockIndicatorOverlay::blockTypeLabel(*scrivlet::Node::fromJson(c.node)),
                  c.header);
    }
}

TEST(BlockDragTest, MenuDuplicatesAndDeletesTheBlock)
{
    IndicatorHarness h;
    h.openDocument(page(std::vector<Json>(
        {block("heading", "Title", Json::array(), Json{{"level", 2}}), block("paragraph", "B")})));
    h.caretAt({0}, 0);
    h.tapHandle();
    EXPECT_EQ(h.menuLabels(), (QStringList{"Heading 2", "Duplicate", "Delete"}));
    // Kept before duplicating, to tell the two equal headings apart: the original must keep its id
    // at {0}, and the copy at {1} must have a new one.
    const QString originalId = h.pane->editorState()->getNodeAtPath({0})->id();
    for (auto* row : h.menu()->rows()) {
        if (row->label() == u"Duplicate") {
            QTest::mouseClick(row, Qt::LeftButton);
        }
    }
    h.settle([] { return true; });
    EXPECT_EQ(h.topLevel(), (QStringList{"Title", "Title", "B"}));
    const auto copy = h.pane->editorState()->getNodeAtPath({1});
    EXPECT_EQ(copy->type(), QStringLiteral("heading"));
    EXPECT_NE(copy->id(), originalId);
    EXPECT_EQ(h.pane->editorState()->getNodeAtPath({0})->id(), originalId);

    // The copy has pushed B from {1} to {2}, so this is the block that Delete has to remove.
    h.caretAt({2}, 0);
    h.tapHandle();
    for (auto* row : h.menu()->rows()) {
        if (row->label() == u"Delete") {
            QTest::mouseClick(row, Qt::LeftButton);
        }
    }
    h.settle([] { return true; });
    EXPECT_EQ(h.topLevel(), (QStringList{"Title", "Title"}));
}

TEST(BlockDragTest, TableMenuConvertsBetweenTableAndDataGrid)
{
    IndicatorHarness h;
    const auto table = varnel::test::tableNode({{"a", "b"}, {"c", "d"}});
    h.openDocument(page(std::vector<Json>({block("paragraph", "A"), table->toJson()})));
    const auto live = h.pane->editorState()->getNodeAtPath({1});
    // The caret goes into the first block of the first cell, with the path read from the live
    // node. The active block must still be the table at {1}, since the menu is built for that
    // block.
    h.caretAt(live->children().at(0)->children().at(0)->path(), 0);
    ASSERT_EQ(h.overlay().activePath(), std::optional<Path>(Path{1}));
    // A label that is not in the menu clicks nothing, and the checks after the call then fail.
    const auto choose = [&](const QString& label) {
        for (auto* row : h.menu()->rows()) {
            if (row->label() == label) {
                QTest::mouseClick(row, Qt::LeftButton);
            }
        }
        h.settle([] { return true; });
    };
    h.tapHandle();
    EXPECT_EQ(h.menuLabels(), (QStringList{"Table", "Convert to datagrid", "Duplicate", "Delete"}));
    choose(QStringLiteral("Convert to datagrid"));
    EXPECT_TRUE(tableNodeIsDataGrid(*h.pane->editorState()->getNodeAtPath({1})));
    // The node is fetched again by path, because the conversion may have replaced the one read
    // earlier. The header stays Table for a data grid; only the conversion entry changes to the
    // opposite direction.
    h.caretAt(h.pane->editorState()->getNodeAtPath({1})->children().at(0)->children().at(0)->path(),
              0);
    h.tapHandle();
    EXPECT_EQ(h.menuLabels(),
              (QStringList{"Table", "Convert to plain table", "Duplicate", "Delete"}));
}
