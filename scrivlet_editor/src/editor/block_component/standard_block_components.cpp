/*
 * Turns the entries of standardBlockEntries() into a list of node types with their view builders.
 * Each entry's settings shape the configuration, and the chain of type checks picks the builder
 * class, so a new standard block needs a branch here as well as an entry. Builders are added in
 * the order of the entries. Each call also runs installImageMenu() before the list is made.
 */
#include "editor/block_component/standard_block_components.h"

#include "editor/block_component/bulleted_list_block_component.h"
#include "editor/block_component/divider_block_component.h"
#include "editor/block_component/heading_block_component.h"
#include "editor/block_component/image/image_block_component.h"
#include "editor/block_component/numbered_list_block_component.h"
#include "editor/block_component/paragraph_block_component.h"
#include "editor/block_component/quote_block_component.h"
#include "editor/block_component/table/table_block_component.h"
#include "editor/block_component/table/table_cell_block_component.h"
#include "editor/block_component/todo_list_block_component.h"
#include "editor/editor_component/page_block_component.h"
#include "editor/registries/standard_registries.h"
#include "extensions/blocks/block_keys.h"
#include "list_and_overlay/upload_image_menu.h"

namespace scrivlet {

namespace {

BlockComponentConfiguration withPlaceholder(std::function<QString(const Node&)> placeholder)
{
    // The first argument of copyWith() is the padding function; nullopt leaves it as the standard
    // configuration has it.
    return BlockComponentConfiguration::standard().copyWith(std::nullopt, std::move(placeholder));
}

} // namespace

BlockComponentBuilderMap standardBlockComponentBuilderMap()
{
    installImageMenu(); // the slash menu's "Image" item opens the upload popup
    BlockComponentBuilderMap map;
    for (const auto& entry : standardBlockEntries()) {
        const auto& type = entry.type;
        const auto& settings = entry.settings;
        // An empty std::function tests as false, so an entry without a hint gets the plain
        // standard configuration. The page, divider, image, table and table cell branches do not
        // use this value.
        const auto config = settings.placeholderText ? withPlaceholder(settings.placeholderText)
                                                     : BlockComponentConfiguration::standard();
        // A type that matches no branch adds nothing to the map.
        if (type == BlockTypes::page) {
            map.emplace_back(type, std::make_shared<PageBlockComponentBuilder>());
        } else if (type == BlockTypes::paragraph) {
            map.emplace_back(type, std::make_shared<ParagraphBlockComponentBuilder>(config));
        } else if (type == BlockTypes::todoList) {
            // Stays empty when the setting is off, so no key is handed to the builder.
            std::vector<Qt::Key> toggleKeys;
            if (settings.toggleChildrenWithShift) {
                toggleKeys.push_back(Qt::Key_Shift);
            }
            map.emplace_back(type, std::make_shared<TodoListBlockComponentBuilder>(
                                       config, TodoIconBuilder{}, std::move(toggleKeys)));
        } else if (type == BlockTypes::bulletedList) {
            map.emplace_back(type, std::make_shared<BulletedListBlockComponentBuilder>(config));
        } else if (type == BlockTypes::numberedList) {
            map.emplace_back(type, std::make_shared<NumberedListBlockComponentBuilder>(config));
        } else if (type == BlockTypes::quote) {
            map.emplace_back(type, std::make_shared<QuoteBlockComponentBuilder>(config));
        } else if (type == BlockTypes::heading) {
            map.emplace_back(type, std::make_shared<HeadingBlockComponentBuilder>(config));
        } else if (type == BlockTypes::divider) {
            // QMargins holds whole numbers, so the cast drops fractions: a padding of 7.5 becomes
            // 7. The margins are worked out once and captured by value, because the padding
            // function lives on in the builder after this pass of the loop.
            const QMargins padding(0, int(settings.paddingTop), 0, int(settings.paddingBottom));
            map.emplace_back(type, std::make_shared<DividerBlockComponentBuilder>(
                                       BlockComponentConfiguration::standard().copyWith(
                                           [padding](const Node&) { return padding; }),
                                       QColor(Qt::gray), settings.lineHeight));
        } else if (type == BlockTypes::image) {
            // Takes the standard configuration, so of this entry's settings just showImageMenu
            // reaches the builder.
            map.emplace_back(type, std::make_shared<ImageBlockComponentBuilder>(
                                       BlockComponentConfiguration::standard(),
                                       settings.showImageMenu));
        } else if (type == BlockTypes::table) {
            map.emplace_back(type, std::make_shared<TableBlockComponentBuilder>());
        } else if (type == BlockTypes::tableCell) {
            map.emplace_back(type, std::make_shared<TableCellBlockComponentBuilder>());
        }
    }
    return map;
}

} // namespace scrivlet
