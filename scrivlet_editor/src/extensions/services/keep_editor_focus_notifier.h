#pragma once

#include "core/value_notifier.h"

namespace scrivlet {

// The program-wide count of popups open over an editor. While it is above 0 the editor keeps its
// selection when it loses the keyboard focus.
class KeepEditorFocusNotifier : public ValueNotifier<int>
{
public:
    void increase() { setValue(value() + 1); }
    void decrease() { setValue(value() > 0 ? value() - 1 : 0); }
    void reset() { setValue(0); }
};

[[nodiscard]] KeepEditorFocusNotifier& keepEditorFocusNotifier();

} // namespace scrivlet
