#pragma once

#include "extensions/keyboard/command_shortcut_event.h"
#include "scrivlet/core/attributes.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QSet>
#include <QStringList>
#include <functional>

namespace scrivlet {

class EditorState;

// Block types that indent and outdent move, and under or out of which they move.
[[nodiscard]] const QSet<QString>& indentableBlockTypes();
// Block types that Backspace at their start turns into a paragraph.
[[nodiscard]] const QStringList& convertibleBlockTypes();

[[nodiscard]] bool isIndentable(const EditorState& editorState);
[[nodiscard]] bool isOutdentable(const EditorState& editorState);

// "tab": the selected blocks become the last children of their previous sibling. Consumed even
// when nothing can move.
[[nodiscard]] const CommandShortcutEvent& indentCommand();
// "shift+tab": the selected blocks move out to follow their parent. Consumed likewise.
[[nodiscard]] const CommandShortcutEvent& outdentCommand();
// "backspace" at offset 0 of a list item, to-do item, quote or heading: it becomes a paragraph.
[[nodiscard]] const CommandShortcutEvent& convertToParagraphCommand();

// Enter inside a block of `type`: an empty item moves one level out (nested) or becomes a
// paragraph (top level); otherwise the block splits into a new block of the same type with
// `attributes` laid over it. False when it did not apply (also while Shift is held).
bool insertNewLineInType(EditorState& editorState, const QString& type,
                         const Attributes& attributes = {}, bool isShiftPressed = false);

// The engine of the Markdown-style block triggers: when `shouldFormat` accepts the caret's block
// and `predicate` accepts the text before the caret, the block is replaced by the built nodes
// and the caret goes to the start of the first.
bool formatMarkdownSymbol(
    EditorState& editorState, const std::function<bool(const Node&)>& shouldFormat,
    const std::function<bool(const Node&, const QString&, const Selection&)>& predicate,
    const std::function<NodeList(const QString&, const NodePtr&, const Delta&)>& nodesBuilder);

} // namespace scrivlet
