/*
 * Checks the table block from its node attributes to its widgets: cell sizes, column dragging, the
 * add strips, the row handles with their menu, and cell colours. Mouse and enter events are sent
 * straight to the widget concerned, and the results are read both from the cell nodes, which hold
 * width, height and colours, and from the views built on them. After a change to the document's
 * structure the tests call flush() before they look at views, and widgets closed with a deferred
 * delete are removed by hand, as no event loop is running.
 */
#include "editor/block_component/table/table_action_button.h"
#include "editor/block_component/table/table_action_handler.h"
#include "editor/block_component/table/table_block_component.h"
#include "editor/block_component/table/table_cell_block_component.h"
#include "editor/block_component/table/table_col.h"
#include "editor/block_component/table/table_col_border.h"
#include "editor/block_component/table/table_view.h"
#include "editor_test_fixture.h"
#include "extensions/table/table_node.h"
#include "list_and_overlay/color_picker.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/overlay_utils.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// The outer list holds columns, not rows: {{"a", "b"}, {"c", "d"}} shows "a" above "b" on the left
// and "c" above "d" on the right. getCellNode() takes its indexes in the same order, column first.
NodePtr tableOf(const std::vector<std::vector<QString>>& columns)
{
    std::vector<TableNode::Column> list(columns.begin(), columns.end());
    return TableNode::fromList(list).node();
}

// The point is relative to the widget and may lie outside it, as in a drag, because the event is
// delivered directly. `buttons` is what is held after the event: the left button for a press or
// move, none for a release.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void hover(QWidget* widget)
{
    // Only an enter event is sent; the cursor does not really move, so the widget left behind gets
    // no leave event.
    QEnterEvent enter(QPointF(widget->rect().center()), QPointF(widget->rect().center()),
                      widget->mapToGlobal(QPointF(widget->rect().center())));
    QCoreApplication::sendEvent(widget, &enter);
}

struct TableFixture : EditorFixture {
    explicit TableFixture(NodeList blocks, bool dark = false)
        : EditorFixture(std::move(blocks), dark, 520)
    {
        flush();
        flush(); // the row measurements of the first frame
    }
    // Tests that use this must put the table first in the document.
    TableBlockComponentWidget* table() const { return viewAs<TableBlockComponentWidget>({0}); }
    int transactions = 0;
};

} // namespace

TEST(TableViewTest, BuildsColumnsOfCellsAndSettlesRowHeights)
{
    TableFixture f({tableOf({{"a", "b"}, {"c", "d"}})});
    ASSERT_NE(f.table(), nullptr);
    TableView* view = f.table()->tableView();
    ASSERT_EQ(view->columnCount(), 2);
    // Column 1, row 0 is the cell with the text "c".
    auto* cell = qobject_cast<TableCelBlockWidget*>(view->column(1)->cellView(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentView()->node()->delta()->toPlainText(), QStringLiteral("c"));

    // Each row is the height of its tallest first block plus 8, and the total follows.
    const NodePtr tableNode = f.node({0});
    const double paragraph = cell->contentView()->height();
    EXPECT_EQ(getCellNode(*tableNode, 1, 0)->attributesRef().value("height"), paragraph + 8);
    // Two rows, each with 2 pixels of border, and one closing border. With a paragraph 24 pixels
    // high a row is 32 and the total is 2 * 34 + 2 = 70.
    EXPECT_EQ(tableNode->attributesRef().value("colsHeight"), 2 * (paragraph + 8 + 2) + 2);
    // Measuring writes heights into the nodes, and that could ask for another layout. An unchanged
    // count proves that the cycle comes to rest.
    const int passes = f.editor->layoutPassCount();
    f.flush();
    EXPECT_EQ(f.editor->layoutPassCount(), passes); // nothing more to measure

    // One selectable unit, drawn as the table area.
    SelectableMixin* selectable = f.selectable({0});
    ASSERT_NE(selectable, nullptr);
    // The table has just the offsets 0 and 1, before and after it, whatever its cells contain.
    EXPECT_EQ(selectable->end().offset, 1);
    EXPECT_EQ(selectable->getBlockRect().size(), QSizeF(f.table()->scrollArea()->size()));
}

TEST(TableViewTest, BorderDragResizesLiveAndCommitsOneTransaction)
{
    TableFixture f({tableOf({{"a", "b"}, {"c", "d"}})});
    const NodePtr tableNode = f.node({0});
    int applied = 0;
    // Counts finished changes that enter the undo history and ignores the rest, so live updates
    // during the drag may happen without being counted.
    QObject::connect(f.state.get(), &EditorState::transactionStream,
                     [&](TransactionTime time, const Transaction&, ApplyOptions options) {
                         if (time == TransactionTime::after && options.addToUndoHistory)
                             ++applied;
                     });
    TableColBorder* border = f.table()->tableView()->column(0)->resizableBorder();
    // The press at x = 1 is the reference for the next move: x = 31 is 30 pixels further, so the
    // default width of 160 becomes 190.
    sendMouse(border, QEvent::MouseButtonPress, {1, 10}, Qt::LeftButton);
    EXPECT_TRUE(border->dragging());
    sendMouse(border, QEvent::MouseMove, {31, 10}, Qt::LeftButton);
    // Live: the cells already carry the new width; nothing entered the history.
    EXPECT_EQ(getCellNode(*tableNode, 0, 1)->attributesRef().value("width"), 190.0);
    sendMouse(border, QEvent::MouseMove, {-299, 10}, Qt::LeftButton); // far off the table
    // The move asks for 190 - 330, which is below zero, and the width stops at the minimum of 40.
    EXPECT_EQ(getCellNode(*tableNode, 0, 0)->attributesRef().value("width"), 40.0);
    // The border keeps its highlight during a drag even when the pointer is far away from it.
    EXPECT_EQ(border->color(), f.table()->style().borderHoverColor);
    sendMouse(border, QEvent::MouseMove, {-259, 10}, Qt::LeftButton);
    EXPECT_EQ(applied, 0);
    sendMouse(border, QEvent::MouseButtonRelease, {-259, 10}, Qt::NoButton);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(border->dragging());
    // Each move adds its own distance to the current width, so 40 pixels back from the minimum
    // give 40 + 40 = 80. Measured from the press, the same point would ask for 160 - 260 and stay
    // at the minimum.
    EXPECT_EQ(getCellNode(*tableNode, 0, 0)->attributesRef().value("width"), 80.0);
    EXPECT_EQ(getCellNode(*tableNode, 0, 1)->attributesRef().value("width"), 80.0);
    f.flush();
    // The column widget is the cell width with 2 pixels on either side.
    EXPECT_EQ(f.table()->tableView()->column(0)->width(), 2 + 80 + 2);

    // The one step undoes the whole drag.
    f.state->undoManager().undo();
    // Undo goes back to the width before the press, not to one of the live widths, so the
    // committed step must have recorded the original value.
    EXPECT_EQ(getCellNode(*tableNode, 0, 0)->attributesRef().value("width"), 160.0);
}

TEST(TableViewTest, AddStripsAppendARowAndAColumn)
{
    TableFixture f({tableOf({{"a", "b"}, {"c", "d"}})});
    const NodePtr tableNode = f.node({0});
    const auto click = [](TableActionButton* button) {
        hover(button);
        // The strip draws a smaller card inside itself, so the click is aimed at the card and not
        // at the middle of the widget.
        const QPoint at = button->cardRect().center();
        sendMouse(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(button, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    click(f.table()->tableView()->addRowButton());
    EXPECT_EQ(tableNode->attributesRef().value("rowsLen"), 3);
    f.flush();
    // The button is fetched again after the layout pass, since adding a row may have rebuilt the
    // table's view.
    click(f.table()->tableView()->addColumnButton());
    EXPECT_EQ(tableNode->attributesRef().value("colsLen"), 3);
    // This corner cell exists only if the new column was given as many cells as the table has rows
    // after the first click.
    EXPECT_EQ(getCellNode(*tableNode, 2, 2)->attributesRef().value("width"), 160.0);
    f.flush();
    EXPECT_EQ(f.table()->tableView()->columnCount(), 3);
    EXPECT_TRUE(isValidTableNode(*tableNode));
}

TEST(TableViewTest, HandlesFollowTheHoverAndOpenTheActionMenu)
{
    TableFixture f({tableOf({{"a", "b"}, {"c", "d"}})});
    TableView* view = f.table()->tableView();
    auto* cell = view->column(1)->cellView(1);
    hover(cell);
    // Hovering a cell in the second column shows the handle of its row, which sits at the left
    // edge of the table.
    TableActionHandler* rowHandle = view->rowHandle(1);
    EXPECT_TRUE(rowHandle->isVisible());
    EXPECT_FALSE(view->rowHandle(0)->isVisible());
    // Left of the first column, as high as the row.
    EXPECT_LT(rowHandle->geometry().left(), view->column(0)->geometry().left() + 2);
    EXPECT_EQ(rowHandle->height(), cell->height());

    // The press alone opens the menu; no release is needed.
    sendMouse(rowHandle, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
    OverlayHost* host = OverlayHost::find(f.editor.get());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->count(), 1);
    const auto buttons = host->topEntry()->content()->findChildren<QAbstractButton*>();
    QStringList labels;
    for (auto* b : buttons)
        labels << b->text();
    // The order is checked as well as the names, because the clicks below pick buttons by index: 4
    // is the background colour and 2 is the removal.
    EXPECT_EQ(labels, (QStringList{"Add before", "Add after", "Remove", "Duplicate",
                                   "Background Color", "Clear Content"}));
    // "Background Color" swaps the menu for the colour picker; a choice colours the row.
    buttons[4]->click();
    // The closed menu is deleted later, which sendPostedEvents() has to force here. Until then the
    // old entry could still be counted beside the colour picker.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(host->count(), 1);
    auto* picker = host->topEntry()->content()->findChild<ColorPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->selectedColorHex().has_value());
    picker->colorItems().at(4)->click();
    // The colour is chosen from a row handle, so it is stored in the row attribute of the cells
    // and not in the column one.
    EXPECT_EQ(getCellNode(*f.node({0}), 1, 1)->attributesRef().value("rowBackgroundColor"),
              "0x4c2196f3");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->count(), 0);

    sendMouse(rowHandle, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
    ASSERT_EQ(host->count(), 1);
    host->topEntry()->content()->findChildren<QAbstractButton*>()[2]->click(); // Remove
    // The row that owned rowHandle is gone now, so the pointer must not be used below this point.
    EXPECT_EQ(f.node({0})->attributesRef().value("rowsLen"), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->count(), 0);

    // On a read-only editor no handle shows.
    f.flush();
    f.editor->setEditable(false);
    // The cell is looked up again, because the removal changed the table.
    hover(f.table()->tableView()->column(0)->cellView(0));
    EXPECT_FALSE(f.table()->tableView()->rowHandle(0)->isVisible());
}

TEST(TableViewTest, CellColoursPreferTheColumn)
{
    NodePtr table = tableOf({{"a"}, {"b"}});
    table->children()[0]->updateAttributes(
        {{"colBackgroundColor", "0x4c2196f3"}, {"rowBackgroundColor", "0x4cf44336"}});
    // "nope" is no colour, so this cell has to fall back to its row colour, while the first cell
    // has two usable ones and takes the column's. The digits are alpha, red, green and blue: 4c is
    // the alpha.
    table->children()[1]->updateAttributes(
        {{"colBackgroundColor", "nope"}, {"rowBackgroundColor", "0x4cf44336"}});
    TableFixture f({table});
    auto* both = qobject_cast<TableCelBlockWidget*>(f.table()->tableView()->column(0)->cellView(0));
    auto* rowOnly =
        qobject_cast<TableCelBlockWidget*>(f.table()->tableView()->column(1)->cellView(0));
    EXPECT_EQ(both->backgroundColor(), QColor::fromRgba(0x4c2196f3));
    EXPECT_EQ(rowOnly->backgroundColor(), QColor::fromRgba(0x4cf44336));
}

TEST(EditorScreenshots, TableInBothThemes)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        NodePtr table = tableOf({{"Name", "Ada", "Linus"}, {"Language", "Analytical", "C"}});
        // A row colour is stored in each cell, so both header cells need it.
        getCellNode(*table, 0, 0)->updateAttributes({{"rowBackgroundColor", "0x4c2196f3"}});
        getCellNode(*table, 1, 0)->updateAttributes({{"rowBackgroundColor", "0x4c2196f3"}});
        // The table is the second block here, which TableFixture does not allow for, so the two
        // layout passes that it would run are made by hand below.
        EditorFixture f({block("paragraph", QStringLiteral("A table:")), table}, dark, 520);
        QPalette palette = f.editor->palette();
        const QColor background = f.editor->service().editorStyle().backgroundColor;
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, dark ? QColor(0x2B, 0x2D, 0x31) : QColor(Qt::white));
        palette.setColor(QPalette::Text,
                         dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x33, 0x33, 0x33));
        f.editor->setPalette(palette);
        // Makes the editor paint its own background, so the saved picture does not depend on a
        // parent behind it.
        f.editor->setAutoFillBackground(true);
        f.editor->resize(520, 300);
        f.flush();
        f.flush();
        auto* view = f.viewAs<TableBlockComponentWidget>({1});
        ASSERT_NE(view, nullptr);
        // The cell and then its column are hovered, so the controls that appear under the pointer
        // are in the picture.
        hover(view->tableView()->column(1)->cellView(1));
        hover(view->tableView()->column(1));
        const QImage image = f.editor->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(
            dir + (dark ? QStringLiteral("/table_dark.png") : QStringLiteral("/table_light.png"))));
    }
}
