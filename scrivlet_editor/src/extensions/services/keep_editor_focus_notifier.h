#pragma once

#include "scrivlet/core/value_notifier.h"

#include <utility>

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

// One raise of the counter for one open popup: lowered exactly once, by release() or when the
// hold goes, whichever way the popup ends (closed, its editor destroyed, its window gone).
class KeepEditorFocusHold
{
public:
    KeepEditorFocusHold() { keepEditorFocusNotifier().increase(); }
    ~KeepEditorFocusHold() { release(); }
    KeepEditorFocusHold(const KeepEditorFocusHold&) = delete;
    KeepEditorFocusHold& operator=(const KeepEditorFocusHold&) = delete;

    void release()
    {
        if (std::exchange(m_held, false))
            keepEditorFocusNotifier().decrease();
    }
    [[nodiscard]] bool held() const { return m_held; }

private:
    bool m_held = true;
};

} // namespace scrivlet
