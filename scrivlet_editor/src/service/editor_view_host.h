#pragma once

#include <functional>

namespace scrivlet {

class BlockComponentWidget;
class CaretController;

// What a mounted editor view offers its block views.
class EditorViewHost
{
public:
    virtual ~EditorViewHost() = default;
    // The view's content must be rebuilt before the next layout pass.
    virtual void markDirty(BlockComponentWidget* view) = 0;
    // The view needs a new layout (its size may change) but not a rebuild.
    virtual void markNeedsLayout() = 0;
    // Runs `callback` after the next layout pass.
    virtual void scheduleAfterNextFrame(std::function<void()> callback) = 0;
    [[nodiscard]] virtual CaretController& caret() = 0;
};

} // namespace scrivlet
