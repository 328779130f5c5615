#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace varnel {

/// A font plus an optional colour; without a colour the text takes the surrounding one.
struct AppTextStyle {
    QFont font;
    std::optional<QColor> color;

    bool operator==(const AppTextStyle&) const = default;
};

/// The typefaces of the application, loaded once from the bundled resources.
class AppFonts
{
public:
    /// Registers every bundled font with the font database; safe to call more than once.
    static void load();

    /// Family names under which the bundled fonts are known.
    static QString body();   // Nunito Sans, the default family of the theme
    static QString mono();   // JetBrains Mono
    static QString brand();  // Orbitron, for the product name
    static QString keypad(); // Space Mono, for the PIN keypad digits
    static QString materialIcons();
    static QString materialIconsOutlined();
    static QString lucide();

    /// A style in Nunito Sans (body) or JetBrains Mono (mono); size in logical pixels, weight
    /// numeric (400, 500, 600, 700). Colour and weight stay unset when not given.
    static AppTextStyle bodyStyle(double fontSize, std::optional<QColor> color = std::nullopt,
                                  std::optional<int> fontWeight = std::nullopt);
    static AppTextStyle monoStyle(double fontSize, std::optional<QColor> color = std::nullopt,
                                  std::optional<int> fontWeight = std::nullopt);

    /// A font of `family` at `pixelSize` logical pixels with the numeric weight.
    static QFont font(const QString& family, double pixelSize, int weight = 400);
};

/// The four shared text styles, created on first use.
class AppTextStyles
{
public:
    static const AppTextStyle& body();      // Nunito Sans 14
    static const AppTextStyle& bodySmall(); // Nunito Sans 12
    static const AppTextStyle& code();      // JetBrains Mono 14
    static const AppTextStyle& codeSmall(); // JetBrains Mono 12
};

/// The four corner radii in logical pixels.
class AppSpacing
{
public:
    static constexpr double borderRadiusXs = 4;
    static constexpr double borderRadiusSm = 6;
    static constexpr double borderRadiusMd = 8;
    static constexpr double borderRadiusLg = 12;
};

} // namespace varnel
