/*
 * Shows the grip of a table row or column and opens the menu behind it. The owner's wish and the
 * pointer's presence are two separate flags, which updateVisibility() joins with the editor's
 * editable state. A left press calls showActionMenu(), which places a panel by the grip's
 * rectangle and binds its entries to TableActions. The entries hold the table, the position and
 * the direction themselves, so they do not need the grip once the menu is up.
 */
#include "editor/block_component/table/table_action_handler.h"

#include "editor/block_component/table/table_color_menu.h"
#include "editor_state/editor_state.h"
#include "extensions/table/table_actions.h"
#include "extensions/table/table_keys.h"
#include "extensions/table/table_node.h"
#include "infra/qt/editor_svg.h"
#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/overlay_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace scrivlet {

namespace {

// The colour stored for the row (column) the handle stands for, or none.
std::optional<QString> currentColor(const Node& table, int position, TableDirection direction)
{
    const bool row = direction == TableDirection::row;
    // getCellNode() takes the column first, then the row. The first cell of the row or column
    // speaks for all of it.
    const NodePtr cell = row ? getCellNode(table, 0, position) : getCellNode(table, position, 0);
    if (!cell)
        return std::nullopt;
    const Json* value = cell->attributesRef().find(row ? TableCellBlockKeys::rowBackgroundColor
                                                       : TableCellBlockKeys::colBackgroundColor);
    // A value that is not a string counts as no colour, since get<std::string>() below needs a
    // string.
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// Builds one menu entry; context only supplies the theme and the style. The button is both sender
// and receiver of the connection, so the stored action goes when the button does.
QWidget* menuItem(const QWidget* context, const QString& label, const QString& icon,
                  std::function<void()> action)
{
    const OverlayTheme theme = OverlayTheme::of(context);
    auto* button = new OverlayButton(new EditorSvg(icon, 20, 20, theme.iconColor), label,
                                     buildOverlayButtonStyle(context));
    button->setFixedHeight(36);
    // The height is fixed, so a label that wrapped would not fit.
    button->label()->setWordWrap(false);
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

} // namespace

TableActionHandler::TableActionHandler(NodePtr tableNode, EditorState& editorState, int position,
                                       TableDirection direction, QString icon, QWidget* parent)
    : QWidget(parent), m_table(std::move(tableNode)), m_state(editorState), m_position(position),
      m_direction(direction), m_icon(std::move(icon))
{
    setCursor(Qt::PointingHandCursor);
    // Qt shows a child along with its parent unless it was hidden explicitly, so this keeps the
    // grip out of sight until updateVisibility() shows it.
    hide();
}

// Showing takes effect at once, hiding only after a turn of the event loop.
void TableActionHandler::setOwnerWantsVisible(bool visible)
{
    m_owner = visible;
    if (visible) {
        updateVisibility();
        return;
    }
    // The pointer may be on its way onto the handle: decide once its enter event has come.
    QPointer<TableActionHandler> self(this);
    // The flags are read when the timer fires, so an owner that wants the handle again in the
    // meantime keeps it shown.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->updateVisibility();
    });
}

void TableActionHandler::updateVisibility()
{
    // editable() is read at the time of the call, so a change of it takes effect with the next
    // call.
    setVisible((m_owner || m_hovered) && m_state.editable());
}

void TableActionHandler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OverlayTheme theme = OverlayTheme::of(this);
    // Leaves room below for the shadow: in a handle 20 high the card ends at 18 and the shadow at
    // 19.5.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A card of elevation 3.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1.5), 4, 4);
    painter.fillPath(shadow, QColor(0, 0, 0, 60));
    QPainterPath box;
    box.addRoundedRect(card, 4, 4);
    painter.fillPath(box, theme.cardColor);
    // At most 16, and less in a narrow handle: 12 by 28 gives an icon of 12.
    const int side = qMin(16, qMin(width(), height()));
    const EditorSvg svg(m_icon, side, side, theme.iconColor);
    // With the origin at the card's centre the rotation turns the icon about its own middle, which
    // is why the pixmap is drawn from minus half its side.
    painter.translate(card.center());
    if (m_direction == TableDirection::col)
        painter.rotate(90); // the dots run across
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), svg.pixmap(devicePixelRatioF()));
}

void TableActionHandler::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    updateVisibility();
}

void TableActionHandler::leaveEvent(QEvent*)
{
    m_hovered = false;
    updateVisibility();
}

void TableActionHandler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    showActionMenu(this, m_table, m_state, m_position, m_direction);
}

FullScreenOverlayEntry showActionMenu(QWidget* handle, const NodePtr& tableNode,
                                      EditorState& editorState, int position,
                                      TableDirection direction)
{
    const QRectF rect = boxInWindow(handle);
    OverlayPosition placement = positionFromRect(rect, editorState);
    // Only a placement measured from the top is moved up; one without a top is used as it comes.
    if (placement.top)
        *placement.top -= 35;
    const bool col = direction == TableDirection::col;
    const auto& l10n = ScrivletEditorL10n::current();
    // The window serves as context instead of the handle, which may hide as soon as the pointer
    // moves from it to the menu.
    QPointer<QWidget> anchor(handle->window());
    // The closures below are made before the panel exists, so they share this slot, which the
    // builder fills later. The QPointer turns null when the panel is deleted, and a further
    // dismissal then does nothing.
    auto panelRef = std::make_shared<QPointer<QWidget>>();
    const auto dismissOverlay = [panelRef] {
        if (QWidget* panel = panelRef->data()) {
            if (OverlayHost* host = OverlayHost::find(panel))
                host->remove(panel);
        }
    };
    // Wraps an action so that the menu closes after it has run.
    const auto run = [dismissOverlay](std::function<void()> action) {
        return [dismissOverlay, action = std::move(action)] {
            action();
            dismissOverlay();
        };
    };
    // The closures run after this function has returned. They share ownership of the table through
    // NodePtr but hold the editor state as a plain pointer, so the state must outlive the menu.
    NodePtr table = tableNode;
    EditorState* state = &editorState;
    FullScreenOverlayEntry entry(placement, [=, &l10n]() -> QWidget* {
        QWidget* context = anchor.data();
        // Adding before uses the position itself and adding after the next one: for column 2 these
        // are 2 and 3. The icons of both follow the direction.
        const QList<QWidget*> items{
            menuItem(context, l10n.colAddBefore(),
                     col ? QStringLiteral("material/first_page")
                         : QStringLiteral("material/vertical_align_top"),
                     run([=] { TableActions::add(table, position, *state, direction); })),
            menuItem(context, l10n.colAddAfter(),
                     col ? QStringLiteral("material/last_page")
                         : QStringLiteral("material/vertical_align_bottom"),
                     run([=] { TableActions::add(table, position + 1, *state, direction); })),
            menuItem(context, l10n.colRemove(), QStringLiteral("material/delete"),
                     run([=] { TableActions::delete_(table, position, *state, direction); })),
            menuItem(context, l10n.colDuplicate(), QStringLiteral("material/content_copy"),
                     run([=] { TableActions::duplicate(table, position, *state, direction); })),
            menuItem(context, l10n.backgroundColor(), QStringLiteral("material/format_color_fill"),
                     [=] {
                         // This entry does without run(), because the colour is applied later,
                         // from the second menu. If the window is gone, there is nothing to open
                         // that menu on.
                         if (!anchor)
                             return;
                         // The same placement puts the colour menu where the action menu was. The
                         // current colour is read at the click, not when the action menu was
                         // built.
                         showTableColorMenu(anchor, *state, placement,
                                            currentColor(*table, position, direction),
                                            [=](const QString& color) {
                                                TableActions::setBgColor(table, position, *state,
                                                                         color, direction);
                                            });
                         // The action menu goes as soon as the colour menu is up.
                         dismissOverlay();
                     }),
            menuItem(context, l10n.colClear(), QStringLiteral("material/clear"),
                     run([=] { TableActions::clear(table, position, *state, direction); })),
        };
        QWidget* panel = basicOverlay(context, items, 230, 200);
        *panelRef = panel;
        return panel;
    });
    entry.belongTo(editorState, false);
    entry.build(handle);
    return entry;
}

} // namespace scrivlet
