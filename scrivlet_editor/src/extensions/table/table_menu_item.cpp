/*
 * Builds the slash menu's table entry once and returns the same object each time. The label is a
 * function, so it is looked up whenever it is called.
 */
#include "extensions/table/table_menu_item.h"

#include "extensions/table/table_commands.h"
#include "l10n/scrivlet_editor_localizations.h"

namespace scrivlet {

const SelectionMenuItem& tableMenuItem()
{
    static const SelectionMenuItem item(
        [] { return ScrivletEditorL10n::current().table(); },
        SelectionMenuIcon{QStringLiteral("table"), true}, QStringList{QStringLiteral("table")},
        [](EditorState& state, SelectionMenuService*) { insertTableAfterSelection(state); });
    return item;
}

} // namespace scrivlet
