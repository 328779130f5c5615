/*
 * Builds the note editor's toolbar as a scrolling row of buttons and carries out the actions that
 * need more than one button's own state. The constructor stacks the row, an input shield and two
 * edge fades in one grid cell, then listens to the selection. A selection change runs refresh(),
 * which dims or frees the row and updates the buttons and pickers. Link and image insertion run as
 * coroutines that wait for menus or dialogs, so they capture positions beforehand and check that
 * the toolbar still exists before going on.
 */
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/image_node.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/block_structure_commands.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_format_shortcut_events.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/toolbar/block_picker_buttons.h"
#include "features/notes/presentation/widgets/editor/toolbar/block_toggle_button.h"
#include "features/notes/presentation/widgets/editor/toolbar/color_picker_button.h"
#include "features/notes/presentation/widgets/editor/toolbar/format_button.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <vector>

namespace varnel {

namespace {

// Opacity of the row while there is no selection.
constexpr qreal kDimmedOpacity = 0.4;

// The row of buttons. Its dividers are gaps of 9 × 20 in the row's layout, with a line of 1 × 20
// down the middle of each that the row draws itself (a widget each would cost more to set up
// than to draw): in the gap's place in the layout and centred in the row's height, as a fixed
// 9 × 20 widget there would be.
class ToolbarRow : public QWidget
{
public:
    static constexpr int kDividerWidth = 9;
    static constexpr int kDividerHeight = 20;

    void addDivider()
    {
        // The row's box layout must be set before the first divider is added, as the gap goes
        // straight into it.
        auto* gap =
            new QSpacerItem(kDividerWidth, kDividerHeight, QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_dividers.push_back(gap);
        static_cast<QBoxLayout*>(layout())->addItem(gap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor ink = AppColorsContext::colors(this).textMuted;
        for (const QSpacerItem* gap : m_dividers) {
            // The layout stores each gap's place in row coordinates, so the lines follow when the
            // row is resized. The line takes the fifth of the gap's 9 columns, with 4 on either
            // side: a cell at x 100 and 9 wide gets it at 104. In a cell 32 high it starts 6 down.
            const QRect cell = gap->geometry();
            p.fillRect(QRect(cell.x() + (cell.width() - kDividerWidth) / 2 + 4,
                             cell.y() + (cell.height() - kDividerHeight) / 2, 1, kDividerHeight),
                       ink);
        }
    }

private:
    // Owned by the layout.
    std::vector<QSpacerItem*> m_dividers;
};

// Lies over the row while there is no selection and takes every pointer event, so that no
// button reacts to taps, hover, tooltips or the wheel.
class InputShield : public QWidget
{
public:
    explicit InputShield(QWidget* parent) : QWidget(parent)
    {
        // Keeps mouse events from passing on to the toolbar behind the shield.
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ToolTip:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// Lies over one end of the row while buttons are hidden beyond it: the row fades into the pane
// there, so a narrow window shows that the toolbar goes on (the wheel scrolls it).
class ToolbarEdgeFade : public QWidget
{
public:
    static constexpr int kWidth = 32;

    ToolbarEdgeFade(bool leftEnd, QWidget* parent) : QWidget(parent), m_leftEnd(leftEnd)
    {
        // The fade is only painted over the row; clicks and hover go through to the buttons below
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(kWidth);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor solid = AppColorsContext::colors(this).editorBackground;
        // Same colour with zero alpha, so that only the opacity changes along the gradient and the
        // fade takes on no other tint halfway.
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, m_leftEnd ? solid : clear);
        gradient.setColorAt(1, m_leftEnd ? clear : solid);
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    bool m_leftEnd;
};

scrivlet::NodePtr tableNode()
{
    // Cells are listed row by row, so the cell at row r and column c is child r * 3 + c, and row
    // 1, column 2 is child 5. Child 0 is the top left cell, where _handleInsertTable puts the
    // caret. Each cell holds one paragraph, which gives that caret a text block to stand in.
    scrivlet::NodeList cells;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            cells.push_back(scrivlet::Node::create(
                scrivlet::BlockTypes::tableCell,
                scrivlet::Attributes{{"rowPosition", row}, {"colPosition", col}},
                {scrivlet::paragraphNode()}));
    return scrivlet::Node::create(scrivlet::BlockTypes::table,
                                  scrivlet::Attributes{{"colsLen", 3},
                                                       {"rowsLen", 3},
                                                       {"colDefaultWidth", 160},
                                                       {"rowDefaultHeight", 40},
                                                       {"colMinimumWidth", 40},
                                                       {"borderWidth", 2}},
                                  std::move(cells));
}

// Where an insertion recorded against an older document now lands: the index is limited to
// the parent's children, and a parent that has gone sends the block to the document's end.
scrivlet::Path resolveInsertPath(const scrivlet::EditorState& editorState, scrivlet::Path path)
{
    const auto& root = editorState.document().root();
    if (path.isEmpty())
        return scrivlet::Path{int(root->children().size())};
    const scrivlet::Path parentPath = path.parent();
    // A path with one index has the root as its parent, which is taken directly instead of being
    // looked up.
    const auto parent = parentPath.isEmpty() ? root : editorState.getNodeAtPath(parentPath);
    if (!parent)
        return scrivlet::Path{int(root->children().size())};
    const int count = int(parent->children().size());
    // An index equal to the count is allowed and appends. With 3 children left, an old index of 7
    // becomes 3, while 1 stays 1.
    return parentPath.child(std::clamp(path.last(), 0, count));
}

} // namespace

EditorToolbar::EditorToolbar(scrivlet::EditorState& editorState, OnEmoji onEmoji,
                             ImageRepository* imageRepository, NoteEditorPanelHooks& hooks,
                             QWidget* parent)
    : QWidget(parent), m_editorState(editorState), m_onEmoji(std::move(onEmoji)),
      m_imageRepository(imageRepository), m_hooks(hooks)
{
    setObjectName(QStringLiteral("editorToolbar"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // A click on the row must leave the keyboard focus, and with it the selection, in the editor.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the width of the viewport, so that the stretches at its two ends can
    // centre the buttons when there is room to spare. When there is not, the row keeps its minimum
    // width and scrolls.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFixedHeight(44);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->viewport()->installEventFilter(this);
    m_row = new ToolbarRow;
    m_row->setObjectName(QStringLiteral("editorToolbarRow"));
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    row->addStretch(1);

    auto& timers = editorState.timers();
    // The undo and redo handlers capture this pointer by value, because they run long after the
    // constructor's own variables are gone. The helper lambdas below capture by reference, as they
    // are called only in here.
    auto* state = &editorState;
    const auto plain = [&](AppIcon icon, const char* tooltip, std::function<void()> onPressed) {
        return addButton(
            new ToolbarIconButton(icon, std::move(onPressed), QString::fromUtf8(tooltip), timers));
    };
    const auto format = [&](AppIcon icon, const char* tooltip, const char* key) {
        addButton(new FormatButton(icon, QString::fromUtf8(tooltip), QString::fromLatin1(key),
                                   editorState));
    };
    const auto color = [&](AppIcon icon, const char* tooltip, const char* key) {
        addButton(new ColorPickerButton(icon, QString::fromUtf8(tooltip), QString::fromLatin1(key),
                                        editorState));
    };
    // The block types' toggles in table order, a divider between groups.
    const auto toggles = [&] {
        std::optional<NoteBlockGroup> group;
        for (const auto& row : noteBlockTypes()) {
            // Rows without a toggle are skipped before the group is compared, so a group made up
            // only of such rows adds no divider.
            if (!row.toggle)
                continue;
            // The first toggle finds no group yet and adds no divider, since one is placed just
            // before the toggles are built.
            if (group && *group != row.group)
                addDivider();
            group = row.group;
            addButton(new BlockToggleButton(row.toggle->icon,
                                            QString::fromUtf8(row.toggle->tooltip), row.type,
                                            editorState, row.toggle->iconSize));
        }
    };
    const auto picker = [&](BlockPickerButton* button) {
        // Pickers are kept apart from the icon buttons because they share no refreshable base
        // class with them here, but both go into m_order, which holds the row's order from left to
        // right.
        m_pickers.push_back(button);
        m_order.push_back(button);
        m_row->layout()->addWidget(button);
    };

    plain(AppIcons::undo, "Undo (Ctrl+Z)", [state] { state->undoManager().undo(); });
    plain(AppIcons::redo, "Redo (Ctrl+Y)", [state] { state->undoManager().redo(); });
    addDivider();
    picker(new StylePickerButton(editorState));
    addDivider();
    format(AppIcons::formatBold, "Bold (Ctrl+B)", "bold");
    format(AppIcons::formatItalic, "Italic (Ctrl+I)", "italic");
    format(AppIcons::formatUnderlined, "Underline (Ctrl+U)", "underline");
    format(AppIcons::strikethroughS, "Strikethrough (Ctrl+O)", "strikethrough");
    format(AppIcons::code, "Inline Code (Ctrl+E)", "code");
    addDivider();
    color(AppIcons::formatColorText, "Text Color (Ctrl+8)", "font_color");
    color(AppIcons::formatColorFill, "Highlight Color (Ctrl+9)", "bg_color");
    addDivider();
    picker(new AlignmentPickerButton(editorState));
    addDivider();
    m_linkButton = plain(AppIcons::link, "Insert Link (Ctrl+K URL \u00b7 Ctrl+L Note)",
                         [this] { runDetached(_showLinkTypeMenu(), QStringLiteral("link menu")); });
    m_emojiButton =
        plain(AppIcons::emojiEmotionsOutlined, "Insert Emoji", [this] { _showEmojiPicker(); });
    m_imageButton = plain(AppIcons::imageOutlined, "Insert Image",
                          [this] { runDetached(_showImageMenu(), QStringLiteral("image menu")); });
    addDivider();
    toggles();
    m_tableButton =
        plain(AppIcons::windowOutlined, "Insert Table (Ctrl+T)", [this] { _handleInsertTable(); });
    addDivider();
    plain(AppIcons::formatIndentDecrease, "Outdent (Shift+Tab)", [this] { _handleOutdent(); });
    plain(AppIcons::formatIndentIncrease, "Indent (Tab)", [this] { _handleIndent(); });
    addDivider();
    plain(AppIcons::formatClear, "Clear Formatting (Ctrl+D)", [this] { _handleClearFormatting(); });
    row->addStretch(1);

    m_scrollArea->setWidget(m_row);
    // The wheel is taken wherever it turns over the row, before a button or the scroll area's
    // own vertical handling sees it.
    m_row->installEventFilter(this);
    // Reaches only the widgets that exist now, so this has to come after the last button is added.
    // A button added later would need the filter installed on it as well.
    for (auto* child : m_row->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_row->setAutoFillBackground(false);
    // The effect belongs to the scroll area from here on. refresh() and rowOpacity() cast it back
    // to this type without a check, so no other kind of effect may be put in its place.
    m_scrollArea->setGraphicsEffect(new QGraphicsOpacityEffect(m_scrollArea));
    m_inputShield = new InputShield(this);
    // All four widgets share cell 0, 0 and so lie on top of each other. Their stacking follows the
    // order of creation until refresh() raises the shield.
    grid->addWidget(m_scrollArea, 0, 0);
    grid->addWidget(m_inputShield, 0, 0);
    m_leftFade = new ToolbarEdgeFade(true, this);
    m_rightFade = new ToolbarEdgeFade(false, this);
    grid->addWidget(m_leftFade, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_rightFade, 0, 0, Qt::AlignRight);
    setFixedHeight(m_scrollArea->height());
    m_leftFade->setFixedHeight(height());
    m_rightFade->setFixedHeight(height());
    QScrollBar* scroll = _scrollController();
    // The value changes with scrolling and the range with resizing; either can hide or reveal
    // buttons at an end, so both update the fades.
    connect(scroll, &QScrollBar::valueChanged, this, &EditorToolbar::updateEdgeFades);
    connect(scroll, &QScrollBar::rangeChanged, this, &EditorToolbar::updateEdgeFades);

    m_stateGuard = &editorState;
    m_selectionListener = editorState.selectionNotifier().addListener([this] { refresh(); });
    // Sets the first state, as the listener reports only later changes. It uses the effect, the
    // shield, the table button and both button lists, so it must stay after all of them are set
    // up.
    refresh();
}

EditorToolbar::~EditorToolbar()
{
    // The listener captures this and has to be removed before the toolbar goes. The guard covers
    // the case where the editor state went first, when the reference must not be used any more.
    if (m_stateGuard)
        m_editorState.selectionNotifier().removeListener(m_selectionListener);
}

ToolbarIconButton* EditorToolbar::addButton(ToolbarIconButton* button)
{
    m_buttons.push_back(button);
    m_order.push_back(button);
    m_row->layout()->addWidget(button);
    return button;
}

void EditorToolbar::addDivider()
{
    static_cast<ToolbarRow*>(m_row)->addDivider();
}

QStringList EditorToolbar::tooltips() const
{
    QStringList result;
    // One entry for each button and picker in row order, with an empty string standing for a
    // picker; dividers have no entry.
    for (QWidget* widget : m_order) {
        const auto* button = qobject_cast<ToolbarIconButton*>(widget);
        result << (button ? button->tooltip() : QString());
    }
    return result;
}

ToolbarIconButton* EditorToolbar::button(const QString& tooltip) const
{
    // The tooltip serves as the key, so changing a tooltip's text changes what callers must ask
    // for. Pickers are not searched, and an unknown text gives null.
    for (auto* button : m_buttons)
        if (button->tooltip() == tooltip)
            return button;
    return nullptr;
}

void EditorToolbar::updateEdgeFades()
{
    const QScrollBar* scroll = _scrollController();
    // With a range of 0 to 300, value 0 shows only the right fade, 120 shows both and 300 only the
    // left one. When the whole row fits, minimum and maximum are equal and both stay hidden.
    m_leftFade->setVisible(scroll->value() > scroll->minimum());
    m_rightFade->setVisible(scroll->value() < scroll->maximum());
}

QScrollBar* EditorToolbar::_scrollController() const
{
    return m_scrollArea->horizontalScrollBar();
}

bool EditorToolbar::hasSelection() const
{
    return m_editorState.selection().has_value();
}

bool EditorToolbar::inTableCell() const
{
    const auto& selection = m_editorState.selection();
    // Looks at the end of the selection because _handleInsertTable inserts after that block; the
    // button's state and the action must judge by the same place.
    const auto block = selection ? m_editorState.getNodeAtPath(selection->end.path) : nullptr;
    if (!block)
        return false;
    // Starts at the parent and climbs to the root, so text nested at some depth inside a cell is
    // found too.
    for (const scrivlet::Node* ancestor = block->parent(); ancestor; ancestor = ancestor->parent())
        if (ancestor->type() == scrivlet::BlockTypes::tableCell)
            return true;
    return false;
}

qreal EditorToolbar::rowOpacity() const
{
    const auto* effect = static_cast<QGraphicsOpacityEffect*>(m_scrollArea->graphicsEffect());
    // A disabled effect keeps its 0.4 but does not draw with it, so the row then counts as fully
    // opaque.
    return effect->isEnabled() ? effect->opacity() : 1.0;
}

void EditorToolbar::refresh()
{
    const bool live = hasSelection();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_scrollArea->graphicsEffect());
    effect->setOpacity(kDimmedOpacity);
    // Off at full opacity: the effect would otherwise draw the row through an extra pixmap.
    effect->setEnabled(!live);
    m_inputShield->setVisible(!live);
    // Raised above the fades as well, which were created after it.
    if (!live)
        m_inputShield->raise();
    for (auto* button : m_buttons)
        button->refresh();
    for (auto* picker : m_pickers)
        picker->refresh();
    // Comes after the loop over the buttons, so that their own refresh cannot override the enabled
    // state set here.
    m_tableButton->setButtonEnabled(!inTableCell());
}

bool EditorToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the viewport, the row and the row's children, since the wheel event goes
    // first to whichever of them is under the pointer.
    if (event->type() == QEvent::Wheel &&
        (watched == m_scrollArea->viewport() || watched == m_row ||
         m_row->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Wheel down moves the row to the right; the scroll bar clamps to both ends.
        const int delta =
            wheel->pixelDelta().isNull() ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // Turning the wheel down gives a negative delta, so subtracting it raises the value: one
        // common notch of -120 moves the row by 120 pixels. Pixel deltas, where the device sends
        // them, are used as they are.
        _scrollController()->setValue(_scrollController()->value() - delta);
        // Stops the event here, so the scroll area does not handle the same turn a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool EditorToolbar::_isIndentable() const
{
    return scrivlet::isIndentable(m_editorState);
}

bool EditorToolbar::_isOutdentable() const
{
    return scrivlet::isOutdentable(m_editorState);
}

void EditorToolbar::_handleIndent()
{
    if (_isIndentable())
        (void)scrivlet::indentCommand().execute(m_editorState);
}

void EditorToolbar::_handleOutdent()
{
    if (_isOutdentable())
        (void)scrivlet::outdentCommand().execute(m_editorState);
}

void EditorToolbar::_handleClearFormatting()
{
    const auto selection = m_editorState.selection();
    if (!selection)
        return;
    (void)clearFormattingShortcutEvent().execute(m_editorState);
    // Puts back the selection copied before the command ran, so that the same text stays selected
    // whatever the command did to it.
    m_editorState.setSelection(selection);
}

void EditorToolbar::_handleInsertTable()
{
    const auto& selection = m_editorState.selection();
    if (!selection)
        return;
    // Worked out before the edit, because selection is a reference into the editor state. A
    // selection ending in block 4 puts the table at 5.
    const scrivlet::Path path = selection->end.path.next();
    scrivlet::Transaction transaction = m_editorState.transaction();
    transaction.insertNode(path, tableNode());
    // Path, then cell 0, then its paragraph: for a table at 5 the caret goes to 5, 0, 0 at offset
    // 0, in the top left cell.
    transaction.setAfterSelection(
        scrivlet::Selection::collapsed(scrivlet::Position{path.child(0).child(0), 0}));
    const auto applied = m_editorState.apply(transaction);
    Q_UNUSED(applied);
}

QCoro::Task<void> EditorToolbar::_showLinkTypeMenu()
{
    QPointer<EditorToolbar> self(this);
    const auto anchor = menuAnchorBelow(m_linkButton);
    // The button's lower left corner on the screen, read before the wait so that the link menu
    // needs nothing from the button afterwards.
    const QPointF linkAnchor = m_linkButton->mapToGlobal(QPointF(0, m_linkButton->height()));
    ContextMenuOptions<bool> options;
    options.searchable = false;
    options.entries = {
        MenuAction<bool>{
            .value = false, .icon = AppIcons::link, .label = QStringLiteral("URL link")},
        MenuAction<bool>{
            .value = true, .icon = AppIcons::description, .label = QStringLiteral("Note link")}};
    KeepEditorFocusScope keepFocus;
    const auto chosen = co_await showContextMenu<bool>(m_linkButton, anchor, std::move(options));
    // The link picker raises the counter itself as it opens, before this scope lowers it.
    if (chosen && self)
        co_await self->_showLinkMenu(*chosen, linkAnchor);
}

QCoro::Task<void> EditorToolbar::_showLinkMenu(bool isNoteLink, QPointF anchor)
{
    const auto selection = m_editorState.selection();
    if (!selection)
        co_return;
    // A selection dragged backwards may have its start after its end; from here on n.start comes
    // first in the document.
    const scrivlet::Selection n = selection->normalized();
    const auto block = m_editorState.getNodeAtPath(n.start.path);
    if (!block)
        co_return;
    NewLinkMenuRequest request;
    request.context = this;
    request.editorState = &m_editorState;
    request.node = block;
    request.offset = n.end.offset;
    request.isNoteLink = isNoteLink;
    request.anchor = anchor;
    const auto delta = block->delta();
    // A bare caret, or a block without text, leaves the display text and both replacement fields
    // unset.
    if (!selection->isCollapsed() && delta) {
        QString display;
        if (n.start.path != n.end.path) {
            // Joins the tail of the first block, the full text of the top-level blocks between and
            // the head of the last block, with nothing in between. From offset 3 in block 2 to
            // offset 4 in block 5, that is block 2 from its fourth character, all of 3 and 4, and
            // the first four characters of 5.
            display = delta->toPlainText().mid(n.start.offset);
            const auto& top = m_editorState.document().root()->children();
            for (int i = n.start.path[0] + 1; i < n.end.path[0] && i < int(top.size()); ++i)
                if (const auto text = top[std::size_t(i)]->delta())
                    display += text->toPlainText();
            if (const auto endBlock = m_editorState.getNodeAtPath(n.end.path))
                if (const auto text = endBlock->delta())
                    display += text->toPlainText().left(n.end.offset);
            // Text across several blocks is described by a selection and text within one block by
            // a length; only one of the two is set.
            request.replaceSelection = n;
        } else {
            const QString text = delta->toPlainText();
            // Clamped so that the length cannot run past the text: offsets 4 and 9 in a text of 6
            // give 4 and 6, and a length of 2.
            const int a = std::clamp(n.start.offset, 0, int(text.size()));
            const int b = std::clamp(n.end.offset, 0, int(text.size()));
            display = text.mid(a, b - a);
            request.deleteLength = b - a;
        }
        if (!display.isEmpty())
            request.initialDisplayText = display;
    }
    co_await m_hooks.showNewLinkMenu(std::move(request));
}

void EditorToolbar::_showEmojiPicker()
{
    // The callback may be empty, in which case a tap does nothing. It gets the button's lower left
    // corner in screen coordinates.
    if (m_onEmoji)
        m_onEmoji(m_emojiButton->mapToGlobal(QPointF(0, m_emojiButton->height())));
}

QCoro::Task<void> EditorToolbar::_showImageMenu()
{
    QPointer<EditorToolbar> self(this);
    // Taken before the menu and the dialog open, as either may leave the editor without a
    // selection by the time an address arrives.
    const auto captured = m_editorState.selection();
    const auto anchor = menuAnchorBelow(m_imageButton);
    std::optional<QString> address;
    {
        // The scope covers the menu and the dialog or file picker, and ends before the document is
        // changed.
        KeepEditorFocusScope keepFocus;
        try {
            ContextMenuOptions<QString> options;
            options.searchable = false;
            options.entries = {MenuAction<QString>{.value = QStringLiteral("online"),
                                                   .icon = AppIcons::link,
                                                   .label = QStringLiteral("Online link")},
                               MenuAction<QString>{.value = QStringLiteral("local"),
                                                   .icon = AppIcons::folder,
                                                   .label = QStringLiteral("Local file")}};
            const auto source =
                co_await showContextMenu<QString>(m_imageButton, anchor, std::move(options));
            // The toolbar may have been destroyed while the menu was open, so this check must come
            // before the hooks and the repository are used.
            if (!source || !self)
                co_return;
            if (*source == u"online") {
                address = co_await m_hooks.showOnlineImageDialog(this, m_imageRepository);
            } else if (m_imageRepository) {
                // With a repository the hook both picks and stores the image; without one, the
                // picked file's address is used as it comes.
                address = co_await m_hooks.pickAndStoreLocalImage(*m_imageRepository);
            } else {
                address = co_await m_hooks.pickLocalImageFile();
            }
        } catch (const std::exception& error) {
            // Errors from the menu, the dialog or the storing end up here as a message to the
            // user, and nothing is inserted. The signal is sent only if the toolbar is still there
            // to send it.
            if (self)
                Q_EMIT self->transientMessage(QStringLiteral("Failed to insert image: ") +
                                              errorDisplayText(error));
            co_return;
        }
    }
    // An empty address counts as a cancelled choice, like a missing one. The toolbar is checked
    // again because a second wait has passed since the last check.
    if (!self || !address || address->isEmpty())
        co_return;
    const auto selection = captured ? captured : m_editorState.selection();
    if (!selection)
        co_return;
    // The document may have changed while the dialog was open.
    const scrivlet::Path path = resolveInsertPath(m_editorState, selection->end.path);
    scrivlet::Transaction transaction = m_editorState.transaction();
    // The image goes in at the path of the block where the selection ended, not at the next one as
    // a table does.
    transaction.insertNode(path, scrivlet::imageNode(*address));
    const auto applied = m_editorState.apply(transaction);
    Q_UNUSED(applied);
}

} // namespace varnel
