#pragma once

#include "infra/pure/scrivlet_editor_log.h"

#include <QStringList>

namespace scrivlet::test {

// Collects every editor log message, at every level, while it lives.
struct LogCapture {
    QStringList messages;
    int id;
    int oldLevel;
    LogCapture() : oldLevel(ScrivletEditorLog::rootLevel())
    {
        ScrivletEditorLog::setRootLevel(0);
        id = ScrivletEditorLog::addListener([this](const LogRecord& r) { messages << r.message; });
    }
    ~LogCapture()
    {
        ScrivletEditorLog::removeListener(id);
        ScrivletEditorLog::setRootLevel(oldLevel);
    }
};

} // namespace scrivlet::test
