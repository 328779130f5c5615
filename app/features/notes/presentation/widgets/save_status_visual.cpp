/*
 * Turns a note's save status, sync status and conflict flag into the glyph, colour and label that
 * stand for them. The tests run from most to least urgent, and the first match wins.
 */
#include "features/notes/presentation/widgets/save_status_visual.h"

namespace varnel {

namespace {

// Material Icons code points: circle, check_circle, check_circle_outline.
constexpr AppIcon filledCircle = AppIcons::material(0xef4a);
constexpr AppIcon checkCircle = AppIcons::material(0xe86c);
constexpr AppIcon checkCircleOutline = AppIcons::material(0xe92d);

} // namespace

SaveStatusVisual SaveStatusVisual::resolve(SaveStatus status,
                                           const std::optional<QString>& syncStatus,
                                           bool hasConflict, const AppColors& colors)
{
    // A conflict hides the save state, even while a save is running.
    if (hasConflict) {
        return {AppIcons::warningAmber, colors.error,
                QStringLiteral("Sync conflict \u2014 tap to resolve"), false};
    }
    switch (status) {
    case SaveStatus::saving:
        return {filledCircle, colors.warning, QStringLiteral("Saving\u2026"), true};
    case SaveStatus::edited:
        return {filledCircle, colors.warning, QStringLiteral("Unsaved changes"), true};
    case SaveStatus::saved:
        break;
    }
    // The match is exact: no sync status, or another text, falls through to plain "Saved".
    if (syncStatus == QStringLiteral("synced")) {
        return {checkCircle, colors.primary, QStringLiteral("Saved & synced"), false};
    }
    return {checkCircleOutline, colors.textMuted, QStringLiteral("Saved"), false};
}

} // namespace varnel
