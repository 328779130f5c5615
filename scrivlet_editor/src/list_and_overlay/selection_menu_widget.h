#pragma once

#include "extensions/slash/selection_menu_item.h"
#include "list_and_overlay/selection_menu_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace scrivlet {

class EditorState;

// The icon of a slash-menu item: the editor's SVG "selection_menu/" + name, 18 by 18, in the
// style's selected or plain icon colour.
class SelectionMenuIconWidget : public QWidget
{
    Q_OBJECT

public:
    SelectionMenuIconWidget(const SelectionMenuIcon& icon, bool isSelected,
                            const SelectionMenuStyle& style, QWidget* parent = nullptr);
};

// One slash-menu entry: a 140-wide button with the item's icon and name.
class SelectionMenuItemWidget : public QAbstractButton
{
    Q_OBJECT

public:
    SelectionMenuItemWidget(const SelectionMenuItem& item, bool isSelected,
                            const SelectionMenuStyle& style, QWidget* parent = nullptr);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override { return {140, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateColors();

    SelectionMenuIcon m_icon;
    SelectionMenuStyle m_style;
    bool m_selected;
    bool m_hovered = false;
    SelectionMenuIconWidget* m_iconWidget = nullptr;
};

// The slash popup: lists the items, narrows them by the keyword typed after the "/", moves a
// highlight with the arrows and Tab, and runs the highlighted item on Enter or a click. It holds
// the keyboard focus while open and writes every typed character into the document too, so the
// text after the "/" always matches the keyword. Keeps the editor's selection while it lives.
class SelectionMenuWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int itemCountPerColumn = 5;

    SelectionMenuWidget(std::vector<SelectionMenuItem> items, EditorState& editorState,
                        SelectionMenuService* menuService, std::function<void()> onExit,
                        std::function<void()> onSelectionUpdate, bool deleteSlashByDefault,
                        SelectionMenuStyle style = SelectionMenuStyle::light(),
                        QWidget* parent = nullptr);
    ~SelectionMenuWidget() override;

    [[nodiscard]] const QString& keyword() const { return m_keyword; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] const std::vector<SelectionMenuItem>& showItems() const { return m_showItems; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // The item views shown, in order (empty with "No results").
    [[nodiscard]] QList<SelectionMenuItemWidget*> itemWidgets() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab moves the highlight, never the focus.
    bool focusNextPrevChild(bool next) override;

private:
    bool onKeyEvent(const QKeyEvent& event);
    void runItem(int index);
    void insertText(const QString& text);
    void deleteLastCharacters();
    void rebuildResults();
    void scrollToSelectedIndex();

    std::vector<SelectionMenuItem> m_items;
    std::vector<SelectionMenuItem> m_showItems;
    EditorState& m_editorState;
    SelectionMenuService* m_menuService;
    std::function<void()> m_onExit;
    std::function<void()> m_onSelectionUpdate;
    bool m_deleteSlashByDefault;
    SelectionMenuStyle m_style;
    QString m_keyword;
    int m_selectedIndex = 0;
    int m_noResultsCount = 0;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_noResults = nullptr;
};

} // namespace scrivlet
