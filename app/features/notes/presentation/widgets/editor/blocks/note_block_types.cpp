/*
 * Holds the note's block types as one table, built on first use, and answers type and label
 * lookups from it. A row joins a type with its labels, toolbar toggle, slash-menu actions and, for
 * some types, a function that makes its view builder. The slash actions get the editor state when
 * they run and report whether a block went in; the builder functions get the zoom and the picture
 * store when a builder map is made. Labels come from the row of the node's type, with the node's
 * level added where the row asks for it.
 */
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"

#include "core/storage/image_repository.h"
#include "editor/block_component/bulleted_list_block_component.h"
#include "editor/block_component/heading_block_component.h"
#include "editor/block_component/todo_list_block_component.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/block_insertion.h"
#include "features/notes/presentation/widgets/editor/blocks/insert_after_selection.h"
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"
#include "features/notes/presentation/widgets/editor/table/table_nodes.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"

namespace varnel {

using scrivlet::BlockTypes;
using scrivlet::EditorState;
using scrivlet::Node;
using scrivlet::NodePtr;
using Builder = std::shared_ptr<scrivlet::BlockComponentBuilder>;

namespace {

using NoteEditorAssembly::paddedConfiguration;

// A slash action that runs one of the editor's insert commands, which always insert.
template <void (*insert)(EditorState&)> bool always(EditorState& editorState)
{
    // The command is a template argument, so `&always<&command>` is a plain function pointer that
    // fits the `insert` field without a lambda for each command.
    insert(editorState);
    return true;
}

SlashBlockEntry headingEntry(const char* id, AppIcon icon, const char* label, int level)
{
    // The level is captured by value because the action runs long after this call has returned.
    return {id, icon, label, [level](EditorState& editorState) {
                scrivlet::insertHeadingAfterSelection(editorState, level);
                return true;
            }};
}

// Inserts `node()` after the caret's block, the caret at `caretPath` inside it.
std::function<bool(EditorState&)> insertAfterCaretBlock(NodePtr (*node)(),
                                                        scrivlet::Path caretPath = {})
{
    // Keeps the function that makes the node, not a node, so that each use inserts a new one; a
    // stored node would end up in the document twice.
    return [node, caretPath](EditorState& editorState) {
        return insertBlockAfterSelectionEnd(editorState, node(), caretPath);
    };
}

NodePtr codeNode()
{
    // The block starts with an empty delta, so the caret at offset 0 has a text to stand in.
    return Node::create(
        NoteBlockTypes::code,
        scrivlet::Attributes{{"delta", scrivlet::Delta().toJson()}, {"language", "auto"}});
}

NodePtr dividerNode()
{
    // The `scrivlet::` prefix matters: without it the name would find this function and call it
    // without end.
    return scrivlet::dividerNode();
}

std::vector<NoteBlockType> makeTable()
{
    // Row order is what the menus show, so moving a row moves its entries. Fields left out keep
    // the defaults of NoteBlockType: group `other`, allowed in a table cell, not cleared to a
    // paragraph, no builder. The initialisers must follow the order in which the struct declares
    // its fields.
    std::vector<NoteBlockType> rows;
    rows.push_back({
        .type = BlockTypes::paragraph,
        .menuLabel = QStringLiteral("Paragraph"),
        .styleLabel = QStringLiteral("Paragraph"),
        .styleEntries = {{"Paragraph", "paragraph", AppIcons::notes}},
        .group = NoteBlockGroup::blocks,
        .slashEntries = {{"text", AppIcons::textFields, "Text",
                          [](EditorState& editorState) {
                              // This passes on the library's own result, so unlike the entries
                              // made with `always` it can report false.
                              return scrivlet::insertNodeAfterSelection(editorState,
                                                                        scrivlet::paragraphNode());
                          }}},
    });
    // One row serves three levels: the level is fixed by the style entry's value and by the last
    // argument of headingEntry, and these have to agree. A level 2 block is labelled "Heading 2"
    // through labelTakesLevel.
    rows.push_back({
        .type = BlockTypes::heading,
        .menuLabel = QStringLiteral("Heading"),
        .styleLabel = QStringLiteral("Heading"),
        .labelTakesLevel = true,
        .styleEntries = {{"Heading 1", "heading1", AppIcons::looksOne},
                         {"Heading 2", "heading2", AppIcons::looksTwo},
                         {"Heading 3", "heading3", AppIcons::looks3}},
        .group = NoteBlockGroup::blocks,
        .slashEntries = {headingEntry("h1", AppIcons::looksOne, "Heading 1", 1),
                         headingEntry("h2", AppIcons::looksTwo, "Heading 2", 2),
                         headingEntry("h3", AppIcons::looks3, "Heading 3", 3)},
        .clearsToParagraph = true,
        .builder = [](const NoteBlockBuildContext& context) -> Builder {
            // The library calls the inner function later with a heading's level, when `context`
            // may be gone, so the scale is copied into it. At scale 1.5 a level 2 heading gets 28
            // * 1.5 = 42.
            return std::make_shared<scrivlet::HeadingBlockComponentBuilder>(
                paddedConfiguration(8, 5), [scale = context.scale](int level) {
                    scrivlet::TextStyle style;
                    style.fontWeight = 700;
                    style.fontSize = NoteEditorAssembly::headingFontSize(level) * scale;
                    return std::optional<scrivlet::TextStyle>(style);
                });
        },
    });
    rows.push_back({
        .type = BlockTypes::bulletedList,
        .menuLabel = QStringLiteral("Bulleted list"),
        .styleLabel = QStringLiteral("Bullet List"),
        .toggle = BlockToggle{AppIcons::formatListBulleted, "Bullet List (Ctrl+4)"},
        .group = NoteBlockGroup::lists,
        .slashEntries = {{"bullet", AppIcons::formatListBulleted, "Bulleted List",
                          &always<&scrivlet::insertBulletedListAfterSelection>}},
        .clearsToParagraph = true,
        .builder = [](const NoteBlockBuildContext& context) -> Builder {
            // The bullet is made from the node itself because its symbol and size depend on how
            // deep the item is nested.
            return std::make_shared<scrivlet::BulletedListBlockComponentBuilder>(
                paddedConfiguration(4, 4), [scale = context.scale](const Node& node) -> QWidget* {
                    return new BulletedListIcon(node, scale);
                });
        },
    });
    // Without a builder this type keeps the library's view from the shared base map.
    rows.push_back({
        .type = BlockTypes::numberedList,
        .menuLabel = QStringLiteral("Numbered list"),
        .styleLabel = QStringLiteral("Numbered List"),
        .toggle = BlockToggle{AppIcons::formatListNumbered, "Numbered List (Ctrl+5)"},
        .group = NoteBlockGroup::lists,
        .slashEntries = {{"numbered", AppIcons::formatListNumbered, "Numbered List",
                          &always<&scrivlet::insertNumberedListAfterSelection>}},
        .clearsToParagraph = true,
    });
    rows.push_back({
        .type = BlockTypes::todoList,
        .menuLabel = QStringLiteral("Todo list"),
        .styleLabel = QStringLiteral("Todo List"),
        .toggle = BlockToggle{AppIcons::checkBoxOutlined, "Todo List (Ctrl+6)"},
        .group = NoteBlockGroup::lists,
        .slashEntries = {{"todo", AppIcons::checkBoxOutlineBlank, "Todo List",
                          &always<&scrivlet::insertCheckboxAfterSelection>}},
        .clearsToParagraph = true,
        .builder = [](const NoteBlockBuildContext& context) -> Builder {
            // The library supplies `toggle` for the item; it is moved into the check box, which
            // calls it on a left press.
            return std::make_shared<scrivlet::TodoListBlockComponentBuilder>(
                paddedConfiguration(4, 4),
                [scale = context.scale](const Node& node, std::function<void()> toggle)
                    -> QWidget* { return new TodoCheckBox(node, scale, std::move(toggle)); });
        },
    });
    rows.push_back({
        .type = BlockTypes::quote,
        .menuLabel = QStringLiteral("Quote"),
        .styleLabel = QStringLiteral("Quote"),
        .toggle = BlockToggle{AppIcons::formatQuote, "Quote (Ctrl+Q)"},
        .group = NoteBlockGroup::other,
        .slashEntries = {{"quote", AppIcons::formatQuote, "Quote",
                          &always<&scrivlet::insertQuoteAfterSelection>}},
        .clearsToParagraph = true,
    });
    // The toggle's icon is 18 instead of the default 20. The slash entry gives no caret path, so
    // the caret lands on the code node itself.
    rows.push_back({
        .type = NoteBlockTypes::code,
        .menuLabel = QStringLiteral("Code block"),
        .styleLabel = QStringLiteral("Code Block"),
        .toggle = BlockToggle{AppIcons::dataObjectOutlined, "Code Block (Ctrl+H)", 18},
        .group = NoteBlockGroup::other,
        .slashEntries = {{"code", AppIcons::code, "Code Block", insertAfterCaretBlock(&codeNode)}},
        .clearsToParagraph = true,
        .builder = [](const NoteBlockBuildContext& context) -> Builder {
            return std::make_shared<CodeBlockComponentBuilder>(context.scale,
                                                               paddedConfiguration(6, 6));
        },
    });
    // Both slash entries give the caret path {0, 0}, the first child of the new node's first
    // child: a table inserted at {3} has its caret at {3, 0, 0}. With no styleLabel, the style
    // picker shows "Paragraph" for a table.
    rows.push_back({
        .type = BlockTypes::table,
        .menuLabel = QStringLiteral("Table"),
        .group = NoteBlockGroup::other,
        .slashEntries = {{"table", AppIcons::webAsset, "Table",
                          insertAfterCaretBlock(&_buildDefaultTableNode, scrivlet::Path{0, 0})},
                         {"datagrid", AppIcons::gridOn, "Datagrid",
                          insertAfterCaretBlock(&_buildDefaultDataGridNode, scrivlet::Path{0, 0})}},
        .allowedInTableCell = false,
        // "table" with padding 4 on the right only.
        .builder = [](const NoteBlockBuildContext&) -> Builder {
            // The context is unused, so neither the zoom nor the pictures reach this builder.
            return std::make_shared<VarnelTableBlockComponentBuilder>();
        },
    });
    // With no labels of its own, a divider falls back to its type name in the drag-handle menu and
    // to "Paragraph" in the style picker.
    rows.push_back({
        .type = BlockTypes::divider,
        .group = NoteBlockGroup::other,
        .slashEntries = {{"divider", AppIcons::horizontalRule, "Divider",
                          insertAfterCaretBlock(&dividerNode)}},
    });
    // There is no toggle, style or slash entry here, so this table offers no way to insert an
    // image; the row supplies its name and its view.
    rows.push_back({
        .type = BlockTypes::image,
        .menuLabel = QStringLiteral("Image"),
        .builder = [](const NoteBlockBuildContext& context) -> Builder {
            return std::make_shared<VarnelImageBlockComponentBuilder>(context.images,
                                                                      paddedConfiguration(6, 6));
        },
    });
    // The row exists for its builder alone; the labels come from the fallbacks below.
    rows.push_back({
        .type = BlockTypes::tableCell,
        // The editor's default configuration.
        .builder = [](const NoteBlockBuildContext&) -> Builder {
            return std::make_shared<VarnelTableCellBlockComponentBuilder>();
        },
    });
    return rows;
}

QString withLevel(const NoteBlockType& row, const QString& label, const Node& node)
{
    return row.labelTakesLevel ? label + QLatin1Char(' ') + QString::number(blockLevel(node))
                               : label;
}

} // namespace

const std::vector<NoteBlockType>& noteBlockTypes()
{
    // Built on the first call and never changed afterwards, so the row pointers that noteBlockType
    // returns stay valid for the rest of the run.
    static const std::vector<NoteBlockType> rows = makeTable();
    return rows;
}

const NoteBlockType* noteBlockType(const QString& type)
{
    // Compares the type exactly, including case, and the first match wins, so a second row for the
    // same type would never be found.
    for (const auto& row : noteBlockTypes()) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

int blockLevel(const Node& node)
{
    const scrivlet::Json* level = node.attributesRef().find("level");
    // The number is read as a double, so a stored 2.0 gives 2, and a fraction is cut off: 2.9 also
    // gives 2. Nothing limits the range; a stored 0 or 9 is returned as it is, and callers must
    // cope with it.
    return level && level->is_number() ? int(level->get<double>()) : 1;
}

QString blockMenuLabel(const Node& node)
{
    const NoteBlockType* row = noteBlockType(node.type());
    // An unknown type and a row without a label end up here alike: a type "my_block" would read
    // "my block".
    if (!row || row->menuLabel.isEmpty())
        return QString(node.type()).replace(QLatin1Char('_'), QLatin1Char(' '));
    return withLevel(*row, row->menuLabel, node);
}

QString blockStyleLabel(const Node& node)
{
    const NoteBlockType* row = noteBlockType(node.type());
    // The test is whether a label is set, not whether it is empty.
    if (!row || !row->styleLabel)
        return QStringLiteral("Paragraph");
    return withLevel(*row, *row->styleLabel, node);
}

} // namespace varnel
