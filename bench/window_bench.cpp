// The window's unlock at 50,000 notes of 1 KB, as a person makes it: the password typed into the
// unlock screen, Enter pressed, until the notes tree has painted its first frame with every note
// loaded. All of the unlock is in it: the password's key derivation, both databases opened and
// keyed, the workspace screen built and the tree loaded. Under `xvfb-run` with
// QT_QPA_PLATFORM=xcb it is the real window on an X server; offscreen elsewhere.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"
#include "core/app_state.h"
#include "core/crypto/sodium_library.h"
#include "core/providers/provider_container.h"
#include "core/storage/in_memory_secure_storage_backend.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/uuid.h"
#include "core/vault_environment.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/unlock_screen.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "shell/auto_lock_listener.h"
#include "shell/varnel_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace varnel;

namespace {

const int kNotes = bench::sized(50000, 100);
const int kFolders = bench::sized(500, 10);
const QString kPassword = QStringLiteral("correct horse battery staple");

/// Runs the event loop until `done`, or gives up after `limit` (a broken run, not a figure).
/// The loop sleeps between events as the application's does: a loop that polls would take a
/// processor from the threads the unlock runs on. What `done` looks at changes only in events.
bool waitUntil(const std::function<bool()>& done, int limitMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then, so that the limit is seen when nothing else happens.
    QTimer tick;
    tick.start(100);
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// Counts the paints of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

/// Counts the trees that are shown: one per unlock, unless a layout is built and thrown away.
class TreeShowCounter : public QObject
{
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<NotesListPanel*>(watched)) {
            ++shown;
        }
        return false;
    }
};

/// The window over a vault of its own in a temporary folder (the secure store in memory), set
/// up with a password, filled with notes of 1 KB in folders, then locked.
struct WindowVault {
    QTemporaryDir dir;
    ProviderContainer container;
    std::unique_ptr<VarnelApp> window;

    WindowVault()
    {
        VaultEnvironment environment;
        environment.storage.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
        container.overrideWithValue(vaultEnvironmentProvider, environment);
        container.overrideWithValue(sodiumProvider, initSodium());
        container.overrideWithValue(secureStorageServiceProvider,
                                    std::make_shared<SecureStorageService>(
                                        std::make_shared<InMemorySecureStorageBackend>()));
        AppFonts::load();
        AppTheme::applyToApplication(AppTheme::darkTheme());
        window = std::make_unique<VarnelApp>(container);
        window->resize(1280, 800);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());

        AppState& state = *container.read(appStateProvider);
        blockingWait(state.ready());
        state.startSetup();
        state.confirmSeedWrittenDown();
        state.verifySeedWords();
        blockingWait(state.completeSetup(kPassword));
        fill();
        blockingWait(state.lock());
    }

    void fill()
    {
        const auto repo = container.read(noteRepositoryProvider);
        std::vector<FolderEntity> folders;
        for (int i = 0; i < kFolders; ++i) {
            const std::optional<QString> parent =
                i % 10 != 0 && !folders.empty() ? std::optional(folders.back().id) : std::nullopt;
            folders.push_back(blockingWait(repo->createFolder(parent)));
        }
        QString body = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(22);
        const QDateTime now = QDateTime::currentDateTime();
        const auto group = repo->startImportGroup();
        const auto key = repo->importKey();
        for (int i = 0; i < kNotes; ++i) {
            NoteEntity note;
            note.id = newUuidV4();
            note.title = QStringLiteral("Note number %1").arg(i);
            note.createdAt = note.updatedAt = now.addSecs(-i);
            if (i % 20 != 0) {
                note.folderId = folders[std::size_t(i % kFolders)].id;
            }
            const QString document =
                QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                               R"("data":{"delta":[{"insert":"%1 %2"}]}}]}})")
                    .arg(i)
                    .arg(body);
            group->add(repo->sealImportedNote(note, document.toUtf8(), *key));
            if (group->waiting() >= 500) {
                blockingWait(group->commit());
            }
        }
        blockingWait(group->commit());
    }

    UnlockScreen* unlockScreen() const
    {
        auto* gate = qobject_cast<UnauthenticatedGate*>(window->homePage());
        return gate ? qobject_cast<UnlockScreen*>(gate->screen()) : nullptr;
    }

    /// The tree's painted list once every note is loaded.
    NotesTreeList* loadedTree() const
    {
        auto* listener = qobject_cast<AutoLockListener*>(window->homePage());
        auto* screen = listener ? qobject_cast<NotesListScreen*>(listener->child()) : nullptr;
        NotesListPanel* tree = screen ? screen->tree() : nullptr;
        return tree && tree->state()->hasLoaded() ? tree->list() : nullptr;
    }
};

std::unique_ptr<WindowVault> theVault;

void BM_WindowUnlockToTreePaint50k(benchmark::State& state)
{
    if (!theVault) {
        theVault = std::make_unique<WindowVault>();
    }
    auto& v = *theVault;
    // Where the time goes: the vault unlocked (keys and databases), the tree loaded.
    double unlockedMs = -1;
    double loadedMs = -1;
    for (auto _ : state) {
        unlockedMs = -1;
        loadedMs = -1;
        state.PauseTiming();
        if (!waitUntil([&] { return v.unlockScreen() != nullptr; })) {
            state.SkipWithError("no unlock screen");
            return;
        }
        QLineEdit* field = v.unlockScreen()->passwordField()->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, kPassword);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        TreeShowCounter trees;
        qApp->installEventFilter(&trees);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(field, Qt::Key_Return);
        // The first frame the tree paints once every note is in it.
        PaintCounter painted;
        NotesTreeList* watched = nullptr;
        AppState& appState = *v.container.read(appStateProvider);
        const bool shown = waitUntil([&] {
            if (unlockedMs < 0 && appState.status() == AppStatus::authenticated) {
                unlockedMs = double(clock.elapsed());
            }
            if (!watched) {
                watched = v.loadedTree();
                if (watched) {
                    loadedMs = double(clock.elapsed());
                    watched->installEventFilter(&painted);
                    watched->update();
                }
                return false;
            }
            return painted.paints > 0;
        });
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the tree did not paint");
            return;
        }
        watched->removeEventFilter(&painted);
        qApp->removeEventFilter(&trees);
        state.counters["trees_shown"] = trees.shown;
        state.counters["unlocked_ms"] = unlockedMs;
        state.counters["tree_loaded_ms"] = loadedMs;
        blockingWait(v.container.read(appStateProvider)->lock());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowUnlockToTreePaint50k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::sized(3, 1));

} // namespace

using namespace varnel::bench;
const Goals goals{
    realTime("BM_WindowUnlockToTreePaint50k").atMost(std::chrono::milliseconds(1000)),
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    theVault.reset();
    benchmark::Shutdown();
    return 0;
}
