/*
 * Wraps the view of a cell's first child block, paints the cell's background and passes hovering
 * on to the table. A rebuild asks the service for an existing view of that block and has one built
 * only if there is none. Layout insets this view and returns a height no smaller than the one
 * stored on the node. Hover changes climb the parent widgets to the table view, which shows or
 * hides the row's handle.
 */
#include "editor/block_component/table/table_cell_block_component.h"

#include "editor/block_component/table/table_view.h"
#include "editor_state/editor_state.h"
#include "extensions/table/table_keys.h"
#include "extensions/table/table_node.h"
#include "infra/pure/color_extension.h"
#include "service/editor_service.h"

#include <QPainter>

#include <cmath>

namespace scrivlet {

namespace {

// A missing key, a value that is not a string and a text that does not parse all give nullopt,
// which lets backgroundColor fall through from the column's colour to the row's.
std::optional<QColor> colourAttribute(const Node& node, const std::string& key)
{
    const Json* value = node.attributesRef().find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto colour = tryToColor(QString::fromStdString(value->get<std::string>()));
    if (!colour)
        return std::nullopt;
    return QColor(colour->red, colour->green, colour->blue, colour->alpha);
}

// Gives nullptr when the widget is not inside a table view, so callers must check.
TableView* tableViewOf(const QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<TableView*>(w))
            return view;
    }
    return nullptr;
}

} // namespace

TableCelBlockWidget::TableCelBlockWidget(NodePtr node, EditorService* service,
                                         BlockComponentConfiguration configuration)
    : BlockComponentWidget(std::move(node), service, std::move(configuration))
{
    // A virtual call from a constructor reaches this class's version, not one of a derived class.
    rebuildContent();
}

std::optional<QColor> TableCelBlockWidget::backgroundColor() const
{
    if (auto colour = colourAttribute(*node(), TableCellBlockKeys::colBackgroundColor))
        return colour;
    return colourAttribute(*node(), TableCellBlockKeys::rowBackgroundColor);
}

void TableCelBlockWidget::rebuildContent()
{
    const NodePtr first = node()->children().empty() ? nullptr : node()->children().front();
    BlockComponentWidget* view = nullptr;
    if (first && service()) {
        view = service()->viewOf(first.get());
        if (!view)
            view = service()->rendererService().build(first, service());
        // A reused view may still sit in another parent. Qt hides a widget when its parent
        // changes, hence the show, and its layout has to be done again for this cell.
        if (view->parentWidget() != this) {
            view->setParent(this);
            view->show();
            view->markNeedsLayout();
        }
    }
    // The old view is discarded only while it is still a child of this cell; one that was moved to
    // another parent meanwhile is left to it.
    if (m_content && m_content != view && m_content->parentWidget() == this) {
        // The old view may belong to a handler that is still running.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = view;
    markNeedsLayout();
}

int TableCelBlockWidget::layoutContent(int width)
{
    int height = 0;
    if (m_content) {
        // Four on each side: a cell 160 wide gives its content 152.
        const int inner = qMax(0, width - 8);
        height = m_content->layoutForWidth(inner);
        m_content->setGeometry(4, 0, inner, height);
    }
    // The stored height is a minimum and is rounded up. With a stored height of 40, content 52
    // high gives 52, while content 30 high gives 40 and stays at the top of the cell.
    return qMax(height, int(std::ceil(cellHeight(*node()))));
}

void TableCelBlockWidget::paintEvent(QPaintEvent*)
{
    if (const auto colour = backgroundColor()) {
        QPainter painter(this);
        painter.fillRect(rect(), *colour);
    }
}

void TableCelBlockWidget::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void TableCelBlockWidget::leaveEvent(QEvent*)
{
    setHovered(false);
}

void TableCelBlockWidget::setHovered(bool hovered)
{
    // Only real changes reach the table.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (TableView* table = tableViewOf(this)) {
        // The row is read from the node at the moment of the change rather than kept in the
        // widget. If the attribute yields no number, the hover is recorded here but no handle is
        // told.
        if (const auto row =
                tableIndexNumber(node()->attributesRef().find(TableCellBlockKeys::rowPosition)))
            table->setRowHovered(*row, hovered);
    }
}

bool TableCellBlockComponentBuilder::validate(const Node& node) const
{
    const auto& attrs = node.attributesRef();
    return !attrs.isEmpty() && attrs.contains(TableCellBlockKeys::rowPosition) &&
           attrs.contains(TableCellBlockKeys::colPosition);
}

BlockComponentWidget* TableCellBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new TableCelBlockWidget(context.node, context.service, configuration);
}

} // namespace scrivlet
