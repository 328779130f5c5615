/*
 * Covers the way an image gets into a document: an address is typed or a file picked in the menu,
 * the menu hands the text to a callback, and the callback inserts an image node at the caret. The
 * file picker, the image reader and the focus counter are process-wide, so helpers install
 * replacements for the length of a scope, and tests reset the counter before they read it. Helpers
 * that editors or menus depend on are declared before them, so that they are destroyed after them.
 */
#include "editor/block_component/image/insert_image.h"
#include "editor_test_fixture.h"
#include "event_wait.h"
#include "extensions/blocks/image_node.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/slash/selection_menu_item.h"
#include "infra/pure/file_picker.h"
#include "infra/qt/desktop_services.h"
#include "infra/qt/image_source_reader.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/selection_menu.h"
#include "list_and_overlay/upload_image_menu.h"
#include "theme_palette.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPromise>
#include <QScopeGuard>
#include <QTest>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Answers every pick with `paths` (empty: cancelled).
class FakeFilePicker : public FilePicker
{
public:
    // Remembers the picker in use and takes its place; the destructor puts the old one back.
    // Instances may therefore be nested, but must end in reverse order.
    explicit FakeFilePicker(QStringList paths)
        : paths(std::move(paths)), m_previous(&FilePicker::current())
    {
        FilePicker::setCurrent(this);
    }
    ~FakeFilePicker() override { FilePicker::setCurrent(m_previous); }
    // The future is finished before it is returned. The menu may still take the answer through the
    // event loop, so tests process events after the click.
    QFuture<FilePickerResult> pickFiles() override
    {
        ++picks;
        QPromise<FilePickerResult> promise;
        promise.start();
        promise.addResult(FilePickerResult{paths});
        promise.finish();
        return promise.future();
    }
    QStringList paths;
    int picks = 0;

private:
    FilePicker* m_previous;
};

// The callbacks write into the two lists through `this`, so the menu is declared last: the lists
// exist before it and outlive it. Enter in the address field reaches `submitted`, and the Upload
// button reaches `uploaded`.
struct MenuFixture {
    MenuFixture()
        : menu(
              300, [this](const QString& url) { submitted.push_back(url); },
              [this](const QString& url) { uploaded.push_back(url); })
    {
        menu.show();
    }
    QStringList submitted;
    QStringList uploaded;
    UploadImageMenu menu;
};

// Pictures of inserted images never load: no test touches the network or the disk.
class SilentImageSourceReader : public ImageSourceReader
{
public:
    // Installs itself for the whole process and clears the entry when it goes, so it must be
    // declared before the editor that shows the images.
    SilentImageSourceReader() { ImageSourceReader::setCurrent(this); }
    ~SilentImageSourceReader() override { ImageSourceReader::setCurrent(nullptr); }
    // None of the callbacks is called, neither for success nor for failure, so an image stays in
    // its loading state.
    void fetch(const QUrl&, QObject*, ImageSourceCallbacks) override {}
    void readFile(const QString&, QObject*, ImageSourceCallbacks) override {}
    void decode(QByteArray, QObject*, ImageSourceCallbacks) override {}
};

// Records how often the image menu closes the slash menu it was opened from.
class CountingMenu : public SelectionMenuService
{
public:
    void show() override {}
    void dismiss() override { ++dismissed; }
    int dismissed = 0;
};

QString paragraphText(const NodePtr& node)
{
    // A missing node or one without text gives an empty string, so a comparison fails cleanly and
    // does not crash.
    return node && node->delta() ? node->delta()->toPlainText() : QString();
}

} // namespace

TEST(UploadImageMenu, ValidatesWebAddressesOnly)
{
    struct Case {
        QString text;
        bool valid;
    };
    // The scheme may be left out and its case does not matter, but just web and ftp addresses
    // pass. The host needs a dot and may not contain an underscore. The last address has 20 + 2100
    // characters and fails for its length alone, since its short form is valid.
    const Case cases[] = {
        {"", false},
        {"abc", false},
        {"example.com", true},
        {"https://example.com/a.png", true},
        {"HTTP://EXAMPLE.COM/A.PNG", true},
        {"ftp://files.example.org/p.jpg", true},
        {"http://localhost/a.png", false},
        {"http://my_host.example.com", false},
        {"mailto:someone@example.com", false},
        {"file:///tmp/a.png", false},
        {"custom://thing", false},
        {"https://example.com/" + QString(2100, 'a'), false},
    };
    for (const auto& c : cases) {
        // Cuts the very long address down for the failure message.
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(UploadImageMenu::_validateUrl(c.text), c.valid);
    }
}

TEST(UploadImageMenu, InvalidAddressShowsIncorrectLinkUntilASubmitSucceeds)
{
    MenuFixture f;
    f.menu.selectTab(1);
    EXPECT_FALSE(f.menu.showsInvalidLink());

    // Upload with an empty field and no file.
    QTest::mouseClick(f.menu.uploadButton(1), Qt::LeftButton);
    // The error line also appears for an empty field, not just for a malformed address.
    EXPECT_TRUE(f.menu.showsInvalidLink());
    EXPECT_FALSE(f.menu.isUrlValid());

    // Enter with a word without a top-level domain.
    f.menu.urlField()->setText(QStringLiteral("picture"));
    QTest::keyClick(f.menu.urlField(), Qt::Key_Return);
    EXPECT_TRUE(f.menu.showsInvalidLink());
    // A refused address must not reach either callback.
    EXPECT_TRUE(f.submitted.isEmpty());
    EXPECT_TRUE(f.uploaded.isEmpty());

    // Correcting the text does not clear the line; Enter with a valid address submits it.
    f.menu.urlField()->setText(QStringLiteral("example.com/p.png"));
    EXPECT_TRUE(f.menu.showsInvalidLink());
    QTest::keyClick(f.menu.urlField(), Qt::Key_Return);
    EXPECT_EQ(f.submitted, QStringList{"example.com/p.png"});
    EXPECT_TRUE(f.uploaded.isEmpty());

    QTest::mouseClick(f.menu.uploadButton(1), Qt::LeftButton);
    // Upload sends the same address as Enter, but through its own callback, so callers can treat
    // the two differently.
    EXPECT_EQ(f.uploaded, QStringList{"example.com/p.png"});

    QTest::mouseClick(f.menu.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(f.menu.urlField()->text().isEmpty());
}

TEST(UploadImageMenu, PickedFileWinsOverTheAddress)
{
    {
        // The inner scope removes this picker before the next one is installed.
        FakeFilePicker cancelled(QStringList{});
        MenuFixture f;
        QTest::mouseClick(f.menu.pickArea(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(cancelled.picks, 1);
        // A cancelled dialog answers with an empty list, which must leave no path behind.
        EXPECT_FALSE(f.menu.localImagePath());
        QTest::mouseClick(f.menu.uploadButton(0), Qt::LeftButton);
        EXPECT_TRUE(f.uploaded.isEmpty());
        // With neither a file nor an address, Upload fails in the same way as on the address page.
        EXPECT_TRUE(f.menu.showsInvalidLink());
    }
    FakeFilePicker picker(QStringList{QStringLiteral("/pictures/cat.png")});
    MenuFixture f;
    f.menu.urlField()->setText(QStringLiteral("https://example.com/dog.png"));
    QTest::mouseClick(f.menu.pickArea(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.menu.localImagePath());
    EXPECT_EQ(*f.menu.localImagePath(), "/pictures/cat.png");
    // Also from the URL page, showing another address.
    f.menu.selectTab(1);
    QTest::mouseClick(f.menu.uploadButton(1), Qt::LeftButton);
    // The picked file is sent even though the address field holds a valid address and its page is
    // showing.
    EXPECT_EQ(f.uploaded, QStringList{"/pictures/cat.png"});
}

TEST(UploadImageMenu, TabsSwitchByTappingAndMoveTheFieldFocus)
{
    QWidget window;
    window.resize(600, 400);
    auto* menu = new UploadImageMenu(300, {}, {}, &window);
    window.show();
    window.activateWindow();
    // A widget reports focus only while its window is active, so the focus checks below need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(menu->currentTab(), 0);
    QTest::mouseClick(menu->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(menu->currentTab(), 1);
    EXPECT_TRUE(menu->urlField()->hasFocus());
    QTest::mouseClick(menu->tabButton(0), Qt::LeftButton);
    EXPECT_EQ(menu->currentTab(), 0);
    EXPECT_FALSE(menu->urlField()->hasFocus());
}

TEST(InsertImage, ReplacesAnEmptyParagraphOrGoesAfterTheBlock)
{
    struct Case {
        const char* name;
        NodeList blocks;
        Path caret;
        std::vector<QString> types;
        Path imageAt;
        Path after;
    };
    // The caret ends in different places. When the empty paragraph is replaced, the image takes
    // index 1 and the caret moves on to the next block, index 2. When the image is put after a
    // block, the caret goes to the image itself. The empty heading shows that being empty is not
    // enough: only a paragraph is replaced.
    const Case cases[] = {
        {"empty paragraph replaced",
         {block("paragraph", "a"), block("paragraph", {}), block("paragraph", "b")},
         {1},
         {"paragraph", "image", "paragraph"},
         {1},
         {2}},
        {"after a paragraph with text",
         {block("paragraph", "a"), block("paragraph", "b")},
         {0},
         {"paragraph", "image", "paragraph"},
         {1},
         {1}},
        {"after a heading that is empty",
         {block("heading", {}, {{"level", 1}})},
         {0},
         {"heading", "image"},
         {1},
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the editor, which builds an image block that would otherwise start
        // loading the address.
        SilentImageSourceReader loader;
        EditorFixture f(c.blocks);
        f.state->updateSelectionWithReason(Selection::collapsed({c.caret, 0}),
                                           SelectionUpdateReason::uiEvent);
        insertImageNode(*f.state, QStringLiteral("https://example.com/a.png"));
        std::vector<QString> types;
        for (const auto& child : f.state->document().root()->children())
            types.push_back(child->type());
        EXPECT_EQ(types, c.types);
        const NodePtr image = f.node(c.imageAt);
        EXPECT_EQ(image->attributesRef().string("url"), "https://example.com/a.png");
        EXPECT_EQ(image->attributesRef().string("align"), "center");
        EXPECT_EQ(f.state->selection(), Selection::collapsed({c.after, 0}));
    }
}

TEST(InsertImage, NeedsACollapsedSelection)
{
    EditorFixture f({block("paragraph", "abc")});
    // There is no selection at all here, and the next attempt has a range of two characters. Both
    // must leave the document with its single block.
    insertImageNode(*f.state, QStringLiteral("example.com"));
    f.state->updateSelectionWithReason(Selection{{{0}, 0}, {{0}, 2}},
                                       SelectionUpdateReason::uiEvent);
    insertImageNode(*f.state, QStringLiteral("example.com"));
    EXPECT_EQ(f.state->document().root()->children().size(), 1u);
}

TEST(ShowImageMenu, InsertsThroughThePopupAndKeepsTheFocusCountBalanced)
{
    // Popups then open and close at once, with no animation to wait for.
    OverlayHost::setAnimationsEnabled(false);
    SilentImageSourceReader loader;
    EditorFixture f({block("paragraph", "hello"), block("paragraph", {})});
    f.state->updateSelectionWithReason(Selection::collapsed({{1}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    // The counter is shared by the whole process, so what earlier tests left in it is cleared.
    keepEditorFocusNotifier().reset();
    CountingMenu slash;

    // The first value is the distance from the top and the third the distance from the left, so
    // the popup belongs at x = 20, y = 40.
    auto entry =
        showImageMenu(f.editor.get(), OverlayPosition{40.0, {}, 20.0, {}}, *f.state, &slash);
    EXPECT_EQ(slash.dismissed, 1);
    // One open popup holds one count, which tells the editor to keep its selection while the
    // address field has the focus.
    EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
    auto* menu = qobject_cast<UploadImageMenu*>(entry.content());
    ASSERT_NE(menu, nullptr);
    // 30 percent of the 400 pixels the fixture uses by default.
    EXPECT_EQ(menu->width(), 120); // 30 percent of the window
    EXPECT_EQ(menu->mapTo(f.editor.get(), QPoint(0, 0)), QPoint(20, 40));

    menu->selectTab(1);
    menu->urlField()->setText(QStringLiteral("https://example.com/a.png"));
    QTest::keyClick(menu->urlField(), Qt::Key_Return);
    // The popup is removed by a deferred delete, and the checks on the host and the counter need
    // that to be done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    EXPECT_FALSE(entry.isShown());
    EXPECT_EQ(OverlayHost::of(f.editor.get())->count(), 0);
    // Still two blocks, because the empty paragraph was replaced and not followed by the image.
    ASSERT_EQ(f.state->document().root()->children().size(), 2u);
    const NodePtr image = f.node({1});
    EXPECT_EQ(image->type(), "image");
    EXPECT_EQ(image->attributesRef().string("url"), "https://example.com/a.png");
    EXPECT_EQ(paragraphText(f.node({0})), "hello");

    // An outside press closes the popup without inserting, lowering the count once.
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 5}),
                                       SelectionUpdateReason::uiEvent);
    auto second =
        showImageMenu(f.editor.get(), OverlayPosition{40.0, {}, 20.0, {}}, *f.state, nullptr);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
    // The point is near the lower right corner, while the popup begins at x = 20 and is 120 wide.
    // The click therefore lands on the entry around the menu.
    QTest::mouseClick(OverlayHost::of(f.editor.get())->topEntry(), Qt::LeftButton, {},
                      QPoint(390, 590));
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isShown());
    // Closing can be noticed in more than one way. The count must end at 0 and not fall below it.
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
    EXPECT_EQ(f.state->document().root()->children().size(), 2u);
}

TEST(ShowImageMenu, SlashItemHookOpensThePopupAtTheCaret)
{
    OverlayHost::setAnimationsEnabled(false);
    EditorFixture f({block("paragraph", "hello")});
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 5}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    keepEditorFocusNotifier().reset();
    const auto& items = standardSelectionMenuItems();
    // Found by its name, so the test does not depend on the order of the slash items.
    auto image = std::find_if(items.begin(), items.end(),
                              [](const auto& item) { return item.name() == "Image"; });
    ASSERT_NE(image, items.end());
    // Without a slash menu there is no position to take over, so the popup has to be placed from
    // the caret. That needs the selection and the layout made above.
    image->handler(*f.state, nullptr);
    auto* host = OverlayHost::of(f.editor.get());
    ASSERT_EQ(host->count(), 1);
    auto* menu = qobject_cast<UploadImageMenu*>(host->topEntry()->content());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
    // Below the caret line of the first block.
    EXPECT_GT(menu->mapTo(f.editor.get(), QPoint(0, 0)).y(), 5);
    QTest::keyClick(host->topEntry(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

TEST(ShowImageMenu, ScreenshotsInBothThemes)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    OverlayHost::setAnimationsEnabled(false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // At a width of 1000 the popup's 30 percent comes to the 300 pixels checked below.
        EditorFixture f(
            {block("paragraph", QStringLiteral("Insert an image below")), block("paragraph", {})},
            dark, 1000);
        // Popups are built unparented: the theme reaches them through the application palette.
        const QPalette previous = QApplication::palette();
        QApplication::setPalette(themePalette(dark));
        // The guard also runs when an assertion leaves the test early, so the dark palette cannot
        // leak into later tests.
        auto restore = qScopeGuard([&] { QApplication::setPalette(previous); });
        f.editor->resize(1000, 700);
        f.flush();
        keepEditorFocusNotifier().reset();
        for (const int tab : {0, 1}) {
            auto entry = showImageMenu(f.editor.get(), OverlayPosition{60.0, {}, 30.0, {}},
                                       *f.state, nullptr);
            auto* menu = qobject_cast<UploadImageMenu*>(entry.content());
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->size(), QSize(300, 240));
            menu->selectTab(tab);
            // The address page is pictured with its error line, which a rejected address brings
            // up.
            if (tab == 1) {
                menu->urlField()->setText(QStringLiteral("not a link"));
                QTest::keyClick(menu->urlField(), Qt::Key_Return);
            }
            f.flush();
            const QImage image = f.editor->grab().toImage();
            const QString name = QStringLiteral("/upload_image_menu_%1_%2.png")
                                     .arg(tab == 0 ? "upload" : "url", dark ? "dark" : "light");
            EXPECT_TRUE(image.save(dir + name));
            // The Upload button has the accent background.
            QPushButton* button = menu->uploadButton(tab);
            // Near the button's left edge, beside the label, so the pixel shows the background and
            // not a letter.
            const QPoint inButton = button->mapTo(f.editor.get(), QPoint(8, 18));
            EXPECT_EQ(image.pixelColor(inButton), QColor(0x00, 0xbc, 0xf0));
            entry.remove();
            // remove() is used here in place of a dismissal, so the count that showImageMenu()
            // raised is lowered by hand. Otherwise it would grow with each picture.
            keepEditorFocusNotifier().decrease();
            // Clears the old popup away before the next page is opened in the same editor.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST(ShowImageMenu, OpensWhereTheSlashMenuWas)
{
    OverlayHost::setAnimationsEnabled(false);
    EditorFixture f({block("paragraph", {})});
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    keepEditorFocusNotifier().reset();
    SelectionMenu slash(f.editor.get(), *f.state, {}, true);
    slash.calculateSelectionMenuOffset(QRectF(20, 20, 2, 18));
    // The left value is the caret's right edge, 20 + 2 = 22. The top value is 10 pixels below its
    // bottom edge, 20 + 18 + 10 = 48.
    ASSERT_EQ(slash.getPosition(), (OverlayPosition{48.0, {}, 22.0, {}}));
    showImageMenu(*f.state, &slash);
    auto* host = OverlayHost::of(f.editor.get());
    ASSERT_EQ(host->count(), 1);
    QWidget* menu = host->topEntry()->content();
    // The popup takes the slash menu's position as it is and does not work out one of its own from
    // the caret.
    EXPECT_EQ(menu->mapTo(f.editor.get(), QPoint(0, 0)), QPoint(22, 48));
    host->topEntry()->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A dismissal lowers the count itself, unlike the bare remove() of the screenshot test.
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

// The real image picker: a dialog that goes with its window before answering still answers, with
// nothing picked, instead of leaving its awaiter on a future without a result.
TEST(DesktopFilePicker, ADialogDeletedWithItsWindowAnswersNothingPicked)
{
    // Keeps the dialog a Qt widget that the test can find and delete, with no system dialog
    // involved.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    auto window = std::make_unique<QWidget>();
    window->show();
    QApplication::setActiveWindow(window.get());
    // The picker hangs its dialog on the active window. If activation failed, deleting the window
    // would not take the dialog with it.
    ASSERT_EQ(QApplication::activeWindow(), window.get());
    QFuture<FilePickerResult> picked = desktopFilePicker().pickFiles();
    ASSERT_NE(window->findChild<QFileDialog*>(), nullptr);
    // An open dialog has not answered yet, so the result checked below can come only from its
    // deletion.
    EXPECT_FALSE(picked.isFinished());
    // Deletes the dialog as a child of the window, without accepting or rejecting it.
    window.reset();
    ASSERT_TRUE(test::waitUntil([&] { return picked.isFinished(); }));
    // Checked before result() is called, since a future can finish without holding a result.
    ASSERT_EQ(picked.resultCount(), 1);
    EXPECT_TRUE(picked.result().paths.isEmpty());
}
