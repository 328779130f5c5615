/*
 * Converts an archive's manifest between VxManifest and JSON. Both directions use the same keys,
 * but "format" is written and not read back. Reading takes numbers through integerOf, which
 * settles absence, type and range in one place, and the version is returned as found, without
 * being compared to currentVersion.
 */
#include "features/archive/data/vx_manifest.h"

#include "core/utils/exceptions.h"
#include "features/notes/domain/entity_date_time.h"
#include "features/notes/domain/entity_json.h"

#include <cmath>
#include <limits>

namespace varnel {

namespace {

using entity_json::find;
using entity_json::typeError;

// Reads a number as int, dropping any fraction toward zero: 1.9 gives 1. Absent and null are
// treated alike, as a type error when required and as 0 otherwise.
int integerOf(const nlohmann::ordered_json& json, const char* key, bool required)
{
    const auto* value = find(json, key);
    if (value == nullptr || value->is_null()) {
        if (required) {
            typeError(key, value, "num");
        }
        return 0;
    }
    if (!value->is_number()) {
        typeError(key, value, required ? "num" : "num?");
    }
    const double number = std::trunc(value->get<double>());
    // Tested before the cast, because converting an out-of-range double to int is undefined.
    // Truncation comes first, so 2147483647.9 still fits while 2147483648 is refused.
    if (!std::isfinite(number) || number > std::numeric_limits<int>::max() ||
        number < std::numeric_limits<int>::min()) {
        throw FormatException(QStringLiteral("Out of range: %1").arg(QLatin1String(key)));
    }
    return int(number);
}

} // namespace

nlohmann::ordered_json VxManifest::toJson() const
{
    // A list made up of pairs that start with a string becomes a JSON object, and ordered_json
    // keeps the pairs in the order given here.
    return nlohmann::ordered_json{
        {"version", version},
        {"appVersion", appVersion.toStdString()},
        {"exportedAt", formatIsoDateTime(exportedAt.toUTC()).toStdString()},
        {"noteCount", noteCount},
        {"folderCount", folderCount},
        {"imageCount", imageCount},
        {"format", "varnel_native"},
    };
}

VxManifest VxManifest::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object()) {
        typeError("manifest", &json, "Map<String, dynamic>");
    }
    VxManifest manifest;
    manifest.version = integerOf(json, "version", true);
    const auto* app = find(json, "appVersion");
    if (app == nullptr || app->is_null()) {
        manifest.appVersion = QStringLiteral("?");
    } else if (!app->is_string()) {
        typeError("appVersion", app, "String?");
    } else {
        manifest.appVersion = entity_json::toQString(*app);
    }
    manifest.exportedAt = parseIsoDateTime(entity_json::requiredText(json, "exportedAt"));
    manifest.noteCount = integerOf(json, "noteCount", true);
    manifest.folderCount = integerOf(json, "folderCount", true);
    manifest.imageCount = integerOf(json, "imageCount", false);
    return manifest;
}

} // namespace varnel
