// Device A's workspace window on the real sync engine, with device B changing the same account
// through the loopback server: what a person sees of a conflict and how the window settles it.
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_functions.h"
#include "core/widgets/app_button.h"
#include "core/widgets/editor_timers.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/workspace.h"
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

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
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

    /// The pane once it shows the note it was given, ready for keys.
    NoteEditorPanel* openPane(const QString& id)
    {
        clickRow(id);
        NoteEditorPanel* pane = nullptr;
        const bool ready = settle([&] {
            timers.advance(50);
            pane = screen->editorPanel();
            return pane && pane->noteId() == id && pane->view() == NoteEditorPanel::View::editor &&
                   pane->editor() != nullptr;
        });
        EXPECT_TRUE(ready);
        return ready ? pane : nullptr;
    }

    /// A click at the end of the pane's first paragraph, as a person puts the caret there.
    static void caretAtEnd(NoteEditorPanel* pane)
    {
        pane->editor()->setFocus();
        const auto paragraph = pane->editorState()->getNodeAtPath({0});
        pane->editorState()->updateSelectionWithReason(
            scrivlet::Selection::collapsed({{0}, int(paragraph->delta()->toPlainText().size())}),
            scrivlet::SelectionUpdateReason::uiEvent);
        QCoreApplication::processEvents();
    }

    /// The text of the pane's first paragraph.
    static QString paneText(NoteEditorPanel* pane)
    {
        const auto paragraph = pane->editorState()->getNodeAtPath({0});
        return paragraph->delta()->toPlainText();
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

// Typing in the pane while the other device deletes the note: the pane goes on in the note that
// keeps the text, under the conflict title, in the same editor, and no key typed meanwhile is
// lost. Without a pause (the save comes after the pull), and in bursts (the pull meets a saved
// burst the server has not got yet, and the next burst follows right away).
TEST_F(SyncWorkspaceTest, TypingInANoteTheOtherDeviceDeletesGoesOnInThePane)
{
    ServerAccount* account = pair->server->account(*await(a().store().getUserId()));
    account->refusesDeletedIds = true;
    struct Case {
        const char* name;
        bool bursts;
    };
    const Case cases[] = {{"typing on", false}, {"bursts", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair->bringInStep();
        const auto note =
            await(b().notes()->createNote(QString("Errands ") + c.name, paragraph(QString())));
        b().push();
        a().pull();

        DeviceWindow w(a());
        QPointer<NoteEditorPanel> pane = w.openPane(note.id);
        ASSERT_TRUE(pane);
        DeviceWindow::caretAtEnd(pane);
        // A key a quarter of a second after the one before.
        const auto type = [&](const QString& keys) {
            for (QChar ch : keys) {
                ASSERT_TRUE(pane && pane->editor());
                QTest::keyClicks(pane->editor(), QString(ch));
                w.timers.advance(250);
            }
        };
        const auto deletedOnB = [&] {
            await(b().notes()->deleteNote(note.id));
            b().push();
            // A's timed pull.
            await(a().engine()->triggerPull());
        };
        const auto saved = [&] {
            return w.settle([&] {
                return pane && !pane->isSaving() && !pane->hasUnsavedContent() &&
                       a().engine()->pendingOperations() == 0;
            });
        };

        type(QStringLiteral("milk"));
        if (c.bursts) {
            // The failure is A's alone once its push has come (B pushes right after).
            const auto pushes = pair->server->requestsTo("POST", "/sync/push").size();
            pair->server->failNext("POST", "/sync/push", 503, "busy");
            w.timers.advance(1000);
            ASSERT_TRUE(w.settle(
                [&] { return pair->server->requestsTo("POST", "/sync/push").size() > pushes; }));
            ASSERT_TRUE(saved());
            ASSERT_TRUE(a().isPending(note.id));
            deletedOnB();
            ASSERT_TRUE(w.settle([&] { return pane && pane->noteId() != note.id; }));
        } else {
            deletedOnB();
        }
        type(QStringLiteral(", eggs"));
        w.timers.advance(1000);
        ASSERT_TRUE(saved());

        // The same pane, in the note that keeps the text.
        ASSERT_TRUE(pane);
        EXPECT_EQ(w.screen->editorPanel(), pane.data());
        EXPECT_EQ(pane->view(), NoteEditorPanel::View::editor);
        ASSERT_TRUE(pane->noteId());
        const QString copyId = *pane->noteId();
        EXPECT_NE(copyId, note.id);
        const QString title =
            SyncService::conflictCopyTitle(note.title, QDateTime::fromMSecsSinceEpoch(a().now()));
        EXPECT_EQ(pane->titleField()->text(), title);
        EXPECT_EQ(DeviceWindow::paneText(pane), "milk, eggs");
        EXPECT_EQ(a().note(copyId).title, title);
        EXPECT_EQ(a().note(copyId).contentJson, paragraph("milk, eggs"));
        EXPECT_FALSE(a().row(note.id).has_value());
        const WorkspaceData& workspace = a().vault.container().read(workspaceProvider);
        EXPECT_EQ(workspace.activeNoteId, copyId);
        EXPECT_TRUE(w.settle([&] { return w.list().rowOf(copyId) >= 0; }));
        EXPECT_LT(w.list().rowOf(note.id), 0);
        saveScreenshot(&w.window, QStringLiteral("sync_typing_in_a_deleted_note_") +
                                      QString::fromUtf8(c.bursts ? "bursts" : "typing_on"));

        // Sync goes on, and the other device gets the kept note.
        w.syncNow();
        EXPECT_EQ(w.sync().activity, SyncActivityStatus::idle)
            << w.sync().errorMessage.value_or("").toStdString();
        b().pull();
        EXPECT_EQ(b().note(copyId).contentJson, paragraph("milk, eggs"));
    }
    account->refusesDeletedIds = false;
}

// A save that meets the other device's version, pulled in under the editor, marks the note in
// the tree and counts it at once, not at the next pass.
TEST_F(SyncWorkspaceTest, AConflictRaisedByASaveIsMarkedAndCountedAtOnce)
{
    ScopedNowMsClock clock(QDateTime::currentDateTime());
    const auto note = await(b().notes()->createNote("Agenda", paragraph("agreed")));
    b().push();
    a().pull();
    DeviceWindow w(a());
    NoteEditorPanel* pane = w.openPane(note.id);
    ASSERT_TRUE(pane);
    DeviceWindow::caretAtEnd(pane);
    QTest::keyClicks(pane->editor(), QStringLiteral(", mine"));
    // The other device's version, a minute later, arrives under the editor.
    clock.advanceMs(60000);
    NoteEntity server = b().note(note.id);
    server.contentJson = paragraph("agreed, theirs");
    await(b().notes()->updateNote(server));
    b().push();
    a().pull();
    EXPECT_EQ(w.sync().conflictCount, 0);

    w.timers.advance(1000);
    EXPECT_TRUE(w.settle(
        [&] { return w.tree().isNoteConflicted(note.id) && w.sync().conflictCount == 1; }));
    EXPECT_EQ(a().row(note.id)->conflictState, 1);
    EXPECT_EQ(a().note(note.id).contentJson, paragraph("agreed, mine"));
    await(a().engine()->resolveNoteConflictKeepServer(note.id));
}

// A search shown in the tree reads its hits again when rows change under it: after Keep Both
// the copy is a hit, and after a pull that deleted a hit, it is gone from them.
TEST_F(SyncWorkspaceTest, SearchResultsFollowKeepBothAndDeletionsByAPull)
{
    const auto note = await(b().notes()->createNote("Quarterly plan", paragraph("agreed")));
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
    w.syncNow();
    ASSERT_TRUE(w.settle([&] { return w.tree().isNoteConflicted(note.id); }));
    w.clickRow(note.id);
    NoteConflictHeader* header = nullptr;
    ASSERT_TRUE(w.settle([&] {
        w.timers.advance(50);
        auto* pane = w.screen->editorPanel();
        header = pane ? pane->conflictHeader() : nullptr;
        auto* keep = header && header->isVisible() ? header->button("Keep Both") : nullptr;
        return keep && keep->isEnabled();
    }));
    const auto hits = [&] {
        QStringList titles;
        for (const auto& hit : w.tree().searchResults()) {
            titles << hit.title;
        }
        titles.sort();
        return titles;
    };
    QTest::keyClicks(w.screen->searchField(), QStringLiteral("quarterly"));
    // The search waits 300 ms after the last key.
    ASSERT_TRUE(w.settle([&] {
        w.timers.advance(300);
        return hits() == QStringList{"Quarterly plan"};
    }));

    QTest::mouseClick(header->button("Keep Both"), Qt::LeftButton);
    const QString copyTitle =
        SyncService::conflictCopyTitle("Quarterly plan", QDateTime::fromMSecsSinceEpoch(a().now()));
    EXPECT_TRUE(w.settle([&] {
        return hits() == QStringList{"Quarterly plan", copyTitle};
    })) << hits().join(", ").toStdString();

    // The other device deletes the note; the pull takes the hit away.
    b().pull();
    await(b().notes()->deleteNote(note.id));
    b().push();
    await(a().engine()->triggerPull());
    EXPECT_TRUE(w.settle([&] { return hits() == QStringList{copyTitle}; }))
        << hits().join(", ").toStdString();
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
