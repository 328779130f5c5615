// The real save and open dialogs (Qt's own, not the platform's, under the offscreen platform),
// driven through their file-name field and buttons as a person would.
#include "core/widgets/file_dialogs.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "settings_harness.h"
#include "test_app.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace varnel {
namespace {

// An empty value is a real answer, namely that the dialog was cancelled. The separate flag tells
// it apart from a dialog that is still open.
template <typename T> struct Answer {
    bool done = false;
    std::optional<T> value;
};

// A QCoro task starts running when it is called, so the dialog is already up when this returns to
// the test. The answer must outlive the task, and the flag is set last, so whoever sees it set can
// read the value.
template <typename T>
QCoro::Task<void> answerInto(QCoro::Task<std::optional<T>> task, Answer<T>* out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

class RealFileDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        // Drops any replacement set by another test, so that current() gives the real dialogs.
        FileDialogs::setCurrent(nullptr);
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The tests count the hold from zero, so one left behind by an earlier test stops the run
        // here instead of confusing the later checks.
        ASSERT_EQ(suppressAutoLockNotifier().value(), 0);
    }

    QTemporaryDir dir;
    QWidget window;
};

TEST_F(RealFileDialogsTest, SaveAnswersTheChosenPathOrNoneAndReleasesTheAutoLockHold)
{
    struct Case {
        const char* name;
        // No text means that the dialog is cancelled rather than accepted.
        std::optional<QString> typed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"chosen", dir.filePath("chosen.vx"), dir.filePath("chosen.vx")},
        {"cancelled", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<QString> got;
        auto running = answerInto(FileDialogs::current().saveFile(&window, "Save Varnel Export",
                                                                  "varnel_export.vx", {"vx"}),
                                  &got);
        auto* dialog = test::openFileDialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save Varnel Export");
        // The hold lasts as long as the dialog is open. It has to be released after a cancel as
        // well as after a choice.
        EXPECT_EQ(suppressAutoLockNotifier().value(), 1);
        test::answerFileDialog(dialog, c.typed);
        ASSERT_TRUE(test::waitUntil([&] { return got.done; }));
        EXPECT_EQ(got.value, c.expected);
        EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
        // The dialog does not stay behind.
        EXPECT_TRUE(test::waitUntil([&] { return !window.findChild<QFileDialog*>(); }));
    }
}

TEST_F(RealFileDialogsTest, OpenAnswersTheFileWithItsContentOrNone)
{
    const QString path = dir.filePath("export.vx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("VXEX-content");
    // Closing writes out the buffered bytes; the dialog's reader could otherwise find the file
    // still empty.
    file.close();
    struct Case {
        const char* name;
        std::optional<QString> typed;
        bool opened;
    };
    const Case cases[] = {
        {"chosen", path, true},
        {"cancelled", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<OpenedFile> got;
        auto running = answerInto(
            FileDialogs::current().openFile(&window, "Select Varnel Export", {"vx"}), &got);
        auto* dialog = test::openFileDialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(suppressAutoLockNotifier().value(), 1);
        test::answerFileDialog(dialog, c.typed);
        ASSERT_TRUE(test::waitUntil([&] { return got.done; }));
        // Stops on a mismatch, because the lines below dereference the value.
        ASSERT_EQ(got.value.has_value(), c.opened);
        if (c.opened) {
            EXPECT_EQ(got.value->path, path);
            EXPECT_EQ(got.value->bytes, "VXEX-content");
        }
        EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    }
}

// The window a dialog belongs to can go while it is open (the application quitting): the caller
// still wakes, with nothing chosen.
TEST_F(RealFileDialogsTest, ADialogDeletedWithItsWindowAnswersNone)
{
    auto owner = std::make_unique<QWidget>();
    owner->show();
    Answer<QString> got;
    auto running = answerInto(
        FileDialogs::current().saveFile(owner.get(), "Save Varnel Export", "x.vx", {"vx"}), &got);
    ASSERT_NE(owner->findChild<QFileDialog*>(), nullptr);
    // Deleting the window deletes the dialog as its child, without either button being pressed.
    // The waiting coroutine must still resume and give back its hold, or done would stay false and
    // the wait below would time out.
    owner.reset();
    ASSERT_TRUE(test::waitUntil([&] { return got.done; }));
    EXPECT_EQ(got.value, std::nullopt);
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
}

} // namespace
} // namespace varnel
