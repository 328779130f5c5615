#pragma once

#include <Qt>

namespace varnel {

/// The keys that press a focused control: Return, Enter and Space.
inline bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace varnel
