#pragma once

#include "core/theme/app_icon.h"
#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_keys.h"
#include "service/block_component_renderer.h"

#include <QLatin1String>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {
class EditorState;
class Node;
} // namespace scrivlet

namespace varnel {

class ImageRepository;

/// The groups the slash menu and the toolbar's toggles show block types in, in their order.
enum class NoteBlockGroup { blocks, lists, other };

/// One slash-menu row that inserts a block after the caret's block.
struct SlashBlockEntry {
    const char* id;
    AppIcon icon;
    const char* label; // translated when shown
    /// Inserts the block; false when nothing was inserted.
    std::function<bool(scrivlet::EditorState&)> insert;
};

/// One row of the toolbar's style picker.
struct StylePickerEntry {
    const char* label;
    const char* value;
    AppIcon icon;
};

/// The toolbar button that switches the selected blocks to the type and back to paragraphs.
struct BlockToggle {
    AppIcon icon;
    const char* tooltip;
    int iconSize = 20;
};

/// What a block's view builder is made from: the zoom, the vault's pictures (may be null).
struct NoteBlockBuildContext {
    double scale = 1;
    std::shared_ptr<ImageRepository> images;
};

/// Everything the note's surfaces know about one block type.
struct NoteBlockType {
    QString type;
    /// The drag-handle menu's header; empty: the type with its underscores as spaces.
    QString menuLabel;
    /// The style picker's label while the caret is in such a block; none: "Paragraph".
    std::optional<QString> styleLabel;
    /// Both labels are followed by a space and the block's "level" (1 when missing).
    bool labelTakesLevel = false;
    std::vector<StylePickerEntry> styleEntries;
    std::optional<BlockToggle> toggle;
    NoteBlockGroup group = NoteBlockGroup::other;
    std::vector<SlashBlockEntry> slashEntries;
    /// The slash menu offers it inside a table cell.
    bool allowedInTableCell = true;
    /// "Clear Formatting" turns it back into a paragraph.
    bool clearsToParagraph = false;
    /// The note's own view builder, made anew for every builder map; none: the library's view
    /// with the note's block padding, shared by every map.
    std::function<std::shared_ptr<scrivlet::BlockComponentBuilder>(const NoteBlockBuildContext&)>
        builder;
};

/// The note's block types: the slash menu, the style picker and the toolbar toggles list them in
/// this order.
[[nodiscard]] const std::vector<NoteBlockType>& noteBlockTypes();
/// The row of `type`, or null.
[[nodiscard]] const NoteBlockType* noteBlockType(const QString& type);

/// The drag-handle menu's name of the block's type.
[[nodiscard]] QString blockMenuLabel(const scrivlet::Node& node);
/// The style picker's name of the block's type.
[[nodiscard]] QString blockStyleLabel(const scrivlet::Node& node);
/// The block's "level", 1 when absent or no number.
[[nodiscard]] int blockLevel(const scrivlet::Node& node);

} // namespace varnel
