#pragma once

#include "core/storage/sql/database_connection.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace varnel {

/// A listener of a watch; stops the deliveries when cancelled or destroyed. Move-only.
class WatchSubscription
{
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::shared_ptr<WatchState> state) : m_state(std::move(state)) {}
    WatchSubscription(const WatchSubscription&) = delete;
    WatchSubscription& operator=(const WatchSubscription&) = delete;
    WatchSubscription(WatchSubscription&&) noexcept = default;
    WatchSubscription& operator=(WatchSubscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~WatchSubscription() { cancel(); }

    void cancel()
    {
        if (m_state) {
            m_state->active = false;
            m_state.reset();
        }
    }
    /// False once cancelled or once the stream has ended (its connection closed).
    bool isActive() const { return m_state && m_state->active.load(); }

private:
    std::shared_ptr<WatchState> m_state;
};

/// A watched query: nothing runs until it is listened to; then the listener gets the current
/// result and, after every write to the query's tables, the result again (changed or not).
/// The stream ends when its connection closes.
template <typename T> class WatchStream
{
public:
    WatchStream(std::shared_ptr<DatabaseConnection> connection, QSet<QString> tables,
                std::function<T(Database&)> query)
        : m_connection(std::move(connection)), m_tables(std::move(tables)),
          m_query(std::move(query))
    {}

    /// Starts listening. `onValue` and `onDone` run on the interface thread, and only while
    /// `context` (when given) exists.
    [[nodiscard]] WatchSubscription listen(QObject* context, std::function<void(const T&)> onValue,
                                           std::function<void()> onDone = {}) const
    {
        auto state = std::make_shared<WatchState>();
        state->context = context;
        state->hasContext = context != nullptr;
        state->onDone = std::move(onDone);
        DatabaseConnection* connection = m_connection.get();
        auto query = m_query;
        auto rerun = [connection, query, state, onValue = std::move(onValue)](Database& db) {
            if (!state->active.load()) {
                return;
            }
            auto value = std::make_shared<T>(query(db));
            connection->post([state, onValue, value] {
                if (state->deliverable()) {
                    onValue(*value);
                }
            });
        };
        m_connection->addWatch(m_tables, std::move(rerun), state);
        return WatchSubscription(state);
    }

private:
    std::shared_ptr<DatabaseConnection> m_connection;
    QSet<QString> m_tables;
    std::function<T(Database&)> m_query;
};

} // namespace varnel
