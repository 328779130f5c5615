#pragma once

#include "extensions/services/scrivlet_keyboard_service.h"
#include "extensions/services/scrivlet_scroll_service.h"
#include "extensions/services/scrivlet_selection_service.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QMargins>
#include <optional>

namespace scrivlet {

class EditorState;
class SelectableMixin;

// How the editor's logic reaches the mounted views. Every lookup answers none while no view is
// mounted; popup hooks answer false while nothing fills them, and their commands answer ignored.
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    // The selectable view of `node`, or null when it is not on screen.
    [[nodiscard]] virtual SelectableMixin* selectable(const Node& node) = 0;
    // Whether `node`'s view is built (its build context exists).
    [[nodiscard]] virtual bool hasView(const Node& node) { return selectable(node) != nullptr; }

    [[nodiscard]] virtual ScrivletSelectionService* selectionService() { return nullptr; }
    [[nodiscard]] virtual ScrivletKeyboardService* keyboardService() { return nullptr; }
    [[nodiscard]] virtual ScrivletScrollService* scrollService() { return nullptr; }

    // Whether a block builder is registered for `type` (such blocks can hold the caret).
    [[nodiscard]] virtual bool hasBlockBuilder(const QString& type)
    {
        Q_UNUSED(type);
        return true;
    }
    // The padding of `node`'s block configuration; none without a builder.
    [[nodiscard]] virtual std::optional<QMargins> blockPadding(const Node& node)
    {
        Q_UNUSED(node);
        return QMargins();
    }
    // The editor style's padding around every top-level block.
    [[nodiscard]] virtual QMargins editorPadding() { return {}; }

    // Opens the link menu over `block`; false when no link menu is installed.
    virtual bool showLinkMenu(EditorState& editorState, const NodePtr& block,
                              const Selection& selection, bool isLink)
    {
        Q_UNUSED(editorState);
        Q_UNUSED(block);
        Q_UNUSED(selection);
        Q_UNUSED(isLink);
        return false;
    }
};

// The services of the view that shows `editorState`, or null. The caller keeps `services` alive
// while installed; installing null (or destroying the state) removes it.
void installEditorServices(EditorState& editorState, EditorServices* services);
[[nodiscard]] EditorServices* editorServicesOf(const EditorState& editorState);

} // namespace scrivlet
