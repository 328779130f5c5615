/*
 * Drives a notes screen in a test window: scripted sync answers and a fixed clock go in, simulated
 * clicks, keys and drags act on the tree, and the text of rows, menus and messages comes back for
 * comparison. The fake sync enters the provider container before the window starts, so a screen
 * mounted later finds it there. Notes and folders go straight to the store and can be made before
 * mounting, but whatever reaches the tree needs `screen` set first, by mount() or by the test. The
 * input helpers end by settling, so a test can check results right after them.
 */
#include "workspace_harness.h"

#include "core/providers/app_settings_notifier.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/editor_timers.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "list_and_overlay/overlay_host.h"
#include "screenshot.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace varnel::test {

QCoro::Task<void> FakeWorkspaceSync::syncNow()
{
    ++syncs;
    co_return;
}

QCoro::Task<QStringList> FakeWorkspaceSync::conflictedNoteIds()
{
    auto ids = co_await m_repository->getConflictedNoteIds();
    co_return ids;
}

QCoro::Task<QStringList> FakeWorkspaceSync::conflictedFolderIds()
{
    auto ids = co_await m_repository->getConflictedFolderIds();
    co_return ids;
}

QCoro::Task<std::optional<FolderEntity>> FakeWorkspaceSync::fetchServerFolderForConflict(QString id)
{
    // The error knob is tested first, so a set fetchError throws even while sync is disabled. An
    // empty result means either that sync is off or that no server copy was set for this id.
    if (fetchError) {
        throw SyncApiException(*fetchError);
    }
    if (!current.isEnabled || !serverFolders.contains(id)) {
        co_return std::nullopt;
    }
    co_return serverFolders.value(id);
}

QCoro::Task<void> FakeWorkspaceSync::resolveFolderConflict(QString folderId, bool keepLocal)
{
    // Recorded before the possible throw, so a failed attempt still shows up in `resolutions`
    // while the folder stays in conflict. On success both choices do the same to the store:
    // keepLocal is only recorded.
    resolutions.emplace_back(folderId, keepLocal);
    if (resolveError) {
        throw SyncApiException(*resolveError);
    }
    co_await m_repository->setFolderConflictState(folderId, 0);
}

QCoro::Task<void> FakeWorkspaceSync::refreshConflicts()
{
    ++refreshes;
    co_return;
}

void FakeWorkspaceSync::set(SyncState next)
{
    // The new state must be in place before the signal, because listeners read it back through
    // state().
    current = std::move(next);
    Q_EMIT stateChanged();
}

WorkspaceHarness::WorkspaceHarness(double storedPanelWidth, bool fakeShares)
    : clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::LocalTime)),
      noteSync(std::make_shared<FakeNoteSync>(vault.container())),
      share(std::make_shared<FakeShareUpdater>()),
      sync(std::make_shared<FakeWorkspaceSync>(store.repo))
{
    // With fakeShares false the `share` member still exists, but null is passed on in its place.
    useFakes(noteSync, fakeShares ? share : nullptr);
    auto& c = container();
    c.overrideWithValue<std::shared_ptr<WorkspaceSyncBridge>>(workspaceSyncBridgeProvider, sync);
    AppSettings settings;
    settings.leftPanelWidth = storedPanelWidth;
    c.get(appSettingsProvider).set(settings);
    start();
}

WorkspaceHarness::~WorkspaceHarness()
{
    // Deleting the screen first also detaches it from the window, which would otherwise delete it
    // as its child. A test that hands the screen to a page stack sets `screen` to null, which
    // makes this a no-op and leaves the deletion to the window.
    delete screen;
    window.reset();
    VaultFixture::drainEvents();
}

NotesListScreen& WorkspaceHarness::mount(int width, int height)
{
    screen = new NotesListScreen(container(), window.get());
    window->layout()->addWidget(screen);
    window->resize(width, height);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Asks visibleTree() rather than tree(), which is null in the narrow layout, so the wait works
    // at both widths.
    EXPECT_TRUE(settle(
        [this] { return screen->visibleTree() && screen->visibleTree()->state()->hasLoaded(); }));
    return *screen;
}

NoteEntity WorkspaceHarness::note(const QString& title, const std::optional<QString>& folderId,
                                  qint64 minutesAgo)
{
    const QDateTime now = clock.now();
    // The clock is moved back only while the note is created: at 14:05, minutesAgo = 5 creates it
    // at 14:00. Restoring it afterwards keeps later calls counting from the same present.
    clock.set(now.addSecs(-60 * minutesAgo));
    const QString blank = QString::fromUtf8(scrivlet::Document::blank(true).toJsonText());
    auto created = await(store.repo->createNote(title, blank, folderId));
    clock.set(now);
    return created;
}

FolderEntity WorkspaceHarness::folder(const QString& name, const std::optional<QString>& parentId)
{
    // Creation takes only a parent, so the name needs a second step, and the entity returned is
    // the renamed one.
    const auto created = await(store.repo->createFolder(parentId));
    return await(store.repo->renameFolder(created.id, name));
}

NotesListPanelState& WorkspaceHarness::tree()
{
    return *screen->visibleTree()->state();
}

NotesTreeList& WorkspaceHarness::list()
{
    return *screen->visibleTree()->list();
}

QStringList WorkspaceHarness::rows()
{
    QStringList out;
    auto& state = tree();
    // Search results are a flat list, so their titles carry no indent.
    if (state.isSearching()) {
        for (const auto& n : state.searchResults()) {
            out << n.title;
        }
        return out;
    }
    if (state.tree().isEmpty()) {
        return out;
    }
    for (const auto& row : state.rows()) {
        // Two spaces per level: a note at depth 2 starts with four.
        const QString indent(row.depth * 2, QLatin1Char(' '));
        switch (row.kind) {
        case TreeRow::Kind::folder: {
            // row.index counts within the list for the row's kind, folders here and notes below,
            // not within the visible rows.
            const auto& folder = state.folders()[row.index];
            const QString name =
                state.isFolderUnreadable(folder.id) ? unreadableFolderMark() : folder.name;
            out << indent + QLatin1Char('[') + name + QLatin1Char(']');
            break;
        }
        case TreeRow::Kind::note: {
            const auto& note = state.notes()[row.index];
            out << indent + (state.isNoteUnreadable(note.id) ? unreadableNoteMark() : note.title);
            break;
        }
        case TreeRow::Kind::divider:
            out << QStringLiteral("NO FOLDER");
            break;
        }
    }
    return out;
}

void WorkspaceHarness::reload()
{
    bool done = false;
    // The pointers are passed as parameters, which the coroutine copies into its frame. Captures
    // would live in the temporary lambda and be gone once the coroutine resumed after a
    // suspension.
    runDetached(
        [](NotesListPanelState* state, bool* done) -> QCoro::Task<void> {
            co_await state->refresh();
            *done = true;
        }(&tree(), &done),
        QStringLiteral("test reload"));
    EXPECT_TRUE(settle([&] { return done; }));
}

void WorkspaceHarness::clickRow(const QString& id, Qt::MouseButton button)
{
    const int row = list().rowOf(id);
    ASSERT_GE(row, 0) << id.toStdString();
    // Left of the title, clear of the chevron, the conflict mark and the menu button.
    const QRect r = list().rowRect(row);
    const QPoint at(r.center().x(), r.center().y());
    QTest::mouseClick(&list(), button, {}, at);
    settle([] { return true; });
}

void WorkspaceHarness::pressKey(int key)
{
    // A key goes to whatever has focus, such as an open rename field, and to the tree only when
    // nothing has.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &list(),
                    Qt::Key(key));
    settle([] { return true; });
}

void WorkspaceHarness::dragRow(const QString& id, const QPoint& to)
{
    const int row = list().rowOf(id);
    ASSERT_GE(row, 0);
    const QPoint from = list().rowRect(row).center();
    QTest::mousePress(&list(), Qt::LeftButton, {}, from);
    // The hold is what starts the drag, so it must pass before the first move.
    advance(300);
    ASSERT_TRUE(list().isDragging());
    QTest::mouseMove(&list(), (from + to) / 2);
    QTest::mouseMove(&list(), to);
    QTest::mouseRelease(&list(), Qt::LeftButton, {}, to);
    settle([] { return true; });
}

namespace {

QList<MenuActionRow*> menuRows(QWidget* window)
{
    auto* host = scrivlet::OverlayHost::find(window);
    return host ? host->findChildren<MenuActionRow*>() : QList<MenuActionRow*>();
}

} // namespace

QStringList WorkspaceHarness::menuLabels()
{
    QStringList out;
    for (auto* row : menuRows(window.get())) {
        out << row->label();
    }
    return out;
}

bool WorkspaceHarness::menuEntryEnabled(const QString& label)
{
    for (auto* row : menuRows(window.get())) {
        if (row->label() == label) {
            // False also comes back when no entry has this label or no menu is open.
            return row->entry().enabled;
        }
    }
    return false;
}

void WorkspaceHarness::chooseMenu(const QString& label)
{
    for (auto* row : menuRows(window.get())) {
        if (row->label() == label) {
            QTest::mouseClick(row, Qt::LeftButton);
            settle([] { return true; });
            // Stops here because the click may have closed the menu and destroyed the rows still
            // in the list.
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
}

ConfirmDialog* WorkspaceHarness::confirmDialog()
{
    auto* host = scrivlet::OverlayHost::find(window.get());
    if (!host) {
        return nullptr;
    }
    for (auto* dialog : host->findChildren<ConfirmDialog*>()) {
        // An answered dialog can still be a child of the host, so those that already hold a result
        // are skipped.
        if (!dialog->result()->has_value()) {
            return dialog;
        }
    }
    return nullptr;
}

QString WorkspaceHarness::lastMessage()
{
    QString text;
    for (auto* w : window->findChildren<QWidget*>()) {
        if (w->property("messageText").isValid()) {
            // No break: the last match in child order wins, and new children are appended at the
            // end.
            text = w->property("messageText").toString();
        }
    }
    return text;
}

void WorkspaceHarness::shoot(const QString& name)
{
    shootThemes(name);
}

} // namespace varnel::test
