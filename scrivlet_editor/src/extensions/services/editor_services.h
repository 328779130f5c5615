#pragma once

#include "core/node.h"
#include "core/selection.h"

#include <optional>

namespace scrivlet {

class EditorState;
class SelectableMixin;

// The selection service as the commands see it.
class ScrivletSelectionService
{
public:
    virtual ~ScrivletSelectionService() = default;
    [[nodiscard]] virtual std::optional<Selection> currentSelection() const = 0;
    virtual void updateSelection(std::optional<Selection> selection) = 0;
};

// The keyboard service: focus and the platform text input.
class ScrivletKeyboardService
{
public:
    virtual ~ScrivletKeyboardService() = default;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void closeKeyboard() = 0;
    virtual void enableShortcuts() = 0;
};

// The scroll service as the commands see it.
class ScrivletScrollService
{
public:
    virtual ~ScrivletScrollService() = default;
    // Does nothing when the top-level block at `index` is visible; else brings it to the top.
    virtual void jumpTo(int index) = 0;
};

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
