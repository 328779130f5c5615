/*
 * Shows one cell of a table block: its child blocks, or for a data grid's typed columns a checkbox
 * or a formatted number or date. A change to the selection, the table node or the child blocks
 * marks the cell dirty, and _buildCell derives row, column, type, validity and content kind again
 * from the nodes. layoutChildren then places what _buildCell chose, and paintEvent draws the
 * background and grid lines. A tap on a display moves the selection into the cell, which brings
 * the editable blocks back; when the selection leaves, the typed value is normalized in a queued
 * step.
 */
#include "features/notes/presentation/widgets/editor/table/varnel_table_cell_widget.h"

#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_header_buttons.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_values.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "editor/block_component/text_block_component_widget.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"
#include "extensions/table/table_keys.h"
#include "infra/pure/color_extension.h"
#include "service/editor_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <functional>

namespace varnel {

namespace {

using scrivlet::NodePtr;
using K = scrivlet::TableCellBlockKeys;

constexpr double kMarkerLeg = 12;
// Equal to the grid line's thickness at a device pixel ratio of 1, so the marker starts beside the
// extra lines of the first row and column.
constexpr double kMarkerInset = 2;

// Gives no colour when the attribute is absent, is not a string or does not parse, so a caller can
// fall through to its next source.
std::optional<QColor> readColor(const scrivlet::Node& node, const std::string& key)
{
    const scrivlet::Json* value = node.attributesRef().find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto color = scrivlet::tryToColor(QString::fromStdString(value->get<std::string>()));
    if (!color)
        return std::nullopt;
    return QColor::fromRgba(color->argb());
}

/// Paints the invalid marker; repaints only when its colour changes. The pointer resting on
/// the triangle itself (the widget's mask) shows "Invalid value" after a second.
class CornerTrianglePainter : public QWidget
{
public:
    CornerTrianglePainter(QPolygonF triangle, scrivlet::TimerSource& timers, QWidget* parent)
        : QWidget(parent), m_triangle(std::move(triangle)),
          m_toolTip(new DelayedToolTip(this, QStringLiteral("Invalid value"), timers))
    {
        setObjectName(QStringLiteral("tableCellInvalidMarker"));
        // The triangle arrives in the cell's coordinates. Its bounding box becomes the widget's
        // geometry first, and only then is the polygon shifted to start at the widget's own
        // origin, which the mask and the painting both use. The mask also lets mouse events beside
        // the slanted edge reach what lies underneath.
        const QRect box = m_triangle.boundingRect().toAlignedRect();
        setGeometry(box);
        m_triangle.translate(-box.topLeft());
        setMask(QRegion(m_triangle.toPolygon()));
    }
    void setColor(const QColor& color)
    {
        // The cell calls this from its own paintEvent, so an unconditional update() would schedule
        // a marker repaint with every paint of the cell.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }
    [[nodiscard]] const DelayedToolTip* toolTip() const { return m_toolTip; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (!m_color.isValid()) // shown before its cell painted
            m_color = AppColorsContext::colors(this).error;
        painter.setBrush(m_color);
        painter.drawPolygon(m_triangle);
    }

private:
    QPolygonF m_triangle;
    QColor m_color;
    DelayedToolTip* m_toolTip;
};

/// The box of a checkbox or a number or date display: it paints through `paint` and runs
/// `onTap` on a tap anywhere inside.
class CellValueBox : public QWidget
{
public:
    CellValueBox(const QString& name, std::function<void(QPainter&, const QRectF&)> paint,
                 std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint)), m_onTap(std::move(onTap))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
    }
    QString text; // the display's text

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter, QRectF(rect()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting the press keeps it from passing on to the parent widget, and makes this box
        // receive the release. Qt's default double-click handler calls this too, so the second
        // click of a double click counts as a tap of its own.
        event->accept();
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        // Cleared before the callback runs, so the box holds no pending press while the callback
        // changes the cell.
        m_pressed = false;
        if (tap && m_onTap)
            m_onTap(); // may rebuild the cell, which deletes this box later, never now
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace

// The right and bottom lines are given for every cell, the top one only in row 0 and the left one
// only in column 0, so neighbours do not draw a shared boundary twice. The thickness is two device
// pixels: a 160 × 40 cell at ratio 2 has its right line at x = 159 and its bottom line at y = 39,
// each 1 thick. A ratio of zero or less counts as 1.
std::vector<QRectF> tableCellGridLines(const QSizeF& size, int row, int col,
                                       double devicePixelRatio)
{
    const double w = 2 / (devicePixelRatio > 0 ? devicePixelRatio : 1);
    std::vector<QRectF> lines{QRectF(size.width() - w, 0, w, size.height()),
                              QRectF(0, size.height() - w, size.width(), w)};
    if (row == 0)
        lines.emplace_back(0, 0, size.width(), w);
    if (col == 0)
        lines.emplace_back(0, 0, w, size.height());
    return lines;
}

// A right triangle in the cell's top left corner, moved only where the cell draws its own left or
// top line. For row 3, column 0 the corners are (2, 0), (14, 0) and (2, 12). The shape is the same
// in every position, so an existing marker only has to be moved.
QPolygonF invalidCellMarker(int row, int col)
{
    const QPointF origin(col == 0 ? kMarkerInset : 0, row == 0 ? kMarkerInset : 0);
    return QPolygonF({origin, origin + QPointF(kMarkerLeg, 0), origin + QPointF(0, kMarkerLeg)});
}

// How far a header's blocks sit above the centre of their row. The value is 2, as std::lround
// rounds 1.5 away from zero.
int headerBlockLift()
{
    return std::max(1, int(std::lround(1.5)));
}

VarnelTableCellWidget::VarnelTableCellWidget(NodePtr node, scrivlet::EditorService* service,
                                             scrivlet::BlockComponentConfiguration configuration)
    : BlockComponentWidget(std::move(node), service, std::move(configuration))
{
    setObjectName(QStringLiteral("tableCell"));
    if (this->service()) {
        // Read before _buildCell runs, since a number or date cell shows its blocks rather than
        // its display while the selection starts inside it.
        m_editing = _selectionInsideCell();
        m_selectionListener =
            editorState().selectionNotifier().addListener([this] { _onSelectionChanged(); });
    }
    _buildCell();
}

VarnelTableCellWidget::~VarnelTableCellWidget()
{
    // The node and selection callbacks capture this view, and the nodes and the editor state can
    // outlive it, so both kinds of listener must go here.
    listenTo({});
    if (service())
        editorState().selectionNotifier().removeListener(m_selectionListener);
}

NodePtr VarnelTableCellWidget::parentTable() const
{
    scrivlet::Node* parent = node()->parent();
    if (!parent || parent->type() != scrivlet::BlockTypes::table)
        return nullptr;
    return parent->shared_from_this();
}

// False without a service. Callbacks check this first because a view can still hear changes after
// its node has left the document.
bool VarnelTableCellWidget::inDocument() const
{
    return service() && scrivlet::isInDocument(*node(), editorState());
}

// Replaces the set of nodes whose changes mark the cell dirty. Every rebuild calls it, so an
// unchanged list returns early and keeps its listeners; the same nodes in another order count as a
// change. An empty list only removes.
void VarnelTableCellWidget::listenTo(std::vector<NodePtr> nodes)
{
    const bool same = nodes.size() == m_listeners.size() &&
                      std::equal(nodes.begin(), nodes.end(), m_listeners.begin(),
                                 [](const NodePtr& n, const auto& l) { return n == l.first; });
    if (same)
        return;
    for (const auto& [heard, id] : m_listeners)
        heard->removeListener(id);
    m_listeners.clear();
    for (auto& heard : nodes) {
        const int id = heard->addListener([this] { markDirty(); });
        m_listeners.emplace_back(std::move(heard), id);
    }
}

void VarnelTableCellWidget::rebuildContent()
{
    _buildCell();
}

// Derives the whole view state from the nodes and may run any number of times. It ends by asking
// for layout and a repaint, as the content kind, the position or the marker may have changed.
void VarnelTableCellWidget::_buildCell()
{
    const scrivlet::Node& cell = *node();
    m_row = cellRowOrZero(cell);
    m_col = cellColOrZero(cell);
    const NodePtr table = parentTable();
    const bool inGrid = table && tableNodeIsDataGrid(*table);
    // Row 0 of a data grid is its header. It is treated as text whatever the column's type, so a
    // title such as "Price" over a number column is not marked invalid.
    m_header = inGrid && m_row == 0;
    m_type = inGrid && !m_header ? dataGridColumnTypeAt(*table, m_col) : QStringLiteral("text");

    std::vector<NodePtr> heard;
    // The table is heard because the column types are read from it, and the child blocks because
    // their text is the cell's value.
    if (table)
        heard.push_back(table);
    for (const auto& block : cell.children())
        heard.push_back(block);
    listenTo(std::move(heard));

    // The typed value: blank cells have none and are not invalid.
    const QString text = trimmedCellText(cellPlainText(cell));
    std::optional<DataGridNumber> number;
    std::optional<QDate> date;
    if (!text.isEmpty() && m_type == u"number")
        number = parseDataGridNumber(text);
    else if (!text.isEmpty() && m_type == u"date")
        date = parseDataGridDate(text);
    // Validity does not depend on m_editing: "abc" in a number column is invalid while typed and
    // afterwards. Text and bool columns are not checked.
    m_invalid =
        !text.isEmpty() && ((m_type == u"number" && !number) || (m_type == u"date" && !date));

    QWidget* box = nullptr;
    // A checkbox stays even while the selection is inside the cell. Number and date displays need
    // a parsed value and no editing, so invalid or blank text falls through to the blocks, where
    // it can be seen and corrected.
    if (m_type == u"bool") {
        m_content = Content::checkbox;
        box = _buildBoolCheckbox(isCheckedCellText(cellPlainText(cell)));
    } else if (m_type == u"number" && !m_editing && number) {
        m_content = Content::numberDisplay;
        box = _buildNumberDisplay(formatDataGridNumber(*number));
    } else if (m_type == u"date" && !m_editing && date) {
        m_content = Content::dateDisplay;
        box = _buildDateDisplay(formatDataGridDate(*date));
    } else {
        m_content = Content::blocks;
    }
    setValueBox(box);
    setHeaderButtons(m_header ? table : nullptr, m_col);

    if (m_invalid && !m_marker && service()) {
        m_marker = new CornerTrianglePainter(invalidCellMarker(m_row, m_col),
                                             editorState().timers(), this);
        m_marker->show();
    } else if (!m_invalid && m_marker) {
        // Hidden at once because deleteLater only takes effect when control returns to the event
        // loop.
        m_marker->hide();
        m_marker->deleteLater();
        m_marker = nullptr;
    }
    // An existing marker is moved as well, since the cell's row or column may have changed since
    // it was made.
    if (m_marker)
        m_marker->move(invalidCellMarker(m_row, m_col).boundingRect().toAlignedRect().topLeft());
    markNeedsLayout();
    update();
}

// Takes over the display in use; null leaves the cell with its blocks alone.
void VarnelTableCellWidget::setValueBox(QWidget* box)
{
    if (m_valueBox) {
        // A tap on the old box may be what rebuilt the cell.
        m_valueBox->hide();
        m_valueBox->deleteLater();
    }
    m_valueBox = box;
    if (box)
        box->show();
}

// A null table removes the buttons. Both are made and dropped together, so testing m_typeButton
// stands for the pair, here and in layoutChildren.
void VarnelTableCellWidget::setHeaderButtons(const NodePtr& table, int col)
{
    // The buttons stay while the cell heads the same column of the same table.
    if (m_typeButton && (!table || m_typeButton->property("column").toInt() != col ||
                         m_typeButton->property("table").value<void*>() != table.get())) {
        m_typeButton->deleteLater();
        m_sortButton->deleteLater();
        m_typeButton = nullptr;
        m_sortButton = nullptr;
    }
    if (!table || m_typeButton || !service())
        return;
    m_typeButton = new HeaderTypeButton(editorState(), table, col, this);
    m_sortButton = new HeaderSortButton(editorState(), table, col, this);
    m_typeButton->setProperty("column", col);
    // The raw pointer serves only for the identity comparison above and is not dereferenced.
    m_typeButton->setProperty("table", QVariant::fromValue<void*>(table.get()));
    m_typeButton->show();
    m_sortButton->show();
}

// Both the painting of number and date displays and contentNaturalWidth use this font, so the
// measured width matches the drawn text.
QFont VarnelTableCellWidget::baseFont() const
{
    if (!service())
        return font();
    return service()->editorStyle().textStyleConfiguration.text.font(font());
}

// Falls back to 160 when the width attribute is missing, not a number or not finite.
double VarnelTableCellWidget::_cellWidth() const
{
    const scrivlet::Json* width = node()->attributesRef().find(K::width);
    return width && width->is_number() && std::isfinite(width->get<double>()) ? width->get<double>()
                                                                              : 160.0;
}

double VarnelTableCellWidget::_cellTextLineHeight() const
{
    if (!service())
        return 16;
    // The base style's own factor, else the one the editor gives its text lines.
    const auto& configuration = service()->editorStyle().textStyleConfiguration;
    return configuration.text.fontSize.value_or(16) *
           configuration.text.height.value_or(configuration.lineHeight);
}

// Builds the box shared by numbers and dates. The text is captured by value for painting and also
// stored on the box, from which displayText reads it. The callbacks hold a QPointer because the
// box must not rely on the cell still being there when they run.
QWidget* VarnelTableCellWidget::buildDisplay(const QString& name, const QString& text,
                                             Qt::Alignment side)
{
    QPointer<VarnelTableCellWidget> self(this);
    auto* box = new CellValueBox(
        name,
        [self, text, side](QPainter& p, const QRectF& r) {
            if (!self)
                return;
            p.setFont(self->baseFont());
            p.setPen(AppColorsContext::colors(self).textPrimary);
            p.drawText(r, side | Qt::AlignVCenter, text);
        },
        [self] {
            if (self)
                self->_focusCellForEditing();
        },
        this);
    box->text = text;
    return box;
}

QWidget* VarnelTableCellWidget::_buildNumberDisplay(const QString& text)
{
    return buildDisplay(QStringLiteral("tableCellNumberDisplay"), text, Qt::AlignRight);
}

QWidget* VarnelTableCellWidget::_buildDateDisplay(const QString& text)
{
    return buildDisplay(QStringLiteral("tableCellDateDisplay"), text, Qt::AlignLeft);
}

QWidget* VarnelTableCellWidget::_buildBoolCheckbox(bool checked)
{
    QPointer<VarnelTableCellWidget> self(this);
    auto* box = new CellValueBox(
        checked ? QStringLiteral("tableCellCheckboxChecked")
                : QStringLiteral("tableCellCheckboxUnchecked"),
        [self, checked](QPainter& p, const QRectF& r) {
            if (!self)
                return;
            const auto& c = AppColorsContext::colors(self);
            p.setRenderHint(QPainter::Antialiasing);
            // The square is centred in the box, while a tap counts anywhere in the box.
            const QRectF square(r.center() - QPointF(kCheckboxSize / 2.0, kCheckboxSize / 2.0),
                                QSizeF(kCheckboxSize, kCheckboxSize));
            if (checked) {
                QPainterPath path;
                path.addRoundedRect(square, 3, 3);
                p.fillPath(path, c.primary);
                AppIcons::check.paint(p, square, 14, c.background);
            } else {
                p.setPen(QPen(c.textMuted, 1.5));
                p.setBrush(Qt::NoBrush);
                // Half of the 1.5 px pen falls outside the path, so insetting by 0.75 keeps the
                // stroke within the square. The radius of 2.25 plus that 0.75 gives the same outer
                // corner of 3 as the checked box.
                p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 2.25, 2.25);
            }
        },
        [self] {
            if (self)
                self->_toggleBoolCell();
        },
        this);
    return box;
}

void VarnelTableCellWidget::_toggleBoolCell()
{
    if (!inDocument() || node()->children().empty())
        return;
    scrivlet::EditorState& state = editorState();
    scrivlet::Transaction transaction = state.transaction();
    toggleBoolCellValue(transaction, node());
    state.apply(transaction, {}, false, false);
    // Runs after apply, as it has to judge the selection against the changed document.
    state.keepSelectionInDocument();
}

// Puts a collapsed selection at the end of the first block's text, offset 4 for "12.5", or 0 when
// the block has no delta. The display is not swapped here: the selection listener sees the caret
// inside and marks the cell dirty.
void VarnelTableCellWidget::_focusCellForEditing()
{
    if (!inDocument() || node()->children().empty())
        return;
    const NodePtr& first = node()->children().front();
    const auto delta = first->delta();
    const int end = delta ? int(delta->length()) : 0;
    editorState().updateSelectionWithReason(scrivlet::Selection::collapsed({first->path(), end}),
                                            scrivlet::SelectionUpdateReason::uiEvent);
}

// Only the selection's start counts. The walk begins at the start node's parent, so a selection on
// the cell node itself is not inside, while one in a nested block at any depth is.
bool VarnelTableCellWidget::_selectionInsideCell() const
{
    if (!service())
        return false;
    const auto& selection = editorState().selection();
    if (!selection)
        return false;
    // By the start's ancestors rather than by comparing paths: every cell of a table hears every
    // selection change, and a cell's path costs a scan of its siblings.
    const NodePtr start = editorState().getNodeAtPath(selection->start.path);
    for (const scrivlet::Node* n = start ? start->parent() : nullptr; n; n = n->parent())
        if (n == node().get())
            return true;
    return false;
}

void VarnelTableCellWidget::_onSelectionChanged()
{
    if (!inDocument())
        return;
    const bool inside = _selectionInsideCell();
    // Only entering or leaving goes further, so moving the caret within the cell causes no
    // rebuild.
    if (inside == m_editing)
        return;
    m_editing = inside;
    markDirty();
    if (!inside)
        _normalizeTypedCell();
}

// Applies to number and date cells below a data grid's header row; others return without queuing
// anything.
void VarnelTableCellWidget::_normalizeTypedCell()
{
    const NodePtr table = parentTable();
    if (!table || !tableNodeIsDataGrid(*table) || cellRowOrZero(*node()) == 0)
        return;
    const QString type = dataGridColumnTypeAt(*table, cellColOrZero(*node()));
    if (type != u"number" && type != u"date")
        return;
    // Not from inside the selection's notification: the change that moved the caret may still
    // be in the middle of being applied.
    QPointer<scrivlet::EditorState> state(&editorState());
    QMetaObject::invokeMethod(
        &editorState(),
        [state, cell = node(), type] {
            // By the time this runs the editor may be gone or the cell deleted, so both are
            // checked again. The lambda holds the node rather than the view, so it still works if
            // the view has been destroyed meanwhile.
            if (!state || !scrivlet::isInDocument(*cell, *state))
                return;
            scrivlet::Transaction transaction = state->transaction();
            // Nothing is applied when the value needs no change.
            if (normalizeTypedCellValue(transaction, cell, type))
                state->apply(transaction, {}, false, false);
        },
        Qt::QueuedConnection);
}

// The column's colour wins over the row's, and both win over the header's default shade. No value
// means that paintEvent leaves the background unfilled.
std::optional<QColor> VarnelTableCellWidget::backgroundColor() const
{
    if (auto color = readColor(*node(), K::colBackgroundColor))
        return color;
    if (auto color = readColor(*node(), K::rowBackgroundColor))
        return color;
    if (m_header)
        return AppColorsContext::colors(this).surfaceLight;
    return std::nullopt;
}

QString VarnelTableCellWidget::displayText() const
{
    if (m_content != Content::numberDisplay && m_content != Content::dateDisplay || !m_valueBox)
        return {};
    // The cast holds because m_valueBox is only ever set from the builders here, which make a
    // CellValueBox.
    return static_cast<CellValueBox*>(m_valueBox.data())->text;
}

const DelayedToolTip* VarnelTableCellWidget::invalidToolTip() const
{
    return m_marker ? static_cast<CornerTrianglePainter*>(m_marker.data())->toolTip() : nullptr;
}

// The width the present content would take unwrapped, without the side padding. Text blocks report
// their intrinsic width; other blocks count with the width they have now.
qreal VarnelTableCellWidget::contentNaturalWidth()
{
    switch (m_content) {
    case Content::checkbox:
        return kCheckboxSize;
    case Content::numberDisplay:
    case Content::dateDisplay:
        return QFontMetricsF(baseFont()).horizontalAdvance(displayText());
    case Content::blocks:
        break;
    }
    qreal widest = 0;
    for (auto* child : childViews()) {
        auto* text = qobject_cast<scrivlet::TextBlockComponentWidget*>(child);
        widest = std::max(widest, text ? text->maxIntrinsicWidth() : qreal(child->width()));
    }
    return widest;
}

// Lays the content out from top downwards and returns its bottom edge. One of three arrangements
// applies: a value box, a header between its two buttons, or stacked blocks. Blocks stay as
// children behind a value box and are merely hidden.
int VarnelTableCellWidget::layoutChildren(int width, int top)
{
    const std::vector<scrivlet::BlockComponentWidget*> blocks = childViews();
    const bool showBlocks = m_content == Content::blocks;
    for (auto* block : blocks)
        block->setVisible(showBlocks);
    const int inner = std::max(0, width - 2 * kSidePadding);
    int height = 0;

    if (m_valueBox) {
        // A value box is as tall as a one-line text row: the text (or one line of it for the
        // checkbox) with 8 px above and below.
        const double line = m_content == Content::checkbox ? _cellTextLineHeight()
                                                           : QFontMetricsF(baseFont()).height();
        height = int(std::ceil(line)) + 2 * kValueBoxPadding;
        m_valueBox->setGeometry(kSidePadding, top, inner, height);
        m_contentRect = QRectF(m_valueBox->geometry());
    } else if (m_header && m_typeButton) {
        const int button = DataGridHeaderButton::kSize;
        const int left = kSidePadding + button + kHeaderBlockInset;
        // Space is taken on both sides alike, so the blocks stay centred between the type button
        // and the sort button. A very narrow column gives 0 rather than a negative width.
        const int blocksWidth = std::max(0, inner - 2 * (button + kHeaderBlockInset));
        int blocksHeight = 0;
        for (auto* block : blocks)
            blocksHeight += block->layoutForWidth(blocksWidth);
        height = std::max(button, blocksHeight);
        // Blocks 20 high in a row 24 high would be centred at top + 2; the lift of 2 brings them
        // to top. The content rectangle is stored before y advances through the blocks.
        int y = top + (height - blocksHeight) / 2 - headerBlockLift();
        m_contentRect = QRectF(left, y, blocksWidth, blocksHeight);
        for (auto* block : blocks) {
            block->setGeometry(left, y, blocksWidth, block->height());
            y += block->height();
        }
        m_typeButton->move(kSidePadding, top + (height - button) / 2);
        m_sortButton->move(width - kSidePadding - button, top + (height - button) / 2);
    } else {
        // A number column keeps its blocks as narrow as their text at the right edge, so that
        // numbers stay right-aligned while edited and when invalid.
        const bool rightAligned = m_type == u"number";
        int y = top;
        for (auto* block : blocks) {
            int blockWidth = inner;
            // With 140 px available and text 30.2 px wide, the block becomes 31 + 1 = 32 px wide
            // and starts 108 px after the side padding. Text wider than the cell is capped at the
            // available width, and blocks of other kinds take it whole.
            if (auto* text = qobject_cast<scrivlet::TextBlockComponentWidget*>(block);
                text && rightAligned)
                blockWidth = std::min(inner, int(std::ceil(text->maxIntrinsicWidth())) + 1);
            const int h = block->layoutForWidth(blockWidth);
            block->setGeometry(kSidePadding + inner - (rightAligned ? blockWidth : inner), y,
                               blockWidth, h);
            y += h;
        }
        height = y - top;
        m_contentRect = QRectF(kSidePadding, top, inner, height);
    }
    // Child views added after the marker would otherwise be stacked above it.
    if (m_marker)
        m_marker->raise();
    return top + height;
}

void VarnelTableCellWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    if (const auto background = backgroundColor())
        painter.fillRect(box, *background);
    const AppColors& colors = AppColorsContext::colors(this);
    // The colour is handed on at paint time, so the marker follows a change of theme without being
    // rebuilt.
    if (auto* marker = static_cast<CornerTrianglePainter*>(m_marker.data()))
        marker->setColor(colors.error);
    // The lines come after the background, which fills the whole cell and would cover them.
    const QColor line = colors.border();
    for (const QRectF& rect : tableCellGridLines(box.size(), m_row, m_col, devicePixelRatioF()))
        painter.fillRect(rect, line);
}

} // namespace varnel
