#pragma once

#include "core/providers/settings_file.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The trimmed text of `"sync": {key: …}` in the settings file's top-level object; empty when
/// the member is missing or not a text.
[[nodiscard]] QString syncSettingText(const nlohmann::ordered_json& root, const char* key);

/// The account server's base address from the settings file's top-level member
/// `"sync": {"serverUrl": …}`; empty when it is missing or not a text. There is no built-in
/// address: an empty one makes every server call fail with "No sync server is configured".
[[nodiscard]] QString syncServerUrlFromSettings(const nlohmann::ordered_json& root);

/// Reads the settings file and gives the configured address (see above).
[[nodiscard]] QCoro::Task<QString> configuredSyncServerUrl(std::shared_ptr<SettingsFile> settings);

/// "No sync server is configured".
QString noSyncServerMessage();

} // namespace varnel
