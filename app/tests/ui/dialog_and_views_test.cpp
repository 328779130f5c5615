/*
 * Drives the dialogs, the loading view, the seed screen, the page stack and the gallery as real
 * widgets, mostly by clicking them and reading back their state. Dialog tests share one shape: a
 * coroutine awaits the dialog and stores its answer in a local, settleEvents() lets it open, an
 * input or a deletion ends it, and a second settleEvents() lets the waiting coroutine run on.
 * Tests that open overlays switch overlay animations off first, so that opening and closing take
 * no animation time. Painting is checked on grabbed or rendered images.
 */
#include "core/theme/app_colors_context.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/page_stack.h"
#include "features/auth/presentation/reveal_seed_screen.h"
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"
#include "gallery/gallery_window.h"
#include "screenshot.h"

#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include "test_app.h"

#include <gtest/gtest.h>

namespace varnel {

namespace {

const QStringList kWords = {"abandon", "ability",  "able",   "about", "above",  "absent",
                            "absorb",  "abstract", "absurd", "abuse", "access", "accident"};

// The window a dialog opens over: 800 × 600, themed and shown.
struct DialogWindow : QWidget {
    explicit DialogWindow(const AppThemeData& theme = AppTheme::lightTheme())
    {
        resize(800, 600);
        AppColorsContext::attach(this, theme);
        show();
    }
};

} // namespace

// A confirm dialog has three outcomes: true for the confirm button, false for cancel, and no value
// when it is dismissed by an outside click or Escape. Callers can therefore tell a refusal from a
// dialog that was merely closed.
TEST(ConfirmDialog, ConfirmCancelAndDismiss)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    enum class Act { confirm, cancel, outside, escape };
    struct Case {
        const char* name;
        Act act;
        std::optional<bool> expected;
    };
    const Case cases[] = {{"confirm", Act::confirm, true},
                          {"cancel", Act::cancel, false},
                          {"click outside", Act::outside, std::nullopt},
                          {"escape", Act::escape, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWindow window;
        // Two levels: the outer optional is empty until the coroutine has resumed and stored
        // something, the inner one is the dialog's answer. After Escape the outer one is set and
        // holds an empty inner one.
        std::optional<std::optional<bool>> result;
        // The lambda has a name because its coroutine reaches window and result through the lambda
        // object; a temporary would be gone by the time co_await resumes.
        auto run = [&]() -> QCoro::Task<void> {
            const auto r = co_await showConfirmDialog(
                &window, QStringLiteral("Delete"), QStringLiteral("It goes."),
                AppIcons::deleteOutline, QStringLiteral("Delete Folder"));
            result = r;
        };
        auto task = run();
        settleEvents();
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), 360);
        switch (c.act) {
        case Act::confirm:
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            break;
        case Act::cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Act::outside:
            // The click is sent to the overlay entry itself, five pixels in from its corner, so
            // the dialog inside does not receive it.
            QTest::mouseClick(scrivlet::OverlayHost::find(&window)->topEntry(), Qt::LeftButton, {},
                              QPoint(5, 5));
            break;
        case Act::escape:
            // Sent to whichever widget holds the focus, so this case also depends on the dialog
            // having taken the focus when it opened.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
        settleEvents();
        // An unset result means the caller was left waiting; stopping here also keeps the next
        // line from dereferencing an empty optional.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(scrivlet::OverlayHost::find(&window)->count(), 0);
    }
}

// The window's event loop runs the overlay's deferred deletion of a finished dialog before the
// dialog's queued "finished" reaches the waiting caller; a dialog can also be deleted outright
// (its window closing). Either way the caller must wake up once, with the dialog's answer.
TEST(OverlayDialogs, CallerWakesWhenTheDialogIsDeletedFirst)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    enum class Kind { confirm, folderConflict, modal };
    struct Case {
        const char* name;
        Kind kind;
        bool deleteOutright;
        QString expected;
    };
    // Each kind is ended twice, once by an answer and once by deletion without one. The first two
    // kinds report "none" when deleted; the modal rows take no value from execModalDialog(), so
    // both expect "done", which shows only that the caller went on.
    const Case cases[] = {
        {"confirm, then the host deletes it", Kind::confirm, false, "true"},
        {"confirm dialog deleted outright", Kind::confirm, true, "none"},
        {"keep local, then the host deletes it", Kind::folderConflict, false, "keepLocal"},
        {"folder conflict dialog deleted outright", Kind::folderConflict, true, "none"},
        {"modal dialog finished, then deleted", Kind::modal, false, "done"},
        {"modal dialog deleted outright", Kind::modal, true, "done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWindow window;
        std::optional<QString> answer;
        auto run = [&]() -> QCoro::Task<void> {
            switch (c.kind) {
            case Kind::confirm: {
                const auto r = co_await showConfirmDialog(
                    &window, QStringLiteral("Delete"), QStringLiteral("It goes."),
                    AppIcons::deleteOutline, QStringLiteral("Delete Note"));
                answer = r ? QString(*r ? "true" : "false") : QStringLiteral("none");
                break;
            }
            case Kind::folderConflict: {
                FolderEntity local{.id = QStringLiteral("f1"), .name = QStringLiteral("Local")};
                FolderConflictSides sides{.local = local,
                                          .server = local.copyWith({.name = QStringLiteral("S")}),
                                          .localParentLabel = QStringLiteral("Root"),
                                          .serverParentLabel = QStringLiteral("Root")};
                const auto r = co_await showFolderConflictDialog(&window, sides);
                answer = !r ? QStringLiteral("none")
                            : QString(*r == FolderConflictChoice::keepLocal ? "keepLocal"
                                                                            : "keepServer");
                break;
            }
            case Kind::modal:
                co_await execModalDialog(&window, new ModalDialog(300), true);
                answer = QStringLiteral("done");
                break;
            }
        };
        auto task = run();
        settleEvents();
        auto* host = scrivlet::OverlayHost::find(&window);
        ASSERT_NE(host, nullptr);
        QWidget* dialog = nullptr;
        switch (c.kind) {
        case Kind::confirm:
            dialog = host->findChild<ConfirmDialog*>();
            break;
        case Kind::folderConflict:
            dialog = host->findChild<FolderConflictDialog*>();
            break;
        case Kind::modal:
            dialog = host->findChild<ModalDialog*>();
            break;
        }
        ASSERT_NE(dialog, nullptr);
        // Deleting the dialog directly gives it no chance to be answered first, so the caller must
        // be woken by the destruction itself.
        if (c.deleteOutright) {
            delete dialog;
        } else {
            // Here the dialog is answered first, and then only the pending DeferredDelete events
            // are delivered. Other posted events stay queued, so the dialog is destroyed between
            // its answer and the caller's wake-up; a plain settleEvents() would not force that
            // order.
            switch (c.kind) {
            case Kind::confirm:
                QTest::mouseClick(static_cast<ConfirmDialog*>(dialog)->confirmButton(),
                                  Qt::LeftButton);
                break;
            case Kind::folderConflict:
                QTest::mouseClick(static_cast<FolderConflictDialog*>(dialog)->keepLocalButton(),
                                  Qt::LeftButton);
                break;
            case Kind::modal:
                static_cast<ModalDialog*>(dialog)->finish();
                break;
            }
            // What the window's loop does first: the overlay entry, and the dialog in it, go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settleEvents();
        EXPECT_EQ(answer, std::optional<QString>(c.expected));
        EXPECT_TRUE(task.isReady());
    }
}

TEST(ConfirmDialog, LongMessageWrapsAndButtonsUseTheErrorColour)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    // Both themes are needed because the expected error colour differs: FF4444 on dark and CC2222
    // on light.
    for (auto b : {Brightness::dark, Brightness::light}) {
        DialogWindow window(AppTheme::forBrightness(b));
        // The sentence is 38 characters with its final space, so eight copies give 304: enough to
        // need several lines at a fixed width of 360 and push the height above 300.
        auto task = showConfirmDialog(
            &window, QStringLiteral("Reset This Device"),
            QString(QStringLiteral("Every note on this device is removed. ")).repeated(8),
            AppIcons::warningAmber, QStringLiteral("Reset?"));
        settleEvents();
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), 360);
        EXPECT_GT(dialog->height(), 300);
        EXPECT_EQ(dialog->confirmButton()->width(), 360 - 56);
        EXPECT_EQ(dialog->cancelButton()->width(), 360 - 56);
        const QImage img = dialog->confirmButton()->grab().toImage();
        const QColor expected =
            b == Brightness::dark ? QColor(0xFF, 0x44, 0x44) : QColor(0xCC, 0x22, 0x22);
        // Sampled six pixels from the left at half height, where the button shows its fill and not
        // the label.
        EXPECT_EQ(img.pixelColor(6, img.height() / 2).rgb(), expected.rgb());
        // Ends the dialog while the window still exists, so the task held above completes before
        // both go out of scope.
        dialog->finish(std::nullopt);
        settleEvents();
    }
}

TEST(DecryptingView, ShufflesTwelveCharactersAndStopsWhenRemoved)
{
    QWidget window;
    AppColorsContext::attach(&window, AppTheme::darkTheme());
    auto* view = new DecryptingView(QStringLiteral("Securely Loading"), &window);
    for (int i = 0; i < 200; ++i) {
        const QString s = view->getRandomString();
        ASSERT_EQ(s.size(), 12);
        for (QChar ch : s) {
            ASSERT_TRUE(DecryptingView::kAlphabet.contains(ch)) << s.toStdString();
        }
    }
    EXPECT_FALSE(view->isAnimating());
    window.show();
    EXPECT_TRUE(view->shuffleTimer()->isActive());
    EXPECT_EQ(view->shuffleTimer()->interval(), 80);
    EXPECT_EQ(view->pulse()->duration(), 2000);
    EXPECT_EQ(view->fade()->duration(), 800);
    // Times are set by hand, so the check does not depend on the clock. A quarter and three
    // quarters of the 2000 ms cycle both give 0.5: the pulse climbs in one half and comes back
    // down in the other.
    view->pulse()->setCurrentTime(500);
    EXPECT_NEAR(view->pulse()->currentValue().toDouble(), 0.5, 1e-6);
    view->pulse()->setCurrentTime(1500);
    EXPECT_NEAR(view->pulse()->currentValue().toDouble(), 0.5, 1e-6);
    // QPointer turns null when its object is destroyed, so after the delete it tells that the
    // timer went with the view.
    QPointer<QTimer> timer = view->shuffleTimer();
    view->hide();
    EXPECT_FALSE(view->isAnimating());
    delete view;
    EXPECT_TRUE(timer.isNull());
}

// An animation step repaints the band of the view alone: whatever the glow, the fade and the
// characters are, the view draws nothing outside it.
TEST(DecryptingView, DrawsNothingOutsideTheBandItsAnimationsRepaint)
{
    for (const QSize size : {QSize(900, 700), QSize(320, 220), QSize(200, 120)}) {
        QWidget window;
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        auto* view = new DecryptingView(QStringLiteral("Securely Loading"), &window);
        view->resize(size);
        const QRect band = view->animatedBand();
        if (size.height() == 700) {
            EXPECT_LT(band.height(), 300); // an animation step repaints under half of it
        }
        // Start, middle and end of the 800 ms fade meet the start, quarter and half of the 2000 ms
        // pulse: nine states for each size.
        for (const int pulseAt : {0, 500, 1000}) {
            for (const int fadeAt : {0, 400, 800}) {
                view->pulse()->setCurrentTime(pulseAt);
                view->fade()->setCurrentTime(fadeAt);
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                // DrawChildren alone leaves out DrawWindowBackground, which would fill the whole
                // image. With a transparent start, a pixel with non-zero alpha is then one the
                // view drew.
                view->render(&image, {}, {}, QWidget::DrawChildren);
                int inside = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        if (qAlpha(image.pixel(x, y)) == 0) {
                            continue;
                        }
                        ASSERT_TRUE(band.contains(x, y))
                            << size.width() << "x" << size.height() << " pulse " << pulseAt
                            << " fade " << fadeAt << " at " << x << "," << y;
                        ++inside;
                    }
                }
                // Without this the test would also pass for a view that draws nothing at all. It
                // holds even at fade time 0.
                EXPECT_GT(inside, 0);
            }
        }
    }
}
TEST(RevealSeedScreen, ColumnRule)
{
    struct Case {
        double width;
        int columns;
    };
    // The widths sit on both sides of each step: 249/250 for two columns, 449/450 for three,
    // 499/500 for four. Three columns hold only for the 50 pixels from 450 to 499.
    const Case cases[] = {{200, 1}, {249, 1}, {250, 2}, {400, 2}, {449, 2},
                          {450, 3}, {480, 3}, {499, 3}, {500, 4}, {1200, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(RevealSeedScreen::columnsForWidth(c.width), c.columns);
    }
    RevealSeedScreen screen(kWords);
    AppColorsContext::attach(&screen, AppTheme::darkTheme());
    // The screen is not shown, so Qt holds its resize event back; columnCount() has to be right
    // without one. 400 falls in the two-column range.
    screen.resize(400, 700);
    EXPECT_EQ(screen.columnCount(), 2);
}

TEST(RevealSeedScreen, CoverRevealAndHide)
{
    QWidget window;
    window.resize(700, 700);
    AppColorsContext::attach(&window, AppTheme::darkTheme());
    auto* stack = new PageStack(&window);
    stack->resize(window.size());
    stack->setFirstPage(new QLabel(QStringLiteral("settings"), stack));
    auto* screen = new RevealSeedScreen(kWords);
    stack->push(screen);
    window.show();
    settleEvents();

    EXPECT_FALSE(screen->revealed());
    EXPECT_FALSE(screen->hideButton()->isVisible());
    // The mask is six bullets for "abandon" (7 letters) and for "accident" (8) alike, so a covered
    // cell does not give away the word's length.
    EXPECT_EQ(screen->cellText(0), QStringLiteral("1. ••••••"));
    auto* cover = screen->findChild<QWidget*>(QStringLiteral("seedCover"));
    ASSERT_TRUE(cover && cover->isVisible());

    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
    EXPECT_TRUE(screen->revealed());
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(screen->hideButton()->isVisible());
    EXPECT_EQ(screen->cellText(11), QStringLiteral("12. accident"));

    QTest::mouseClick(screen->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->revealed());
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(screen->cellText(11), QStringLiteral("12. ••••••"));
    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
    EXPECT_TRUE(screen->revealed());

    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    EXPECT_EQ(stack->count(), 1);
}

TEST(PageStack, PopToFirstClosesOverlays)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    QWidget window;
    window.resize(600, 400);
    AppColorsContext::attach(&window, AppTheme::darkTheme());
    auto* stack = new PageStack(&window);
    stack->setFirstPage(new QWidget);
    // Two more pages, so that popToFirst() has to remove more than the top one: three pages become
    // one.
    stack->push(new QWidget);
    stack->push(new QWidget);
    window.show();
    std::optional<std::optional<bool>> result;
    auto run = [&]() -> QCoro::Task<void> {
        // The dialog is opened from the top page, but its entry is counted on the window's host,
        // so the later count of 0 shows that leaving the page takes the overlay with it.
        const auto r = co_await showConfirmDialog(stack->currentPage(), QStringLiteral("Disable"),
                                                  QStringLiteral("m"), AppIcons::lockOutline,
                                                  QStringLiteral("Disable PIN unlock?"));
        result = r;
    };
    auto task = run();
    settleEvents();
    EXPECT_EQ(scrivlet::OverlayHost::find(&window)->count(), 1);
    stack->popToFirst();
    settleEvents();
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(scrivlet::OverlayHost::find(&window)->count(), 0);
    ASSERT_TRUE(result.has_value());
    // Closed by navigation, the dialog answers with no value, as after an outside click, not with
    // the false of its cancel button.
    EXPECT_FALSE(result->has_value());
}

TEST(Gallery, ScreenshotsOfEverySceneInBothThemes)
{
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    for (auto b : {Brightness::dark, Brightness::light}) {
        GalleryWindow window(b);
        window.resize(1000, 700);
        window.show();
        for (const auto& [scene, name] : GalleryWindow::scenes()) {
            window.showScene(scene);
            window.settle();
            const QString file =
                test::saveScreenshot(&window, QStringLiteral("gallery_") + name +
                                                  (b == Brightness::dark ? "_dark" : "_light"));
            ASSERT_FALSE(file.isEmpty()) << name.toStdString();
            // Only a floor on the file size; the picture itself is not compared with a reference
            // here.
            EXPECT_GT(QFileInfo(file).size(), 1000);
        }
    }
}

} // namespace varnel
