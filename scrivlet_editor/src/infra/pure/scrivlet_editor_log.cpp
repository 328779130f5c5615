#include "infra/pure/scrivlet_editor_log.h"

#include <utility>
#include <vector>

namespace scrivlet {

namespace {
struct LogState {
    int rootLevel = ScrivletEditorLog::infoLevel;
    int nextId = 1;
    std::vector<std::pair<int, std::function<void(const LogRecord&)>>> listeners;
};

LogState& state()
{
    static LogState s;
    return s;
}
} // namespace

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
    return level >= state().rootLevel && !state().listeners.empty();
}

int ScrivletEditorLog::rootLevel()
{
    return state().rootLevel;
}

void ScrivletEditorLog::setRootLevel(int level)
{
    state().rootLevel = level;
}

int ScrivletEditorLog::addListener(std::function<void(const LogRecord&)> listener)
{
    const int id = state().nextId++;
    state().listeners.emplace_back(id, std::move(listener));
    return id;
}

void ScrivletEditorLog::removeListener(int id)
{
    auto& l = state().listeners;
    std::erase_if(l, [id](const auto& entry) { return entry.first == id; });
}

void ScrivletEditorLog::log(int level, const QString& message) const
{
    if (!isLoggable(level))
        return;
    const LogRecord record{level, m_name, message};
    const auto listeners = state().listeners; // a listener may remove itself
    for (const auto& [id, listener] : listeners)
        listener(record);
}

} // namespace scrivlet
