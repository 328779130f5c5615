/*
 * Draws the notes tree, or flat search results during a search, and turns mouse, wheel and key
 * input into calls on the panel state. Rows share one height, so painting and hit tests both
 * derive from row number, scroll offset and pull distance. Calls change the state, its `changed`
 * signal comes back, and the list refits its scroll range, moves the rename field and repaints. A
 * left press becomes a click, a pull or, after a hold, a drag. The state reaches back through
 * callbacks that the constructor sets and the destructor clears.
 */
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_functions.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/focus_marks.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "infra/pure/timer_source.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace varnel {

namespace {

constexpr int kRight = 8;
constexpr int kMenuButton = 24;
constexpr int kRowHoldMs = 300;
constexpr int kDragSlop = 6;
constexpr int kPullDistance = 60;

// Depth 0 gives 16 and depth 1 gives 28. The drag preview passes -1 and gets 4. Painting and the
// hit rectangles both start from this value, so they move together.
int indentOf(int depth)
{
    return depth * 12 + 16;
}

QRect menuRectIn(const QRect& row)
{
    // QRect::right() is the last pixel inside, hence the + 1: for a row whose right() is 299 the
    // button covers 268 to 291 and leaves 8 pixels free after it.
    return QRect(row.right() - kRight - kMenuButton + 1, row.top() + (row.height() - 24) / 2,
                 kMenuButton, 24);
}

void paintMenuButton(QPainter& p, const QRect& row, const AppColors& colors)
{
    AppIcons::moreVert.paint(p, menuRectIn(row), 16, colors.textMuted);
}

QFont rowFont(int weight, int size = 13)
{
    return AppFonts::font(AppFonts::body(), size, weight);
}

void paintHighlight(QPainter& p, const QRect& row, const AppColors& colors)
{
    p.fillRect(row, colors.primaryOverlay15());
    p.fillRect(QRect(row.left(), row.top(), 2, row.height()), colors.primary);
}

/// The travelling copy of a dragged row.
class DragPreview : public QWidget
{
public:
    DragPreview(QWidget* parent, std::function<void(QPainter&, const QRect&)> paintRow)
        : QWidget(parent), m_paintRow(std::move(paintRow))
    {
        // Mouse events pass through the copy, so it does not come between the pointer and the tree
        // while it travels under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("treeDragPreview"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = AppColorsContext::colors(this);
        p.setOpacity(0.9);
        // A soft shadow 2 down, then the row on the surface colour.
        const QRect body = rect().adjusted(4, 2, -4, -8);
        // Four outlines, the widest first, each with a quarter of the shadow colour's alpha. They
        // overlap towards the row, which makes the shadow fade outwards.
        for (int i = 4; i >= 1; --i) {
            QColor shadow = colors.shadowLight;
            shadow.setAlphaF(shadow.alphaF() * 0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            p.drawRoundedRect(QRectF(body).translated(0, 2).adjusted(-i, -i, i, i), 6, 6);
        }
        p.setBrush(colors.surface);
        p.drawRoundedRect(body, 4, 4);
        m_paintRow(p, body);
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paintRow;
};

} // namespace

// --- Row painters ------------------------------------------------------------------------------

QRect NoteListTile::titleRect(const QRect& row) const
{
    // These steps must match the x positions in paint(), because the rename field is laid over
    // this rectangle. A pinned, conflicted note at depth 1 gives 28 + 36 + 20 + 8 + 18 = 110 from
    // the row's left edge.
    int x = row.left() + indentOf(depth) + 16 + 20;
    if (isConflicted) {
        x += 20;
    }
    x += 8;
    if (note.isPinned) {
        x += 18;
    }
    // Room on the right for the menu button, a gap of 8 and 44 for the date. With right() at 299
    // the title ends before 215, or before 239 in the preview, which has no button. The width
    // stays at 20 or more even when deep nesting uses up the row.
    const int right = row.right() - kRight - (isDragPreview ? 0 : kMenuButton) - 8 - 44;
    return QRect(x, row.top(), std::max(20, right - x), row.height());
}

QString NoteListTile::shownTitle() const
{
    if (isUnreadable) {
        return unreadableNoteMark();
    }
    return note.title.isEmpty() ? QStringLiteral("Untitled Note") : note.title;
}

void NoteListTile::paint(QPainter& p, const QRect& row, const AppColors& colors,
                         const QDateTime& now) const
{
    // The preview gets no row background here, since DragPreview has already filled its own body
    // with the surface colour.
    if (!isDragPreview) {
        if (highlighted()) {
            paintHighlight(p, row, colors);
        } else if (hovered) {
            p.fillRect(row, AppColors::withOpacity(colors.surfaceLight, 0.5));
        }
    }
    // The first match wins: the active note keeps its colour in the preview too, and the preview
    // ignores the highlight of the row it was lifted from.
    const QColor tone = isActive        ? colors.primaryLight
                        : isDragPreview ? colors.textSecondary
                        : highlighted() ? colors.textPrimary
                                        : colors.textSecondary;
    int x = row.left() + indentOf(depth);
    const int cy = row.center().y();
    if (isActive) {
        AppIcons::playArrow.paint(p, QRectF(x, cy - 8, 16, 16), 14, colors.primaryLight);
    }
    x += 16;
    AppIcons::description.paint(p, QRectF(x, cy - 9, 18, 18), 16, tone);
    x += 20;
    if (isConflicted) {
        AppIcons::warningAmber.paint(p, QRectF(x, cy - 8, 16, 16), 16, colors.error);
        x += 20;
    }
    x += 8;
    if (note.isPinned) {
        AppIcons::pushPin.paint(p, QRectF(x, cy - 7, 14, 14), 14, colors.primary);
    }
    const QRect title = titleRect(row);
    // The title is left out during a rename because the field on top has a transparent background
    // and both texts would show.
    if (!isRenaming) {
        p.setFont(rowFont(isActive ? 600 : 400));
        p.setPen(isUnreadable ? colors.error : tone);
        const QString text = shownTitle();
        p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, title.width()));
    }
    const QString date = formatTreeDate(note.updatedAt(), now);
    p.setFont(rowFont(400, 11));
    p.setPen(colors.textMuted);
    const int dateRight = row.right() - kRight - (isDragPreview ? 0 : kMenuButton);
    // The date takes what titleRect() left free: with right() at 299 and a title ending at 214, it
    // runs from 222 up to the menu button's margin and is aligned right.
    p.drawText(QRect(title.right() + 8, row.top(), dateRight - title.right() - 8, row.height()),
               Qt::AlignVCenter | Qt::AlignRight, date);
    if (!isDragPreview) {
        paintMenuButton(p, row, colors);
    }
}

void SectionDivider::paint(QPainter& p, const QRect& row, const AppColors& colors) const
{
    const QRect band = row.adjusted(16, 6, -16, -6);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.primaryOverlay10());
    p.drawRoundedRect(band, 4, 4);
    QFont font = rowFont(600, 9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(font);
    // The extra 16 leaves 8 pixels between the label and the line on either side. The font is
    // measured with its letter spacing already set, so the gap fits the spaced text.
    const int textWidth = QFontMetrics(font).horizontalAdvance(label) + 16;
    const int cy = band.center().y();
    const int mid = band.center().x();
    // With a band from 16 to 283, its middle at 149 and a textWidth of 76, the left line covers 24
    // to 110 and the right one 187 to 274.
    p.fillRect(QRect(band.left() + 8, cy - 1, mid - textWidth / 2 - band.left() - 8, 2),
               colors.primary);
    p.fillRect(QRect(mid + textWidth / 2, cy - 1, band.right() - 8 - mid - textWidth / 2, 2),
               colors.primary);
    p.setPen(colors.primary);
    p.drawText(band, Qt::AlignCenter, label);
}

// --- The list ----------------------------------------------------------------------------------

NotesTreeList::NotesTreeList(NotesListPanelState* state, ProviderContainer& container,
                             QWidget* parent)
    : QWidget(parent), m_state(state), m_container(container),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)), m_renameField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("notesTree"));
    // The tree never takes the focus on its own when shown; clicks, Tab and its own rules give
    // it. It outlines its cursor row itself.
    setFocusPolicy(Qt::StrongFocus);
    FocusMarks::setDrawsOwnMark(this);
    // Without tracking, move events would come only while a button is held, and the row hover in
    // mouseMoveEvent would not work.
    setMouseTracking(true);
    m_scrollBar->hide();
    // The field is a child widget at a fixed place, so scrolling has to move it along with the
    // painted rows.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] {
        placeRenameField();
        update();
    });
    m_renameField->setObjectName(QStringLiteral("renameField"));
    m_renameField->setFrame(false);
    m_renameField->hide();
    m_renameField->installEventFilter(this);
    connect(m_renameField, &QLineEdit::returnPressed, this,
            [this] { m_state->commitRename(m_renameField->text()); });
    connect(m_state, &NotesListPanelState::changed, this, &NotesTreeList::onStateChanged);
    m_state->scrollToItem = [this](const QString& id) {
        // Deferred to the next turn of the event loop, so that a change to the rows made in the
        // same step can reach updateScrollRange() first. Otherwise the offset could be clamped to
        // the old range.
        QPointer<NotesTreeList> self(this);
        QTimer::singleShot(0, this, [self, id] {
            if (self) {
                self->scrollToItem(id);
            }
        });
    };
    m_state->renameStarted = [this] {
        // The text is set before the field is placed and shown. The focus follows one event loop
        // turn later, and the visibility is tested again then because the rename may have ended in
        // between.
        m_renameField->setText(m_state->renameText());
        m_renameField->selectAll();
        placeRenameField();
        QPointer<NotesTreeList> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_renameField->isVisible()) {
                self->m_renameField->setFocus(Qt::OtherFocusReason);
            }
        });
    };
    // After a click the focus comes from the pointer: no mark until the keyboard is used.
    m_state->focusTree = [this] {
        setFocus(m_pointerInput ? Qt::MouseFocusReason : Qt::OtherFocusReason);
    };
}

NotesTreeList::~NotesTreeList()
{
    // The application filter is installed while the rename field shows, and the tree can be
    // destroyed in that time.
    qApp->removeEventFilter(this);
    cancelHold();
    // The callbacks capture a bare `this`, so a state that outlives the list must not keep them.
    // The test covers a state that went first.
    if (m_state) {
        m_state->scrollToItem = nullptr;
        m_state->renameStarted = nullptr;
        m_state->focusTree = nullptr;
    }
}

// The number of rows that can be painted or hit. During a search it counts the results, otherwise
// the tree's rows including the heading, and it is 0 until the first load is done. noteAt() and
// folderAt() use it as their bound.
int NotesTreeList::rowCount() const
{
    if (m_state->isSearching()) {
        return int(m_state->searchResults().size());
    }
    if (!m_state->hasLoaded() || m_state->tree().isEmpty()) {
        return 0;
    }
    return int(m_state->rows().size());
}

// Turns a row number into widget coordinates; rowAt() is the inverse, so the two must change
// together. The pull shifts the rows down, and the width shrinks by the scroll bar only while that
// shows. The row number is not checked.
QRect NotesTreeList::rowRect(int row) const
{
    const int width = this->width() - (m_scrollBar->isVisible() ? m_scrollBar->width() : 0);
    return QRect(0, row * kRowHeight - scrollOffset() + m_pull, width, kRowHeight);
}

int NotesTreeList::scrollOffset() const
{
    return m_scrollBar->value();
}

int NotesTreeList::rowAt(const QPoint& pos) const
{
    const int y = pos.y() + scrollOffset() - m_pull;
    // Tested before dividing, because integer division rounds towards zero and a point just above
    // the first row would otherwise count as row 0.
    if (y < 0) {
        return -1;
    }
    const int row = y / kRowHeight;
    // The space below the last row gives -1 as well, which dropTargetAt() takes as the list's
    // empty area.
    return row < rowCount() ? row : -1;
}

// Searches the rows in order, so the cost grows with the list. An item hidden in a collapsed
// folder has no row and gives -1, as does an id that is not there; the heading row matches
// nothing.
int NotesTreeList::rowOf(const QString& id) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (const auto* note = noteAt(i); note && note->id == id) {
            return i;
        }
        if (const auto* folder = folderAt(i); folder && folder->id == id) {
            return i;
        }
    }
    return -1;
}

// Gives null for a row out of range, a folder or the heading. The pointer leads into the session's
// vectors, so callers copy what they need before a call that may change those.
const TreeNote* NotesTreeList::noteAt(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    if (m_state->isSearching()) {
        return &m_state->searchResults()[row];
    }
    const TreeRow& r = m_state->rows()[row];
    return r.kind == TreeRow::Kind::note ? &m_state->notes()[r.index] : nullptr;
}

const FolderEntity* NotesTreeList::folderAt(int row) const
{
    // Search results hold notes alone, so no row is a folder during a search.
    if (row < 0 || row >= rowCount() || m_state->isSearching()) {
        return nullptr;
    }
    const TreeRow& r = m_state->rows()[row];
    return r.kind == TreeRow::Kind::folder ? &m_state->folders()[r.index] : nullptr;
}

QRect NotesTreeList::menuButtonRect(int row) const
{
    return menuRectIn(rowRect(row));
}

// The 20 is the step paintFolderRow() takes for the chevron. The row must exist, since its depth
// is read without a check.
QRect NotesTreeList::chevronRect(int row) const
{
    const QRect r = rowRect(row);
    const int depth = m_state->isSearching() ? 0 : m_state->rows()[row].depth;
    return QRect(r.left() + indentOf(depth), r.top(), 20, r.height());
}

QRect NotesTreeList::conflictIconRect(int row) const
{
    const QRect r = rowRect(row);
    const int depth = m_state->isSearching() ? 0 : m_state->rows()[row].depth;
    // Folder: chevron, folder icon, then the mark; note: marker, note icon, then the mark.
    const int x = r.left() + indentOf(depth) + (folderAt(row) ? 40 : 36);
    return QRect(x, r.top(), 20, r.height());
}

void NotesTreeList::onStateChanged()
{
    // A drag is kept only as long as it has its preview. startDrag() sets both before it calls the
    // state, so a signal raised by the drag's own hovering does not end it.
    if (m_drag && m_preview == nullptr) {
        m_drag.reset();
    }
    // The range comes first, because the field's place depends on the scroll offset and on whether
    // the scroll bar takes width from the rows.
    updateScrollRange();
    placeRenameField();
    update();
}

void NotesTreeList::updateScrollRange()
{
    const int content = rowCount() * kRowHeight;
    // The largest offset puts the last row at the bottom edge: content of 900 in a height of 600
    // gives 300. With content that fits, the range is 0 and the bar hides. setRange() also pulls
    // an offset that is now too large back into range.
    const int range = std::max(0, content - height());
    m_scrollBar->setRange(0, range);
    m_scrollBar->setPageStep(height());
    m_scrollBar->setSingleStep(kRowHeight);
    m_scrollBar->setVisible(range > 0);
    m_scrollBar->setGeometry(width() - 8, 0, 8, height());
}

void NotesTreeList::resizeEvent(QResizeEvent*)
{
    updateScrollRange();
    placeRenameField();
}

// Brings the field in line with the state: it shows over the title of the item being renamed, or
// hides when there is none, when its row is not on screen or when a search replaces the tree. It
// may be called at any time, and acts on focus and filter only when the visibility changes.
void NotesTreeList::placeRenameField()
{
    const auto& renamingNote = m_state->renamingNoteId();
    const auto& renamingFolder = m_state->renamingFolderId();
    const QString id = renamingNote ? *renamingNote : renamingFolder.value_or(QString());
    const int row = (renamingNote || renamingFolder) && !m_state->isSearching() ? rowOf(id) : -1;
    if (row < 0) {
        if (m_renameField->isVisible()) {
            // Read before hiding, since a hidden widget loses the focus. The tree takes it over
            // only if the field had it, so focus that has moved elsewhere stays there.
            const bool hadFocus = m_renameField->hasFocus();
            m_renameField->hide();
            qApp->removeEventFilter(this);
            if (hadFocus) {
                setFocus(Qt::OtherFocusReason);
            }
        }
        return;
    }
    QRect title;
    const QRect r = rowRect(row);
    if (const auto* note = noteAt(row)) {
        // The tile is built just to measure. titleRect() depends on the depth, the conflict mark
        // and the pin, so the conflict has to be set before it is asked.
        NoteListTile tile{.note = *note, .depth = m_state->rows()[row].depth};
        tile.isConflicted = m_state->isNoteConflicted(note->id);
        title = tile.titleRect(r);
        // The same weight as the painted title, so that the text does not change its look when the
        // rename starts.
        m_renameField->setFont(rowFont(m_state->activeNoteId() == note->id ? 600 : 400));
    } else {
        const int x = r.left() + indentOf(m_state->rows()[row].depth) + 48;
        title = QRect(x, r.top(), r.right() - kRight - kMenuButton - 40 - x, r.height());
        m_renameField->setFont(rowFont(600));
    }
    const auto& colors = AppColorsContext::colors(this);
    m_renameField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
            .arg(colors.textPrimary.name(QColor::HexArgb)));
    m_renameField->setGeometry(title.adjusted(0, 4, 0, -4));
    if (!m_renameField->isVisible()) {
        m_renameField->show();
        // A press anywhere outside the field commits the rename.
        qApp->installEventFilter(this);
    }
}

// Scrolls by the smallest distance that shows the whole row, and not at all if it already shows.
// If rows were 40 high, row 10 in a view of 300 at offset 0 would give 440 - 300 = 140.
void NotesTreeList::scrollToItem(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    const int top = row * kRowHeight;
    const int bottom = top + kRowHeight;
    int offset = scrollOffset();
    if (bottom > offset + height()) {
        offset = bottom - height();
    }
    // Tested after the bottom edge, so that in a view lower than one row the top of the row wins.
    if (top < offset) {
        offset = top;
    }
    m_scrollBar->setValue(offset);
}

// --- Painting ----------------------------------------------------------------------------------

void NotesTreeList::paintEmpty(QPainter& p, const AppColors& colors)
{
    const QRect area = rect();
    if (m_state->isLoading() && !m_state->hasLoaded()) {
        // The first load's spinner.
        QPen pen(colors.primary, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arcs in sixteenths of a degree: this one starts at the top and runs three
        // quarters of a circle clockwise.
        p.drawArc(QRectF(area.center().x() - 12, area.center().y() - 12, 24, 24), 90 * 16,
                  -270 * 16);
        return;
    }
    if (m_state->isSearching()) {
        p.setFont(rowFont(400, 13));
        p.setPen(colors.textMuted);
        p.drawText(area, Qt::AlignCenter, emptyText());
        return;
    }
    AppIcons::note.paint(p, QRectF(area.center().x() - 24, area.center().y() - 56, 48, 48), 48,
                         AppColors::withOpacity(colors.textMuted, 0.5));
    p.setFont(rowFont(400, 14));
    p.setPen(colors.textMuted);
    p.drawText(QRect(area.left(), area.center().y(), area.width(), 24), Qt::AlignCenter,
               emptyText());
}

QString NotesTreeList::emptyText() const
{
    // No text while there are rows or while the first load runs, so the list does not claim to be
    // empty before it knows.
    if (rowCount() > 0 || (m_state->isLoading() && !m_state->hasLoaded())) {
        return {};
    }
    return m_state->isSearching() ? QStringLiteral("No matching notes found")
                                  : QStringLiteral("No notes or folders");
}

void NotesTreeList::paintFolderRow(QPainter& p, int row, const QRect& rect,
                                   const AppColors& colors) const
{
    const TreeRow& r = m_state->rows()[row];
    const FolderEntity& folder = m_state->folders()[r.index];
    const auto& selected = m_state->selectedNoteId();
    const TreeNote* selectedNote = selected ? m_state->findTreeNote(*selected) : nullptr;
    const bool holdsSelected = m_state->liesIn(selectedNote, folder.id);
    const bool isActive = m_state->activeFolderId() == folder.id;
    // One background per row, the strongest reason first: the drop target, then the active folder,
    // then the folder that holds the selected note or is hovered. A drop target therefore stays
    // visible on the active folder as well.
    if (m_state->dropTargetFolderId() == folder.id) {
        p.fillRect(rect, colors.primaryOverlay20());
    } else if (isActive) {
        paintHighlight(p, rect, colors);
    } else if (holdsSelected || m_state->hoveredFolderId() == folder.id) {
        p.fillRect(rect, colors.surfaceLightOverlay50());
    }
    if (holdsSelected && !isActive) {
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), colors.primaryOverlay30());
    }
    int x = rect.left() + indentOf(r.depth);
    const int cy = rect.center().y();
    if (r.hasChildren) {
        (r.expanded ? AppIcons::expandMore : AppIcons::chevronRight)
            .paint(p, QRectF(x, cy - 10, 20, 20), 18, colors.textSecondary);
    }
    // The chevron's width is used up even without children, which keeps the folder icons of one
    // level in a column.
    x += 20;
    AppIcons::folder.paint(p, QRectF(x, cy - 9, 18, 18), 18, colors.primaryLight);
    x += 20;
    if (m_state->_isFolderConflicted(folder.id)) {
        AppIcons::warningAmber.paint(p, QRectF(x, cy - 8, 16, 16), 16, colors.error);
        x += 20;
    }
    x += 8;
    const int menuLeft = menuRectIn(rect).left();
    int nameRight = menuLeft - 4;
    if (r.count > 0) {
        p.setFont(rowFont(600, 10));
        const QString count = QString::number(r.count);
        // At least 20 wide, otherwise the digits plus 12: digits of 7 pixels give 20 and digits of
        // 18 give 30. With the menu button at 268, a badge of 20 covers 244 to 263 and the name
        // ends before 238.
        const int w = std::max(20, p.fontMetrics().horizontalAdvance(count) + 12);
        const QRect badge(menuLeft - 4 - w, cy - 8, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceLighter);
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(colors.textSecondary);
        p.drawText(badge, Qt::AlignCenter, count);
        nameRight = badge.left() - 6;
    }
    if (m_state->renamingFolderId() != folder.id) {
        const bool unreadable = m_state->isFolderUnreadable(folder.id);
        p.setFont(rowFont(600));
        p.setPen(unreadable ? colors.error : colors.textPrimary);
        const QRect name(x, rect.top(), nameRight - x, rect.height());
        const QString text = unreadable ? unreadableFolderMark() : folder.name;
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, name.width()));
    }
    paintMenuButton(p, rect, colors);
}

void NotesTreeList::paintNoteRow(QPainter& p, int row, const QRect& rect, const AppColors& colors,
                                 const QDateTime& now) const
{
    // The row must be a note, as the pointer is used without a test; paintEvent() calls this for
    // search results and for rows of kind note.
    const TreeNote& note = *noteAt(row);
    const bool searching = m_state->isSearching();
    // Results are drawn flat, at depth 0 and without a rename, since placeRenameField() hides the
    // field during a search. A folder cursor does not count there either, because no folder is on
    // screen.
    NoteListTile tile{.note = note,
                      .isActive = m_state->activeNoteId() == note.id,
                      .depth = searching ? 0 : m_state->rows()[row].depth,
                      .isConflicted = m_state->isNoteConflicted(note.id),
                      .isUnreadable = m_state->isNoteUnreadable(note.id),
                      .isRenaming = !searching && m_state->renamingNoteId() == note.id,
                      .isSelected = m_state->selectedNoteId() == note.id,
                      .treeHasCursor =
                          searching ? m_state->selectedNoteId().has_value() : m_state->hasCursor(),
                      .hovered = row == m_hoverRow};
    tile.paint(p, rect, colors, now);
}

void NotesTreeList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = AppColorsContext::colors(this);
    if (m_pull > 0 || m_refreshing) {
        QPen pen(colors.primary, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(width() / 2.0 - 10, 10, 20, 20), 90 * 16, -270 * 16);
    }
    const int count = rowCount();
    if (count == 0) {
        paintEmpty(p, colors);
        return;
    }
    const QDateTime now = nowMs();
    // The first row that reaches into view. While the list is pulled down the value can be
    // negative, hence the lower bound of 0.
    const int first = std::max(0, (scrollOffset() - m_pull) / kRowHeight);
    const bool searching = m_state->isSearching();
    if (!searching) {
        // The children area of the active folder, or of the folder holding the selected note.
        const auto& rows = m_state->rows();
        const auto& selected = m_state->selectedNoteId();
        const TreeNote* selectedNote = selected ? m_state->findTreeNote(*selected) : nullptr;
        // Runs from row 0 and not from `first`, because a folder scrolled out above may have
        // children that reach into view. The areas are filled before the rows so that the text
        // lies on top.
        for (int row = 0; row < count; ++row) {
            const TreeRow& r = rows[row];
            // The area starts at row + 1, so a folder that is collapsed or has no children must be
            // skipped or its neighbour would be tinted.
            if (r.kind != TreeRow::Kind::folder || !r.expanded || !r.hasChildren) {
                continue;
            }
            const QString& id = m_state->folders()[r.index].id;
            if (m_state->activeFolderId() != id && !m_state->liesIn(selectedNote, id)) {
                continue;
            }
            // The children are the rows that follow with a greater depth, up to the heading. For a
            // folder in row 2 at depth 0, rows 3 and 4 at depth 1 and row 5 at depth 0, `end`
            // becomes 5 and the area covers rows 3 and 4.
            int end = row + 1;
            while (end < count && rows[end].kind != TreeRow::Kind::divider &&
                   rows[end].depth > r.depth) {
                ++end;
            }
            const QRect area = rowRect(row + 1).united(rowRect(end - 1));
            p.fillRect(area, colors.surfaceLightOverlay50());
            p.fillRect(QRect(area.left(), area.bottom() - 1, area.width(), 2),
                       colors.primaryOverlay30());
        }
    }
    for (int row = first; row < count; ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > height()) {
            break;
        }
        const bool dragged = m_drag && m_drag->sourceRow == row;
        // Set for each row anew, so the fading of the lifted row does not carry over to the next
        // one.
        p.setOpacity(dragged ? 0.4 : 1.0);
        if (searching) {
            paintNoteRow(p, row, rect, colors, now);
            continue;
        }
        switch (m_state->rows()[row].kind) {
        case TreeRow::Kind::folder:
            paintFolderRow(p, row, rect, colors);
            break;
        case TreeRow::Kind::note:
            paintNoteRow(p, row, rect, colors, now);
            break;
        case TreeRow::Kind::divider:
            SectionDivider{QStringLiteral("NO FOLDER")}.paint(p, rect, colors);
            break;
        }
    }
    // The last row painted may have been the faded one, and the focus mark should be drawn at full
    // strength.
    p.setOpacity(1.0);
    if (FocusMarks::focusShownFor(this)) {
        // The focus mark: the cursor row, or the whole list while no row holds the cursor.
        const int row = cursorRow();
        const QRect box = row >= 0 ? rowRect(row) : rect();
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
    }
}

// The selected note goes before the active folder. The result is -1 without a cursor and also when
// the item has no row, for example inside a collapsed folder.
int NotesTreeList::cursorRow() const
{
    const auto& cursor =
        m_state->selectedNoteId() ? m_state->selectedNoteId() : m_state->activeFolderId();
    return cursor ? rowOf(*cursor) : -1;
}

// --- Pointer -----------------------------------------------------------------------------------

void NotesTreeList::cancelHold()
{
    // A timer id of 0 means that none is running. The timer's own callback sets it to 0 too, so a
    // hold that has fired is not cancelled afterwards.
    if (m_press && m_press->holdTimer) {
        m_container.read(editorTimerSourceProvider)->cancelTimer(m_press->holdTimer);
        m_press->holdTimer = 0;
    }
}

void NotesTreeList::mousePressEvent(QMouseEvent* event)
{
    // Remembered until the next key press; focusTree reads it to choose the reason for the focus.
    m_pointerInput = true;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (event->button() == Qt::RightButton) {
        // Two cases share this branch: during a search a result gets its menu, while in the tree
        // the note being renamed gets none.
        if (m_state->isSearching() || (row >= 0 && m_state->renamingNoteId() && noteAt(row) &&
                                       noteAt(row)->id == *m_state->renamingNoteId())) {
            if (const auto* note = noteAt(row); note && m_state->isSearching()) {
                m_state->_showNoteMenu(m_state->entityOf(*note), event->globalPosition().toPoint());
            }
            return;
        }
        if (const auto* note = noteAt(row)) {
            m_state->_showNoteMenu(m_state->entityOf(*note), event->globalPosition().toPoint());
        } else if (const auto* folder = folderAt(row)) {
            m_state->_showFolderMenu(*folder, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Must come before m_press is replaced, as the id of a running timer is stored there and the
    // old hold could otherwise fire into the new press.
    cancelHold();
    // Recorded for the heading and the empty area as well, because a pull may start there. Their
    // id stays empty and no hold is started.
    m_press = Press{.row = row, .pos = pos};
    const TreeNote* note = noteAt(row);
    const FolderEntity* folder = folderAt(row);
    if (!note && !folder) {
        return;
    }
    m_press->id = note ? note->id : folder->id;
    m_press->isFolder = folder != nullptr;
    // A hold of 300 ms lifts the row.
    QPointer<NotesTreeList> self(this);
    m_press->holdTimer =
        m_container.read(editorTimerSourceProvider)->startTimer(kRowHoldMs, [self] {
            // The press may have ended by the time the timer fires, so it is tested along with the
            // list itself.
            if (self && self->m_press) {
                self->m_press->holdTimer = 0;
                self->startDrag();
            }
        });
}

void NotesTreeList::startDrag()
{
    if (!m_press || m_press->id.isEmpty()) {
        return;
    }
    m_drag = Drag{.id = m_press->id, .isFolder = m_press->isFolder, .sourceRow = m_press->row};
    // The painter keeps copies of the id and the kind and looks the item up at each repaint. The
    // session's vectors may have changed during the drag, which would leave a stored pointer
    // stale; an item that is gone paints nothing.
    const QString id = m_drag->id;
    const bool isFolder = m_drag->isFolder;
    // The copy is painted from the row as it was lifted.
    m_preview = new DragPreview(window(), [this, id, isFolder](QPainter& p, const QRect& r) {
        const auto& colors = AppColorsContext::colors(this);
        if (isFolder) {
            const FolderEntity* folder = m_state->findFolder(id);
            if (!folder) {
                return;
            }
            const NotesTree& tree = m_state->tree();
            int x = r.left() + 8;
            const int cy = r.center().y();
            if (tree.hasChildren(id)) {
                (m_state->isExpanded(id) ? AppIcons::expandMore : AppIcons::chevronRight)
                    .paint(p, QRectF(x, cy - 10, 20, 20), 18, colors.textSecondary);
            }
            x += 20;
            AppIcons::folder.paint(p, QRectF(x, cy - 9, 18, 18), 18, colors.primaryLight);
            x += 28;
            p.setFont(rowFont(600));
            p.setPen(colors.textSecondary);
            const int count = tree.countNotesInFolder(id);
            const int right = r.right() - (count > 0 ? 40 : 8);
            p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignVCenter,
                       p.fontMetrics().elidedText(folder->name, Qt::ElideRight, right - x));
            if (count > 0) {
                const QRect badge(r.right() - 36, cy - 8, 28, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(colors.surfaceLighter);
                p.drawRoundedRect(badge, 8, 8);
                p.setFont(rowFont(600, 10));
                p.setPen(colors.textSecondary);
                p.drawText(badge, Qt::AlignCenter, QString::number(count));
            }
            return;
        }
        // A note lifted from the search results may be missing from the tree's notes, so the
        // results are searched next.
        const TreeNote* note = m_state->findTreeNote(id);
        if (!note) {
            for (const auto& result : m_state->searchResults()) {
                if (result.id == id) {
                    note = &result;
                }
            }
        }
        if (!note) {
            return;
        }
        // Depth -1 indents by 4, and with the 4 taken off the rectangle the content starts at 8,
        // where the folder's copy starts too.
        NoteListTile{.note = *note,
                     .depth = -1,
                     .isConflicted = m_state->isNoteConflicted(id),
                     .isUnreadable = m_state->isNoteUnreadable(id),
                     .isDragPreview = true}
            .paint(p, r.adjusted(4, 0, 0, 0), colors, nowMs());
    });
    // Offsets the margins in DragPreview::paintEvent: 4 on either side, 2 above and 8 below leave
    // a body exactly as large as a row.
    m_preview->resize(width() + 8, kRowHeight + 10);
    m_preview->show();
    m_preview->raise();
    // Puts the copy under the pointer and picks a first target right away, without waiting for the
    // mouse to move.
    updateDrag(m_press->pos);
    update();
}

void NotesTreeList::updateDrag(const QPoint& pos)
{
    if (!m_drag) {
        return;
    }
    if (m_preview) {
        m_preview->move(mapTo(m_preview->parentWidget(), pos));
    }
    // -2 stands for a pointer outside the list, where there is no target. It is kept apart from
    // -1, the empty area inside the list, which dropTargetAt() may accept.
    const int row = rect().contains(pos) ? rowAt(pos) : -2;
    if (row == -2) {
        m_state->hoverDrop({});
        return;
    }
    m_state->hoverDrop(m_state->dropTargetAt(row, m_drag->id, m_drag->isFolder));
}

void NotesTreeList::finishDrag(bool dropped, const QPoint& pos)
{
    // The drag and its preview are gone before the state is told, so a `changed` signal raised by
    // drop() or endDrag() finds no drag in progress. A call without a drag ends after this.
    const auto drag = std::exchange(m_drag, std::nullopt);
    delete std::exchange(m_preview, nullptr);
    if (!drag) {
        return;
    }
    if (dropped && rect().contains(pos)) {
        // The target is worked out again at the release point and not taken from the last hover,
        // so it matches the rows as they are now.
        const auto target = m_state->dropTargetAt(rowAt(pos), drag->id, drag->isFolder);
        m_state->drop(target, drag->id, drag->isFolder);
    } else {
        m_state->endDrag();
    }
    update();
}

void NotesTreeList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag) {
        updateDrag(pos);
        return;
    }
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = pos - m_press->pos;
        // The distance is the sum of both axes: 4 across and 2 down make 6 and still count as a
        // still hand, 5 and 2 make 7 and do not. Once set, `moved` stays, so going back to the
        // start does not turn the press into a click.
        if (!m_press->moved && delta.manhattanLength() > kDragSlop) {
            // Moving before the hold ends is no drag: it may pull the list down at its top.
            m_press->moved = true;
            cancelHold();
        }
        if (m_press->moved && scrollOffset() == 0 && delta.y() > 0 && !m_refreshing) {
            // Follows the pointer down to 80 at the most, 20 beyond the distance that triggers a
            // refresh; a move of 95 gives 80.
            m_pull = std::min(delta.y(), kPullDistance + 20);
            update();
        }
        return;
    }
    const int row = rowAt(pos);
    if (row != m_hoverRow) {
        m_hoverRow = row;
        update();
    }
    const auto* folder = folderAt(row);
    // Reported on each plain move, and as no folder over notes, the heading and empty space, so
    // that the last hovered folder does not stay marked.
    m_state->setHoveredFolder(folder ? std::optional<QString>(folder->id) : std::nullopt);
}

void NotesTreeList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_drag) {
        cancelHold();
        m_press.reset();
        finishDrag(true, pos);
        return;
    }
    cancelHold();
    // Taken out of the member first, so whatever the click sets off finds no open press.
    const auto press = std::exchange(m_press, std::nullopt);
    if (m_pull > 0) {
        // A pull of 60 or more refreshes, while 59 just lets the list spring back. In both cases
        // the release is used up and no row is clicked.
        const bool far = m_pull >= kPullDistance;
        m_pull = 0;
        update();
        if (far) {
            pullToRefresh();
        }
        return;
    }
    // A click needs a press and a release on the same row without a real move between them. The
    // test for 0 keeps two points in the empty area, both -1, from counting as one row.
    if (press && !press->moved && press->row >= 0 && rowAt(pos) == press->row) {
        clickAt(press->row, pos, event->globalPosition().toPoint());
    }
}

void NotesTreeList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a double click as a double-click event: treat it as a press.
    mousePressEvent(event);
}

// Decides by position, the narrow areas before the row as a whole: the menu button, then a note's
// conflict mark or a folder's chevron and mark, then the row itself.
void NotesTreeList::clickAt(int row, const QPoint& pos, const QPoint& globalPos)
{
    if (menuButtonRect(row).contains(pos)) {
        if (const auto* note = noteAt(row)) {
            m_state->_showNoteMenu(m_state->entityOf(*note), globalPos);
        } else if (const auto* folder = folderAt(row)) {
            m_state->_showFolderMenu(*folder, globalPos);
        }
        return;
    }
    if (const auto* note = noteAt(row)) {
        if (m_state->isNoteConflicted(note->id) && conflictIconRect(row).contains(pos)) {
            const NoteEntity chosen = m_state->entityOf(*note);
            m_state->_handleNoteTap(chosen);
            return;
        }
        // A click on the row under rename, beside the field, must not open the note. The conflict
        // mark is tested earlier and still works there.
        if (!m_state->isSearching() && m_state->renamingNoteId() == note->id) {
            return;
        }
        const NoteEntity chosen = m_state->entityOf(*note);
        m_state->_handleNoteTap(chosen);
        return;
    }
    if (const auto* folder = folderAt(row)) {
        // A copy, because toggling or tapping may change the vector that `folder` points into.
        const FolderEntity chosen = *folder;
        // For a folder without children the chevron's space is part of the row, and a click there
        // falls through to the folder tap.
        if (m_state->rows()[row].hasChildren && chevronRect(row).contains(pos)) {
            m_state->toggleExpanded(chosen.id);
            return;
        }
        if (m_state->_isFolderConflicted(chosen.id) && conflictIconRect(row).contains(pos)) {
            runDetached(m_state->_showFolderConflictDialog(chosen),
                        QStringLiteral("Folder conflict dialog"));
            return;
        }
        m_state->_handleFolderTap(chosen);
    }
}

void NotesTreeList::leaveEvent(QEvent*)
{
    m_hoverRow = -1;
    m_state->setHoveredFolder(std::nullopt);
    update();
}

// Starts a sync, or a plain reload where sync is off. The flag blocks a second start until the
// first has finished, which matters for the wheel, as it calls this for each turn at the top. It
// does nothing during a search.
void NotesTreeList::pullToRefresh()
{
    if (m_state->isSearching() || m_refreshing) {
        return;
    }
    m_refreshing = true;
    update();
    QPointer<NotesTreeList> self(this);
    const auto sync = m_container.read(workspaceSyncBridgeProvider);
    QPointer<NotesListPanelState> state(m_state);
    // The lambda takes its values as parameters and not as captures: the lambda object is gone
    // after this statement, while parameters live in the coroutine's frame. The guarded pointers
    // are tested because the widget or the state may disappear while it waits, and the shared
    // pointer keeps the bridge alive.
    runDetached(
        [](QPointer<NotesTreeList> self, QPointer<NotesListPanelState> state,
           std::shared_ptr<WorkspaceSyncBridge> sync) -> QCoro::Task<void> {
            if (sync->state().isEnabled) {
                co_await sync->syncNow();
            } else if (state) {
                co_await state->refresh();
            }
            if (self) {
                self->m_refreshing = false;
                self->update();
            }
        }(self, state, sync),
        QStringLiteral("Pull to refresh"));
}

void NotesTreeList::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy > 0 && scrollOffset() == 0) {
        // A wheel turn up at the top pulls the tree down.
        pullToRefresh();
        event->accept();
        return;
    }
    // One notch is 120 and moves three rows: 120 goes up by three, -240 goes down by six. The
    // scroll bar keeps the result within its range.
    m_scrollBar->setValue(scrollOffset() - dy / 120 * kRowHeight * 3);
    event->accept();
}

// --- Keys --------------------------------------------------------------------------------------

void NotesTreeList::keyPressEvent(QKeyEvent* event)
{
    // Comes before the other keys, so that Escape during a drag cancels just the drag and does not
    // reach handleKey().
    if (m_drag && event->key() == Qt::Key_Escape) {
        finishDrag(false, {});
        return;
    }
    m_pointerInput = false;
    const bool renaming = m_state->renamingNoteId() || m_state->renamingFolderId();
    // Lets the owner take over when Up has nowhere left to go. With no callback set, or with a
    // modifier held, the key goes on to the state.
    if (!renaming && event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier &&
        onUpFromFirstRow && m_state->cursorOnFirstItem()) {
        event->accept();
        onUpFromFirstRow();
        return;
    }
    if (!renaming && isContextMenuKey(*event)) {
        event->accept();
        openCursorMenu();
        return;
    }
    // The keypad's Enter is not the tree's Enter.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (!(keypad && event->key() == Qt::Key_Enter) &&
        m_state->handleKey(event->key(), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    // The base class ignores the event, which passes an unused key on to the parent widget.
    QWidget::keyPressEvent(event);
}

void NotesTreeList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus mark is painted by paintEvent(), so gaining or losing the focus needs a repaint.
    update();
}

void NotesTreeList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Selects before taking the focus, so the mark appears on the first row at once. With nothing
// shown it returns false and leaves the focus where it was.
bool NotesTreeList::focusFirstRow()
{
    if (!m_state->selectFirstItem()) {
        return false;
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

void NotesTreeList::openCursorMenu()
{
    const int row = cursorRow();
    if (row < 0) {
        return;
    }
    // Scrolls before the button's place is read, since that depends on the offset; otherwise the
    // menu could open outside the view. One of the two ids is set here, because cursorRow() found
    // a row.
    scrollToItem(m_state->selectedNoteId() ? *m_state->selectedNoteId()
                                           : *m_state->activeFolderId());
    const QPoint at = mapToGlobal(menuButtonRect(row).center());
    if (const auto* note = noteAt(row)) {
        m_state->_showNoteMenu(m_state->entityOf(*note), at);
    } else if (const auto* folder = folderAt(row)) {
        m_state->_showFolderMenu(*folder, at);
    }
}

// Serves two watches: the one on the field handles Escape, and the one on the application, present
// while the field shows, ends the rename on a press elsewhere.
bool NotesTreeList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            m_state->handleKey(Qt::Key_Escape, key->isAutoRepeat());
            // Swallows Escape so that the field and its parents do not act on it as well. Other
            // keys return false and reach the field as typing.
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && m_renameField->isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindowType() == false && widget != m_renameField &&
            !m_renameField->isAncestorOf(widget)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Compared in global coordinates, because the event's own position is relative to
            // whichever widget received it.
            const QPoint inField = m_renameField->mapFromGlobal(mouse->globalPosition().toPoint());
            if (!m_renameField->rect().contains(inField)) {
                m_state->commitRename(m_renameField->text());
            }
        }
    }
    // The press is not consumed: it commits the rename and then goes on to the widget under the
    // pointer.
    return QWidget::eventFilter(watched, event);
}

} // namespace varnel
