#pragma once

#include "core/widgets/context_menu/menu_entries.h"

#include "list_and_overlay/overlay_host.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace scrivlet {
class EditorState;
}

class QScrollArea;
class QVBoxLayout;

namespace varnel {

class MenuRow;

/// Where the panel goes: at the anchor's top-left (or ending at the anchor's top when opening
/// upward), pushed back inside the window less `margin`; the top and left margins win.
QPointF placeContextMenu(const QSizeF& window, const QSizeF& panel, const QPointF& anchorTopLeft,
                         bool openUpward, double margin = 8);

/// What the panel is opened with (value-erased).
struct ContextMenuSettings {
    std::vector<MenuEntryData> entries;
    std::vector<MenuItemBuilder> items; // when not empty, entries are ignored
    std::optional<double> maxHeight;
    std::optional<double> maxWidth;
    bool openUpward = false;
    bool searchable = true;
    /// The editor state the menu's actions edit, if any: the menu closes without a choice when
    /// that state goes (a note reloaded from outside, a note switch, a lock), so that no action
    /// runs on a state that is gone.
    QPointer<scrivlet::EditorState> owner;
};

/// The floating panel of the one popup menu: rows of the current level, nested levels with a
/// back row, type-to-filter and the keyboard handling. Lives in the window's overlay host.
class ContextMenuPanel : public QWidget
{
    Q_OBJECT
public:
    struct Result {
        bool done = false;
        std::optional<std::any> value;
    };

    static constexpr int kNestedMaxHeight = 248;
    static constexpr int kMinWidth = 150;

    /// Opens a panel in the overlay host of `context`'s window.
    static ContextMenuPanel* open(QWidget* context, scrivlet::RelativeRect position,
                                  ContextMenuSettings settings);

    ~ContextMenuPanel() override;

    /// Shared with the awaiting caller; filled when the menu closes.
    std::shared_ptr<Result> result() const { return m_result; }

    /// Closes the menu with `value` (none: cancelled). Later calls do nothing.
    void closeMenu(std::optional<std::any> value = std::nullopt);
    void navigateInto(std::vector<MenuActionData> entries, QString title);
    void navigateBack();

    QString query() const { return m_query; }
    int depth() const { return static_cast<int>(m_levels.size()); }
    bool isSearchable() const;
    /// Focusable parts of the rows, in traversal order.
    QList<QWidget*> focusables() const;
    /// Moves the focus from `from` to the next or previous focusable; false when there is none
    /// there (no wrap-around).
    bool moveFocusFrom(QWidget* from, bool next);
    /// The rows now shown (tests).
    QList<MenuRow*> rows() const;
    bool showsNoResults() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ContextMenuPanel(QWidget* host, scrivlet::RelativeRect position, ContextMenuSettings settings);

    struct Level {
        std::vector<MenuActionData> entries;
        QString title;
    };

    void rebuild(std::function<void()> afterFrame);
    void focusFirstItem();
    void focusRelative(bool next);
    void scrollToFocused();
    bool isTextFieldFocused() const;
    void setQuery(QString query);
    QWidget* buildRow(const MenuEntryData& entry);
    int levelMaxHeight() const;

    scrivlet::RelativeRect m_position;
    ContextMenuSettings m_settings;
    QString m_query;
    std::vector<Level> m_levels;
    std::shared_ptr<Result> m_result = std::make_shared<Result>();

    QVBoxLayout* m_outer = nullptr;
    QWidget* m_header = nullptr; // back row and search row
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QList<QPointer<QWidget>> m_rowWidgets;
    QList<QPointer<QWidget>> m_headerRows;
    bool m_noResults = false;
};

} // namespace varnel
