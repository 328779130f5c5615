#include "features/sync/data/sync_server_config.h"

namespace varnel {

QString syncServerUrlFromSettings(const nlohmann::ordered_json& root)
{
    if (!root.is_object()) {
        return {};
    }
    const auto sync = root.find("sync");
    if (sync == root.end() || !sync->is_object()) {
        return {};
    }
    const auto url = sync->find("serverUrl");
    if (url == sync->end() || !url->is_string()) {
        return {};
    }
    return QString::fromStdString(url->get<std::string>()).trimmed();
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
