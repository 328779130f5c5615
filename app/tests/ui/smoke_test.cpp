#include "core/widgets/placeholder_window.h"

#include <QFontDatabase>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {

TEST(AppWindow, OpensAndCloses)
{
    PlaceholderWindow window;
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
}

TEST(BundledFonts, EveryEmbeddedFontLoads)
{
    const char* files[] = {"nunito-sans-latin-400-normal.woff2", "jetbrains-mono-latin-400-normal.woff2",
                           "orbitron-latin-700-normal.woff2", "space-mono-latin-400-normal.woff2",
                           "material-icons.woff2", "lucide.ttf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto path = QStringLiteral(":/varnel/fonts/") + QString::fromLatin1(name);
        ASSERT_TRUE(QFile::exists(path));
        const int id = QFontDatabase::addApplicationFont(path);
        EXPECT_GE(id, 0);
        EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty());
    }
}

} // namespace varnel
