#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

namespace varnel {

/// The most containers a top-level member of the settings file may nest, its own value counted:
/// the settings themselves need two, and a writer that walks a value recursively stays far from
/// the end of its stack.
inline constexpr int maxSettingsMemberDepth = 64;

/// The settings file's text as its top-level object; none when it is not JSON or not an object.
/// A top-level member nested deeper than `maxSettingsMemberDepth` is left out, as if it were
/// missing, and `refusedMember` (when given) is set to say so.
[[nodiscard]] std::optional<nlohmann::ordered_json>
parseSettingsText(QByteArrayView bytes, bool* refusedMember = nullptr);

} // namespace varnel
