/*
 * Checks how a save status, an optional sync status and a conflict flag become one colour, label,
 * dot flag and icon. A table pairs inputs with the expected result, and a single loop resolves
 * each row against the dark palette and compares field by field.
 */
#include "core/theme/app_colors.h"
#include "features/notes/presentation/widgets/save_status_visual.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(SaveStatusVisualTest, ResolveFollowsConflictThenStatusThenSyncStatus)
{
    const AppColors colors = AppColors::dark();
    struct Case {
        const char* name;
        SaveStatus status;
        std::optional<QString> sync;
        bool conflict;
        QColor color;
        QString label;
        bool isDot;
        char32_t codePoint;
    };
    // The first and third rows differ in input only by the conflict flag: with it, edited plus
    // "synced" gives the error colour, without it "Unsaved changes". The sync text matters once
    // the note is saved, and its match is case-sensitive: "Synced" ends up as plain "Saved", just
    // like "pending" or no value.
    const Case cases[] = {
        {"conflict wins", SaveStatus::edited, QStringLiteral("synced"), true, colors.error,
         QStringLiteral("Sync conflict — tap to resolve"), false, AppIcons::warningAmber.codePoint},
        {"saving", SaveStatus::saving, std::nullopt, false, colors.warning,
         QStringLiteral("Saving…"), true, 0xef4a},
        {"edited", SaveStatus::edited, QStringLiteral("synced"), false, colors.warning,
         QStringLiteral("Unsaved changes"), true, 0xef4a},
        {"synced", SaveStatus::saved, QStringLiteral("synced"), false, colors.primary,
         QStringLiteral("Saved & synced"), false, 0xe86c},
        {"other case", SaveStatus::saved, QStringLiteral("Synced"), false, colors.textMuted,
         QStringLiteral("Saved"), false, 0xe92d},
        {"pending", SaveStatus::saved, QStringLiteral("pending"), false, colors.textMuted,
         QStringLiteral("Saved"), false, 0xe92d},
        {"no status", SaveStatus::saved, std::nullopt, false, colors.textMuted,
         QStringLiteral("Saved"), false, 0xe92d},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        const auto visual = SaveStatusVisual::resolve(c.status, c.sync, c.conflict, colors);
        EXPECT_EQ(visual.color, c.color);
        EXPECT_EQ(visual.label, c.label);
        EXPECT_EQ(visual.isDot, c.isDot);
        EXPECT_EQ(visual.icon.codePoint, c.codePoint);
        EXPECT_EQ(visual.icon.set, AppIcon::Set::material);
    }
}

} // namespace
