// The notes tree on a vault of 10,000 notes in 500 folders, against the store calls below it in
// the same run: the load to the first painted frame against getAllNotes and getAllFolders alone,
// the row refresh after a save against getNoteById alone, and a search once its debounce has
// ended against searchNotes alone.
#include "bench_goals.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/detached_task.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/widgets/editor/editor_timers.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "note_store_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace varnel;

namespace {

constexpr int kFolders = 500;
constexpr int kNotes = 10000;

/// Sync switched off: the tree loads with no conflicts to show.
class SyncOffBridge final : public WorkspaceSyncBridge
{
public:
    SyncState state() const override { return {}; }
    QCoro::Task<void> syncNow() override { co_return; }
    QCoro::Task<QStringList> conflictedNoteIds() override { co_return QStringList{}; }
    QCoro::Task<QStringList> conflictedFolderIds() override { co_return QStringList{}; }
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> resolveFolderConflict(QString, bool) override { co_return; }
    QCoro::Task<void> refreshConflicts() override { co_return; }
};

struct TreeVault {
    test::NoteStoreFixture store;
    ProviderContainer container;
    scrivlet::test::FakeTimerSource timers;
    QWidget window;
    std::vector<NoteEntity> notes;

    TreeVault()
    {
        AppFonts::load();
        container.overrideWithValue(noteRepositoryProvider, store.repo);
        container.overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider, &timers);
        container.overrideWithValue<std::shared_ptr<WorkspaceSyncBridge>>(
            workspaceSyncBridgeProvider, std::make_shared<SyncOffBridge>());
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(400, 900);
        window.show();
        std::vector<FolderEntity> folders;
        for (int i = 0; i < kFolders; ++i) {
            // Every tenth folder lies inside the one before it.
            const std::optional<QString> parent =
                i % 10 != 0 && !folders.empty() ? std::optional(folders.back().id) : std::nullopt;
            folders.push_back(blockingWait(store.repo->createFolder(parent)));
        }
        const QString blank = QString::fromUtf8(scrivlet::Document::blank(true).toJsonText());
        for (int i = 0; i < kNotes; ++i) {
            const auto folder =
                i % 20 == 0 ? std::nullopt : std::optional(folders[i % kFolders].id);
            notes.push_back(blockingWait(
                store.repo->createNote(QStringLiteral("Note number %1").arg(i), blank, folder)));
        }
    }

    void until(const std::function<bool()>& done)
    {
        for (;;) {
            timers.advance(0);
            if (done()) {
                return;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }

    NotesListPanel* openTree()
    {
        auto* panel = new NotesListPanel(container, std::nullopt, {}, &window);
        window.layout()->addWidget(panel);
        until([panel] { return panel->state()->hasLoaded(); });
        return panel;
    }
};

// Made on first use and torn down before the application object: its widgets and databases
// must not outlive it.
std::unique_ptr<TreeVault> theVault;

TreeVault& vault()
{
    if (!theVault) {
        theVault = std::make_unique<TreeVault>();
    }
    return *theVault;
}

void BM_TreeLoadToFirstPaint(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        NotesListPanel* panel = v.openTree();
        const QPixmap frame = v.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeLoadToFirstPaint)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_GetAllNotesAndFoldersAlone(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        auto notes = blockingWait(v.store.repo->getAllNotes());
        auto folders = blockingWait(v.store.repo->getAllFolders());
        benchmark::DoNotOptimize(notes.data());
        benchmark::DoNotOptimize(folders.data());
    }
}
BENCHMARK(BM_GetAllNotesAndFoldersAlone)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_UpdateSingleNoteAfterSave(benchmark::State& state)
{
    auto& v = vault();
    NotesListPanel* panel = v.openTree();
    const NoteEntity note = v.notes[kNotes / 2];
    for (auto _ : state) {
        state.PauseTiming();
        blockingWait(v.store.repo->updateNote(note));
        state.ResumeTiming();
        bool done = false;
        runDetached(
            [](NotesListPanelState* s, QString id, bool* done) -> QCoro::Task<void> {
                co_await s->updateSingleNote(id);
                *done = true;
            }(panel->state(), note.id, &done),
            QStringLiteral("bench"));
        v.until([&] { return done; });
        const QPixmap frame = panel->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    delete panel;
}
BENCHMARK(BM_UpdateSingleNoteAfterSave)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_GetNoteByIdAlone(benchmark::State& state)
{
    auto& v = vault();
    const QString id = v.notes[kNotes / 2].id;
    for (auto _ : state) {
        auto note = blockingWait(v.store.repo->getNoteById(id));
        benchmark::DoNotOptimize(note);
    }
}
BENCHMARK(BM_GetNoteByIdAlone)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_SearchAfterDebounce(benchmark::State& state)
{
    auto& v = vault();
    NotesListPanel* panel = v.openTree();
    for (auto _ : state) {
        state.PauseTiming();
        bool cleared = false;
        runDetached(
            [](NotesListPanelState* s, bool* done) -> QCoro::Task<void> {
                co_await s->performSearch(QString());
                *done = true;
            }(panel->state(), &cleared),
            QStringLiteral("bench"));
        v.until([&] { return cleared; });
        bool done = false;
        runDetached(
            [](NotesListPanelState* s, bool* done) -> QCoro::Task<void> {
                co_await s->performSearch(QStringLiteral("number 12"));
                *done = true;
            }(panel->state(), &done),
            QStringLiteral("bench"));
        // The debounce ends; what follows is measured.
        v.timers.advance(300);
        state.ResumeTiming();
        v.until([&] { return done; });
        const QPixmap frame = panel->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    delete panel;
}
BENCHMARK(BM_SearchAfterDebounce)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_SearchNotesAlone(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        auto results = blockingWait(v.store.repo->searchNotes(QStringLiteral("number 12")));
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SearchNotesAlone)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

using namespace varnel::bench;
const Goals goals{
    ratio("BM_TreeLoadToFirstPaint", "BM_GetAllNotesAndFoldersAlone").atMost(1.5),
    realTime("BM_UpdateSingleNoteAfterSave").atMost(std::chrono::milliseconds(16)),
    ratio("BM_UpdateSingleNoteAfterSave", "BM_GetNoteByIdAlone"),
    realTime("BM_SearchAfterDebounce").atMost(std::chrono::milliseconds(80)),
    ratio("BM_SearchAfterDebounce", "BM_SearchNotesAlone"),
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The vault's 10,500 small commits each wait on the disk (minutes); in memory they take
    // seconds. The measured calls read through the page cache either way.
    if (qEnvironmentVariableIsEmpty("TMPDIR") &&
        QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        qputenv("TMPDIR", "/dev/shm");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theVault.reset();
    benchmark::Shutdown();
    return 0;
}
