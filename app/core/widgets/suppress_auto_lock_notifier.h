#pragma once

#include <QObject>

namespace varnel {

/// A program-wide observable counter.
class IntNotifier : public QObject
{
    Q_OBJECT
public:
    int value() const { return m_value; }
    void setValue(int value);
    void increase() { setValue(m_value + 1); }
    void decrease() { setValue(m_value - 1); }

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_value = 0;
};

/// Raised by one while a native dialog is open; going to the background does not lock the vault
/// while it is 1 or more.
IntNotifier& suppressAutoLockNotifier();

} // namespace varnel
