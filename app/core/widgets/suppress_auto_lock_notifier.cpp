/*
 * Emits valueChanged only when the number really changes; every caller gets the same counter,
 * built on first use.
 */
#include "core/widgets/suppress_auto_lock_notifier.h"

namespace varnel {

void IntNotifier::setValue(int value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    Q_EMIT valueChanged(value);
}

IntNotifier& suppressAutoLockNotifier()
{
    static IntNotifier notifier;
    return notifier;
}

} // namespace varnel
