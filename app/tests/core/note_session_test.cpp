#include "core/app_state.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/presentation/providers/note_session.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/share/data/note_share_updater.h"
#include "features/sync/data/note_sync_bridge.h"
#include "note_store_fixture.h"
#include "test_app.h"
#include "vault_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

/// Conflict states from the real store; every push counted.
class CountingSync : public LocalNoteSyncBridge
{
public:
    using LocalNoteSyncBridge::LocalNoteSyncBridge;
    void triggerPush() override { ++pushes; }
    int pushes = 0;
};

class NoShareUpdates : public NoteShareUpdater
{
public:
    QCoro::Task<void> autoUpdateShare(NoteEntity) override { co_return; }
};

/// A note session over a real temporary store and the editor's manual clock, with no widget.
struct SessionFixture {
    SessionFixture()
    {
        vault.autoAdvanceTimers();
        auto& c = vault.container();
        c.overrideWithValue(noteRepositoryProvider, store.repo);
        sync = std::make_shared<CountingSync>(c);
        c.overrideWithValue<std::shared_ptr<NoteSyncBridge>>(noteSyncBridgeProvider, sync);
        c.overrideWithValue<std::shared_ptr<NoteShareUpdater>>(noteShareUpdaterProvider,
                                                               std::make_shared<NoShareUpdates>());
        await(c.read(appStateProvider)->ready());
        VaultFixture::drainEvents();
    }

    /// Opens `id` in a session and waits until its first load has ended. `likeThePane` reads the
    /// conflict on every change, as the pane's builds do.
    NoteSession& open(const QString& id, bool likeThePane = true)
    {
        session = std::make_unique<NoteSession>(vault.container(), timers, id);
        if (likeThePane) {
            QObject::connect(session.get(), &NoteSession::changed, session.get(),
                             [this] { (void)session->readConflict(); });
            QObject::connect(session.get(), &NoteSession::conflictChanged, session.get(),
                             [this] { (void)session->readConflict(); });
        }
        QObject::connect(session.get(), &NoteSession::titleReplaced, session.get(),
                         [this](const QString& title) { session->setTitleText(title); });
        session->start();
        timers.advance(50);
        EXPECT_TRUE(settle([&] { return session->isEditorReady() && !session->isLoading(); }));
        return *session;
    }

    /// Lets database work and zero-length timers run until `condition` holds.
    bool settle(const std::function<bool()>& condition)
    {
        return test::waitUntil([&] {
            timers.advance(0);
            return condition();
        });
    }

    void type(const QString& text)
    {
        auto& state = *session->editorState();
        auto t = state.transaction();
        t.insertText(state.getNodeAtPath({0}), 0, text);
        state.apply(t);
    }

    std::optional<SaveStatus> status(const QString& id)
    {
        const SaveStatusMap& map = vault.container().read(saveStatusProvider);
        const auto it = map.constFind(id);
        return it == map.cend() ? std::nullopt : std::optional(it->status);
    }

    NoteEntity stored(const QString& id) { return *await(store.repo->getNoteById(id)); }

    VaultFixture vault;
    NoteStoreFixture store;
    scrivlet::test::FakeTimerSource timers;
    std::shared_ptr<CountingSync> sync;
    std::unique_ptr<NoteSession> session;
};

QString emptyDocument()
{
    return QStringLiteral(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})");
}

TEST(NoteSessionTest, AnEditIsSavedOneSecondLaterWithoutAnyWidget)
{
    SessionFixture f;
    const auto note = await(f.store.repo->createNote(QStringLiteral("Plan"), emptyDocument()));
    auto& session = f.open(note.id);
    EXPECT_EQ(session.titleText(), "Plan");
    EXPECT_FALSE(session.isReadOnly());

    f.type(QStringLiteral("abc"));
    EXPECT_TRUE(session.hasUnsavedContent());
    EXPECT_EQ(f.status(note.id), SaveStatus::edited);
    f.timers.advance(999);
    EXPECT_FALSE(f.stored(note.id).contentJson.contains(QStringLiteral("abc")));

    f.timers.advance(1);
    ASSERT_TRUE(f.settle([&] { return f.status(note.id) == SaveStatus::saved; }));
    EXPECT_TRUE(f.stored(note.id).contentJson.contains(QStringLiteral("abc")));
    EXPECT_FALSE(session.hasUnsavedContent());
    EXPECT_EQ(f.sync->pushes, 1);
}

TEST(NoteSessionTest, AConflictTakesTheUnsavedEditsAndTurnsTheSessionReadOnly)
{
    SessionFixture f;
    const auto note = await(f.store.repo->createNote(QStringLiteral("Plan"), emptyDocument()));
    auto& session = f.open(note.id);
    // Known before the conflict comes, as the pane's first build makes it.
    ASSERT_TRUE(f.settle([&] { return f.sync->noteConflictState(note.id).has_value(); }));

    f.type(QStringLiteral("abc"));
    await(f.store.repo->setNoteConflictState(note.id, storedConflictState(ConflictState::blocked)));
    ASSERT_TRUE(f.settle([&] { return session.isReadOnly() && !session.hasUnsavedContent(); }));
    EXPECT_TRUE(f.stored(note.id).contentJson.contains(QStringLiteral("abc")));
    EXPECT_TRUE(session.localNote()->contentJson.contains(QStringLiteral("abc")));

    // Read-only, an edit is neither tracked nor saved, and the auto-save timer is gone.
    const auto before = f.stored(note.id);
    f.type(QStringLiteral("x"));
    f.timers.advance(1000);
    VaultFixture::drainEvents();
    EXPECT_FALSE(session.hasUnsavedContent());
    EXPECT_EQ(f.stored(note.id).contentJson, before.contentJson);
    EXPECT_EQ(f.sync->pushes, 0);
}

TEST(NoteSessionTest, AConflictTurnsTheSessionReadOnlyWithNoViewAttached)
{
    SessionFixture f;
    const auto note = await(f.store.repo->createNote(QStringLiteral("Plan"), emptyDocument()));
    auto& session = f.open(note.id, false);
    EXPECT_FALSE(session.isReadOnly());
    EXPECT_EQ(session.readConflict().state, ConflictState::none);

    await(f.store.repo->setNoteConflictState(note.id, storedConflictState(ConflictState::blocked)));
    ASSERT_TRUE(f.settle([&] { return session.isReadOnly(); }));
    EXPECT_EQ(session.readConflict().state, ConflictState::blocked);
}

TEST(NoteSessionTest, ARenameThatLandsWhileTheNoteLoadsIsShownOnceTheLoadEnds)
{
    SessionFixture f;
    auto& c = f.vault.container();
    const auto note = await(f.store.repo->createNote(QString(), emptyDocument()));
    Workspace(c).openNote(note);
    f.session = std::make_unique<NoteSession>(c, f.timers, note.id);
    auto* session = f.session.get();
    // The tree's rename is stored and reaches the open tab after the load read the store and
    // before the load has shown what it read.
    bool renamed = false;
    QObject::connect(session, &NoteSession::titleReplaced, session, [&](const QString& title) {
        session->setTitleText(title);
        if (!std::exchange(renamed, true)) {
            ASSERT_TRUE(session->isLoading());
            const auto stored = await(f.store.repo->renameNote(note, QStringLiteral("Groceries")));
            Workspace(c).updateOpenNote(stored);
        }
    });
    session->start();
    f.timers.advance(50);
    ASSERT_TRUE(f.settle([&] {
        return renamed && !session->isLoading() && session->note() &&
               session->note()->title == QStringLiteral("Groceries");
    }));
    EXPECT_EQ(session->titleText(), QStringLiteral("Groceries"));
}

// The tree renames the open note while the session holds content it has not saved, or while
// its save writes the row from the title it read before the rename. The content's save writes
// the title too: the rename must survive it, in the store, the session and the tab. A title
// being typed in the pane is newer than the rename, and is what is stored.
TEST(NoteSessionTest, ARenameFromElsewhereSurvivesTheContentSave)
{
    enum class Landing { beforeTheSave, whileTheSaveWrites };
    struct Case {
        const char* name;
        Landing landing;
        const char* typedTitle;
        const char* storedTitle;
    };
    const Case cases[] = {
        {"edits wait for their save", Landing::beforeTheSave, nullptr, "Groceries"},
        {"the save is writing", Landing::whileTheSaveWrites, nullptr, "Groceries"},
        {"a title is being typed", Landing::beforeTheSave, "Shopping", "Shopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        auto& container = f.vault.container();
        const auto note = await(f.store.repo->createNote(QStringLiteral("Plan"), emptyDocument()));
        Workspace(container).openNote(note);
        auto& session = f.open(note.id);
        // What the tree does on a rename: the store first, then the open tab.
        const auto renameElsewhere = [&] {
            const auto renamed = await(f.store.repo->renameNote(note, QStringLiteral("Groceries")));
            Workspace(container).updateOpenNote(renamed);
        };
        if (c.typedTitle) {
            session.setTitleText(QString::fromUtf8(c.typedTitle));
            session._onTitleChanged();
        }
        f.type(QStringLiteral("milk"));
        ASSERT_TRUE(session.hasUnsavedContent());

        bool renamed = false;
        ProviderSubscription onSaving(&container.get(saveStatusProvider), nullptr, [&] {
            if (c.landing == Landing::whileTheSaveWrites && !renamed &&
                f.status(note.id) == SaveStatus::saving) {
                renamed = true;
                ASSERT_TRUE(session.isSaving());
                renameElsewhere();
            }
        });
        if (c.landing == Landing::beforeTheSave) {
            renamed = true;
            renameElsewhere();
            EXPECT_EQ(session.titleText(),
                      QString::fromUtf8(c.typedTitle ? c.typedTitle : "Groceries"));
            EXPECT_TRUE(session.hasUnsavedContent());
        }
        f.timers.advance(1000);
        ASSERT_TRUE(f.settle([&] {
            f.timers.advance(1000);
            return renamed && !session.isSaving() && !session.hasUnsavedContent() &&
                   f.status(note.id) == SaveStatus::saved;
        }));

        const QString title = QString::fromUtf8(c.storedTitle);
        const auto stored = f.stored(note.id);
        EXPECT_EQ(stored.title, title);
        EXPECT_TRUE(stored.contentJson.contains(QStringLiteral("milk")));
        EXPECT_EQ(session.titleText(), title);
        EXPECT_EQ(session.note()->title, title);
        EXPECT_EQ(Workspace(container).state().openNotes.at(0).title, title);
    }
}

} // namespace
} // namespace varnel::test
