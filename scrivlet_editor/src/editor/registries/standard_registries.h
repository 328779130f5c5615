#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {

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
// numbered_list, quote, heading, image, divider, table, table/cell. The builder map
// (standardBlockComponentBuilderMap, editor/block_component) is built from these settings.
[[nodiscard]] const std::vector<StandardBlockEntry>& standardBlockEntries();

// The default key commands in their fixed order; the caret movement, page and selection
// commands join it at their places once they exist.
[[nodiscard]] std::vector<CommandShortcutEvent>& standardCommandShortcutEvents();

// Eighteen block triggers, the nine inline Markdown events, then formatGreaterEqual.
[[nodiscard]] std::vector<CharacterShortcutEvent>& standardCharacterShortcutEvents();

} // namespace scrivlet
