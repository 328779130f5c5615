#pragma once

#include "core/value_notifier.h"

namespace scrivlet {

// The program-wide count of popups open over an editor. While it is above 0 the editor keeps its
// selection when it loses the keyboard focus.
class KeepEditorFocusNotifier : public ValueNotifier<int>
{
public:
    void setValue(int value) override { ValueNotifier<int>::setValue(value < 0 ? 0 : value); }
    void increase() { setValue(value() + 1); }
    void decrease() { setValue(value() - 1); }
    void reset() { setValue(0); }
    [[nodiscard]] bool shouldKeepFocus() const { return value() > 0; }
};

[[nodiscard]] KeepEditorFocusNotifier& keepEditorFocusNotifier();

} // namespace scrivlet
