#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollBar;

namespace varnel {

struct AppColors;

/// Paints one note row of the tree or the search results.
struct NoteListTile {
    const TreeNote& note;
    bool isActive = false;
    int depth = 0;
    bool isConflicted = false;
    /// The note did not open: its row says so in place of the title.
    bool isUnreadable = false;
    bool isRenaming = false;
    bool isSelected = false;
    bool treeHasCursor = false;
    bool hovered = false;
    /// The travelling copy of a drag: no three-dot button, secondary title colour.
    bool isDragPreview = false;

    bool highlighted() const { return isSelected || (isActive && !treeHasCursor); }
    void paint(QPainter& p, const QRect& row, const AppColors& colors, const QDateTime& now) const;
    /// Where the title (or the rename field) goes.
    QRect titleRect(const QRect& row) const;
    /// The text in the title's place: the title, "Untitled Note", or the unreadable mark.
    QString shownTitle() const;
};

/// Paints the "NO FOLDER" heading of a drag over the tree's background.
struct SectionDivider {
    QString label;
    void paint(QPainter& p, const QRect& row, const AppColors& colors) const;
};

/// The scrolling list of the notes tree: one painted row per entry of the state's flat row
/// model (or per search result), with hover, clicks, menus, the inline rename field, drags after
/// a 300 ms hold, pull to refresh and the tree's keys. Tab reaches it; while the keyboard moves
/// in it, the cursor row is outlined.
class NotesTreeList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 32;

    NotesTreeList(NotesListPanelState* state, ProviderContainer& container,
                  QWidget* parent = nullptr);
    ~NotesTreeList() override;

    /// Number of rows drawn (tree rows or search results).
    int rowCount() const;
    /// The row's rectangle in this widget (it may lie outside the visible part).
    QRect rowRect(int row) const;
    /// The row that shows `id`, or -1.
    int rowOf(const QString& id) const;
    /// Where the three-dot button and the expand chevron of a row are.
    QRect menuButtonRect(int row) const;
    QRect chevronRect(int row) const;
    QRect conflictIconRect(int row) const;
    QLineEdit* renameField() const { return m_renameField; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    int scrollOffset() const;
    bool isDragging() const { return m_drag.has_value(); }
    QWidget* dragPreview() const { return m_preview; }
    /// What the list says in place of rows: "" while it has rows or loads for the first time.
    QString emptyText() const;
    /// The spinner of a pull to refresh shows.
    bool isRefreshing() const { return m_refreshing; }
    /// Puts the cursor on the first row and takes the focus; false when there is no row.
    bool focusFirstRow();
    /// Up on the first row hands the focus back (to the window's search box).
    std::function<void()> onUpFromFirstRow;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press {
        int row = -1;
        QPoint pos;
        QString id;
        bool isFolder = false;
        quint64 holdTimer = 0;
        bool moved = false;
    };
    struct Drag {
        QString id;
        bool isFolder = false;
        int sourceRow = -1;
    };

    void onStateChanged();
    void updateScrollRange();
    int rowAt(const QPoint& pos) const;
    const TreeNote* noteAt(int row) const;
    const FolderEntity* folderAt(int row) const;
    void paintFolderRow(QPainter& p, int row, const QRect& rect, const AppColors& colors) const;
    void paintNoteRow(QPainter& p, int row, const QRect& rect, const AppColors& colors,
                      const QDateTime& now) const;
    void paintEmpty(QPainter& p, const AppColors& colors);
    void clickAt(int row, const QPoint& pos, const QPoint& globalPos);
    void startDrag();
    void updateDrag(const QPoint& pos);
    void finishDrag(bool dropped, const QPoint& pos);
    void cancelHold();
    void placeRenameField();
    void scrollToItem(const QString& id);
    void pullToRefresh();
    /// The row of the item under the keyboard cursor, or -1.
    int cursorRow() const;
    /// The menu key: the cursor row's menu, where its three-dot button is.
    void openCursorMenu();

    NotesListPanelState* m_state;
    ProviderContainer& m_container;
    QScrollBar* m_scrollBar;
    QLineEdit* m_renameField;
    QWidget* m_preview = nullptr;
    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
    int m_hoverRow = -1;
    bool m_refreshing = false;
    int m_pull = 0;
    /// The last input of the list came from the pointer (a rename ended by a click, say).
    bool m_pointerInput = false;
};

} // namespace varnel
