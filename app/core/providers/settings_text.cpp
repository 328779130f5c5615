#include "core/providers/settings_text.h"

namespace varnel {

std::optional<nlohmann::ordered_json> parseSettingsText(QByteArrayView bytes)
{
    auto root = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    return root;
}

} // namespace varnel

