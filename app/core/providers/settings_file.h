#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/serial_queue.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace varnel {

/// The preferences file `varnel_settings.json` in the data folder: one compact JSON object whose
/// sections ("app", "editor") are rewritten one at a time. Reads and section writes run one
/// after another in the order requested; every other member of the file survives a write.
class SettingsFile
{
public:
    static const QString fileName;

    /// `dataRoot` is the `varnel` data folder; it is created at the first operation. Empty when
    /// there is none: every operation then fails.
    explicit SettingsFile(QString dataRoot);

    /// The file's top-level object; an empty object when the file is missing, unreadable, not
    /// JSON or not an object.
    QCoro::Task<nlohmann::ordered_json> read();
    /// Replaces one section (keeping its place) and rewrites the whole file atomically. A file
    /// that could not be read is first kept as "varnel_settings.json.bak".
    QCoro::Task<void> writeSection(QString name, nlohmann::ordered_json section);

private:
    /// The file's path; creates the data folder at the first call. Throws FileSystemException
    /// when there is no data folder or it cannot be created.
    QString _getFile();
    nlohmann::ordered_json readNow();
    void writeSectionNow(const QString& name, const nlohmann::ordered_json& section);

    QString m_dataRoot;
    std::optional<QString> m_file;
    SerialQueue m_queue;
};

/// The settings file of the process, in the vault environment's data folder.
extern const ProviderKey<std::shared_ptr<SettingsFile>> settingsFileProvider;

} // namespace varnel
