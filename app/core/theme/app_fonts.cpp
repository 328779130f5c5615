#include "core/theme/app_fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace varnel {

namespace {

struct Loaded {
    QHash<QString, QString> familyByFile;
};

// Only the basic Latin subsets: a second subset of a family registers under the same family,
// style and weight, and the font database then takes it for the whole family, so that every
// basic Latin letter of that weight would come from a fall-back font.
const char* const kFontFiles[] = {
    "nunito-sans-latin-400-normal.woff2",
    "nunito-sans-latin-400-italic.woff2",
    "nunito-sans-latin-500-normal.woff2",
    "nunito-sans-latin-600-normal.woff2",
    "nunito-sans-latin-700-normal.woff2",
    "nunito-sans-latin-700-italic.woff2",
    "jetbrains-mono-latin-400-normal.woff2",
    "jetbrains-mono-latin-500-normal.woff2",
    "jetbrains-mono-latin-700-normal.woff2",
    "orbitron-latin-400-normal.woff2",
    "orbitron-latin-600-normal.woff2",
    "orbitron-latin-700-normal.woff2",
    "orbitron-latin-800-normal.woff2",
    "space-mono-latin-400-normal.woff2",
    "space-mono-latin-700-normal.woff2",
    "material-icons.woff2",
    "material-icons-outlined.woff2",
    "lucide.ttf",
};

const Loaded& loaded()
{
    static const Loaded result = [] {
        Loaded l;
        for (const char* file : kFontFiles) {
            const QString name = QString::fromLatin1(file);
            const int id =
                QFontDatabase::addApplicationFont(QStringLiteral(":/varnel/fonts/") + name);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                l.familyByFile.insert(name, families.first());
            }
        }
        return l;
    }();
    return result;
}

// Some files register a longer style-specific name ("Nunito Sans 12pt ExtraLight") next to the
// typographic family; the typographic name is the one to ask for. Asking the font database costs a
// fontconfig substitution, and the answer cannot change once our files are registered (the first
// call registers them), so each accessor asks once.
QString familyOf(const char* file, const char* family)
{
    const QString name = QString::fromLatin1(family);
    if (QFontDatabase::hasFamily(name) ||
        !loaded().familyByFile.contains(QString::fromLatin1(file))) {
        return name;
    }
    return loaded().familyByFile.value(QString::fromLatin1(file));
}

AppTextStyle styleOf(const QString& family, double size, std::optional<QColor> color,
                     std::optional<int> weight)
{
    QFont f(family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    if (weight) {
        f.setWeight(static_cast<QFont::Weight>(*weight));
    }
    return AppTextStyle{f, color};
}

} // namespace

void AppFonts::load()
{
    (void)loaded();
}

QString AppFonts::body()
{
    static const QString family = familyOf("nunito-sans-latin-400-normal.woff2", "Nunito Sans");
    return family;
}
QString AppFonts::mono()
{
    static const QString family =
        familyOf("jetbrains-mono-latin-400-normal.woff2", "JetBrains Mono");
    return family;
}
QString AppFonts::brand()
{
    static const QString family = familyOf("orbitron-latin-400-normal.woff2", "Orbitron");
    return family;
}
QString AppFonts::keypad()
{
    static const QString family = familyOf("space-mono-latin-400-normal.woff2", "Space Mono");
    return family;
}
QString AppFonts::materialIcons()
{
    static const QString family = familyOf("material-icons.woff2", "Material Icons");
    return family;
}
QString AppFonts::materialIconsOutlined()
{
    static const QString family =
        familyOf("material-icons-outlined.woff2", "Material Icons Outlined");
    return family;
}
QString AppFonts::lucide()
{
    static const QString family = familyOf("lucide.ttf", "lucide");
    return family;
}

AppTextStyle AppFonts::bodyStyle(double fontSize, std::optional<QColor> color,
                                 std::optional<int> fontWeight)
{
    return styleOf(body(), fontSize, color, fontWeight);
}

AppTextStyle AppFonts::monoStyle(double fontSize, std::optional<QColor> color,
                                 std::optional<int> fontWeight)
{
    return styleOf(mono(), fontSize, color, fontWeight);
}

QFont AppFonts::font(const QString& family, double pixelSize, int weight)
{
    return styleOf(family, pixelSize, std::nullopt, weight).font;
}

const AppTextStyle& AppTextStyles::body()
{
    static const AppTextStyle s = AppFonts::bodyStyle(14);
    return s;
}
const AppTextStyle& AppTextStyles::bodySmall()
{
    static const AppTextStyle s = AppFonts::bodyStyle(12);
    return s;
}
const AppTextStyle& AppTextStyles::code()
{
    static const AppTextStyle s = AppFonts::monoStyle(14);
    return s;
}
const AppTextStyle& AppTextStyles::codeSmall()
{
    static const AppTextStyle s = AppFonts::monoStyle(12);
    return s;
}

} // namespace varnel
