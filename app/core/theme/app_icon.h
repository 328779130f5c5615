/*
 * Describes an icon as a small value, a font set plus a code point, and names the ones the
 * interface draws. The three helper functions build the constants at compile time, one helper for
 * each set. When an icon is painted, family() turns the set into a font family and text() turns
 * the code point into the string to draw. paint() combines the two and keeps the finished picture
 * in a cache shared by all icons. A default-constructed icon is null and paints nothing.
 */
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

// A forward declaration is enough, because the painter is passed by reference here.
class QPainter;

namespace varnel {

/// A glyph of one of the two bundled icon fonts (Material Icons or Lucide), by code point.
struct AppIcon {
    // Chooses the font, and with it the meaning of the code point: 0xe834 is used with both
    // Material sets and is drawn from a different font in each. A new set needs its own case in
    // family(), which otherwise ends at the plain Material Icons family.
    enum class Set { material, materialOutlined, lucide };

    // The helpers below fill the two fields by position, set first and code point second, so
    // swapping the fields stops them compiling. Adding a constructor would also end this plain
    // aggregate form.
    Set set = Set::material;
    // Zero stands for "no icon".
    char32_t codePoint = 0;

    // paint() tests this before it touches the painter or the cache, so callers may pass an unset
    // icon. text() and family() make no such test.
    bool isNull() const { return codePoint == 0; }
    // Passes an explicit length of 1, since the one-element array behind it has no terminator. A
    // code point above U+FFFF would come back as two UTF-16 units; the constants below all stay
    // under that limit and give one.
    QString text() const;
    // The name comes from AppFonts, which looks each family up once and may register the bundled
    // fonts on that first call, so a QGuiApplication must exist by then.
    QString family() const;
    // Compares set and code point. The key of the glyph cache relies on it to keep equal code
    // points from different fonts apart.
    bool operator==(const AppIcon&) const = default;

    /// Draws the glyph `size` px high, centred in `rect`.
    void paint(QPainter& painter, const QRectF& rect, double size, const QColor& color) const;
};

/// The icons the interface uses. Material names follow the icon font's ligature names.
namespace AppIcons {
// Being constexpr, these helpers leave the constants without any start-up order to worry about:
// other static objects may use them at any time.
constexpr AppIcon material(char32_t cp)
{
    return AppIcon{AppIcon::Set::material, cp};
}
// Takes the same kind of number as material() but has it drawn from the outlined font.
constexpr AppIcon materialOutlined(char32_t cp)
{
    return AppIcon{AppIcon::Set::materialOutlined, cp};
}
// The number is looked up in the Lucide font, so a code point taken from a Material table does not
// belong here.
constexpr AppIcon lucide(char32_t cp)
{
    return AppIcon{AppIcon::Set::lucide, cp};
}

// All the code points lie in Unicode's private use area (U+E000 to U+F8FF), where each font
// assigns its own glyphs. Drawing text() in any family other than the one from family() therefore
// gives a wrong or missing glyph.
inline constexpr AppIcon arrowBack = material(0xe5c4);
inline constexpr AppIcon arrowForward = material(0xe5c8);
inline constexpr AppIcon arrowUpward = material(0xe5d8);
inline constexpr AppIcon arrowDownward = material(0xe5db);
inline constexpr AppIcon formatPaint = material(0xe243);
inline constexpr AppIcon formatClear = material(0xe239);
inline constexpr AppIcon check = material(0xe5ca);
inline constexpr AppIcon arrowDropDown = material(0xe5c5);
inline constexpr AppIcon code = material(0xe86f);
inline constexpr AppIcon chevronRight = material(0xe5cc);
inline constexpr AppIcon unfoldMore = material(0xe5d7);
inline constexpr AppIcon search = material(0xe8b6);
inline constexpr AppIcon warningAmber = material(0xf083);
inline constexpr AppIcon visibility = material(0xe8f4);
inline constexpr AppIcon visibilityOff = material(0xe8f5);
inline constexpr AppIcon deleteOutline = material(0xe92e);
inline constexpr AppIcon edit = material(0xe3c9);
inline constexpr AppIcon errorOutline = material(0xe001);
inline constexpr AppIcon link = material(0xe157);
inline constexpr AppIcon openInNew = material(0xe89e);
inline constexpr AppIcon contentCopy = material(0xe14d);
inline constexpr AppIcon share = material(0xe80d);
inline constexpr AppIcon folder = material(0xe2c7);
inline constexpr AppIcon description = material(0xe873);
inline constexpr AppIcon add = material(0xe145);
inline constexpr AppIcon close = material(0xe5cd);
inline constexpr AppIcon palette = material(0xe40a);
inline constexpr AppIcon cloud = material(0xe2bd);
inline constexpr AppIcon cloudOff = material(0xe2c1);
inline constexpr AppIcon importExport = material(0xe0c3);
inline constexpr AppIcon fileUpload = material(0xe2c6);
inline constexpr AppIcon fileDownload = material(0xe2c4);
inline constexpr AppIcon deleteSweep = material(0xe16c);
inline constexpr AppIcon phonelinkErase = material(0xe0db);
inline constexpr AppIcon pushPin = material(0xf10d);
inline constexpr AppIcon lockOutline = material(0xe899);
inline constexpr AppIcon shield = material(0xe9e0);
inline constexpr AppIcon restore = material(0xe8b3);
inline constexpr AppIcon key = material(0xe73c);
inline constexpr AppIcon lock = material(0xe897);
inline constexpr AppIcon wifi = material(0xe63e);
inline constexpr AppIcon sync = material(0xe627);
inline constexpr AppIcon verifiedUser = material(0xe8e8);
inline constexpr AppIcon tag = material(0xe9ef);
inline constexpr AppIcon checkCircle = material(0xe86c);
inline constexpr AppIcon cancel = material(0xe5c9);
inline constexpr AppIcon timer = material(0xe425);
inline constexpr AppIcon infoOutline = material(0xe88f);
inline constexpr AppIcon helpOutline = material(0xe8fd);
inline constexpr AppIcon dialpad = material(0xe0bc);
inline constexpr AppIcon backspace = material(0xe14a);
inline constexpr AppIcon devices = material(0xe1b1);
inline constexpr AppIcon logout = material(0xe9ba);
// The ligature name is "123", which cannot be a C++ identifier, so the name table pairs that
// string with this constant.
inline constexpr AppIcon numerals = material(0xeb8d);
inline constexpr AppIcon checkBox = material(0xe834);
inline constexpr AppIcon calendarToday = material(0xe935);
inline constexpr AppIcon textFields = material(0xe262);
inline constexpr AppIcon moreVert = material(0xe5d4);
inline constexpr AppIcon moreHoriz = material(0xe5d3);
inline constexpr AppIcon notes = material(0xe26c);
inline constexpr AppIcon looksOne = material(0xe400);
inline constexpr AppIcon looksTwo = material(0xe401);
inline constexpr AppIcon looks3 = material(0xe3fb);
inline constexpr AppIcon formatBold = material(0xe238);
inline constexpr AppIcon formatItalic = material(0xe23f);
inline constexpr AppIcon formatUnderlined = material(0xe249);
inline constexpr AppIcon strikethroughS = material(0xe257);
inline constexpr AppIcon formatColorText = material(0xe23c);
inline constexpr AppIcon formatColorFill = material(0xe23a);
inline constexpr AppIcon formatAlignLeft = material(0xe236);
inline constexpr AppIcon formatAlignCenter = material(0xe234);
inline constexpr AppIcon formatAlignRight = material(0xe237);
inline constexpr AppIcon formatAlignJustify = material(0xe235);
inline constexpr AppIcon formatColorReset = material(0xe23b);
inline constexpr AppIcon arrowDropUp = material(0xe5c7);
inline constexpr AppIcon tableChart = material(0xe265);
inline constexpr AppIcon undo = material(0xe166);
inline constexpr AppIcon redo = material(0xe15a);
inline constexpr AppIcon formatListBulleted = material(0xe241);
inline constexpr AppIcon formatListNumbered = material(0xe242);
inline constexpr AppIcon formatQuote = material(0xe244);
inline constexpr AppIcon formatIndentDecrease = material(0xe23d);
inline constexpr AppIcon formatIndentIncrease = material(0xe23e);
inline constexpr AppIcon playArrow = material(0xe037);
// For this and the next four constants the ligature name carries no "outlined" suffix: the table
// lists this one as "emoji_emotions", and the set alone selects the outlined font.
inline constexpr AppIcon emojiEmotionsOutlined = materialOutlined(0xea22);
inline constexpr AppIcon imageOutlined = materialOutlined(0xe3f4);
// Same code point and ligature name as checkBox, in the other font. The name table therefore has
// two "check_box" rows, told apart by the icon's set.
inline constexpr AppIcon checkBoxOutlined = materialOutlined(0xe834);
inline constexpr AppIcon dataObjectOutlined = materialOutlined(0xead3);
inline constexpr AppIcon windowOutlined = materialOutlined(0xf088);
inline constexpr AppIcon warning = material(0xe002);
inline constexpr AppIcon dataObject = material(0xead3);
inline constexpr AppIcon expandMore = material(0xe5cf);
inline constexpr AppIcon chevronLeft = material(0xe5cb);
inline constexpr AppIcon filterList = material(0xe152);
inline constexpr AppIcon settings = material(0xe8b8);
inline constexpr AppIcon noteAdd = material(0xe89c);
inline constexpr AppIcon createNewFolder = material(0xe2cc);
inline constexpr AppIcon syncProblem = material(0xe629);
inline constexpr AppIcon keyboardTab = material(0xe31c);
// Paired in the name table with the ligature "delete", a C++ keyword that no constant could be
// called.
inline constexpr AppIcon deleteForever = material(0xe872);
inline constexpr AppIcon refresh = material(0xe5d5);
inline constexpr AppIcon folderDelete = material(0xeb34);
inline constexpr AppIcon note = material(0xe06f);
inline constexpr AppIcon checkBoxOutlineBlank = material(0xe835);
inline constexpr AppIcon webAsset = material(0xe069);
inline constexpr AppIcon gridOn = material(0xe3ec);
inline constexpr AppIcon horizontalRule = material(0xf108);
inline constexpr AppIcon publicGlobe = material(0xe80b);
// Shares 0xe3f4 with imageOutlined but uses the plain Material set, so the two are unequal and are
// cached separately.
inline constexpr AppIcon imageOutline = material(0xe3f4);
inline constexpr AppIcon folderOpen = material(0xe2c8);
inline constexpr AppIcon insertEmoticon = material(0xe24e);
// The emoji picker's category tabs.
inline constexpr AppIcon accessTime = material(0xe192);
inline constexpr AppIcon tagFaces = material(0xe420);
inline constexpr AppIcon pets = material(0xe91d);
inline constexpr AppIcon fastfood = material(0xe57a);
inline constexpr AppIcon directionsRun = material(0xe566);
inline constexpr AppIcon locationCity = material(0xe7f1);
inline constexpr AppIcon lightbulbOutline = material(0xe90f);
inline constexpr AppIcon emojiSymbols = material(0xea1e);
inline constexpr AppIcon flag = material(0xe153);

/// Lucide "lock", the emblem of the decrypting view.
inline constexpr AppIcon lucideLock = lucide(0xe10b);
} // namespace AppIcons

/// Ligature names of the Material icons above, for checking the table against the font.
struct MaterialIconName {
    // Not a unique key: "check_box" and "data_object" each occur twice, once for each Material
    // set. The strings are literals and stay valid for the whole run.
    const char* name;
    // Its set tells which of the two Material fonts the name has to be checked against.
    AppIcon icon;
};
// Returns a static array that the caller must not free and writes its length to `count`, which
// must not be null. The rows are written by hand in the source file, so a new constant gets no row
// by itself.
const MaterialIconName* materialIconNames(int* count);

} // namespace varnel
