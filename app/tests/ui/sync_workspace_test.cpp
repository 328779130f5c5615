// Device A's workspace window on the real sync engine, with device B changing the same account
// through the loopback server: what a person sees of a conflict and how the window settles it.
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/editor_timers.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/editor/note_conflict_header.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"
#include "list_and_overlay/overlay_host.h"
#include "screenshot.h"
#include "sync_devices.h"
#include "test_app.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {
namespace {

/// A note whose document holds one paragraph.
QString paragraph(const QString& text)
{
    const scrivlet::Json document{
        {"document",
         {{"type", "page"},
          {"children",
           scrivlet::Json::array(
               {{{"type", "paragraph"},
                 {"data",
                  {{"delta", scrivlet::Json::array({{{"insert", text.toStdString()}}})}}}}})}}}};
    return QString::fromStdString(document.dump());
}

/// Device A's workspace screen in a themed window, on the editor's manual clock.
class DeviceWindow
{
public:
    explicit DeviceWindow(SyncDevice& device) : m_device(device)
    {
        AppFonts::load();
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        device.vault.container().overrideWithValue<scrivlet::TimerSource*>(
            editorTimerSourceProvider, &timers);
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new NotesListScreen(device.vault.container(), &window);
        layout->addWidget(screen);
        window.resize(1000, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(settle([this] { return tree().hasLoaded(); }));
    }
    ~DeviceWindow()
    {
        delete screen;
        // A pane closed while its load waited on the editor's clock ends that wait now.
        timers.advance(60000);
        VaultFixture::drainEvents();
    }

    /// Lets queued work, the editor's due timers, the databases and the server's answers run
    /// until `condition` holds, as the workspace harness does.
    bool settle(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            timers.advance(0);
            return condition();
        });
    }

    NotesListPanelState& tree() { return *screen->visibleTree()->state(); }
    NotesTreeList& list() { return *screen->visibleTree()->list(); }
    const SyncState& sync() { return m_device.state()->state(); }

    /// A person's tap on the footer: "Sync now".
    void syncNow()
    {
        QTest::mouseClick(screen->visibleTree()->footer(), Qt::LeftButton);
        EXPECT_TRUE(settle([this] { return sync().activity == SyncActivityStatus::idle; }));
    }

    void clickRow(const QString& id)
    {
        const int row = list().rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        QTest::mouseClick(&list(), Qt::LeftButton, {}, list().rowRect(row).center());
    }

    FolderConflictDialog* openFolderDialog()
    {
        auto* host = scrivlet::OverlayHost::find(&window);
        for (auto* dialog :
             host ? host->findChildren<FolderConflictDialog*>() : QList<FolderConflictDialog*>{}) {
            if (!dialog->result()->has_value()) {
                return dialog;
            }
        }
        return nullptr;
    }

    scrivlet::test::FakeTimerSource timers;
    QWidget window;
    NotesListScreen* screen = nullptr;

private:
    SyncDevice& m_device;
};

class SyncWorkspaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { pair = new SyncDevicePair(); }
    static void TearDownTestSuite()
    {
        delete pair;
        pair = nullptr;
    }
    void SetUp() override { pair->bringInStep(); }

    static SyncDevice& a() { return *pair->a; }
    static SyncDevice& b() { return *pair->b; }

    static inline SyncDevicePair* pair = nullptr;
};

TEST_F(SyncWorkspaceTest, ANoteConflictFromTheOtherDeviceIsSettledInThePane)
{
    const auto note = await(b().notes()->createNote("Plan", paragraph("agreed")));
    b().push();
    a().pull();
    NoteEntity server = b().note(note.id);
    server.contentJson = paragraph("server text");
    await(b().notes()->updateNote(server));
    b().push();
    NoteEntity local = a().note(note.id);
    local.contentJson = paragraph("local text");
    await(a().notes()->updateNote(local));

    DeviceWindow w(a());
    EXPECT_EQ(w.sync().conflictCount, 0);
    w.syncNow();
    ASSERT_TRUE(w.settle([&] { return w.sync().conflictCount == 1; }))
        << w.sync().errorMessage.value_or("").toStdString();
    EXPECT_TRUE(w.settle([&] { return w.tree().isNoteConflicted(note.id); }));

    // The pane opens on the conflict: its header offers the server copy it fetched.
    w.clickRow(note.id);
    NoteConflictHeader* header = nullptr;
    ASSERT_TRUE(w.settle([&] {
        w.timers.advance(50);
        auto* pane = w.screen->editorPanel();
        header = pane ? pane->conflictHeader() : nullptr;
        auto* keep = header && header->isVisible() ? header->button("Keep Server") : nullptr;
        return keep && keep->isEnabled();
    }));
    saveScreenshot(&w.window, QStringLiteral("sync_note_conflict_header"));
    QTest::mouseClick(header->button("Keep Server"), Qt::LeftButton);

    EXPECT_TRUE(w.settle([&] { return w.sync().conflictCount == 0; }));
    EXPECT_TRUE(w.settle([&] { return !w.tree().isNoteConflicted(note.id); }));
    EXPECT_EQ(a().note(note.id).contentJson, paragraph("server text"));
    EXPECT_EQ(a().row(note.id)->conflictState, 0);
}

TEST_F(SyncWorkspaceTest, BothFolderResolutionsThroughTheDialog)
{
    struct Case {
        const char* name;
        bool keepLocal;
        const char* expected;
    } cases[] = {{"keep local", true, "Trips (A)"}, {"keep server", false, "Trips (B)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pair->bringInStep();
        const auto created = await(b().notes()->createFolder());
        const auto folder = await(b().notes()->renameFolder(created.id, "Trips"));
        b().push();
        a().pull();
        await(b().notes()->renameFolder(folder.id, "Trips (B)"));
        b().push();
        await(a().notes()->renameFolder(folder.id, "Trips (A)"));

        DeviceWindow w(a());
        w.syncNow();
        ASSERT_TRUE(w.settle([&] { return w.sync().conflictCount == 1; }))
            << w.sync().errorMessage.value_or("").toStdString();
        ASSERT_TRUE(w.settle([&] { return w.tree()._isFolderConflicted(folder.id); }));

        // The conflict mark on the folder's row opens the dialog with both sides.
        const int row = w.list().rowOf(folder.id);
        ASSERT_GE(row, 0);
        QTest::mouseClick(&w.list(), Qt::LeftButton, {}, w.list().conflictIconRect(row).center());
        ASSERT_TRUE(w.settle([&] { return w.openFolderDialog() != nullptr; }));
        auto* dialog = w.openFolderDialog();
        EXPECT_EQ(dialog->localPane()->fieldValue("Name"), "Trips (A)");
        EXPECT_EQ(dialog->serverPane()->fieldValue("Name"), "Trips (B)");
        QTest::mouseClick(c.keepLocal ? dialog->keepLocalButton() : dialog->keepServerButton(),
                          Qt::LeftButton);

        EXPECT_TRUE(w.settle([&] { return w.sync().conflictCount == 0; }));
        EXPECT_TRUE(w.settle([&] { return !w.tree()._isFolderConflicted(folder.id); }));
        EXPECT_EQ(await(a().notes()->getFolderById(folder.id))->name, c.expected);
        // The other device takes the outcome on its next pull, without a conflict.
        b().pull();
        EXPECT_EQ(await(b().notes()->getFolderById(folder.id))->name, c.expected);
        EXPECT_EQ(await(b().engine()->getPendingConflictCount()), 0);
    }
}

} // namespace
} // namespace varnel::test
