#pragma once

#include <QString>
#include <functional>

namespace scrivlet {

// One recorded log message.
struct LogRecord {
    int level = 0;
    QString loggerName;
    QString message;
};

// The editor's channelled log. `debug` writes at the fine level (500), `info` at the info level
// (800). A message is recorded only at or above the root level (info by default) and goes to the
// listeners the host installs; with none installed the log is silent. It never touches Qt's
// message handler.
class ScrivletEditorLog
{
public:
    static constexpr int fineLevel = 500;
    static constexpr int infoLevel = 800;

    static ScrivletEditorLog& editor();
    static ScrivletEditorLog& selection();
    static ScrivletEditorLog& keyboard();
    static ScrivletEditorLog& input();
    static ScrivletEditorLog& scroll();
    static ScrivletEditorLog& ui();

    void debug(const QString& message) const;
    void info(const QString& message) const;
    // False when a message at `level` would be dropped; lets callers skip building costly texts.
    [[nodiscard]] bool isLoggable(int level) const;
    [[nodiscard]] const QString& name() const { return m_name; }

    [[nodiscard]] static int rootLevel();
    static void setRootLevel(int level);
    // Returns an id for removeListener.
    static int addListener(std::function<void(const LogRecord&)> listener);
    static void removeListener(int id);

private:
    explicit ScrivletEditorLog(QString name) : m_name(std::move(name)) {}
    void log(int level, const QString& message) const;

    QString m_name;
};

} // namespace scrivlet
