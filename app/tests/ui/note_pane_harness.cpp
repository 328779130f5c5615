/*
 * Test harness that runs a note editor pane over a temporary note store while the test itself
 * decides when time passes. Fakes and overrides are put into the provider container first, then
 * start() reads the app state and settings through it and prepares the window, and only then can
 * open() mount a pane into that window's layout. Editor timers move only through the shared fake
 * clock, so helpers alternate between pumping Qt events and advancing it. Teardown goes the other
 * way: pane, window, then waits still pending on the clock.
 */
#include "note_pane_harness.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/widgets/editor_timers.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/keybinding.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_save_events.h"
#include "infra/qt/desktop_services.h"
#include "list_and_overlay/overlay_host.h"
#include "screenshot.h"
#include "test_app.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace varnel::test {

WarningCapture::WarningCapture()
{
    // The list is static because a Qt message handler is a plain function with no object behind
    // it. Captures therefore share it, and starting one discards what an earlier one collected.
    s_lines.clear();
    m_previous = qInstallMessageHandler(&handler);
}

WarningCapture::~WarningCapture()
{
    // Puts back the handler found at construction, so nested captures have to end in reverse
    // order.
    qInstallMessageHandler(m_previous);
}

bool WarningCapture::contains(const QString& text)
{
    return std::any_of(s_lines.begin(), s_lines.end(),
                       [&](const QString& line) { return line.contains(text); });
}

void WarningCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // While the capture is installed, messages of other severities are neither recorded nor passed
    // on to the previous handler.
    if (type == QtWarningMsg) {
        s_lines << message;
    }
}

QCoro::Task<void> FakeNoteSync::resolveNoteConflict(QString noteId,
                                                    NoteConflictResolution resolution)
{
    // Recorded before anything can fail, so a resolution that ends in resolutionError still
    // counts. The error also takes precedence over resolver, which then does not run.
    resolutions.emplace_back(noteId, resolution);
    if (resolutionError) {
        throw SyncApiException(*resolutionError);
    }
    if (resolver) {
        auto resolving = resolver(noteId, resolution);
        co_await std::move(resolving);
    }
}

QCoro::Task<void> FakeNoteSync::refreshConflicts()
{
    ++refreshes;
    co_return;
}

void FakeNoteSync::setServer(const QString& noteId, ServerConflictNote server)
{
    servers.insert(noteId, std::move(server));
    // Emitted after the insert, so a listener that asks for the server copy straight away gets the
    // new one.
    Q_EMIT serverConflictNoteChanged(noteId);
}

QCoro::Task<void> FakeShareUpdater::autoUpdateShare(NoteEntity note)
{
    // Recorded before the wait: runs counts updates started, not updates finished.
    runs.push_back(note);
    if (blocking) {
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
        QFuture<void> opened = m_gate->future();
        co_await opened;
    }
}

void FakeShareUpdater::release()
{
    // The gate is taken out of the member before it is finished, so waiting() is already false for
    // whatever resumes, and a new gate made during that resumption is not wiped. Without a gate
    // this does nothing.
    if (auto gate = std::exchange(m_gate, nullptr)) {
        gate->finish();
    }
}

StoreWindowHarness::StoreWindowHarness() : window(std::make_unique<QWidget>())
{
    // As start-up does: the clipboard and the browser behind the editor, the fonts, and the
    // digit names that key strings such as "ctrl+1" resolve through.
    scrivlet::installDesktopServices();
    AppFonts::load();
    scrivlet::extendKeyToCodeMappingWithDigits();
    scrivlet::OverlayHost::setAnimationsEnabled(false);
    vault.autoAdvanceTimers();
    auto& c = container();
    c.overrideWithValue(noteRepositoryProvider, store.repo);
    c.overrideWithValue(imageRepositoryProvider, store.images);
    // The explicit type hands the fake over as its base class pointer. The container gets only a
    // pointer to a member of this harness, so its users must not touch the clock once the harness
    // is gone.
    c.overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider, &timers);
}

StoreWindowHarness::~StoreWindowHarness()
{
    // A pane closed while its load waited on the editor's clock ends that wait now, not never
    // (the harnesses above have deleted their windows by here).
    timers.advance(60000);
    // Resumed work may still use the store, the clock and the container. They are alive here,
    // because members are destroyed only after this body ends.
    VaultFixture::drainEvents();
}

void StoreWindowHarness::useFakes(std::shared_ptr<NoteSyncBridge> sync,
                                  std::shared_ptr<NoteShareUpdater> share)
{
    auto& c = container();
    c.overrideWithValue(noteSyncBridgeProvider, std::move(sync));
    if (share) {
        c.overrideWithValue(noteShareUpdaterProvider, std::move(share));
    }
}

void StoreWindowHarness::start()
{
    auto& c = container();
    await(c.read(appStateProvider)->ready());
    // The stored editor settings are read in the background: let that end before a test sets one.
    (void)c.read(editorSettingsProvider);
    VaultFixture::drainEvents();
    AppColorsContext::attach(window.get(), AppTheme::darkTheme());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

bool StoreWindowHarness::settle(const std::function<bool()>& condition)
{
    // Advancing by 0 fires only timers that are already due. A condition that depends on a longer
    // delay needs advance() first.
    const bool met = waitUntil([&] {
        timers.advance(0);
        return condition();
    });
    // What the last step posted (a rebuild, a layout pass) runs too.
    QCoreApplication::processEvents();
    // Events can start zero-length timers and those can post events again, hence a pass on either
    // side. The result was taken before these passes.
    timers.advance(0);
    QCoreApplication::processEvents();
    return met;
}

void StoreWindowHarness::runPending()
{
    // Each round can queue work for the next. The count is fixed, so a chain longer than six
    // rounds is left unfinished.
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        // processEvents() does not deliver deferred deletes by itself, so they are sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        timers.advance(0);
    }
}

void StoreWindowHarness::advance(int ms)
{
    timers.advance(ms);
    QCoreApplication::processEvents();
}

void StoreWindowHarness::setDark(bool dark)
{
    AppColorsContext::attach(window.get(), dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
    // The repaint of the theme change, the pane's rebuild, the editor's layout pass.
    for (int i = 0; i < 4; ++i) {
        // The condition holds at once, so settle() serves purely as an event and timer pump here.
        settle([] { return true; });
    }
}

void StoreWindowHarness::shootThemes(const QString& name, const std::function<void()>& beforeShot)
{
    for (const bool dark : {true, false}) {
        setDark(dark);
        // Runs after the theme switch, so that it can finish layout work the switch caused. The
        // name "pane" gives "pane_dark" and "pane_light", and the window ends up dark again, as
        // start() left it.
        if (beforeShot) {
            beforeShot();
        }
        QApplication::processEvents();
        saveScreenshot(window.get(),
                       name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
    }
    setDark(true);
}

PaneHarness::PaneHarness()
    : sync(std::make_shared<FakeNoteSync>(vault.container())),
      share(std::make_shared<FakeShareUpdater>())
{
    // The fakes and the lock counter are in place before start(), so start-up already sees the
    // fakes and a lock during it is counted.
    useFakes(sync, share);
    const auto appState = container().read(appStateProvider);
    QObject::connect(appState.get(), &AppState::statusChanged, window.get(), [this](AppStatus s) {
        if (s == AppStatus::unauthenticated) {
            ++locks;
        }
    });
    start();
    // The provider exposes the whole map, so the last copy is kept to find what changed. Going
    // from {a: saved} to {a: edited, b: saved} logs "a:edited" and "b:saved". A note that leaves
    // the map logs nothing, but is logged again if it returns.
    auto previous = std::make_shared<SaveStatusMap>();
    m_statusWatch =
        ProviderSubscription(&container().get(saveStatusProvider), window.get(), [this, previous] {
            const SaveStatusMap& now = container().read(saveStatusProvider);
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                if (!previous->contains(it.key()) || previous->value(it.key()) != it.value()) {
                    // Indexed by the enum's numeric value: the order must match SaveStatus, and a
                    // new status needs a name here.
                    static const char* names[] = {"saved", "edited", "saving"};
                    statusLog << it.key() + QLatin1Char(':') +
                                     QLatin1String(names[int(it.value().status)]);
                }
            }
            *previous = now;
        });
    window->resize(1000, 700);
}

PaneHarness::~PaneHarness()
{
    // The pane is a child of the window, so it is closed first, while window and container still
    // exist for its disposal.
    closePane();
    window.reset();
    VaultFixture::drainEvents();
}

NoteEntity PaneHarness::createNote(const QString& title, const QStringList& paragraphs)
{
    scrivlet::Json children = scrivlet::Json::array();
    for (const auto& text : paragraphs) {
        scrivlet::Json delta = scrivlet::Json::array();
        // An empty string becomes a paragraph with an empty delta, not an empty insert: {"a", ""}
        // yields two paragraphs, the second with delta [].
        if (!text.isEmpty()) {
            delta.push_back({{"insert", text.toStdString()}});
        }
        children.push_back({{"type", "paragraph"}, {"data", {{"delta", delta}}}});
    }
    return createNote(title,
                      scrivlet::Json{{"document", {{"type", "page"}, {"children", children}}}});
}

NoteEntity PaneHarness::createNote(const QString& title, const scrivlet::Json& document)
{
    return await(store.repo->createNote(title, QString::fromStdString(document.dump())));
}

NoteEditorPanel& PaneHarness::open(const std::optional<QString>& noteId, bool compact,
                                   bool waitForLoad)
{
    closePane();
    pane = new NoteEditorPanel(container(), noteId, compact, window.get());
    // The pane is the connection's context, so the connection ends with it and reopening does not
    // count a save twice. The counter itself carries on across panes.
    QObject::connect(container().read(noteSaveEventsProvider).get(), &NoteSaveEvents::noteSaved,
                     pane, [this] { ++savedCallbacks; });
    window->layout()->addWidget(pane);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (noteId && waitForLoad) {
        timers.advance(50);
        // A load that does not end is recorded as a test failure, yet the pane is still returned.
        EXPECT_TRUE(settle([this] { return pane->view() != NoteEditorPanel::View::loading; }));
    }
    settle([] { return true; });
    return *pane;
}

void PaneHarness::closePane()
{
    if (pane) {
        delete pane;
        pane = nullptr;
        VaultFixture::drainEvents();
    }
}

std::optional<SaveStatus> PaneHarness::status(const QString& noteId)
{
    const auto& map = container().read(saveStatusProvider);
    // Keeps a note without an entry apart from one with a real status.
    if (!map.contains(noteId)) {
        return std::nullopt;
    }
    return map.value(noteId).status;
}

NoteEntity PaneHarness::stored(const QString& noteId)
{
    return await(store.repo->getNoteById(noteId)).value();
}

QString PaneHarness::text() const
{
    QStringList lines;
    if (pane && pane->editorState()) {
        for (const auto& block : pane->editorState()->document().root()->children()) {
            // A block without a delta still adds an empty line, so line numbers match top-level
            // block positions. Nested blocks are not visited.
            lines << (block->delta() ? block->delta()->toPlainText() : QString());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void PaneHarness::caretAt(const scrivlet::Path& path, int offset)
{
    // A failed assertion leaves only this helper; the calling test continues.
    ASSERT_NE(pane->editor(), nullptr);
    pane->editor()->setFocus();
    pane->editorState()->updateSelectionWithReason(scrivlet::Selection::collapsed({path, offset}),
                                                   scrivlet::SelectionUpdateReason::uiEvent);
    QCoreApplication::processEvents();
}

void PaneHarness::type(const QString& text)
{
    // Needs an open pane with an editor. Place the caret first with caretAt(), which also gives
    // the editor focus.
    QTest::keyClicks(pane->editor(), text);
}

void PaneHarness::shoot(const QString& name)
{
    shootThemes(name, [this] {
        // Checked for each shot, so a pane without an editor can be captured too.
        if (pane && pane->editor()) {
            pane->editor()->flushLayout();
        }
    });
}

} // namespace varnel::test
