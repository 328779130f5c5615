/*
 * Shows the slash menu's filtered item list and handles its keys while it has focus. Each key goes
 * through onKeyEvent(): typed characters and Backspace change both the keyword and the document,
 * navigation keys move the selected index, and Return runs the selected item. A keyword change
 * refilters m_items into m_showItems, and rebuildResults() then recreates the rows and resizes the
 * widget. Before editing the document the widget calls m_onSelectionUpdate, so that its owner can
 * tell this change from an outside one; m_onExit asks the owner to close the menu.
 */
#include "list_and_overlay/selection_menu_widget.h"

#include "editor_state/editor_state.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "infra/qt/editor_svg.h"
#include "list_and_overlay/overlay_host.h"
#include "service/key_event_translation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace scrivlet {

namespace {

// Sizes in pixels. shadowMargin is at once the layout's margin, the number of shadow rings and
// part of the fixed size, so changing it leaves the panel itself the same size.
constexpr int shadowMargin = 6;
constexpr int itemHeight = 32;
constexpr int listWidth = 300;
constexpr int listMaxHeight = 300;
constexpr int noResultsWidth = 140;
constexpr int noResultsHeight = 40;

QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

} // namespace

// The colour is fixed at construction, so a row that changes its highlight needs a new icon
// widget. An empty icon name throws, and since every row builds an icon, one such item stops the
// menu from being built.
SelectionMenuIconWidget::SelectionMenuIconWidget(const SelectionMenuIcon& icon, bool isSelected,
                                                 const SelectionMenuStyle& style, QWidget* parent)
    : QWidget(parent)
{
    if (icon.name.isEmpty())
        throw std::logic_error("SelectionMenuIconWidget needs an icon name or image");
    setFixedSize(18, 18);
    const QColor color =
        isSelected ? style.selectionMenuItemSelectedIconColor : style.selectionMenuItemIconColor;
    auto* svg = new EditorSvg(QStringLiteral("selection_menu/") + icon.name, 18, 18, color, this);
    svg->move(0, 0);
}

SelectionMenuItemWidget::SelectionMenuItemWidget(const SelectionMenuItem& item, bool isSelected,
                                                 const SelectionMenuStyle& style, QWidget* parent)
    : QAbstractButton(parent), m_icon(item.icon()), m_style(style), m_selected(isSelected)
{
    setFixedSize(140, itemHeight);
    setCursor(Qt::PointingHandCursor);
    // A click must not take the focus from the menu, which handles the keys.
    setFocusPolicy(Qt::NoFocus);
    setText(item.name());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    // Makes the first icon, which the layout needs below; later calls swap it in place.
    updateColors();
    row->addWidget(m_iconWidget);
    row->addStretch(1);
}

void SelectionMenuItemWidget::updateColors()
{
    const bool highlighted = m_selected || m_hovered;
    QWidget* old = m_iconWidget;
    m_iconWidget = new SelectionMenuIconWidget(m_icon, highlighted, m_style, this);
    // Mouse events over the icon go to the row, so a click there still presses the button.
    m_iconWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (old) {
        layout()->replaceWidget(old, m_iconWidget);
        delete old;
    }
    update();
}

void SelectionMenuItemWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = m_selected || m_hovered;
    if (highlighted) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, m_style.selectionMenuItemSelectedColor);
    }
    painter.setFont(pixelFont(12));
    painter.setPen(highlighted ? m_style.selectionMenuItemSelectedTextColor
                               : m_style.selectionMenuItemTextColor);
    // Must match the row layout: left margin, icon width and spacing make 34, which leaves 140 -
    // 34 - 4 = 102 pixels for the text.
    const int textLeft = 8 + 18 + 8;
    painter.drawText(QRect(textLeft, 0, width() - textLeft - 4, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Hovering only highlights. The menu's selected index stays where it is, so two rows can be
// highlighted at once and Return still runs the one chosen by keyboard.
void SelectionMenuItemWidget::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    updateColors();
}

void SelectionMenuItemWidget::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    updateColors();
}

SelectionMenuWidget::SelectionMenuWidget(std::vector<SelectionMenuItem> items,
                                         EditorState& editorState,
                                         SelectionMenuService* menuService,
                                         std::function<void()> onExit,
                                         std::function<void()> onSelectionUpdate,
                                         bool deleteSlashByDefault, SelectionMenuStyle style,
                                         QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_showItems(m_items), m_editorState(editorState),
      m_menuService(menuService), m_onExit(std::move(onExit)),
      m_onSelectionUpdate(std::move(onSelectionUpdate)),
      m_deleteSlashByDefault(deleteSlashByDefault), m_style(style)
{
    setObjectName(QStringLiteral("selection_menu"));
    setFocusPolicy(Qt::StrongFocus);
    // The menu keeps its own light look whatever the window's theme.
    setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0), m_style.selectionMenuBackgroundColor));
    // Paired with the decrease in the destructor, so the shared count is balanced for each menu.
    keepEditorFocusNotifier().increase();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    m_noResults = new QLabel(QStringLiteral("No results"), this);
    m_noResults->setFont(pixelFont(18));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setFixedSize(noResultsWidth, noResultsHeight);
    QPalette palette = m_noResults->palette();
    palette.setColor(QPalette::WindowText, m_style.selectionMenuNoResultsColor);
    m_noResults->setPalette(palette);
    column->addWidget(m_noResults);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The scroll area takes ownership of m_list, which is created without a parent for that
    // reason.
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    // Needed a second time: QScrollArea::setWidget() turns the background fill on, which would
    // cover the panel painted below.
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    rebuildResults();
}

SelectionMenuWidget::~SelectionMenuWidget()
{
    keepEditorFocusNotifier().decrease();
}

// Children come in the order they were created, so after rebuildResults() position i here is item
// i of m_showItems.
QList<SelectionMenuItemWidget*> SelectionMenuWidget::itemWidgets() const
{
    return m_list->findChildren<SelectionMenuItemWidget*>(Qt::FindDirectChildrenOnly);
}

// Keeps the items with a keyword containing the typed text, ignoring the case of what was typed;
// an empty keyword matches any item that has keywords. Each item is added once, at its first
// matching word.
void SelectionMenuWidget::setKeyword(const QString& keyword)
{
    m_keyword = keyword;
    const QString k = keyword.toLower();
    int longest = 0;
    std::vector<SelectionMenuItem> results;
    QStringList names;
    for (const auto& item : m_items) {
        for (const QString& word : item.allKeywords()) {
            if (word.contains(k)) {
                longest = qMax(longest, int(word.size()));
                results.push_back(item);
                names << item.name();
                break;
            }
        }
    }
    ScrivletEditorLog::ui().debug(QStringLiteral("slash menu results for ") + keyword +
                                  QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    // A matching word is at least as long as the keyword, so this is in effect reached with no
    // match and two or more characters. With m_deleteSlashByDefault it also takes two earlier
    // misses: from a count of 0, "x" and "xq" without results raise it to 1 and 2, and a third
    // character closes the menu. Otherwise "xq" closes it at once.
    if (keyword.size() >= longest + 2 && (!m_deleteSlashByDefault || m_noResultsCount >= 2)) {
        if (m_onExit)
            m_onExit();
        return;
    }
    m_showItems = std::move(results);
    m_noResultsCount = m_showItems.empty() ? m_noResultsCount + 1 : 0;
    rebuildResults();
}

void SelectionMenuWidget::rebuildResults()
{
    // Deleted at once rather than later, so that itemWidgets() finds only the new rows afterwards.
    for (auto* old : itemWidgets()) {
        m_listLayout->removeWidget(old);
        delete old;
    }
    const bool empty = m_showItems.empty();
    m_noResults->setVisible(empty);
    m_scroll->setVisible(!empty);
    for (int i = 0; i < int(m_showItems.size()); ++i) {
        auto* view = new SelectionMenuItemWidget(m_showItems[size_t(i)], i == m_selectedIndex,
                                                 m_style, m_list);
        view->setProperty("index", i);
        // The captured index stays valid because the rows are rebuilt whenever m_showItems is
        // replaced.
        connect(view, &QAbstractButton::clicked, this, [this, i] { runItem(i); });
        m_listLayout->addWidget(view, 0, Qt::AlignLeft);
    }
    // Three results give 300 × 96, ten are capped from 320 to 300 high and scroll; the margins
    // then add 12 each way.
    const QSize inner =
        empty ? m_noResults->size()
              : QSize(listWidth, qMin(listMaxHeight, itemHeight * int(m_showItems.size())));
    if (!empty)
        m_scroll->setFixedSize(inner);
    setFixedSize(inner + QSize(2 * shadowMargin, 2 * shadowMargin));
    // A popup hung from its bottom or right edge has to move when its size changes. The
    // constructor also comes through here, when there may be no host yet.
    if (OverlayHost* host = OverlayHost::find(this))
        host->relayout(this);
    update();
}

void SelectionMenuWidget::scrollToSelectedIndex()
{
    const auto views = itemWidgets();
    if (m_selectedIndex < 0 || m_selectedIndex >= views.size())
        return;
    // The rows were just recreated, so the list is sized before their positions are used. The
    // margin of half the view's height brings the selected row towards the middle.
    m_list->adjustSize();
    m_scroll->ensureWidgetVisible(views[m_selectedIndex], 0, m_scroll->height() / 2);
}

void SelectionMenuWidget::runItem(int index)
{
    if (index < 0 || index >= int(m_showItems.size()))
        return;
    // The handler may close the menu and delete this view later; it runs on a copy.
    const SelectionMenuItem item = m_showItems[size_t(index)];
    item.handler(m_editorState, m_menuService);
}

// Inserts at the selection's end and puts the caret after the text. The checks come before
// m_onSelectionUpdate: announcing a change that never follows would make the owner ignore an
// outside one.
void SelectionMenuWidget::insertText(const QString& text)
{
    const auto selection = m_editorState.selection();
    if (!selection || !selection->isSingle())
        return;
    const NodePtr node = m_editorState.getNodeAtPath(selection->end.path);
    if (!node || !node->delta())
        return;
    if (m_onSelectionUpdate)
        m_onSelectionUpdate();
    const int offset = selection->end.offset;
    Transaction t = m_editorState.transaction();
    t.insertText(node, offset, text);
    t.setAfterSelection(Selection::collapsed({node->path(), offset + int(text.size())}));
    m_editorState.apply(t);
}

void SelectionMenuWidget::deleteLastCharacters()
{
    const auto selection = m_editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    const NodePtr node = m_editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    const int caret = selection->end.offset;
    if (!delta || caret <= 0)
        return;
    if (m_onSelectionUpdate)
        m_onSelectionUpdate();
    // The step back may span more than one text unit: from caret 5 to position 3, two units are
    // deleted and the caret lands at 3.
    const int previous = delta->prevRunePosition(caret);
    Transaction t = m_editorState.transaction();
    t.deleteText(node, previous, caret - previous);
    t.setAfterSelection(Selection::collapsed({node->path(), previous}));
    m_editorState.apply(t);
}

// Returns whether the key was used; keyPressEvent() passes unused ones on to the parent widget.
// The order of the checks matters, since running an item, leaving and Backspace have to be settled
// before a key counts as text.
bool SelectionMenuWidget::onKeyEvent(const QKeyEvent& event)
{
    ScrivletEditorLog::keyboard().debug(QStringLiteral("slash command, on key ") +
                                        QKeySequence(event.keyCombination()).toString());
    // Repeats are swallowed, so a held key acts once and doesn't reach the parent.
    if (event.isAutoRepeat())
        return true;
    if (event.type() != QEvent::KeyPress)
        return false;
    const int key = event.key();
    const int count = int(m_showItems.size());
    if (key == Qt::Key_Return && m_selectedIndex >= 0 && m_selectedIndex < count) {
        runItem(m_selectedIndex);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (m_onExit)
            m_onExit();
        return true;
    }
    if (key == Qt::Key_Backspace) {
        // Offsets the increment in setKeyword() when the shorter keyword has no match either. With
        // "hxy" at 2 misses, going back to "hx" checks the count at 1 and returns it to 2; without
        // this step, deleting could close the menu.
        if (m_noResultsCount > 0)
            --m_noResultsCount;
        if (!m_keyword.isEmpty())
            setKeyword(m_keyword.chopped(1));
        else if (m_onExit)
            m_onExit();
        // Runs in both cases: with an empty keyword the menu is asked to close and the character
        // before the caret is still deleted.
        deleteLastCharacters();
        return true;
    }
    const bool navigation = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                            key == Qt::Key_Right || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const ScrivletKeyEvent keyEvent = toScrivletKeyEvent(event);
    // Tab and the arrows are excluded so they never become keyword text. typesCharacter() is asked
    // before front(), which needs a non-empty string.
    if (!navigation && key != Qt::Key_Return && key != Qt::Key_Enter && typesCharacter(keyEvent) &&
        keyEvent.character.front().isPrint()) {
        const QString character = keyEvent.character;
        setKeyword(m_keyword + character);
        insertText(character);
        return true;
    }
    if (count == 0)
        return false;
    const int i = m_selectedIndex;
    const auto mod = [](int a, int b) { return ((a % b) + b) % b; };
    int next = i;
    switch (key) {
    case Qt::Key_Up:
        next = i - 1 < 0 ? count - 1 : i - 1;
        break;
    case Qt::Key_Down:
        next = i < count - 1 ? i + 1 : 0;
        break;
    case Qt::Key_Tab:
        next = i + 1 >= count ? 0 : i + 1;
        break;
    case Qt::Key_Left:
        // Left and Right move by a whole column and wrap to the same row. If a column held 5 of 12
        // items, Left from 1 would give 11 - 1 + 1 = 11, Left from 3 would give 13 and be cut to
        // 11, and Right from 8 would pass the end and land on 3.
        next = i - itemCountPerColumn;
        if (next < 0) {
            next = (count - 1) - mod(count - 1, itemCountPerColumn) + mod(i, itemCountPerColumn);
            if (next > count - 1)
                next = count - 1;
        }
        break;
    case Qt::Key_Right:
        next = i + itemCountPerColumn;
        if (next >= count) {
            next = mod(i, itemCountPerColumn);
            if (next > count - 1)
                next = count - 1;
        }
        break;
    default:
        break;
    }
    // Unhandled keys end here too, as does moving within a single result: the selection stays and
    // the key is left to the parent.
    if (next == i)
        return false;
    // The index can lie beyond a list that filtering has shortened: at 7 with 3 results, Up gives
    // 6, which is bounded to 2.
    m_selectedIndex = qBound(0, next, count - 1);
    rebuildResults();
    scrollToSelectedIndex();
    return true;
}

void SelectionMenuWidget::keyPressEvent(QKeyEvent* event)
{
    if (onKeyEvent(*event))
        event->accept();
    else
        event->ignore();
}

void SelectionMenuWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box =
        QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow: a few widening translucent rings under the panel.
    for (int i = shadowMargin; i > 0; --i) {
        // The rings are filled shapes laid over each other from the largest inwards, so the shade
        // is darkest next to the panel, which is painted last over their middle. The 2-pixel shift
        // moves the shadow down, and the growing radius keeps the corners parallel.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 6 + i, 6 + i);
        painter.fillPath(ring, QColor(0, 0, 0, 6));
    }
    QPainterPath panel;
    panel.addRoundedRect(box, 6, 6);
    painter.fillPath(panel, m_style.selectionMenuBackgroundColor);
}

// Refusing the focus change makes Qt deliver Tab to keyPressEvent(), where it moves the selection.
bool SelectionMenuWidget::focusNextPrevChild(bool)
{
    return false;
}

} // namespace scrivlet
