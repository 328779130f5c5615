#pragma once

#include "infra/pure/link_launch_hooks.h"

#include <functional>

class QWidget;

namespace scrivlet {

// The editor's own answer to "open several links at once?": a small panel over `window` (the
// active window when null) in its overlay, with the question and "Cancel" and "Open". `done` is
// called exactly once: true for "Open"; false for "Cancel", Escape, a press outside, the window
// going, or no window to ask in. The desktop services install it as the default question; the
// application may put its own confirmation dialog in its place.
void showOpenLinksConfirmation(const OpenLinksConfirmation& question,
                               std::function<void(bool)> done, QWidget* window = nullptr);

} // namespace scrivlet
