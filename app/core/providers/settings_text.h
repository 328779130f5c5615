#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

namespace varnel {

/// The settings file's text as its top-level object; none when it is not JSON or not an object.
[[nodiscard]] std::optional<nlohmann::ordered_json> parseSettingsText(QByteArrayView bytes);

} // namespace varnel
