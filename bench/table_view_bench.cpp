// One step of a column resize drag on a 10-column × 200-row table, from the pointer's move over
// the resize strip to the repainted table, against QTableView::setColumnWidth and a repaint of a
// model holding the same text. A step moves geometry only: no cell view is built again.
#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"

#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace scrivlet;

namespace {

// Both benchmarks build their 2,000 cells from these, so the two times cover the same amount of
// text. The resized column is a zero-based index and must stay below the column count.
constexpr int kCols = 10;
constexpr int kRows = 200;
constexpr int kResizedCol = 3;

QString cellText(int col, int row)
{
    return QStringLiteral("cell %1 of row %2").arg(col).arg(row);
}

// Cells are appended row by row, and each also carries its own position: column 3 of row 2 is
// child 23. Each cell wraps one paragraph holding the text the baseline model gets.
NodePtr table()
{
    NodeList cells;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            cells.push_back(Node::create(QStringLiteral("table/cell"),
                                         Attributes{{"colPosition", c}, {"rowPosition", r}},
                                         NodeList{paragraphNode({.text = cellText(c, r)})}));
    return Node::create(
        QStringLiteral("table"),
        Attributes{{"colsLen", kCols}, {"rowsLen", kRows}, {"colDefaultWidth", 160}},
        std::move(cells));
}

// Local and window positions are worked out from the global one at each send, so a target that has
// moved since the last event still gets a correct local point. Qt expects no single button on a
// move, and `buttons` is what is held after the event, hence none on release. sendEvent returns
// only once the handlers have run.
void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(global), target->window()->mapFromGlobal(global),
                      global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_TableResizeDragUpdate(benchmark::State& state)
{
    // The state outlives the window and the views that show it.
    EditorState editorState(Document(Node::create(QStringLiteral("page"), {}, {table()})));
    QWidget window;
    window.resize(1000, 800);
    varnel::AppColorsContext::attach(&window,
                                     varnel::AppTheme::forBrightness(varnel::Brightness::dark));
    ScrivletEditor::Options options;
    options.blockComponentBuilders = standardBlockComponentBuilderMap();
    varnel::registerVarnelTableBuilders(options.blockComponentBuilders);
    auto* editor = new ScrivletEditor(editorState, std::move(options), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    window.show();
    // The first show and layout are worked off here, so that they do not fall into the first
    // measured step.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        editor->flushLayout();
    }
    auto* view = window.findChild<varnel::VarnelTableBlockWidget*>();
    QWidget* strip = view->resizeStrip(kResizedCol);
    // Everything below needs the strip, so the function has to return as well as mark the run as
    // skipped.
    if (!strip) {
        state.SkipWithError("no resize strip");
        return;
    }
    // Collects the widgets themselves, not their number, so that replaced cells can show up even
    // when the total stays the same.
    const auto cellViews = [&] {
        QSet<QObject*> out;
        for (auto* cell : view->findChildren<varnel::VarnelTableCellWidget*>())
            out.insert(cell);
        return out;
    };
    const QSet<QObject*> before = cellViews();
    // Taken once, before the drag: each move is an offset from this fixed screen point, not from
    // the previous move. The pointer goes to +37, then to -23, a travel of 60 pixels.
    const QPointF start = strip->mapToGlobal(QPointF(strip->rect().center()));
    sendMouse(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that every step changes the width.
        const double dx = (++step % 2) ? 37 : -23;
        sendMouse(strip, QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
        // Layout and painting are both forced here, so that their cost lands in the step that
        // caused them instead of waiting for the event loop.
        editor->flushLayout();
        view->repaint();
    }
    const QSet<QObject*> after = cellViews();
    state.counters["new_cell_views"] = double((after - before).size());
    state.counters["cell_views"] = double(after.size());
    // Depends on the parity of the iteration count: an odd count ends on the +37 offset, an even
    // one on -23.
    state.counters["resized_width"] = view->_effectiveWidth(kResizedCol);
    sendMouse(strip, QEvent::MouseButtonRelease, start, Qt::NoButton);
}

// Baseline: a table view over a model of the same text, its column set to the same widths.
void BM_QTableViewSetColumnWidth(benchmark::State& state)
{
    // Declared before the view because the view does not own its model, which must outlive it. The
    // model does own the items set on it.
    QStandardItemModel model(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            model.setItem(r, c, new QStandardItem(cellText(c, r)));
    QTableView tableView;
    tableView.setModel(&model);
    tableView.resize(1000, 800);
    tableView.horizontalHeader()->setDefaultSectionSize(160);
    tableView.show();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // Alternates between 197 and 137, so no call sets the width the column already has.
        const int width = 160 + ((++step % 2) ? 37 : -23);
        tableView.setColumnWidth(kResizedCol, width);
        // A table view paints its cells on the viewport, so that is the widget to repaint.
        tableView.viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_TableResizeDragUpdate)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(varnel::bench::sized(1.0, 1e-6));
BENCHMARK(BM_QTableViewSetColumnWidth)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(varnel::bench::sized(1.0, 1e-6));

using namespace varnel::bench;
// The ratio to the baseline carries no limit, unlike the step time and the count of new cell
// views. Benchmarks are named by string, so renaming a function means changing it here too.
const Goals goals{
    // One frame at 60 Hz.
    realTime("BM_TableResizeDragUpdate").atMost(std::chrono::milliseconds(16)),
    ratio("BM_TableResizeDragUpdate", "BM_QTableViewSetColumnWidth"),
    counter("BM_TableResizeDragUpdate", "new_cell_views").atMost(0),
};

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
