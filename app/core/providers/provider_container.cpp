/*
 * Does the provider bookkeeping that does not depend on the value type: counting watchers, linking
 * a node to those it was built from and running dispose callbacks. A subscription adds one watcher
 * and gives it back on cancel. Dependencies are signal connections, so a change in one provider
 * invalidates those that watched it while building.
 */
#include "core/providers/provider_container.h"

#include <utility>

namespace varnel {

ProviderNode::ProviderNode(ProviderContainer* container, QString name, bool autoDispose)
    : m_container(container), m_name(std::move(name)), m_autoDispose(autoDispose)
{}

void ProviderNode::removeWatcher()
{
    if (m_watchers > 0 && --m_watchers == 0 && m_autoDispose) {
        // Nobody watches any more: drop the value quietly.
        dropDependencies();
        if (hasValue()) {
            // With its signals blocked the node does not emit `changed`, so providers built from
            // this value are not invalidated along with it.
            const QSignalBlocker blocker(this);
            invalidate();
        }
    }
}

void ProviderNode::dependOn(ProviderNode* dependency)
{
    m_dependencies.push_back(
        QObject::connect(dependency, &ProviderNode::changed, this, [this] { invalidate(); }));
}

void ProviderNode::dropDependencies()
{
    for (const auto& c : m_dependencies) {
        QObject::disconnect(c);
    }
    m_dependencies.clear();
}

void ProviderNode::runDisposers()
{
    // Taken first: a callback may invalidate other providers, or this one again.
    auto disposers = std::exchange(m_disposers, {});
    for (auto& fn : disposers) {
        fn();
    }
}

ProviderContainer::ProviderContainer(QObject* parent) : QObject(parent) {}

ProviderContainer::~ProviderContainer() = default;

ProviderSubscription::ProviderSubscription(ProviderNode* node, QObject* context,
                                           std::function<void()> onChanged)
    : m_node(node)
{
    // Without a context the node stands in, and the connection then lasts until cancel or the
    // node's end.
    m_connection = QObject::connect(node, &ProviderNode::changed, context ? context : node,
                                    std::move(onChanged));
    node->addWatcher();
}

ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_node(std::move(other.m_node)), m_connection(std::move(other.m_connection))
{
    // A moved-from subscription must hold no node, or its destructor would take the watcher away a
    // second time.
    other.m_node = nullptr;
}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_node = std::move(other.m_node);
        m_connection = std::move(other.m_connection);
        other.m_node = nullptr;
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription()
{
    cancel();
}

void ProviderSubscription::cancel()
{
    QObject::disconnect(m_connection);
    // The node may be gone already. Clearing the pointer afterwards lets cancel run again, as the
    // destructor does, without lowering the count twice.
    if (m_node) {
        m_node.data()->removeWatcher();
    }
    m_node = nullptr;
}

} // namespace varnel
