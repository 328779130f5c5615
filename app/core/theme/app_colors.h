#pragma once

#include <QColor>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace varnel {

/// The 21 named colours of a theme (dark or light set) and the overlay colours derived from them.
struct AppColors {
    QColor primary;
    QColor primaryLight;
    QColor primaryDark;
    QColor background;
    QColor surface;
    QColor surfaceLight;
    QColor surfaceLighter;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor success;
    QColor warning;
    QColor error;
    QColor urlLink;
    QColor editorBackground;
    QColor editorSelection;
    QColor editorCodeText;
    QColor shadowLight;
    QColor shadowDark;
    QColor overlayBase;
    QColor inputFill;

    static AppColors dark();
    static AppColors light();

    // Derived colours: the base colour with its alpha replaced by the given opacity.
    QColor hoverOverlay() const { return withOpacity(overlayBase, 0.08); }
    QColor pressedOverlay() const { return withOpacity(overlayBase, 0.2); }
    QColor hoverOverlayLight() const { return withOpacity(overlayBase, 0.12); }
    QColor selectedOverlay() const { return withOpacity(overlayBase, 0.15); }
    QColor blockIndicatorHover() const { return withOpacity(overlayBase, 0.05); }
    QColor blockIndicatorActive() const { return withOpacity(overlayBase, 0.03); }
    QColor surfaceLightOverlay50() const { return withOpacity(surfaceLight, 0.5); }
    QColor primaryOverlay10() const { return withOpacity(primary, 0.1); }
    QColor primaryOverlay15() const { return withOpacity(primary, 0.15); }
    QColor primaryOverlay20() const { return withOpacity(primary, 0.2); }
    QColor primaryOverlay30() const { return withOpacity(primary, 0.3); }
    QColor primaryOverlay70() const { return withOpacity(primary, 0.7); }
    QColor textMutedOverlay10() const { return withOpacity(textMuted, 0.1); }
    QColor textMutedOverlay20() const { return withOpacity(textMuted, 0.2); }
    QColor border() const { return withOpacity(surfaceLighter, 0.8); }

    /// The eight palette colours the editor offers for text and backgrounds (same in both sets).
    static const std::array<QColor, 8>& editorBaseColors();

    /// Every colour interpolated towards `other` at fraction t; this set itself when other is
    /// absent.
    [[nodiscard]] AppColors lerp(const std::optional<AppColors>& other, double t) const;

    /// Name → "#aarrggbb", in declaration order.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    /// `color` with its alpha set to `opacity` (0..1), whatever alpha it had.
    static QColor withOpacity(const QColor& color, double opacity);

    bool operator==(const AppColors&) const = default;
};

} // namespace varnel
