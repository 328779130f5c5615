#include "list_and_overlay/editor_popups.h"

#include "editor/block_component/block_component_widget.h"
#include "extensions/slash/selection_menu_item.h"
#include "list_and_overlay/selection_menu.h"
#include "service/editor_service.h"

namespace scrivlet {

void installEditorPopups()
{
    static const bool installed = [] {
        setSelectionMenuFactory(
            [](EditorState& editorState, const NodePtr& block,
               const std::vector<SelectionMenuItem>& items,
               bool deleteSlashByDefault) -> std::shared_ptr<SelectionMenuService> {
                QWidget* context =
                    block ? EditorService::of(editorState).viewOf(block.get()) : nullptr;
                if (!context)
                    return nullptr;
                return std::make_shared<SelectionMenu>(context, editorState, items,
                                                       deleteSlashByDefault);
            });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace scrivlet
