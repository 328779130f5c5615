/*
 * Connects the editor's slash menu hook to the SelectionMenu view, so that code asking for a menu
 * need not know the class that draws it.
 */
#include "list_and_overlay/editor_popups.h"

#include "editor/block_component/block_component_widget.h"
#include "extensions/slash/selection_menu_item.h"
#include "list_and_overlay/selection_menu.h"
#include "service/editor_service.h"

namespace scrivlet {

void installEditorPopups()
{
    // A static initialiser runs its lambda once, so later calls leave the registered factory in
    // place.
    static const bool installed = [] {
        setSelectionMenuFactory(
            [](EditorState& editorState, const NodePtr& block,
               const std::vector<SelectionMenuItem>& items,
               bool deleteSlashByDefault) -> std::shared_ptr<SelectionMenuService> {
                EditorService& service = EditorService::of(editorState);
                // The menu needs the block's widget as its context; without a block or a view for
                // it, the factory returns null, which callers must expect.
                QWidget* context = block ? service.viewOf(block.get()) : nullptr;
                if (!context)
                    return nullptr;
                // The editor keeps its latest slash menu (replacing the one before) until the
                // menu's editor or state goes.
                auto menu = std::make_shared<SelectionMenu>(context, editorState, items,
                                                            deleteSlashByDefault);
                service.setSlashMenu(menu);
                return menu;
            });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace scrivlet
