/*
 * Adds a checkbox and its toggling to the shared text block. The checked state lives in the node's
 * "checked" attribute and is read afresh for painting, styling and toggling, with no copy kept in
 * the view. A click on the marker box, or the callback given to a custom icon, leads to
 * checkOrUncheck, which writes the attribute through transactions and may carry the new value down
 * to nested to-dos.
 */
#include "editor/block_component/todo_list_block_component.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "infra/pure/editor_icons.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace scrivlet {

TodoListBlockComponentWidget::TodoListBlockComponentWidget(
    NodePtr node, EditorService* service, BlockComponentConfiguration configuration,
    TodoIconBuilder iconBuilder, std::vector<Qt::Key> toggleChildrenTriggers)
    : TextBlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_iconBuilder(std::move(iconBuilder)), m_triggers(std::move(toggleChildrenTriggers))
{
    // Without tracking, moves arrive only while a button is pressed, and the cursor would not
    // change on plain hover.
    setMouseTracking(true);
    // The node and builder parameters were moved from above, so the members are used. The callback
    // captures this; setMarkerWidget makes the icon a child of this view, which ties their
    // lifetimes together.
    if (m_iconBuilder)
        setMarkerWidget(m_iconBuilder(*this->node(), [this] { checkOrUncheck(); }));
}

bool TodoListBlockComponentWidget::checked() const
{
    const Json* value = node()->attributesRef().find("checked");
    // A missing or non-boolean value counts as unchecked.
    return value && value->is_boolean() && value->get<bool>();
}

// An unchecked item gets an empty style, which sets no colour or line of its own.
TextStyle TodoListBlockComponentWidget::defaultTextStyle(bool checked)
{
    TextStyle style;
    if (checked) {
        style.color = QColor::fromRgba(0xFFBDBDBD);
        style.lineThrough = true;
    }
    return style;
}

QSizeF TodoListBlockComponentWidget::markerSize() const
{
    // Empty with an icon builder, so the base class sizes the marker from the widget's hint
    // instead.
    return m_iconBuilder ? QSizeF() : QSizeF(checkboxSize, checkboxSize);
}

void TodoListBlockComponentWidget::paintMarker(QPainter& painter, const QRectF& box) const
{
    // Centred, since the box can be larger than the icon: it is at least 26 wide and as tall as
    // the first line.
    const QRectF icon(box.center().x() - checkboxSize / 2.0, box.center().y() - checkboxSize / 2.0,
                      checkboxSize, checkboxSize);
    QSvgRenderer renderer(
        EditorIcons::resourcePath(checked() ? QStringLiteral("check") : QStringLiteral("uncheck")));
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, icon);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void TodoListBlockComponentWidget::mousePressEvent(QMouseEvent* event)
{
    // The whole marker box reacts, not just the icon. Returning early keeps the press from the
    // base class's handling.
    if (event->button() == Qt::LeftButton && markerRect().contains(event->position())) {
        checkOrUncheck();
        event->accept();
        return;
    }
    TextBlockComponentWidget::mousePressEvent(event);
}

void TodoListBlockComponentWidget::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(markerRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    TextBlockComponentWidget::mouseMoveEvent(event);
}

bool TodoListBlockComponentWidget::triggerHeld() const
{
    if (m_triggers.empty())
        return false;
    // Queries the keys as they are now, because the toggle can come from an icon's callback with
    // no event at hand. Triggers other than the four modifiers below never match.
    const auto modifiers = QGuiApplication::queryKeyboardModifiers();
    for (const Qt::Key key : m_triggers) {
        if (key == Qt::Key_Shift && modifiers.testFlag(Qt::ShiftModifier))
            return true;
        if (key == Qt::Key_Control && modifiers.testFlag(Qt::ControlModifier))
            return true;
        if (key == Qt::Key_Alt && modifiers.testFlag(Qt::AltModifier))
            return true;
        if (key == Qt::Key_Meta && modifiers.testFlag(Qt::MetaModifier))
            return true;
    }
    return false;
}

void TodoListBlockComponentWidget::checkOrUncheckChildren(const Node& parent, bool value)
{
    // Copy: applying a transaction may change the child list under us.
    const NodeList children = parent.children();
    for (const auto& child : children) {
        // Recurses into each child whatever its type, so a to-do nested under another kind of
        // block is reached. Deeper items are written before their ancestors, each in its own
        // transaction.
        checkOrUncheckChildren(*child, value);
        if (child->type() == BlockTypes::todoList) {
            auto transaction = editorState().transaction();
            transaction.updateNode(child, Attributes{{"checked", value}});
            editorState().apply(transaction);
        }
    }
}

void TodoListBlockComponentWidget::checkOrUncheck()
{
    // Read once, before anything is applied. Children are set to this value, not flipped: checking
    // a parent with one checked and one unchecked child leaves both checked.
    const bool value = !checked();
    auto transaction = editorState().transaction();
    transaction.updateNode(node(), Attributes{{"checked", value}});
    if (triggerHeld())
        checkOrUncheckChildren(*node(), value);
    editorState().apply(transaction, {}, false, /*withUpdateSelection=*/false);
}

BlockComponentWidget* TodoListBlockComponentBuilder::build(const BlockComponentContext& context)
{
    // The configuration, icon builder and triggers are copied, so one builder can make many views.
    return new TodoListBlockComponentWidget(context.node, context.service, configuration,
                                            iconBuilder, toggleChildrenTriggers);
}

} // namespace scrivlet
