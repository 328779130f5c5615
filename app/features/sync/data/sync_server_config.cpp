/*
 * Looks up the sync server address in the parsed settings, turning a missing or wrongly typed
 * member into an empty text.
 */
#include "features/sync/data/sync_server_config.h"

namespace varnel {

QString syncSettingText(const nlohmann::ordered_json& root, const char* key)
{
    if (!root.is_object()) {
        return {};
    }
    const auto sync = root.find("sync");
    if (sync == root.end() || !sync->is_object()) {
        return {};
    }
    const auto value = sync->find(key);
    // A number or a null counts as missing here, since `get<std::string>` would throw on it.
    if (value == sync->end() || !value->is_string()) {
        return {};
    }
    // Trimming makes a value of blanks alone empty, so that it counts as not configured.
    return QString::fromStdString(value->get<std::string>()).trimmed();
}

QString syncServerUrlFromSettings(const nlohmann::ordered_json& root)
{
    return syncSettingText(root, "serverUrl");
}

QCoro::Task<QString> configuredSyncServerUrl(std::shared_ptr<SettingsFile> settings)
{
    auto reading = settings->read();
    const auto root = co_await std::move(reading);
    co_return syncServerUrlFromSettings(root);
}

QString noSyncServerMessage()
{
    return QStringLiteral("No sync server is configured");
}

} // namespace varnel
