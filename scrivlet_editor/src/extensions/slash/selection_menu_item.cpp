/*
 * Holds the entries of the slash menu: it builds the default list, matches entries against the
 * typed word and runs the one picked. A pick goes through handler, which first removes the slash
 * text, then runs the entry's action, then the onExecute callback. The actions mostly hand over to
 * the block insertion functions. Opening an image and creating the menu itself go through two
 * process-wide slots, which are filled from outside through the setters, so this code needs no
 * knowledge of the popups.
 */
#include "extensions/slash/selection_menu_item.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/character/block_type_shortcuts.h"
#include "extensions/command/block_insertion.h"
#include "extensions/table/table_commands.h"
#include "l10n/scrivlet_editor_localizations.h"

namespace scrivlet {

namespace {

// The hook lives in a function-local static, which is built on first use and stays empty until
// setImageMenuItemHook fills it.
ImageMenuItemHook& imageHook()
{
    static ImageMenuItemHook hook;
    return hook;
}

SelectionMenuFactory& factorySlot()
{
    static SelectionMenuFactory factory;
    return factory;
}

const ScrivletEditorLocalizations& l10n()
{
    return ScrivletEditorL10n::current();
}

// Stores a pointer to the localization getter rather than its text. Each call of name() then asks
// for the current localization, so the list can be built once and still show the right language
// later.
SelectionMenuItem item(QString (ScrivletEditorLocalizations::*name)() const, const char* icon,
                       bool isImage, QStringList keywords, SelectionMenuAction action)
{
    return SelectionMenuItem([name] { return (l10n().*name)(); },
                             SelectionMenuIcon{QString::fromUtf8(icon), isImage},
                             std::move(keywords), std::move(action));
}

} // namespace

SelectionMenuItem::SelectionMenuItem(std::function<QString()> getName, SelectionMenuIcon icon,
                                     QStringList keywords, SelectionMenuAction action,
                                     bool deleteSlashFlag)
    : deleteSlash(deleteSlashFlag), m_getName(std::move(getName)), m_icon(std::move(icon)),
      m_keywords(std::move(keywords)), m_action(std::move(action))
{}

QStringList SelectionMenuItem::allKeywords() const
{
    return m_keywords + QStringList{name().toLower()};
}

void SelectionMenuItem::handler(EditorState& editorState, SelectionMenuService* menu) const
{
    // The slash text has to go before the action runs, because the action works on the block and
    // caret as they are then. A paragraph that held only "/table" is already empty when the table
    // is inserted.
    if (deleteSlash)
        deleteSlashBeforeCaret(editorState);
    // Calling an empty std::function throws, so both the action and onExecute are tested first.
    if (m_action)
        m_action(editorState, menu);
    if (onExecute)
        onExecute();
}

void deleteSlashBeforeCaret(EditorState& editorState)
{
    const auto selection = editorState.selection();
    // Only a caret marks where the typed word ends, so a range or a missing selection leaves the
    // text alone.
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return;
    const int caret = selection->end.offset;
    // Only text before the caret is searched, and the last slash wins. With "a/b /ta" and the
    // caret at 7, the slash is found at 4 and three characters are deleted, which leaves "a/b ".
    const int slash = int(delta->toPlainText().left(caret).lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return;
    Transaction t = editorState.transaction();
    t.deleteText(node, slash, caret - slash);
    editorState.apply(t);
}

std::vector<SelectionMenuItem> filterSelectionMenuItems(const std::vector<SelectionMenuItem>& items,
                                                        const QString& keyword)
{
    // Only the typed word is lower-cased here, and allKeywords lower-cases only the name, so an
    // item's own keywords must be written in lower case to be found. An empty word is contained in
    // every string and therefore keeps all items.
    const QString k = keyword.toLower();
    std::vector<SelectionMenuItem> result;
    for (const auto& entry : items) {
        const QStringList keywords = entry.allKeywords();
        if (std::any_of(keywords.begin(), keywords.end(),
                        [&k](const QString& word) { return word.contains(k); }))
            result.push_back(entry);
    }
    return result;
}

const std::vector<SelectionMenuItem>& standardSelectionMenuItems()
{
    using L = ScrivletEditorLocalizations;
    // Built once on first use. A heading's single string "heading 1, h1" serves both spellings,
    // because the filter looks for the typed word anywhere inside a keyword.
    static const std::vector<SelectionMenuItem> items{
        item(&L::text, "text", false, {QStringLiteral("text")},
             [](EditorState& s, SelectionMenuService*) {
                 insertNodeAfterSelection(s, paragraphNode());
             }),
        item(&L::heading1, "h1", false, {QStringLiteral("heading 1, h1")},
             [](EditorState& s, SelectionMenuService*) { insertHeadingAfterSelection(s, 1); }),
        item(&L::heading2, "h2", false, {QStringLiteral("heading 2, h2")},
             [](EditorState& s, SelectionMenuService*) { insertHeadingAfterSelection(s, 2); }),
        item(&L::heading3, "h3", false, {QStringLiteral("heading 3, h3")},
             [](EditorState& s, SelectionMenuService*) { insertHeadingAfterSelection(s, 3); }),
        item(&L::image, "image", false, {QStringLiteral("image")},
             [](EditorState& s, SelectionMenuService* menu) {
                 // The hook is read when the item is picked, not when the list is built, so it may
                 // be installed after the first call of this function.
                 if (imageHook())
                     imageHook()(s, menu);
             }),
        item(&L::bulletedList, "bulleted_list", false,
             {QStringLiteral("bulleted list"), QStringLiteral("list"),
              QStringLiteral("unordered list")},
             [](EditorState& s, SelectionMenuService*) { insertBulletedListAfterSelection(s); }),
        item(&L::numberedList, "number", false,
             {QStringLiteral("numbered list"), QStringLiteral("list"),
              QStringLiteral("ordered list")},
             [](EditorState& s, SelectionMenuService*) { insertNumberedListAfterSelection(s); }),
        item(&L::checkbox, "checkbox", false,
             {QStringLiteral("todo list"), QStringLiteral("list"), QStringLiteral("checkbox list")},
             [](EditorState& s, SelectionMenuService*) { insertCheckboxAfterSelection(s); }),
        item(&L::quote, "quote", false, {QStringLiteral("quote"), QStringLiteral("refer")},
             [](EditorState& s, SelectionMenuService*) { insertQuoteAfterSelection(s); }),
        item(&L::divider, "horizontal_rule", true,
             {QStringLiteral("horizontal rule"), QStringLiteral("divider")},
             [](EditorState& s, SelectionMenuService*) { insertDividerAfterSelection(s); }),
        item(&L::table, "table", true, {QStringLiteral("table")},
             [](EditorState& s, SelectionMenuService*) { insertTableAfterSelection(s); }),
    };
    return items;
}

void setImageMenuItemHook(ImageMenuItemHook hook)
{
    imageHook() = std::move(hook);
}

void setSelectionMenuFactory(SelectionMenuFactory factory)
{
    factorySlot() = std::move(factory);
}

const SelectionMenuFactory& selectionMenuFactory()
{
    // Returns the slot itself, so a reference kept by a caller also sees a factory set later.
    // Until one is set the function is empty, and a caller must test it before calling.
    return factorySlot();
}

} // namespace scrivlet
