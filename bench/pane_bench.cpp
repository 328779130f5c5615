// The note editor pane on a 1,000-block note, against the layers below it in the same run: an
// auto-save (capture plus updateNote) against updateNote alone with the same JSON text, the
// capture alone, a load to the first painted frame against opening the editor view on the same
// document, and a tab switch (the next note's pane in the previous one's place) to its first
// painted frame against a load alone, counting the frames the decrypting view paints meanwhile.
#include "bench_goals.h"
#include "bench_run.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/editor_timers.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/sync/data/note_sync_bridge.h"
#include "note_store_fixture.h"
#include "pane_vault.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace varnel;

using namespace varnel::bench;

namespace {

void BM_PaneAutoSave(benchmark::State& state)
{
    auto& v = vault();
    NoteEditorPanel* pane = v.openPane();
    pane->editorState()->updateSelectionWithReason(scrivlet::Selection::collapsed({{5}, 0}),
                                                   scrivlet::SelectionUpdateReason::uiEvent);
    const auto saved = [&] {
        return v.container.read(saveStatusProvider).value(v.note.id).status == SaveStatus::saved &&
               !pane->isSaving();
    };
    for (auto _ : state) {
        state.PauseTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(pane->editor(), &press);
        pane->editor()->flushLayout();
        state.ResumeTiming();
        v.timers.advance(1000); // the debounce fires: capture, then updateNote
        v.until(saved);
    }
    delete pane;
}
BENCHMARK(BM_PaneAutoSave)->Unit(benchmark::kMillisecond);

void BM_UpdateNoteAlone(benchmark::State& state)
{
    auto& v = vault();
    NoteEditorPanel* pane = v.openPane();
    const NoteEntity toStore = pane->noteToStore();
    delete pane;
    for (auto _ : state) {
        auto stored = blockingWait(v.store.repo->updateNote(toStore));
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_UpdateNoteAlone)->Unit(benchmark::kMillisecond);

void BM_PaneCapture(benchmark::State& state)
{
    auto& v = vault();
    NoteEditorPanel* pane = v.openPane();
    for (auto _ : state) {
        auto captured = pane->noteToStore();
        benchmark::DoNotOptimize(captured);
    }
    delete pane;
}
BENCHMARK(BM_PaneCapture)->Unit(benchmark::kMillisecond);

void BM_PaneLoadToFirstPaint(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        NoteEditorPanel* pane = v.openPane();
        const QPixmap frame = v.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        delete pane;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaneLoadToFirstPaint)->Unit(benchmark::kMillisecond);

// The editor view's own open of the same document (as the editor benchmark measures it).
void BM_EditorOpenSameNote(benchmark::State& state)
{
    auto& v = vault();
    const QByteArray json = v.note.contentJson.toUtf8();
    for (auto _ : state) {
        scrivlet::EditorState editorState(scrivlet::Document::fromJsonText(json));
        scrivlet::ScrivletEditor editor(editorState, {});
        editor.resize(900, 700);
        editor.show();
        editor.flushLayout();
        const QPixmap frame = editor.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_EditorOpenSameNote)->Unit(benchmark::kMillisecond);

// The same, with the pane's own builders and style: what the pane adds beyond its assembly.
void BM_EditorOpenSameNotePaneStyle(benchmark::State& state)
{
    auto& v = vault();
    const QByteArray json = v.note.contentJson.toUtf8();
    for (auto _ : state) {
        scrivlet::EditorState editorState(scrivlet::Document::fromJsonText(json));
        scrivlet::ScrivletEditor::Options options;
        options.editorStyle = NoteEditorAssembly::buildEditorStyle(1, 45, AppColors::dark());
        options.blockComponentBuilders =
            NoteEditorAssembly::getBlockComponentBuilders(editorState, 1, nullptr);
        scrivlet::ScrivletEditor editor(editorState, options, &v.window);
        editor.resize(900, 700);
        editor.show();
        editor.flushLayout();
        const QPixmap frame = editor.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_EditorOpenSameNotePaneStyle)->Unit(benchmark::kMillisecond);

/// Counts the paints of every decrypting view while it lives.
class DecryptingPaints : public QObject
{
public:
    DecryptingPaints() { qApp->installEventFilter(this); }
    ~DecryptingPaints() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<DecryptingView*>(watched)) {
            ++count;
        }
        return false;
    }
};

// What the workspace window does when another tab becomes active: the active note's pane is
// built in the previous one's place, keeping its last frame, and the previous one goes; measured
// to the new note's first painted frame, with both notes of 1,000 blocks. Beyond a load, a switch
// grabs the previous pane's frame and disposes of that pane.
void BM_TabSwitchToFirstPaint(benchmark::State& state)
{
    auto& v = vault();
    static const NoteEntity other =
        blockingWait(v.store.repo->createNote(QStringLiteral("Other"), v.note.contentJson));
    NoteEditorPanel* pane = v.openPane();
    DecryptingPaints decrypting;
    bool toOther = true;
    for (auto _ : state) {
        auto* next =
            new NoteEditorPanel(v.container, toOther ? other.id : v.note.id, false, &v.window);
        next->takeOverFrom(*pane);
        v.window.layout()->replaceWidget(pane, next);
        pane->hide();
        delete pane;
        pane = next;
        v.timers.advance(50);
        v.until([pane] { return pane->view() == NoteEditorPanel::View::editor && pane->editor(); });
        pane->editor()->flushLayout();
        const QPixmap frame = v.window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        toOther = !toOther;
    }
    state.counters["decrypting_paints"] = decrypting.count;
    delete pane;
}
BENCHMARK(BM_TabSwitchToFirstPaint)->Unit(benchmark::kMillisecond);
} // namespace

using namespace varnel::bench;
const Goals goals{
    ratio("BM_PaneAutoSave", "BM_UpdateNoteAlone").atMost(1.3),
    realTime("BM_PaneCapture").atMost(std::chrono::milliseconds(16)),
    ratio("BM_PaneLoadToFirstPaint", "BM_EditorOpenSameNote").atMost(1.2),
    ratio("BM_PaneLoadToFirstPaint", "BM_EditorOpenSameNotePaneStyle"),
    ratio("BM_TabSwitchToFirstPaint", "BM_PaneLoadToFirstPaint").atMost(1.4),
    counter("BM_TabSwitchToFirstPaint", "decrypting_paints").atMost(0),
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    varnel::bench::closeVault();
    benchmark::Shutdown();
    return 0;
}
