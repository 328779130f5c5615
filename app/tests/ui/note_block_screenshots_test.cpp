/*
 * Lays out the sample picture and code pages, once per theme, checks their block views and saves a
 * PNG of each. Views are looked up through the editor service from the document's nodes, so they
 * come in document order. Each page has a window of its own, and its checks run after a layout
 * flush and, for pictures, after loading has settled.
 */
#include "core/theme/app_colors_context.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"
#include "gallery/note_block_samples_page.h"
#include "screenshot.h"
#include "service/editor_service.h"
#include "test_app.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {

namespace {

// Walks the top-level blocks only, so nested ones are not found. The cast yields null both for a
// node without a view and for a view of another type, and both are skipped, so an index into the
// result counts matching blocks, not document positions.
template <class View> std::vector<View*> viewsOf(NoteBlockSamplesPage& page)
{
    std::vector<View*> views;
    auto& service = scrivlet::EditorService::of(page.editorState());
    for (const auto& node : page.editorState().document().root()->children())
        if (auto* view = dynamic_cast<View*>(service.viewOf(node.get())))
            views.push_back(view);
    return views;
}

} // namespace

// The gallery's note-editor pages in both themes: pictures left, centred, right, selected,
// loading and failed; code in six languages. The PNGs land in the build's screenshots folder.
TEST(NoteBlockScreenshots, PicturesAndCodeInBothThemes)
{
    for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
        const QString theme =
            brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());
        {
            QWidget window;
            window.resize(900, 1450);
            AppColorsContext::attach(&window, AppTheme::forBrightness(brightness));
            // The window is the parent, so it deletes the page when the block ends.
            auto* page = new NoteBlockSamplesPage(NoteBlockSamplesPage::imageSamples(), &window);
            page->setGeometry(window.rect());
            page->selectBlock(NoteBlockSamplesPage::selectedImageSample);
            window.show();
            page->editor()->flushLayout();
            const auto images = viewsOf<VarnelImageBlockComponentWidget>(*page);
            // A wrong count ends the test here, because the checks below index up to images[5].
            ASSERT_EQ(images.size(), 6u);
            // All but the "pending" sample settle; the vault one decodes on another thread.
            ASSERT_TRUE(test::waitUntil([&] {
                // Each comparison adds 0 or 1 and a failed picture counts as settled, so six views
                // with one still loading give 5.
                int settled = 0;
                for (auto* view : images)
                    settled +=
                        view->image()->loadState() != FixedResizableImage::LoadState::loading;
                return settled == 5;
            }));
            page->editor()->flushLayout();
            page->editor()->flushLayout();
            EXPECT_TRUE(images[3]->inSelection());
            EXPECT_EQ(images[5]->image()->loadState(), FixedResizableImage::LoadState::failed);
            EXPECT_FALSE(
                test::saveScreenshot(&window, QStringLiteral("note_images_") + theme).isEmpty());
        }
        {
            QWidget window;
            window.resize(900, 1750);
            AppColorsContext::attach(&window, AppTheme::forBrightness(brightness));
            auto* page = new NoteBlockSamplesPage(NoteBlockSamplesPage::codeSamples(), &window);
            page->setGeometry(window.rect());
            window.show();
            page->editor()->flushLayout();
            const auto blocks = viewsOf<CodeBlockComponentWidget>(*page);
            ASSERT_EQ(blocks.size(), 6u);
            // Nothing is waited for here: each block must have been coloured by the time the flush
            // returns.
            for (auto* block : blocks)
                EXPECT_GE(block->colouringCount(), 1);
            EXPECT_FALSE(
                test::saveScreenshot(&window, QStringLiteral("note_code_") + theme).isEmpty());
        }
    }
}

} // namespace varnel
