#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {

class BlockComponentBuilder; // the block rendering service's builder contract
class Node;

// The settings of one standard block builder that differ from the defaults.
struct StandardBlockSettings {
    // Empty: no placeholder. Read per node (the heading's names its level).
    std::function<QString(const Node&)> placeholderText;
    // Shift keys that toggle a to-do item's children.
    bool toggleChildrenWithShift = false;
    double paddingTop = 0;
    double paddingBottom = 0;
    // Divider line.
    double lineHeight = 0;
    bool showImageMenu = true;
};

struct StandardBlockEntry {
    QString type;
    StandardBlockSettings settings;
};

// The standard block types in their fixed order: page, paragraph, todo_list, bulleted_list,
// numbered_list, quote, heading, image, divider, table, table/cell.
[[nodiscard]] const std::vector<StandardBlockEntry>& standardBlockEntries();

// The builder views register themselves here: the view library installs one factory per type
// before the first editor is built.
using StandardBlockBuilderFactory =
    std::function<std::shared_ptr<BlockComponentBuilder>(const StandardBlockEntry&)>;
void registerStandardBlockBuilderFactory(const QString& type, StandardBlockBuilderFactory factory);

// Node type to builder, in the order of standardBlockEntries(), holding the types whose factory
// is registered. Built at first use and then shared; callers copy it before changing it.
using BlockComponentBuilderMap =
    std::vector<std::pair<QString, std::shared_ptr<BlockComponentBuilder>>>;
[[nodiscard]] const BlockComponentBuilderMap& standardBlockComponentBuilderMap();

// The default key commands in their fixed order; the caret movement, page and selection
// commands join it at their places once they exist.
[[nodiscard]] std::vector<CommandShortcutEvent>& standardCommandShortcutEvents();

// Eighteen block triggers, the nine inline Markdown events, then formatGreaterEqual.
[[nodiscard]] std::vector<CharacterShortcutEvent>& standardCharacterShortcutEvents();

} // namespace scrivlet
