// The notes tree on a vault of 10,000 notes in 500 folders, against the store calls below it in
// the same run: the load to the first painted frame against the two listings it reads (notes
// without their bodies, folders) alone, the row refresh after a save against getNoteById alone,
// and a search once its debounce has ended against searchNotes alone. Then the same vault with
// 10 KB in every note: the unlocked vault to the tree's first painted frame against its store
// calls, and the heap the loaded tree holds against the vault's titles alone. A click on a
// folder's chevron that expands or collapses it, to the painted list, against a repaint of the
// same list alone. Last, an unlock to the tree's first painted frame, both databases opened anew,
// at 1,000 and at 50,000 notes of 1 KB, against that opening and the listings alone.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/detached_task.h"
#include "core/widgets/editor_timers.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "note_store_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace varnel;

namespace {

const int kFolders = bench::sized(500, 10);
const int kNotes = bench::sized(10000, 100);
const int kRepetitions = bench::sized(3, 1);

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

/// Heap bytes in use: unlike resident memory, not hidden by pages the allocator kept from
/// earlier benchmarks.
double heapKb()
{
    return double(mallinfo2().uordblks) / 1024.0;
}

/// About 10 KB of document: forty paragraphs of 250 characters.
QString longDocument(int seed)
{
    QString text;
    text += QStringLiteral("{\"document\":{\"type\":\"page\",\"children\":[");
    for (int p = 0; p < 40; ++p) {
        if (p > 0) {
            text += QLatin1Char(',');
        }
        QString line = QStringLiteral("Paragraph %1 of note %2: ").arg(p).arg(seed);
        while (line.size() < 250) {
            line += QStringLiteral("the quick brown fox jumps over the lazy dog ");
        }
        line.truncate(250);
        text += QStringLiteral("{\"type\":\"paragraph\",\"data\":{\"delta\":[{\"insert\":\"") +
                line + QStringLiteral("\"}]}}");
    }
    text += QStringLiteral("]}}");
    return text;
}

struct TreeVault {
    test::NoteStoreFixture store;
    ProviderContainer container;
    scrivlet::test::FakeTimerSource timers;
    QWidget window;
    std::vector<NoteEntity> notes;

    explicit TreeVault(bool longNotes = false)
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
        if (!longNotes) {
            for (int i = 0; i < kNotes; ++i) {
                const auto folder =
                    i % 20 == 0 ? std::nullopt : std::optional(folders[i % kFolders].id);
                notes.push_back(blockingWait(store.repo->createNote(
                    QStringLiteral("Note number %1").arg(i), blank, folder)));
            }
            return;
        }
        // Stored in one batch: 10,000 single saves of 10 KB would take minutes to set up.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kNotes; ++i) {
            NoteEntity note;
            note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            note.title = QStringLiteral("Note number %1").arg(i);
            note.contentJson = longDocument(i);
            note.createdAt = now.addSecs(-i);
            note.updatedAt = now.addSecs(-i);
            if (i % 20 != 0) {
                note.folderId = folders[i % kFolders].id;
            }
            notes.push_back(std::move(note));
        }
        const auto group = store.repo->startImportGroup();
        const auto key = store.repo->importKey();
        for (const auto& note : notes) {
            group->add(store.repo->sealImportedNote(note, note.contentJson.toUtf8(), *key));
            if (group->waiting() >= 500) {
                blockingWait(group->commit());
            }
        }
        blockingWait(group->commit());
        for (auto& note : notes) {
            note.contentJson.clear();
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

    /// Mounts a tree and waits, in the event loop as the application does (no polling that
    /// would take the processor from the database's thread), for its first load.
    NotesListPanel* openTree()
    {
        auto* panel = new NotesListPanel(container, std::nullopt, {}, &window);
        window.layout()->addWidget(panel);
        QEventLoop loop;
        QObject::connect(panel->state(), &NotesListPanelState::changed, &loop, [&] {
            if (panel->state()->hasLoaded()) {
                loop.quit();
            }
        });
        if (!panel->state()->hasLoaded()) {
            loop.exec();
        }
        return panel;
    }
};

/// About 1 KB of document: four paragraphs of 230 characters.
QString kiloDocument(int seed)
{
    QString text = QStringLiteral("{\"document\":{\"type\":\"page\",\"children\":[");
    for (int p = 0; p < 4; ++p) {
        QString line = QStringLiteral("Paragraph %1 of note %2: ").arg(p).arg(seed);
        while (line.size() < 230) {
            line += QStringLiteral("the quick brown fox jumps over the lazy dog ");
        }
        line.truncate(230);
        text += (p > 0 ? QStringLiteral(",") : QString()) +
                QStringLiteral("{\"type\":\"paragraph\",\"data\":{\"delta\":[{\"insert\":\"") +
                line + QStringLiteral("\"}]}}");
    }
    return text + QStringLiteral("]}}");
}

/// A vault of notes of 1 KB in 500 folders whose databases each unlock opens anew with the
/// vault's key: the engine derives the page key again and starts with an empty cache, as after
/// an unlock. The tree is mounted in a provider scope of its own each time, as a new window's.
struct UnlockVault {
    test::NoteStoreFixture store;
    scrivlet::test::FakeTimerSource timers;
    QWidget window;

    explicit UnlockVault(int noteCount)
    {
        AppFonts::load();
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(400, 900);
        window.show();
        std::vector<FolderEntity> folders;
        for (int i = 0; i < kFolders; ++i) {
            const std::optional<QString> parent =
                i % 10 != 0 && !folders.empty() ? std::optional(folders.back().id) : std::nullopt;
            folders.push_back(blockingWait(store.repo->createFolder(parent)));
        }
        const QDateTime now = QDateTime::currentDateTime();
        const auto group = store.repo->startImportGroup();
        const auto key = store.repo->importKey();
        for (int i = 0; i < noteCount; ++i) {
            NoteEntity note;
            note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            note.title = QStringLiteral("Note number %1").arg(i);
            note.createdAt = now.addSecs(-i);
            note.updatedAt = now.addSecs(-i);
            note.isPinned = i % 500 == 0;
            if (i % 20 != 0) {
                note.folderId = folders[i % kFolders].id;
            }
            group->add(store.repo->sealImportedNote(note, kiloDocument(i).toUtf8(), *key));
            if (group->waiting() >= 500) {
                blockingWait(group->commit());
            }
        }
        blockingWait(group->commit());
    }

    void lock()
    {
        store.repo.reset();
        store.images.reset();
        blockingWait(AppDatabase::closeConnection(store.options()));
        blockingWait(SearchCacheDatabase::closeConnection(store.options()));
        store.db.reset();
        store.search.reset();
    }

    /// Opens both databases and makes the repository over them, as an unlock does.
    void unlock()
    {
        store.db = blockingWait(AppDatabase::initialize(store.masterKey().read(), store.options()));
        store.search = blockingWait(
            SearchCacheDatabase::initialize(store.masterKey().read(), store.options()));
        store.images = std::make_shared<ImageRepository>(store.crypto, store.db, store.keyGetter(),
                                                         store.dataRoot());
        store.repo = store.makeRepository();
    }

    std::unique_ptr<ProviderContainer> scope()
    {
        auto container = std::make_unique<ProviderContainer>();
        container->overrideWith<std::shared_ptr<NoteRepository>>(
            noteRepositoryProvider, [this](ProviderRef&) { return store.repo; });
        container->overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider, &timers);
        container->overrideWithValue<std::shared_ptr<WorkspaceSyncBridge>>(
            workspaceSyncBridgeProvider, std::make_shared<SyncOffBridge>());
        return container;
    }
};

// Made on first use and torn down before the application object: its widgets and databases
// must not outlive it. One vault is open at a time (the databases keep one live instance).
std::unique_ptr<TreeVault> theVault;
std::unique_ptr<TreeVault> theLongVault;

std::unique_ptr<UnlockVault> theUnlockVault;
int theUnlockVaultSize = 0;

TreeVault& vault()
{
    if (!theVault) {
        theLongVault.reset();
        theUnlockVault.reset();
        theVault = std::make_unique<TreeVault>();
    }
    return *theVault;
}

TreeVault& longVault()
{
    if (!theLongVault) {
        theVault.reset();
        theUnlockVault.reset();
        theLongVault = std::make_unique<TreeVault>(true);
    }
    return *theLongVault;
}

UnlockVault& unlockVault(int noteCount)
{
    if (!theUnlockVault || theUnlockVaultSize != noteCount) {
        theVault.reset();
        theLongVault.reset();
        theUnlockVault.reset();
        theUnlockVault = std::make_unique<UnlockVault>(noteCount);
        theUnlockVaultSize = noteCount;
    }
    return *theUnlockVault;
}

/// What the tree's load asks of the store: the notes without their bodies and the folders.
void treeStoreCalls(TreeVault& v)
{
    auto notes = blockingWait(v.store.repo->getNoteListing());
    auto folders = blockingWait(v.store.repo->getFolderSummaries());
    benchmark::DoNotOptimize(notes.notes.data());
    benchmark::DoNotOptimize(folders.folders.data());
}

void loadToFirstPaint(benchmark::State& state, TreeVault& v)
{
    for (auto _ : state) {
        NotesListPanel* panel = v.openTree();
        const QPixmap frame = v.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}

void BM_TreeLoadToFirstPaint(benchmark::State& state)
{
    loadToFirstPaint(state, vault());
}
BENCHMARK(BM_TreeLoadToFirstPaint)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_TreeStoreCallsAlone(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        treeStoreCalls(v);
    }
}
BENCHMARK(BM_TreeStoreCallsAlone)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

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
BENCHMARK(BM_UpdateSingleNoteAfterSave)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_GetNoteByIdAlone(benchmark::State& state)
{
    auto& v = vault();
    const QString id = v.notes[kNotes / 2].id;
    for (auto _ : state) {
        auto note = blockingWait(v.store.repo->getNoteById(id));
        benchmark::DoNotOptimize(note);
    }
}
BENCHMARK(BM_GetNoteByIdAlone)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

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
BENCHMARK(BM_SearchAfterDebounce)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_SearchNotesAlone(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        auto results = blockingWait(v.store.repo->searchNotes(QStringLiteral("number 12")));
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SearchNotesAlone)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

/// A left click at `at`, as the mouse gives it.
void click(QWidget& widget, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(widget.mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

/// A tree whose first root folder is expanded with its chain of nested folders (ten deep, with
/// their notes about 200 rows), scrolled to the top.
NotesListPanel* openExpandedTree(TreeVault& v)
{
    NotesListPanel* panel = v.openTree();
    NotesTreeList& list = *panel->list();
    for (int depth = 0; depth < 10; ++depth) {
        const int row = depth;
        click(list, list.chevronRect(row).center());
    }
    QCoreApplication::processEvents();
    return panel;
}

// A click on the chevron of the innermost of the expanded folders: it opens or closes on every
// other click, to the painted list.
void BM_TreeExpandFolder(benchmark::State& state)
{
    auto& v = vault();
    NotesListPanel* panel = openExpandedTree(v);
    NotesTreeList& list = *panel->list();
    const QPoint chevron = list.chevronRect(9).center();
    for (auto _ : state) {
        click(list, chevron);
        const QPixmap frame = list.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    delete panel;
}
BENCHMARK(BM_TreeExpandFolder)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The same list painted again in the same two states, the click on the chevron left out of the
// time.
void BM_TreeRepaintAlone(benchmark::State& state)
{
    auto& v = vault();
    NotesListPanel* panel = openExpandedTree(v);
    NotesTreeList& list = *panel->list();
    const QPoint chevron = list.chevronRect(9).center();
    for (auto _ : state) {
        state.PauseTiming();
        click(list, chevron);
        state.ResumeTiming();
        const QPixmap frame = list.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    delete panel;
}
BENCHMARK(BM_TreeRepaintAlone)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The unlocked vault of 10 KB notes to the tree's first painted frame: no note body is read.
void BM_UnlockToTreePaint10KB(benchmark::State& state)
{
    loadToFirstPaint(state, longVault());
}
BENCHMARK(BM_UnlockToTreePaint10KB)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_TreeStoreCalls10KB(benchmark::State& state)
{
    auto& v = longVault();
    for (auto _ : state) {
        treeStoreCalls(v);
    }
}
BENCHMARK(BM_TreeStoreCalls10KB)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The heap the loaded tree holds (its rows, the title cache, the widgets), and that of the
// vault's titles alone: each id with its title, as the title cache keeps them.
void BM_TreeMemory10KB(benchmark::State& state)
{
    auto& v = longVault();
    // One tree is opened, painted and closed first: what the first one fills for the whole
    // process (font engines, glyph caches, the store's statements) stays after it and is not
    // the tree's, and the benchmarks before this one may or may not have filled it.
    {
        std::unique_ptr<NotesListPanel> first(v.openTree());
        (void)v.window.grab();
    }
    for (auto _ : state) {
        // What earlier loads left (widgets waiting for deletion, the titles the cache still
        // holds) goes first: freed while the tree loads, it would be counted off its memory.
        v.container.get(noteTitleCacheProvider).set(NoteTitleMap());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double before = heapKb();
        NotesListPanel* panel = v.openTree();
        (void)v.window.grab();
        const double tree = heapKb() - before;
        delete panel;
        v.container.get(noteTitleCacheProvider).set(NoteTitleMap());
        const double cleared = heapKb();
        NoteTitleMap titles;
        for (const auto& note : v.notes) {
            // Copies of their own, as decrypting them gives.
            titles.insert(QString(note.id.constData(), note.id.size()),
                          QString(note.title.constData(), note.title.size()));
        }
        const double alone = heapKb() - cleared;
        benchmark::DoNotOptimize(titles.size());
        state.counters["tree_kb"] = tree;
        state.counters["titles_kb"] = alone;
    }
}
BENCHMARK(BM_TreeMemory10KB)->Iterations(1);

const int kSmallVault = bench::sized(1000, 20);
const int kLargeVault = bench::sized(50000, 100);

/// The databases opened anew, then the tree mounted and waited for until its first painted
/// frame, in the event loop as the application does.
void unlockToTreePaint(benchmark::State& state, int noteCount)
{
    auto& v = unlockVault(noteCount);
    for (auto _ : state) {
        state.PauseTiming();
        v.lock();
        auto container = v.scope();
        state.ResumeTiming();
        v.unlock();
        auto* panel = new NotesListPanel(*container, std::nullopt, {}, &v.window);
        v.window.layout()->addWidget(panel);
        QEventLoop loop;
        QObject::connect(panel->state(), &NotesListPanelState::changed, &loop, [&] {
            if (panel->state()->hasLoaded()) {
                loop.quit();
            }
        });
        if (!panel->state()->hasLoaded()) {
            loop.exec();
        }
        const QPixmap frame = v.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        state.counters["full_loads"] = panel->state()->fullLoadCount();
        delete panel;
        container.reset();
        state.ResumeTiming();
    }
}

/// The floor: the same opening, then the two listings the tree reads.
void unlockStoreCalls(benchmark::State& state, int noteCount)
{
    auto& v = unlockVault(noteCount);
    for (auto _ : state) {
        state.PauseTiming();
        v.lock();
        state.ResumeTiming();
        v.unlock();
        auto notes = blockingWait(v.store.repo->getNoteListing());
        auto folders = blockingWait(v.store.repo->getFolderSummaries());
        benchmark::DoNotOptimize(notes.notes.data());
        benchmark::DoNotOptimize(folders.folders.data());
    }
}

void BM_UnlockToTreePaint1k(benchmark::State& state)
{
    unlockToTreePaint(state, kSmallVault);
}
void BM_UnlockStoreCalls1k(benchmark::State& state)
{
    unlockStoreCalls(state, kSmallVault);
}
void BM_UnlockToTreePaint50k(benchmark::State& state)
{
    unlockToTreePaint(state, kLargeVault);
}
void BM_UnlockStoreCalls50k(benchmark::State& state)
{
    unlockStoreCalls(state, kLargeVault);
}
BENCHMARK(BM_UnlockToTreePaint1k)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_UnlockStoreCalls1k)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_UnlockToTreePaint50k)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_UnlockStoreCalls50k)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

using namespace varnel::bench;
const Goals goals{
    ratio("BM_TreeLoadToFirstPaint", "BM_TreeStoreCallsAlone").atMost(1.5),
    realTime("BM_UpdateSingleNoteAfterSave").atMost(std::chrono::milliseconds(16)),
    ratio("BM_UpdateSingleNoteAfterSave", "BM_GetNoteByIdAlone"),
    realTime("BM_SearchAfterDebounce").atMost(std::chrono::milliseconds(80)),
    ratio("BM_SearchAfterDebounce", "BM_SearchNotesAlone"),
    ratio("BM_UnlockToTreePaint10KB", "BM_TreeStoreCalls10KB").atMost(1.2),
    ratio({"BM_TreeMemory10KB", "tree_kb"}, {"BM_TreeMemory10KB", "titles_kb"}).atMost(1.5),
    ratio("BM_TreeExpandFolder", "BM_TreeRepaintAlone").atMost(1.5),
    ratio("BM_UnlockToTreePaint1k", "BM_UnlockStoreCalls1k"),
    ratio("BM_UnlockToTreePaint50k", "BM_UnlockStoreCalls50k").atMost(1.2),
    // Fifty times the notes, half as long again: the fixed part of an unlock is the page keys
    // both files derive (one SQLCipher key derivation each, some 120 ms apiece here), and what
    // 50,000 notes add is the listing (the summaries' index read on the notes database's worker,
    // 60-85 ms of it SQLCipher's own page reads and decryption alone, measured with the bare
    // engine), the titles opened and the rows built.
    ratio("BM_UnlockToTreePaint50k", "BM_UnlockToTreePaint1k").atMost(1.5),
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
    varnel::bench::runSpecifiedBenchmarks();
    theVault.reset();
    theLongVault.reset();
    theUnlockVault.reset();
    benchmark::Shutdown();
    return 0;
}
