/*
 * Holds one replaceable callback in a function-local static, built on first use, and asks it at
 * each query.
 */
#include "extensions/keyboard/hardware_keyboard.h"

namespace scrivlet {

namespace {
std::function<bool()>& source()
{
    static std::function<bool()> s;
    return s;
}
} // namespace

bool isShiftHeld()
{
    return source() && source()();
}

void setShiftHeldSource(std::function<bool()> s)
{
    source() = std::move(s);
}

} // namespace scrivlet
