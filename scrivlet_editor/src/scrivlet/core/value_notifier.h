#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace scrivlet {

// An observable value: assigning a different value notifies the listeners synchronously, in the
// order they were added. After dispose nothing is notified any more.
template <class T> class ValueNotifier
{
public:
    using Listener = std::function<void()>;

    explicit ValueNotifier(T value = T()) : m_value(std::move(value)) {}
    virtual ~ValueNotifier() = default;
    ValueNotifier(const ValueNotifier&) = delete;
    ValueNotifier& operator=(const ValueNotifier&) = delete;

    [[nodiscard]] const T& value() const { return m_value; }
    virtual void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        notifyListeners();
    }

    int addListener(Listener listener)
    {
        const int id = m_nextId++;
        m_listeners.emplace_back(id, std::move(listener));
        return id;
    }
    void removeListener(int id)
    {
        std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
    }
    void dispose()
    {
        m_disposed = true;
        m_listeners.clear();
    }

protected:
    void assign(T value) { m_value = std::move(value); }
    void notifyListeners()
    {
        if (m_disposed)
            return;
        const auto listeners = m_listeners; // a listener may remove itself
        for (const auto& [id, listener] : listeners)
            listener();
    }

private:
    T m_value;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextId = 1;
    bool m_disposed = false;
};

// A ValueNotifier that notifies on every assignment, equal or not (the editor selection).
template <class T> class PropertyValueNotifier : public ValueNotifier<T>
{
public:
    explicit PropertyValueNotifier(T value = T()) : ValueNotifier<T>(std::move(value)) {}
    void setValue(T value) override
    {
        this->assign(std::move(value));
        this->notifyListeners();
    }
};

} // namespace scrivlet
