#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnel {

class ProviderContainer;
class ProviderRef;

/// The type-independent half of a provider: its name, its `changed` signal and its watchers.
class ProviderNode : public QObject
{
    Q_OBJECT
public:
    ProviderNode(ProviderContainer* container, QString name, bool autoDispose);

    const QString& name() const { return m_name; }
    /// Drops the value; the next read builds it again. Watchers are told through `changed`
    /// when the provider had a value.
    virtual void invalidate() = 0;
    virtual bool hasValue() const = 0;

    /// Number of live subscriptions (`ProviderContainer::listen`).
    int watcherCount() const { return m_watchers; }

    /// Runs `fn` once when the value built now is dropped (invalidated, rebuilt, overridden or
    /// destroyed with the container); for values that must stop their own work.
    void onDispose(std::function<void()> fn) { m_disposers.push_back(std::move(fn)); }

Q_SIGNALS:
    /// The value changed (or, for always-notifying providers, was set again).
    void changed();

protected:
    friend class ProviderContainer;
    friend class ProviderSubscription;
    friend class ProviderRef;
    void addWatcher() { ++m_watchers; }
    void removeWatcher();
    /// Called by the container while building: rebuild this provider when `dependency` changes.
    void dependOn(ProviderNode* dependency);
    void dropDependencies();
    /// Runs and forgets the dispose callbacks of the current value.
    void runDisposers();

    ProviderContainer* m_container;

private:
    QString m_name;
    bool m_autoDispose;
    int m_watchers = 0;
    std::vector<QMetaObject::Connection> m_dependencies;
    std::vector<std::function<void()>> m_disposers;
};

/// The description of a provider: its name, how to build its value and how it notifies.
/// Declared once at namespace scope (`inline const ProviderKey<T> fooProvider{...}`).
template <typename T> struct ProviderKey {
    QString name;
    std::function<T(ProviderRef&)> create;
    /// Notify on every set, even when the new value equals the old one.
    bool alwaysNotify = false;
    /// Drop the value when the last subscription goes away.
    bool autoDispose = false;
};

/// A keyed family of providers: one provider per argument value.
template <typename T, typename Arg> struct ProviderFamily {
    QString name;
    std::function<T(ProviderRef&, const Arg&)> create;
    bool alwaysNotify = false;
    bool autoDispose = false;
};

/// One provider's value slot inside a container.
template <typename T> class Provider final : public ProviderNode
{
public:
    Provider(ProviderContainer* container, QString name, std::function<T(ProviderRef&)> create,
             bool alwaysNotify, bool autoDispose)
        : ProviderNode(container, std::move(name), autoDispose), m_create(std::move(create)),
          m_alwaysNotify(alwaysNotify)
    {}
    ~Provider() override { runDisposers(); }

    /// The current value, built on first read (or after an invalidation).
    const T& read();

    /// Replaces the value; `changed` fires when it differs (always for always-notifying ones).
    void set(T value)
    {
        runDisposers();
        const bool differs = !m_value.has_value() || m_alwaysNotify || !equal(*m_value, value);
        m_value = std::move(value);
        if (differs) {
            Q_EMIT changed();
        }
    }

    /// Replaces the value through a function of the current one.
    template <typename Fn> void update(Fn&& fn) { set(fn(read())); }

    void invalidate() override
    {
        dropDependencies();
        runDisposers();
        if (m_value.has_value()) {
            m_value.reset();
            Q_EMIT changed();
        }
    }

    bool hasValue() const override { return m_value.has_value(); }

    /// Replaces how the value is built (a start-up or test override) and drops the current one.
    void overrideWith(std::function<T(ProviderRef&)> create)
    {
        m_create = std::move(create);
        dropDependencies();
        runDisposers();
        m_value.reset();
    }

private:
    static bool equal(const T& a, const T& b)
    {
        if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return false;
        }
    }

    std::function<T(ProviderRef&)> m_create;
    bool m_alwaysNotify;
    std::optional<T> m_value;
    bool m_building = false;
};

/// What a provider's build function sees: `watch` reads another provider and rebuilds this one
/// when it changes; `read` reads without watching.
class ProviderRef
{
public:
    ProviderRef(ProviderContainer& container, ProviderNode* self)
        : m_container(container), m_self(self)
    {}
    template <typename T> const T& watch(const ProviderKey<T>& key);
    template <typename T> const T& read(const ProviderKey<T>& key);
    template <typename T, typename A>
    const T& watch(const ProviderFamily<T, A>& family, const A& arg);
    template <typename T, typename A>
    const T& read(const ProviderFamily<T, A>& family, const A& arg);
    ProviderContainer& container() { return m_container; }
    /// See `ProviderNode::onDispose`; nothing for a read outside a provider's build.
    void onDispose(std::function<void()> fn)
    {
        if (m_self != nullptr) {
            m_self->onDispose(std::move(fn));
        }
    }

private:
    ProviderContainer& m_container;
    ProviderNode* m_self;
};

/// Holds every provider of the process (or of one test). `main` creates one and may override
/// providers before their first read.
class ProviderContainer : public QObject
{
    Q_OBJECT
public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    template <typename T> Provider<T>& get(const ProviderKey<T>& key)
    {
        auto it = m_nodes.find(&key);
        if (it == m_nodes.end()) {
            auto node = std::make_unique<Provider<T>>(this, key.name, key.create, key.alwaysNotify,
                                                      key.autoDispose);
            it = m_nodes.emplace(&key, std::move(node)).first;
        }
        return static_cast<Provider<T>&>(*it->second);
    }

    template <typename T, typename A>
    Provider<T>& get(const ProviderFamily<T, A>& family, const A& arg)
    {
        auto& members = familyMembers<T, A>(family);
        auto it = members.find(arg);
        if (it == members.end()) {
            auto create = family.create;
            auto node = std::make_unique<Provider<T>>(
                this, family.name, [create, arg](ProviderRef& ref) { return create(ref, arg); },
                family.alwaysNotify, family.autoDispose);
            it = members.emplace(arg, std::move(node)).first;
        }
        return *it->second;
    }

    template <typename T> const T& read(const ProviderKey<T>& key) { return get(key).read(); }
    template <typename T, typename A> const T& read(const ProviderFamily<T, A>& f, const A& arg)
    {
        return get(f, arg).read();
    }

    /// A start-up or test override: the provider gives `value` instead of building its own.
    template <typename T> void overrideWithValue(const ProviderKey<T>& key, T value)
    {
        get(key).overrideWith([value](ProviderRef&) { return value; });
    }
    template <typename T>
    void overrideWith(const ProviderKey<T>& key, std::function<T(ProviderRef&)> create)
    {
        get(key).overrideWith(std::move(create));
    }

    template <typename T> void invalidate(const ProviderKey<T>& key) { get(key).invalidate(); }
    template <typename T, typename A> void invalidate(const ProviderFamily<T, A>& f, const A& arg)
    {
        get(f, arg).invalidate();
    }
    /// Invalidates every member of a family.
    template <typename T, typename A> void invalidateAll(const ProviderFamily<T, A>& f)
    {
        for (auto& [arg, node] : familyMembers<T, A>(f)) {
            node->invalidate();
        }
    }

private:
    template <typename T, typename A> using Members = std::map<A, std::unique_ptr<Provider<T>>>;

    template <typename T, typename A> Members<T, A>& familyMembers(const ProviderFamily<T, A>& f)
    {
        auto it = m_families.find(&f);
        if (it == m_families.end()) {
            it = m_families.emplace(&f, std::make_shared<Members<T, A>>()).first;
        }
        return *std::any_cast<std::shared_ptr<Members<T, A>>>(it->second);
    }

    std::unordered_map<const void*, std::unique_ptr<ProviderNode>> m_nodes;
    std::unordered_map<const void*, std::any> m_families;
};

/// A watcher of one provider: calls back on every `changed` and counts as a watcher for
/// auto-dispose while it lives.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderNode* node, QObject* context, std::function<void()> onChanged);
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription();
    void cancel();

private:
    QPointer<ProviderNode> m_node;
    QMetaObject::Connection m_connection;
};

template <typename T> const T& Provider<T>::read()
{
    if (!m_value.has_value()) {
        if (m_building) {
            throw std::logic_error("provider depends on itself: " + name().toStdString());
        }
        m_building = true;
        try {
            ProviderRef ref(*m_container, this);
            m_value.emplace(m_create(ref));
        } catch (...) {
            m_building = false;
            throw;
        }
        m_building = false;
    }
    return *m_value;
}

template <typename T> const T& ProviderRef::watch(const ProviderKey<T>& key)
{
    auto& node = m_container.get(key);
    const T& value = node.read();
    if (m_self != nullptr) {
        // Only what the dependency's value sets up is watched, hence the read before.
        m_self->dependOn(&node);
    }
    return value;
}

template <typename T> const T& ProviderRef::read(const ProviderKey<T>& key)
{
    return m_container.read(key);
}

template <typename T, typename A>
const T& ProviderRef::watch(const ProviderFamily<T, A>& family, const A& arg)
{
    auto& node = m_container.get(family, arg);
    const T& value = node.read();
    if (m_self != nullptr) {
        m_self->dependOn(&node);
    }
    return value;
}

template <typename T, typename A>
const T& ProviderRef::read(const ProviderFamily<T, A>& family, const A& arg)
{
    return m_container.read(family, arg);
}

/// Subscribes `onChanged` to a provider's changes for as long as the subscription lives.
template <typename T>
[[nodiscard]] ProviderSubscription listen(ProviderContainer& container, const ProviderKey<T>& key,
                                          QObject* context, std::function<void()> onChanged)
{
    return ProviderSubscription(&container.get(key), context, std::move(onChanged));
}

} // namespace varnel
