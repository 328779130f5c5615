#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"
#include "features/notes/presentation/providers/save_status_provider.h"

#include <QColor>
#include <QString>

#include <optional>

namespace varnel {

/// The glyph, colour and tooltip of a note's save state in the status bar and beside a title.
struct SaveStatusVisual {
    AppIcon icon;
    QColor color;
    QString label;
    /// The in-progress states, drawn as a small dot instead of the full glyph.
    bool isDot = false;

    bool operator==(const SaveStatusVisual&) const = default;

    /// A conflict first, then saving, edited, saved and synced ("synced" exactly), saved.
    static SaveStatusVisual resolve(SaveStatus status, const std::optional<QString>& syncStatus,
                                    bool hasConflict, const AppColors& colors);
};

} // namespace varnel
