#include "core/app_state.h"
#include "core/utils/time_functions.h"
#include "fake_timer_source.h"
#include "features/notes/presentation/providers/notes_tree_session.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "note_store_fixture.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace varnel::test {
namespace {

/// Sync as the tree sees it: conflict marks from the store, nothing else.
class StoreConflicts : public WorkspaceSyncBridge
{
public:
    explicit StoreConflicts(std::shared_ptr<NoteRepository> repo) : m_repo(std::move(repo)) {}
    SyncState state() const override { return {}; }
    QCoro::Task<void> syncNow() override { co_return; }
    QCoro::Task<QStringList> conflictedNoteIds() override
    {
        auto ids = co_await m_repo->getConflictedNoteIds();
        co_return ids;
    }
    QCoro::Task<QStringList> conflictedFolderIds() override
    {
        auto ids = co_await m_repo->getConflictedFolderIds();
        co_return ids;
    }
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> resolveFolderConflict(QString, bool) override { co_return; }
    QCoro::Task<void> refreshConflicts() override { co_return; }

private:
    std::shared_ptr<NoteRepository> m_repo;
};

/// The tree's session over a real temporary store, loaded, with no widget.
struct TreeFixture {
    TreeFixture()
    {
        auto& c = vault.container();
        c.overrideWithValue(noteRepositoryProvider, store.repo);
        c.overrideWithValue<std::shared_ptr<WorkspaceSyncBridge>>(
            workspaceSyncBridgeProvider, std::make_shared<StoreConflicts>(store.repo));
        await(c.read(appStateProvider)->ready());
    }

    NotesTreeSession& load()
    {
        session = std::make_unique<NotesTreeSession>(vault.container(), timers);
        QObject::connect(session.get(), &NotesTreeSession::noteReordered, session.get(),
                         [this](int, int from, int to) { reorders.emplace_back(from, to); });
        session->start();
        EXPECT_TRUE(waitUntil([&] { return session->hasLoaded(); }));
        return *session;
    }

    /// The titles of the root level in the tree's order.
    QStringList rootTitles() const
    {
        QStringList titles;
        for (const int i : session->tree().notesIn(std::nullopt)) {
            titles << session->notes()[std::size_t(i)].title;
        }
        return titles;
    }

    VaultFixture vault;
    NoteStoreFixture store;
    scrivlet::test::FakeTimerSource timers;
    std::unique_ptr<NotesTreeSession> session;
    std::vector<std::pair<int, int>> reorders;
};

// A pull's rows are read one by one and a save patches its row in place; a folder gone, or a
// pull that wrote most of the vault, loads everything again.
TEST(NotesTreeSessionTest, EachRefreshScopeChangesWhatItMust)
{
    struct Case {
        const char* name;
        /// Changes the store (and the session) as another device or the editor would.
        std::function<void(TreeFixture&, const NoteEntity& older, const NoteEntity& newer,
                           const FolderEntity& folder)>
            act;
        QStringList rootTitles;
        int fullLoads;
        int builds;
        std::vector<std::pair<int, int>> reorders;
    };
    const auto refresh = [](TreeFixture& f, RefreshScope scope) {
        await(f.session->refreshRows(std::move(scope)));
    };
    const std::vector<Case> cases = {
        {"a pulled title is read alone",
         [&](TreeFixture& f, const NoteEntity& older, const NoteEntity&, const FolderEntity&) {
             await(f.store.repo->renameNote(older, QStringLiteral("Older, renamed")));
             refresh(f, {.noteIds = {older.id}});
         },
         {"Older, renamed", "Newer"},
         0,
         1,
         {}},
        {"a pulled new note is added",
         [&](TreeFixture& f, const NoteEntity&, const NoteEntity&, const FolderEntity&) {
             const auto made = await(f.store.repo->createNote(QStringLiteral("Pulled"), "{}"));
             refresh(f, {.noteIds = {made.id, made.id}});
         },
         {"Pulled", "Newer", "Older"},
         0,
         1,
         {}},
        {"a pulled deletion takes the row out",
         [&](TreeFixture& f, const NoteEntity&, const NoteEntity& newer, const FolderEntity&) {
             await(f.store.repo->deleteNote(newer.id));
             refresh(f, {.noteIds = {newer.id}});
         },
         {"Older"},
         0,
         1,
         {}},
        {"a folder gone loads everything",
         [&](TreeFixture& f, const NoteEntity&, const NoteEntity&, const FolderEntity& folder) {
             await(f.store.repo->deleteFolder(folder.id));
             refresh(f, {.folderIds = {folder.id}});
         },
         {"Inside", "Newer", "Older"},
         1,
         1,
         {}},
        {"most of the vault loads everything",
         [&](TreeFixture& f, const NoteEntity&, const NoteEntity&, const FolderEntity&) {
             RefreshScope scope;
             for (int i = 0; i < 201; ++i) {
                 scope.noteIds << QStringLiteral("pulled-%1").arg(i);
             }
             refresh(f, scope);
         },
         {"Newer", "Older"},
         1,
         1,
         {}},
        {"a pin moves one row, no rebuild",
         [&](TreeFixture& f, const NoteEntity& older, const NoteEntity&, const FolderEntity&) {
             f.session->patchNote(older.copyWith({.isPinned = true}));
         },
         {"Older", "Newer"},
         0,
         0,
         {{1, 0}}},
        {"an unchanged place moves nothing",
         [&](TreeFixture& f, const NoteEntity&, const NoteEntity& newer, const FolderEntity&) {
             f.session->patchNote(newer.copyWith({.title = QStringLiteral("Newest")}));
         },
         {"Newest", "Older"},
         0,
         0,
         {}},
        {"a new folder rebuilds",
         [&](TreeFixture& f, const NoteEntity& older, const NoteEntity&,
             const FolderEntity& folder) {
             f.session->patchNote(older.copyWith({.folderId = folder.id}));
         },
         {"Newer"},
         0,
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        // A second between writes: a level orders newest first.
        ScopedNowMsClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        const auto folder = await(f.store.repo->createFolder());
        await(f.store.repo->createNote(QStringLiteral("Inside"), "{}", folder.id));
        clock.advanceMs(1000);
        const auto older = await(f.store.repo->createNote(QStringLiteral("Older"), "{}"));
        clock.advanceMs(1000);
        const auto newer = await(f.store.repo->createNote(QStringLiteral("Newer"), "{}"));
        clock.advanceMs(1000);
        auto& session = f.load();
        ASSERT_EQ(f.rootTitles(), (QStringList{"Newer", "Older"}));
        const int loads = session.fullLoadCount();
        const int builds = session.treeBuildCount();

        c.act(f, *session.findNote(older.id), *session.findNote(newer.id), folder);

        EXPECT_EQ(f.rootTitles(), c.rootTitles);
        EXPECT_EQ(session.fullLoadCount() - loads, c.fullLoads);
        EXPECT_EQ(session.treeBuildCount() - builds, c.builds);
        EXPECT_EQ(f.reorders, c.reorders);
    }
}

/// The titles of the hits the session shows, in its order.
QStringList hitTitles(const NotesTreeSession& session)
{
    QStringList titles;
    for (const auto& hit : session.searchResults()) {
        titles << hit.title;
    }
    titles.sort();
    return titles;
}

// The hits under the field are always those of the query it holds: a refresh of the rows while
// a newer query waits out its pause searches that query (it used to read the shown one again and
// drop the newer one for good), and a query typed back to the shown one replaces a newer one
// still waiting.
TEST(NotesTreeSessionTest, TheHitsShownAreThoseOfTheQueryTypedLast)
{
    struct Case {
        const char* name;
        QString shown;
        /// Typed after `shown`'s hits are in; each is taken before the next.
        QStringList typed;
        /// What happens before the pause ends.
        std::function<void(TreeFixture&, const NoteEntity& chores)> meanwhile;
        QString query;
        QStringList hits;
    };
    const std::vector<Case> cases = {
        {"rows refreshed while the query waits",
         QStringLiteral("C"),
         {QStringLiteral("Chor")},
         [](TreeFixture& f, const NoteEntity& chores) {
             await(f.session->refreshRows({.noteIds = {chores.id}}));
         },
         QStringLiteral("Chor"),
         {QStringLiteral("Chores")}},
        {"typed back to the shown query",
         QStringLiteral("Gro"),
         {QStringLiteral("Grox"), QStringLiteral("Gro")},
         [](TreeFixture& f, const NoteEntity&) {
             // A hit the shown results lack: the search for the field's query finds it.
             await(f.store.repo->createNote(QStringLiteral("Grotto"), "{}"));
         },
         QStringLiteral("Gro"),
         {QStringLiteral("Groceries"), QStringLiteral("Grotto")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        await(f.store.repo->createNote(QStringLiteral("Groceries"), "{}"));
        const auto chores = await(f.store.repo->createNote(QStringLiteral("Chores"), "{}"));
        auto& session = f.load();
        Workspace workspace(f.vault.container());
        workspace.setSearchQuery(c.shown);
        ASSERT_TRUE(waitUntil([&] { return f.timers.pendingCount() == 1; }));
        f.timers.advance(300);
        ASSERT_TRUE(waitUntil([&] { return session.searchQuery() == c.shown; }));

        for (const QString& query : c.typed) {
            workspace.setSearchQuery(query);
            VaultFixture::drainEvents();
        }
        c.meanwhile(f, chores);
        f.timers.advance(300);

        EXPECT_TRUE(waitUntil([&] { return hitTitles(session) == c.hits; }))
            << hitTitles(session).join(", ").toStdString();
        EXPECT_EQ(session.searchQuery(), c.query);
    }
}

} // namespace
} // namespace varnel::test
