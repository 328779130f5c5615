/*
 * Six named channels share one static state: the root level, the listeners and the id counter.
 * debug and info pass their text to log, which drops it unless isLoggable agrees and otherwise
 * hands one record to the listeners in the order they were added. No lock guards this state.
 */
#include "infra/pure/scrivlet_editor_log.h"

#include <utility>
#include <vector>

namespace scrivlet {

namespace {
struct LogState {
    int rootLevel = ScrivletEditorLog::infoLevel;
    // Counts up only, so removing a listener does not free its id for a later one.
    int nextId = 1;
    std::vector<std::pair<int, std::function<void(const LogRecord&)>>> listeners;
};

LogState& logState()
{
    static LogState s;
    return s;
}
} // namespace

// Each channel is built on first use and differs from the others only in its name.
ScrivletEditorLog& ScrivletEditorLog::editor()
{
    static ScrivletEditorLog log(QStringLiteral("editor"));
    return log;
}

ScrivletEditorLog& ScrivletEditorLog::selection()
{
    static ScrivletEditorLog log(QStringLiteral("selection"));
    return log;
}

ScrivletEditorLog& ScrivletEditorLog::keyboard()
{
    static ScrivletEditorLog log(QStringLiteral("keyboard"));
    return log;
}

ScrivletEditorLog& ScrivletEditorLog::input()
{
    static ScrivletEditorLog log(QStringLiteral("input"));
    return log;
}

ScrivletEditorLog& ScrivletEditorLog::scroll()
{
    static ScrivletEditorLog log(QStringLiteral("scroll"));
    return log;
}

ScrivletEditorLog& ScrivletEditorLog::ui()
{
    static ScrivletEditorLog log(QStringLiteral("ui"));
    return log;
}

void ScrivletEditorLog::debug(const QString& message) const
{
    log(fineLevel, message);
}

void ScrivletEditorLog::info(const QString& message) const
{
    log(infoLevel, message);
}

bool ScrivletEditorLog::isLoggable(int level) const
{
    // Without listeners this is false at any level, so costly texts are not built for nobody.
    return level >= logState().rootLevel && !logState().listeners.empty();
}

int ScrivletEditorLog::rootLevel()
{
    return logState().rootLevel;
}

void ScrivletEditorLog::setRootLevel(int level)
{
    // Applies to all channels at once; 500 lets debug messages through, while the default 800
    // drops them.
    logState().rootLevel = level;
}

int ScrivletEditorLog::addListener(std::function<void(const LogRecord&)> listener)
{
    const int id = logState().nextId++;
    logState().listeners.emplace_back(id, std::move(listener));
    return id;
}

void ScrivletEditorLog::removeListener(int id)
{
    auto& l = logState().listeners;
    // An unknown id matches no entry and changes nothing.
    std::erase_if(l, [id](const auto& entry) { return entry.first == id; });
}

void ScrivletEditorLog::log(int level, const QString& message) const
{
    if (!isLoggable(level))
        return;
    const LogRecord record{level, m_name, message};
    const auto listeners = logState().listeners; // a listener may remove itself
    // Walking the copy means a listener removed during the loop still gets this record, and one
    // added during it does not.
    for (const auto& [id, listener] : listeners)
        listener(record);
}

} // namespace scrivlet
