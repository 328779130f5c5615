/*
 * Supplies the dark and light colour sets, blends one set into another and writes a set out as hex
 * text. `lerp` and `toJson` both walk `kFields`, a table of names and member pointers, so a colour
 * missing from that table is neither blended nor written. Channels are handled as fractions from 0
 * to 1 and become bytes only in the hex output.
 */
#include "core/theme/app_colors.h"

#include <cmath>
#include <string>
#include <utility>

namespace varnel {

namespace {

// Takes 0xAARRGGBB. `fromRgba` keeps the top byte as alpha, whereas `fromRgb` would ignore it and
// make the translucent shadow and selection colours opaque.
QColor argb(quint32 v)
{
    return QColor::fromRgba(v);
}

// Member table in the order of the map form.
constexpr std::pair<const char*, QColor AppColors::*> kFields[] = {
    {"primary", &AppColors::primary},
    {"primaryLight", &AppColors::primaryLight},
    {"primaryDark", &AppColors::primaryDark},
    {"background", &AppColors::background},
    {"surface", &AppColors::surface},
    {"surfaceLight", &AppColors::surfaceLight},
    {"surfaceLighter", &AppColors::surfaceLighter},
    {"textPrimary", &AppColors::textPrimary},
    {"textSecondary", &AppColors::textSecondary},
    {"textMuted", &AppColors::textMuted},
    {"success", &AppColors::success},
    {"warning", &AppColors::warning},
    {"error", &AppColors::error},
    {"urlLink", &AppColors::urlLink},
    {"editorBackground", &AppColors::editorBackground},
    {"editorSelection", &AppColors::editorSelection},
    {"editorCodeText", &AppColors::editorCodeText},
    {"shadowLight", &AppColors::shadowLight},
    {"shadowDark", &AppColors::shadowDark},
    {"overlayBase", &AppColors::overlayBase},
    {"inputFill", &AppColors::inputFill},
};

// Rounds to the nearest byte and clamps, so the result is two digits even for a channel outside
// 0..1. For example, 0.2 gives 51, whose halves 3 and 3 make "33".
std::string hex2(double fraction)
{
    static const char* digits = "0123456789abcdef";
    const int v = std::clamp(static_cast<int>(std::lround(fraction * 255.0)), 0, 255);
    return {digits[v >> 4], digits[v & 15]};
}

double lerpValue(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Only alpha is clamped: when t lies outside 0..1 the blend can overshoot, and `QColor` rejects an
// alpha beyond its range. Red, green and blue may overshoot, since `setRgbF` accepts extended
// values for them.
QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    QColor out;
    out.setRgbF(static_cast<float>(lerpValue(a.redF(), b.redF(), t)),
                static_cast<float>(lerpValue(a.greenF(), b.greenF(), t)),
                static_cast<float>(lerpValue(a.blueF(), b.blueF(), t)),
                static_cast<float>(std::clamp(lerpValue(a.alphaF(), b.alphaF(), t), 0.0, 1.0)));
    return out;
}

} // namespace

// `overlayBase` is white here and black in `light()`, so the derived overlays brighten a dark
// surface and darken a light one. `editorSelection` repeats the RGB of `primary` with alpha 0x40,
// about 25%, and must be edited along with it.
AppColors AppColors::dark()
{
    return AppColors{
        .primary = argb(0xFF00CC66),
        .primaryLight = argb(0xFF33FF88),
        .primaryDark = argb(0xFF009944),
        .background = argb(0xFF0D0D0D),
        .surface = argb(0xFF141414),
        .surfaceLight = argb(0xFF1C1C1C),
        .surfaceLighter = argb(0xFF242424),
        .textPrimary = argb(0xFFF0F0F0),
        .textSecondary = argb(0xFF999999),
        .textMuted = argb(0xFF666666),
        .success = argb(0xFF00CC66),
        .warning = argb(0xFFFFAA00),
        .error = argb(0xFFFF4444),
        .urlLink = argb(0xFF4499FF),
        .editorBackground = argb(0xFF0D0D0D),
        .editorSelection = argb(0x4000CC66),
        .editorCodeText = argb(0xFF33FF88),
        .shadowLight = argb(0x33000000),
        .shadowDark = argb(0x80000000),
        .overlayBase = argb(0xFFFFFFFF),
        .inputFill = argb(0xFF1C1C1C),
    };
}

// The initialisers have to follow the declaration order of the members, as C++ demands. A member
// left out would be a default-constructed, invalid `QColor`.
AppColors AppColors::light()
{
    return AppColors{
        .primary = argb(0xFF009950),
        .primaryLight = argb(0xFF00BB60),
        .primaryDark = argb(0xFF007A40),
        .background = argb(0xFFF5F5F5),
        .surface = argb(0xFFE8E8E8),
        .surfaceLight = argb(0xFFD0D0D0),
        .surfaceLighter = argb(0xFFB0B0B0),
        .textPrimary = argb(0xFF262626),
        .textSecondary = argb(0xFF404040),
        .textMuted = argb(0xFF686868),
        .success = argb(0xFF008844),
        .warning = argb(0xFFCC8800),
        .error = argb(0xFFCC2222),
        .urlLink = argb(0xFF1166DD),
        .editorBackground = argb(0xFFFFFFFF),
        .editorSelection = argb(0x33009950),
        .editorCodeText = argb(0xFF006633),
        .shadowLight = argb(0x14000000),
        .shadowDark = argb(0x2E000000),
        .overlayBase = argb(0xFF000000),
        .inputFill = argb(0xFFF0F0F0),
    };
}

const std::array<QColor, 8>& AppColors::editorBaseColors()
{
    static const std::array<QColor, 8> colors = {
        argb(0xFFF44336), argb(0xFFFF9800), argb(0xFFFDD835), argb(0xFF4CAF50),
        argb(0xFF2196F3), argb(0xFF9C27B0), argb(0xFFE91E63), argb(0xFF9E9E9E),
    };
    return colors;
}

AppColors AppColors::lerp(const std::optional<AppColors>& other, double t) const
{
    if (!other) {
        return *this;
    }
    // `out` starts with invalid colours, and the loop fills in those listed in `kFields`. Halfway
    // from dark to light, the alpha of `shadowDark` goes from 128 and 46 to 87.
    AppColors out;
    for (const auto& [name, field] : kFields) {
        out.*field = lerpColor(this->*field, (*other).*field, t);
    }
    return out;
}

nlohmann::ordered_json AppColors::toJson() const
{
    // An ordered object keeps insertion order, so the keys come out in the order of `kFields`.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [name, field] : kFields) {
        const QColor& c = this->*field;
        // Alpha comes first: the dark `editorSelection`, 0x4000CC66, becomes "#4000cc66".
        json[name] = "#" + hex2(c.alphaF()) + hex2(c.redF()) + hex2(c.greenF()) + hex2(c.blueF());
    }
    return json;
}

// Replaces the alpha and doesn't multiply it: a colour already at 50% given 0.5 stays at 50%.
// Values out of range are clamped, so 1.5 means opaque.
QColor AppColors::withOpacity(const QColor& color, double opacity)
{
    QColor out = color;
    out.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return out;
}

} // namespace varnel
