/*
 * Draws toolbar buttons that show the style or the alignment of the block where the selection
 * starts, and opens a menu to change it. The base class handles the frame, the input and the menu
 * run; the subclasses supply the entries, the painted content and the edit. While a run lasts,
 * _savedSelection takes precedence over the live selection, so the label, the marked entry and the
 * edit all refer to the same blocks. A clicked item hands its value to closeMenu; _showMenu, which
 * awaits the menu, passes the choice to apply, then restores the selection and refreshes.
 */
#include "features/notes/presentation/widgets/editor/toolbar/block_picker_buttons.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace varnel {

namespace {

// sizeHint reserves the room that paintEvent draws in, so both use these two constants.
constexpr int kArrowSize = 18;
constexpr qreal kBoxPaddingX = 8;

QFont labelFont(int pixelSize, int weight = 400)
{
    return AppFonts::font(AppFonts::body(), pixelSize, weight);
}

} // namespace

StyleMenuItem::StyleMenuItem(QString label, QString value, AppIcon icon, bool isCurrent,
                             ContextMenuPanel* menu)
    : QWidget(menu), m_label(std::move(label)), m_value(std::move(value)), m_icon(icon),
      m_isCurrent(isCurrent), m_menu(menu)
{
    setObjectName(QStringLiteral("styleMenuItem:") + m_value);
    setCursor(Qt::PointingHandCursor);
    // Qt then repaints the item when the pointer enters or leaves, which the underMouse() test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
}

MenuItemBuilder StyleMenuItem::builder(QString label, QString value, AppIcon icon, bool isCurrent)
{
    // Captures copies, because the builder runs after the caller's arguments may be gone. The
    // panel becomes the item's parent and so owns it.
    return [=](ContextMenuPanel* menu) -> QWidget* {
        return new StyleMenuItem(label, value, icon, isCurrent, menu);
    };
}

QSize StyleMenuItem::sizeHint() const
{
    const QFontMetricsF metrics(labelFont(14, m_isCurrent ? 600 : 400));
    // The same steps as in paintEvent: left margin, marker column, icon, gap, text, right margin.
    // A label 60 px wide gives 148; a change here needs the same change there.
    const qreal width = 12 + 18 + 18 + 10 + metrics.horizontalAdvance(m_label) + 30;
    return QSize(int(std::ceil(width)), int(std::ceil(std::max<qreal>(18, metrics.height()))) + 20);
}

void StyleMenuItem::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse())
        p.fillRect(rect(), c.hoverOverlay());
    const QColor colour = m_isCurrent ? c.primaryLight : c.textSecondary;
    const qreal midY = height() / 2.0;
    qreal x = 12;
    if (m_isCurrent)
        AppIcons::playArrow.paint(p, QRectF(x, midY - 7, 14, 14), 14, c.primaryLight);
    // The marker's column is skipped whether or not it was drawn, so icons and labels line up in
    // all rows.
    x += 18;
    m_icon.paint(p, QRectF(x, midY - 9, 18, 18), 18, colour);
    x += 18 + 10;
    p.setFont(labelFont(14, m_isCurrent ? 600 : 400));
    p.setPen(colour);
    p.drawText(QRectF(x, 0, width() - x - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void StyleMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it; the
    // rect test lets the user cancel by dragging away. The value goes out as a QString, the type
    // _showMenu asks the menu for.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_menu)
        m_menu->closeMenu(std::any(m_value));
}

BlockPickerButton::BlockPickerButton(scrivlet::EditorState& editorState, QWidget* parent)
    : QWidget(parent), m_editorState(editorState)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    // Tab reaches it; a click leaves the focus in the editor.
    setFocusPolicy(Qt::TabFocus);
}

const std::optional<scrivlet::Selection>& BlockPickerButton::effectiveSelection() const
{
    // Gives a reference to whichever selection applies. _applyStyle and _applyAlign copy it before
    // they edit, so that a change to the selection during the edit does not reach them.
    return _savedSelection ? _savedSelection : m_editorState.selection();
}

QSize BlockPickerButton::sizeHint() const
{
    // Content 50 px wide gives 84: the arrow then spans 58 to 76, with 8 px of padding after it.
    return QSize(int(std::ceil(kBoxPaddingX * 2 + contentWidth() + kArrowSize)), 32);
}

void BlockPickerButton::refresh()
{
    // Most selection changes keep the shown value: then nothing is laid out or repainted.
    const QString value = currentValue();
    if (m_shownValue == value)
        return;
    m_shownValue = value;
    const int width = sizeHint().width();
    // The width is fixed to the content, so it has to be set again when a new value needs more or
    // less room.
    if (width != this->width())
        setFixedWidth(width);
    update();
}

void BlockPickerButton::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset puts the 1 px outline on whole pixels at a ratio of 1: in a height of
    // 32 it covers 4 to 28.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5), 4, 4);
    p.setPen(QPen(c.surfaceLight, 1));
    p.drawPath(box);
    const qreal content = contentWidth();
    paintContent(p, QRectF(kBoxPaddingX, 0, content, height()));
    AppIcons::arrowDropDown.paint(
        p, QRectF(kBoxPaddingX + content, (height() - kArrowSize) / 2.0, kArrowSize, kArrowSize),
        kArrowSize, c.textPrimary);
}

void BlockPickerButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that holding the key down does not start one menu run after
    // another.
    if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        runDetached(_showMenu(), QStringLiteral("block picker menu"));
        return;
    }
    QWidget::keyPressEvent(event);
}

void BlockPickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        runDetached(_showMenu(), QStringLiteral("block picker menu"));
}

QCoro::Task<void> BlockPickerButton::_showMenu()
{
    // The button may be destroyed while the coroutine is suspended; this pointer becomes null then
    // and is tested after each wait.
    QPointer<BlockPickerButton> self(this);
    // Saved before refresh, so that the shown value already belongs to the selection the edit will
    // use. Without a selection there is nothing to edit and nothing to clean up.
    _savedSelection = m_editorState.selection();
    refresh();
    if (!_savedSelection)
        co_return;
    // Taken after refresh, which can change the button's width.
    const auto anchor = menuAnchorBelow(this, 4);
    const QString current = currentValue();
    ContextMenuOptions<QString> options;
    // The entry equal to the current value is marked; a value that is not among the entries leaves
    // all of them unmarked.
    for (const auto& entry : entries())
        options.items.push_back(
            StyleMenuItem::builder(entry.label, entry.value, entry.icon, entry.value == current));
    std::optional<QString> chosen;
    {
        // The scope covers only the wait for the menu and ends before the edit is applied.
        KeepEditorFocusScope keepFocus;
        chosen = co_await showContextMenu<QString>(this, anchor, std::move(options));
    }
    if (!self)
        co_return;
    // A menu closed without a choice applies nothing, but the steps below still run, so the
    // selection is put back in that case too.
    if (chosen)
        co_await apply(*chosen);
    if (!self)
        co_return;
    if (_savedSelection)
        m_editorState.updateSelectionWithReason(*_savedSelection,
                                                scrivlet::SelectionUpdateReason::uiEvent);
    // Must come before refresh: effectiveSelection prefers the saved selection, and one left
    // behind would hold the button at the old block.
    _savedSelection.reset();
    refresh();
}

StylePickerButton::StylePickerButton(scrivlet::EditorState& editorState, QWidget* parent)
    : BlockPickerButton(editorState, parent)
{
    setObjectName(QStringLiteral("stylePickerButton"));
    // Called here and not in the base constructor, where virtual calls would not yet reach this
    // class's overrides.
    refresh();
}

QString StylePickerButton::_currentBlockTypeLabel() const
{
    // Only the block at the selection's start counts, even when the selection spans blocks of
    // several styles.
    const auto& selection = effectiveSelection();
    const auto block = selection ? m_editorState.getNodeAtPath(selection->start.path) : nullptr;
    return block ? blockStyleLabel(*block) : QStringLiteral("Paragraph");
}

QString StylePickerButton::_currentBlockTypeKey() const
{
    const auto& selection = effectiveSelection();
    const auto block = selection ? m_editorState.getNodeAtPath(selection->start.path) : nullptr;
    if (!block)
        return scrivlet::BlockTypes::paragraph;
    // Headings share one type and differ by level, so the level is appended to get a value that
    // can match a menu entry.
    if (block->type() == scrivlet::BlockTypes::heading)
        return scrivlet::BlockTypes::heading + QString::number(blockLevel(*block));
    return block->type();
}

const std::vector<BlockPickerButton::Entry>& StylePickerButton::entries() const
{
    // Built on the first call and shared by every button of this class, so the returned reference
    // stays valid.
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> result;
        for (const auto& row : noteBlockTypes()) {
            for (const auto& entry : row.styleEntries)
                result.push_back({QString::fromLatin1(entry.label),
                                  QString::fromLatin1(entry.value), entry.icon});
        }
        return result;
    }();
    return entries;
}

QCoro::Task<void> StylePickerButton::apply(QString value)
{
    co_await _applyStyle(std::move(value));
}

QCoro::Task<void> StylePickerButton::_applyStyle(QString value)
{
    const auto selection = effectiveSelection();
    if (!selection)
        co_return;
    const auto blocks = m_editorState.getNodesInSelection(*selection);
    if (blocks.empty())
        co_return;
    // The edits to all selected blocks gather in one transaction and are applied together.
    scrivlet::Transaction transaction = m_editorState.transaction();
    for (const auto& block : blocks) {
        // Blocks without a delta hold no text of their own to restyle and stay as they are.
        if (!block->delta())
            continue;
        scrivlet::Attributes attributes = block->attributes();
        QString type;
        if (value == scrivlet::BlockTypes::paragraph) {
            type = scrivlet::BlockTypes::paragraph;
            // The other attributes are carried over; the level goes, as it has no meaning on a
            // paragraph.
            attributes.remove(scrivlet::HeadingBlockKeys::level);
        } else if (value == u"heading1" || value == u"heading2" || value == u"heading3") {
            type = scrivlet::BlockTypes::heading;
            // The last character is the level: "heading2" gives 2. The comparison above guarantees
            // that it is a digit.
            attributes.set(scrivlet::HeadingBlockKeys::level, value.back().digitValue());
        } else {
            // A value that is neither a paragraph nor one of the three headings leaves the block
            // unchanged.
            continue;
        }
        replaceBlock(transaction, block, {block->copyWith(type, attributes)});
    }
    const auto applied = m_editorState.apply(transaction);
    Q_UNUSED(applied);
    co_return;
}

void StylePickerButton::paintContent(QPainter& painter, const QRectF& area) const
{
    painter.setFont(labelFont(13));
    painter.setPen(AppColorsContext::colors(this).textPrimary);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, _currentBlockTypeLabel());
}

qreal StylePickerButton::contentWidth() const
{
    // Must measure the same font and label that paintContent draws, or the text would no longer
    // fit its area.
    return QFontMetricsF(labelFont(13)).horizontalAdvance(_currentBlockTypeLabel()) + 2;
}

AlignmentPickerButton::AlignmentPickerButton(scrivlet::EditorState& editorState, QWidget* parent)
    : BlockPickerButton(editorState, parent)
{
    setObjectName(QStringLiteral("alignmentPickerButton"));
    refresh();
}

QString AlignmentPickerButton::_currentAlign() const
{
    const auto& selection = effectiveSelection();
    const auto block = selection ? m_editorState.getNodeAtPath(selection->start.path) : nullptr;
    const scrivlet::Json* align = block ? block->attributesRef().find("align") : nullptr;
    // The type is tested first because reading a non-string value as a string throws; such a value
    // counts as "left".
    return align && align->is_string() ? QString::fromStdString(align->get<std::string>())
                                       : QStringLiteral("left");
}

const std::vector<BlockPickerButton::Entry>& AlignmentPickerButton::entries() const
{
    // The second field is what _applyAlign stores under "align" and _currentAlign reads back, so
    // the marked entry and the icon are found by comparing it.
    static const std::vector<Entry> entries{
        {QStringLiteral("Align Left"), QStringLiteral("left"), AppIcons::formatAlignLeft},
        {QStringLiteral("Align Center"), QStringLiteral("center"), AppIcons::formatAlignCenter},
        {QStringLiteral("Align Right"), QStringLiteral("right"), AppIcons::formatAlignRight},
        {QStringLiteral("Justify"), QStringLiteral("justify"), AppIcons::formatAlignJustify}};
    return entries;
}

QCoro::Task<void> AlignmentPickerButton::apply(QString value)
{
    // The work is done without suspending; this is a coroutine only to fit the signature that
    // _showMenu awaits.
    _applyAlign(value);
    co_return;
}

void AlignmentPickerButton::_applyAlign(const QString& value)
{
    const auto selection = effectiveSelection();
    if (!selection)
        return;
    scrivlet::Transaction transaction = m_editorState.transaction();
    // Unlike _applyStyle, this updates every block in the selection, with or without a delta.
    for (const auto& block : m_editorState.getNodesInSelection(*selection))
        transaction.updateNode(block, scrivlet::Attributes{{"align", value.toStdString()}});
    const auto applied = m_editorState.apply(transaction);
    Q_UNUSED(applied);
    // Sets the copy taken before the edit, so the same blocks are selected afterwards.
    m_editorState.setSelection(selection);
}

void AlignmentPickerButton::paintContent(QPainter& painter, const QRectF& area) const
{
    const QString align = _currentAlign();
    // An unknown value shows the left-aligned icon, as an absent one does.
    AppIcon icon = AppIcons::formatAlignLeft;
    for (const auto& entry : entries())
        if (entry.value == align)
            icon = entry.icon;
    // Centred vertically: in a button 32 px high the 16 px icon starts at 8.
    icon.paint(painter, QRectF(area.left(), (area.height() - 16) / 2.0, 16, 16), 16,
               AppColorsContext::colors(this).textPrimary);
}

} // namespace varnel
