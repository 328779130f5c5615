#pragma once

#include "scrivlet/core/node.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {

class EditorState;

// The open slash menu as its items see it. The popup service implements it.
class SelectionMenuService
{
public:
    virtual ~SelectionMenuService() = default;
    virtual void show() = 0;
    // Safe to call when nothing is shown.
    virtual void dismiss() = 0;
};

// An item's icon: a name drawn from "selection_menu/" + name, or a named icon image.
struct SelectionMenuIcon {
    QString name;
    bool isImage = false;
    bool operator==(const SelectionMenuIcon&) const = default;
};

using SelectionMenuAction = std::function<void(EditorState&, SelectionMenuService*)>;

// One slash-menu entry. `name` is read through `getName` each time, so it follows the locale.
class SelectionMenuItem
{
public:
    SelectionMenuItem(std::function<QString()> getName, SelectionMenuIcon icon,
                      QStringList keywords, SelectionMenuAction action, bool deleteSlash = true);

    [[nodiscard]] QString name() const { return m_getName(); }
    [[nodiscard]] const SelectionMenuIcon& icon() const { return m_icon; }
    [[nodiscard]] const QStringList& keywords() const { return m_keywords; }
    // The keywords followed by the lower-cased name.
    [[nodiscard]] QStringList allKeywords() const;

    // Overwritten by the menu when it shows the item.
    bool deleteSlash = true;
    std::function<void()> onExecute;

    // What a pick runs: removes the slash and the typed keyword (when deleteSlash), runs the
    // action, then onExecute.
    void handler(EditorState& editorState, SelectionMenuService* menu) const;

private:
    std::function<QString()> m_getName;
    SelectionMenuIcon m_icon;
    QStringList m_keywords;
    SelectionMenuAction m_action;
};

// Deletes from the last "/" before the caret up to the caret; nothing without one.
void deleteSlashBeforeCaret(EditorState& editorState);

// The items for which some keyword in allKeywords contains the lower-cased keyword, in order.
[[nodiscard]] std::vector<SelectionMenuItem>
filterSelectionMenuItems(const std::vector<SelectionMenuItem>& items, const QString& keyword);

// The eleven default items: Text, H1, H2, H3, Image, Bulleted List, Numbered List, Checkbox,
// Quote, Divider, Table.
[[nodiscard]] const std::vector<SelectionMenuItem>& standardSelectionMenuItems();

// Opens the image dialog for the "Image" item; installed by the popups. Without one the item does
// nothing.
using ImageMenuItemHook = std::function<void(EditorState&, SelectionMenuService*)>;
void setImageMenuItemHook(ImageMenuItemHook hook);

// Makes the slash menu for a mounted block (installed by the popups): the menu for `block` with
// `items`, which the block's editor keeps; null when none can be made.
using SelectionMenuFactory = std::function<std::shared_ptr<SelectionMenuService>(
    EditorState&, const NodePtr& block, const std::vector<SelectionMenuItem>& items,
    bool deleteSlashByDefault)>;
void setSelectionMenuFactory(SelectionMenuFactory factory);
[[nodiscard]] const SelectionMenuFactory& selectionMenuFactory();

} // namespace scrivlet
