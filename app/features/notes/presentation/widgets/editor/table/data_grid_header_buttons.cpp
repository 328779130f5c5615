/*
 * Draws the two small buttons of a data grid's header cell and turns their taps into table edits.
 * The base class holds what both share: hover and press state, the box, the tooltip, and a
 * listener on the table node that refreshes text and picture when the node reports a change. A
 * left click that ends inside the widget reaches the subclass through activated(). Painting reads
 * the held node directly, while edits first go through liveTable(), because the node may have left
 * the document.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_header_buttons.h"

#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

// These add up to the widget's side: 2 + 3.5 on both sides of a 12 px icon gives 23, the header's
// kSize, so they change together.
constexpr qreal kBorder = 2;
constexpr qreal kSpacing = 3.5;
constexpr qreal kIconSize = 12;

} // namespace

DataGridHeaderButton::DataGridHeaderButton(scrivlet::EditorState& editorState,
                                           scrivlet::NodePtr table, int column, QWidget* parent)
    : QWidget(parent), m_state(&editorState), m_table(std::move(table)), m_column(column),
      m_toolTip(new DelayedToolTip(this, QString(), editorState.timers()))
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // The callback captures this, so the destructor has to remove it: the node can outlive the
    // button. The tooltip starts without text because toolTipText() is pure virtual here and can't
    // be called during construction.
    m_listener = m_table->addListener([this] { onTableChanged(); });
}

DataGridHeaderButton::~DataGridHeaderButton()
{
    m_table->removeListener(m_listener);
}

void DataGridHeaderButton::onTableChanged()
{
    m_toolTip->setText(toolTipText());
    update();
}

scrivlet::NodePtr DataGridHeaderButton::liveTable() const
{
    // m_table keeps the node readable even after it was removed from the document, so its path may
    // be used for an edit only when this check passes.
    if (!m_state || !scrivlet::isInDocument(*m_table, *m_state))
        return nullptr;
    return m_table;
}

void DataGridHeaderButton::paintBox(QPainter& p) const
{
    const auto& c = AppColorsContext::colors(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen is centred on its path, so the path runs half a border (1 px) inside the widget to
    // keep the stroke from being clipped. The radius shrinks with it, from 4 to 3.
    const qreal half = kBorder / 2;
    box.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4 - half, 4 - half);
    p.setPen(QPen(c.border(), kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
}

QRectF DataGridHeaderButton::iconRect() const
{
    const qreal inset = kBorder + kSpacing;
    return QRectF(inset, inset, kIconSize, kIconSize);
}

void DataGridHeaderButton::enterEvent(QEnterEvent*)
{
    // The first hover fills in the text that construction left empty; later changes come through
    // onTableChanged().
    if (m_toolTip->text().isEmpty())
        m_toolTip->setText(toolTipText());
    m_hovered = true;
    update();
}

void DataGridHeaderButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void DataGridHeaderButton::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from going on to the parent widget. Pressing another button clears
    // the flag, which cancels a left tap in progress.
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
}

void DataGridHeaderButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        activated(event->globalPosition().toPoint());
}

HeaderTypeButton::HeaderTypeButton(scrivlet::EditorState& editorState, scrivlet::NodePtr table,
                                   int column, QWidget* parent)
    : DataGridHeaderButton(editorState, std::move(table), column, parent)
{
    setObjectName(QStringLiteral("headerTypeButton"));
}

QString HeaderTypeButton::toolTipText() const
{
    return QStringLiteral("Column type: ") +
           dataGridColumnTypeLabel(dataGridColumnTypeAt(*m_table, m_column));
}

void HeaderTypeButton::activated(QPoint globalPos)
{
    runDetached(openTypeMenu(globalPos), QStringLiteral("column type menu"));
}

QCoro::Task<void> HeaderTypeButton::openTypeMenu(QPoint globalPos)
{
    // The coroutine is suspended while the menu is open, and the button or the editor can be
    // destroyed meanwhile, so both are held weakly and checked again afterwards.
    QPointer<HeaderTypeButton> self(this);
    QPointer<scrivlet::EditorState> state = m_state;
    if (!state)
        co_return;
    const std::optional<scrivlet::Selection> remembered = state->selection();
    const QString current = dataGridColumnTypeAt(*m_table, m_column);
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(MenuHeader{QStringLiteral("Column type"), {}});
    for (const char* type : {"text", "number", "bool", "date"}) {
        const QString value = QString::fromLatin1(type);
        options.entries.push_back(MenuAction<QString>{.value = value,
                                                      .icon = dataGridColumnTypeIcon(value),
                                                      .label = dataGridColumnTypeLabel(value),
                                                      .selected = value == current});
    }
    const scrivlet::RelativeRect anchor = menuAnchorAt(this, globalPos);
    std::optional<QString> chosen;
    {
        KeepEditorFocusScope keepFocus;
        chosen = co_await showContextMenu<QString>(this, anchor, std::move(options));
    }
    if (!self || !state)
        co_return;
    // The earlier selection comes back even when nothing was chosen. This happens before the type
    // change, because setDataGridColumnType() makes its own SelectionKeeper and has to start from
    // this selection.
    if (remembered)
        state->updateSelectionWithReason(state->existingSelection(remembered));
    const scrivlet::NodePtr table = liveTable();
    if (chosen && table)
        setDataGridColumnType(*state, table->path(), m_column, *chosen);
}

void HeaderTypeButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    paintBox(p);
    dataGridColumnTypeIcon(dataGridColumnTypeAt(*m_table, m_column))
        .paint(p, iconRect(), kIconSize, hovered() ? c.textPrimary : c.textMuted);
}

HeaderSortButton::HeaderSortButton(scrivlet::EditorState& editorState, scrivlet::NodePtr table,
                                   int column, QWidget* parent)
    : DataGridHeaderButton(editorState, std::move(table), column, parent)
{
    setObjectName(QStringLiteral("headerSortButton"));
}

std::optional<bool> HeaderSortButton::sortedAscending() const
{
    if (dataGridSortColumn(*m_table) != m_column)
        return std::nullopt;
    return dataGridSortAscending(*m_table);
}

QString HeaderSortButton::toolTipText() const
{
    // Names what the next tap does, so it must follow the same rule as activated(): only a column
    // sorted ascending offers descending. An empty optional is not equal to true.
    return sortedAscending() == true ? QStringLiteral("Sort descending")
                                     : QStringLiteral("Sort ascending");
}

void HeaderSortButton::activated(QPoint)
{
    const scrivlet::NodePtr table = liveTable();
    if (!table)
        return;
    const auto sorted = sortedAscending();
    sortDataGridRowsByColumn(*m_state, table->path(), m_column, sorted ? !*sorted : true);
}

void HeaderSortButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    const QColor idle = hovered() ? c.textPrimary : c.textMuted;
    // An empty optional equals neither true nor false, so both triangles stay idle when the grid
    // isn't sorted by this column.
    const auto sorted = sortedAscending();
    QPainter p(this);
    paintBox(p);
    // The two triangles sit above and below the middle, a little apart.
    const QRectF r = iconRect();
    AppIcons::arrowDropUp.paint(p, r.translated(0, -3), kIconSize,
                                sorted == true ? c.success : idle);
    AppIcons::arrowDropDown.paint(p, r.translated(0, 3), kIconSize,
                                  sorted == false ? c.success : idle);
}

} // namespace varnel
