#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace varnel {

/// "manifest.json" of an export archive.
struct VxManifest {
    /// The archive format this build writes and reads.
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    QString appVersion = QStringLiteral("1.0.0");
    QDateTime exportedAt;
    int noteCount = 0;
    int folderCount = 0;
    int imageCount = 0;

    bool operator==(const VxManifest&) const = default;

    /// Keys "version", "appVersion", "exportedAt" (UTC), "noteCount", "folderCount",
    /// "imageCount", "format" in this order.
    nlohmann::ordered_json toJson() const;
    /// Numbers are taken as integers (a fraction dropped); "appVersion" absent or null reads
    /// as "?", "imageCount" as 0. TypeError for a missing or mistyped required key.
    [[nodiscard]] static VxManifest fromJson(const nlohmann::ordered_json& json);
};

/// The password container around an export archive: "VXEX", a version byte, a 16-byte salt,
/// then nonce ‖ ciphertext ‖ tag of the ZIP.
namespace vx_container {
inline constexpr char magic[] = "VXEX";
inline constexpr char version = 1;
inline constexpr qsizetype saltOffset = 5;
inline constexpr qsizetype saltBytes = 16;
inline constexpr qsizetype payloadOffset = saltOffset + saltBytes;
} // namespace vx_container

} // namespace varnel
