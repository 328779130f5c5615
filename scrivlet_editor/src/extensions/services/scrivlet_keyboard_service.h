#pragma once

namespace scrivlet {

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

} // namespace scrivlet
