/*
 * Checks colour sets, fonts, icons, theme lookup and theme switching. The tests build on one
 * another in scope: colours first as plain values, then font families and glyphs, then widgets
 * that look up their theme through AppColorsContext, and last the controller that animates a root
 * widget from one theme to the other. The tests of fonts and icons call AppFonts::load() before
 * they ask for a family. Where painting matters, widgets or glyphs are drawn into images and
 * compared pixel by pixel.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_theme_controller.h"
#include "core/utils/exceptions.h"
#include "core/widgets/themed_widgets.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace varnel {

// Pins the names, the order and the values of both sets. Each value is written as #AARRGGBB, so
// the dark editorSelection "#4000cc66" is the primary colour 00cc66 at alpha 0x40, about a
// quarter.
TEST(AppColors, BothSetsInMapFormAndOrder)
{
    const auto dark = AppColors::dark().toJson();
    const auto light = AppColors::light().toJson();
    const std::vector<std::string> order = {
        "primary",         "primaryLight",   "primaryDark", "background",    "surface",
        "surfaceLight",    "surfaceLighter", "textPrimary", "textSecondary", "textMuted",
        "success",         "warning",        "error",       "urlLink",       "editorBackground",
        "editorSelection", "editorCodeText", "shadowLight", "shadowDark",    "overlayBase",
        "inputFill"};
    // The key order is read by iterating, because looking values up by name would pass in whatever
    // order they stood.
    std::vector<std::string> keys;
    for (const auto& [k, v] : light.items()) {
        keys.push_back(k);
    }
    EXPECT_EQ(keys, order);
    const std::vector<std::string> darkValues = {
        "#ff00cc66", "#ff33ff88", "#ff009944", "#ff0d0d0d", "#ff141414", "#ff1c1c1c", "#ff242424",
        "#fff0f0f0", "#ff999999", "#ff666666", "#ff00cc66", "#ffffaa00", "#ffff4444", "#ff4499ff",
        "#ff0d0d0d", "#4000cc66", "#ff33ff88", "#33000000", "#80000000", "#ffffffff", "#ff1c1c1c"};
    const std::vector<std::string> lightValues = {
        "#ff009950", "#ff00bb60", "#ff007a40", "#fff5f5f5", "#ffe8e8e8", "#ffd0d0d0", "#ffb0b0b0",
        "#ff262626", "#ff404040", "#ff686868", "#ff008844", "#ffcc8800", "#ffcc2222", "#ff1166dd",
        "#ffffffff", "#33009950", "#ff006633", "#14000000", "#2e000000", "#ff000000", "#fff0f0f0"};
    // The three lists are parallel: entry i of each value list belongs to order[i], so a new
    // colour must go into all three at the same index.
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(dark[order[i]], darkValues[i]);
        EXPECT_EQ(light[order[i]], lightValues[i]);
    }
}

// A derived colour keeps the red, green and blue of its base and takes a fixed opacity. Most cases
// name one set alone; hoverOverlay is tried in both because its base turns from white in the dark
// set to black in the light one.
TEST(AppColors, DerivedColoursReplaceTheBaseAlpha)
{
    struct Case {
        const char* name;
        QColor actual;
        QRgb rgb;
        double opacity;
    };
    const auto d = AppColors::dark();
    const auto l = AppColors::light();
    const Case cases[] = {
        {"dark primaryOverlay20", d.primaryOverlay20(), 0x00CC66, 0.2},
        {"light border", l.border(), 0xB0B0B0, 0.8},
        {"dark hoverOverlay", d.hoverOverlay(), 0xFFFFFF, 0.08},
        {"light hoverOverlay", l.hoverOverlay(), 0x000000, 0.08},
        {"dark pressedOverlay", d.pressedOverlay(), 0xFFFFFF, 0.2},
        {"dark hoverOverlayLight", d.hoverOverlayLight(), 0xFFFFFF, 0.12},
        {"dark selectedOverlay", d.selectedOverlay(), 0xFFFFFF, 0.15},
        {"light blockIndicatorHover", l.blockIndicatorHover(), 0x000000, 0.05},
        {"light blockIndicatorActive", l.blockIndicatorActive(), 0x000000, 0.03},
        {"dark surfaceLightOverlay50", d.surfaceLightOverlay50(), 0x1C1C1C, 0.5},
        {"light primaryOverlay10", l.primaryOverlay10(), 0x009950, 0.1},
        {"light primaryOverlay15", l.primaryOverlay15(), 0x009950, 0.15},
        {"dark primaryOverlay30", d.primaryOverlay30(), 0x00CC66, 0.3},
        {"dark primaryOverlay70", d.primaryOverlay70(), 0x00CC66, 0.7},
        {"light textMutedOverlay10", l.textMutedOverlay10(), 0x686868, 0.1},
        {"dark textMutedOverlay20", d.textMutedOverlay20(), 0x666666, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QColor::rgb() reports an opaque alpha byte, so the mask drops it to compare with the
        // six-digit values above.
        EXPECT_EQ(c.actual.rgb() & 0xFFFFFF, c.rgb);
        // The tolerance is tighter than 8-bit alpha allows: 0.08 rounded to 20/255 is 0.0784, off
        // by 0.0016, and would fail. The opacity must therefore be set as a fraction, not as a
        // byte.
        EXPECT_NEAR(c.actual.alphaF(), c.opacity, 1e-3);
    }
    // A base with its own alpha is replaced, not multiplied.
    EXPECT_NEAR(AppColors::withOpacity(QColor::fromRgba(0x4000CC66), 0.5).alphaF(), 0.5, 1e-3);
}

// Compares by index, so reordering the palette fails as surely as changing a colour. The values
// are opaque, with 0xFF as the leading alpha byte.
TEST(AppColors, EditorPaletteIsFixed)
{
    const QRgb expected[] = {0xFFF44336, 0xFFFF9800, 0xFFFDD835, 0xFF4CAF50,
                             0xFF2196F3, 0xFF9C27B0, 0xFFE91E63, 0xFF9E9E9E};
    const auto& colors = AppColors::editorBaseColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(colors[i].rgba(), expected[i]);
    }
}

TEST(AppColors, LerpEndsAndMiddle)
{
    const auto d = AppColors::dark();
    const auto l = AppColors::light();
    // The ends are compared in map form, that is after rounding to hex digits, so tiny differences
    // in the blended channels do not count.
    EXPECT_EQ(d.lerp(l, 0).toJson(), d.toJson());
    EXPECT_EQ(d.lerp(l, 1).toJson(), l.toJson());
    // With no other set to blend towards, the result is the set itself, whatever the position.
    EXPECT_EQ(d.lerp(std::nullopt, 0.5), d);
    const auto mid = d.lerp(l, 0.5);
    // overlayBase runs from white to black, so its middle is 0.5 in each channel.
    EXPECT_NEAR(mid.overlayBase.redF(), 0.5, 1e-3);
    // Alpha is blended too: 0x40 is 64 and 0x33 is 51, their mean 57.5, or 0.2255. Rounding to
    // 57/255 gives 0.2235 and misses the tolerance, so the blend has to keep fractions.
    EXPECT_NEAR(mid.editorSelection.alphaF(), (0x40 + 0x33) / 2.0 / 255.0, 1e-3);
}

TEST(AppFonts, FamiliesAndTextStylesUseBundledFonts)
{
    AppFonts::load();
    EXPECT_TRUE(AppFonts::body().startsWith(QStringLiteral("Nunito Sans")));
    EXPECT_TRUE(AppFonts::mono().startsWith(QStringLiteral("JetBrains Mono")));
    // QFontInfo names the family that was really matched, not the one asked for, so a silent fall
    // back to a system font shows up here.
    EXPECT_TRUE(
        QFontInfo(AppTextStyles::body().font).family().startsWith(QStringLiteral("Nunito Sans")));
    EXPECT_TRUE(QFontInfo(AppTextStyles::code().font)
                    .family()
                    .startsWith(QStringLiteral("JetBrains Mono")));
    EXPECT_EQ(AppTextStyles::body().font.pixelSize(), 14);
    EXPECT_EQ(AppTextStyles::bodySmall().font.pixelSize(), 12);
    EXPECT_EQ(AppTextStyles::codeSmall().font.pixelSize(), 12);
    // The stock style leaves the colour unset; a colour is present once it is passed in, as with
    // the red one below.
    EXPECT_FALSE(AppTextStyles::body().color.has_value());
    const auto styled = AppFonts::bodyStyle(13, QColor(Qt::red), 600);
    // Weight 600 on Qt's scale is DemiBold.
    EXPECT_EQ(styled.font.weight(), QFont::DemiBold);
    EXPECT_EQ(styled.color, QColor(Qt::red));

    // Text without a family of its own, under a theme, is set in Nunito Sans.
    QWidget root;
    AppColorsContext::attach(&root, AppTheme::darkTheme());
    // The child is given no font and no theme itself; what it reports must come down from the
    // root.
    QWidget child(&root);
    EXPECT_TRUE(QFontInfo(child.font()).family().startsWith(QStringLiteral("Nunito Sans")));
}

// Guards the icon table against wrong code points. The icon fonts turn an icon's written name into
// its glyph by a ligature, so shaping the name gives an independent answer to compare with the
// glyph of the stored code point.
TEST(AppIcons, MaterialCodePointsMatchTheFontLigatures)
{
    AppFonts::load();
    int count = 0;
    const auto* names = materialIconNames(&count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i].name);
        // Outlined icons come from their own font, under the same ligature names.
        QFont font(names[i].icon.family());
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        // An invalid raw font would give no glyph indexes to compare, so the test stops here.
        ASSERT_TRUE(raw.isValid());
        QTextLayout layout(QString::fromLatin1(names[i].name), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        // The whole name must collapse into a single glyph. If the font does not know the name,
        // shaping leaves separate glyphs for its letters and the count is larger than one.
        ASSERT_EQ(runs[0].glyphIndexes().size(), 1) << "no ligature";
        // If the code point yields no glyph at all, value(0) gives index 0, which fonts reserve
        // for the missing glyph, so the comparison fails instead of reading out of range.
        EXPECT_EQ(runs[0].glyphIndexes()[0],
                  raw.glyphIndexesForString(names[i].icon.text()).value(0));
    }
    // The Lucide font is not reached by the loop above, so a single character stands in as proof
    // that it was loaded.
    QFont lucide(AppFonts::lucide());
    EXPECT_TRUE(QRawFont::fromFont(lucide).supportsCharacter(QChar(0xE10B)));
}

// Compares AppIcon::paint with a plain text drawing of the same glyph, so that reusing a kept
// picture cannot shift, recolour or blur an icon.
TEST(AppIcons, AKeptGlyphPaintsTheSamePixelsAsTheGlyphDrawnAnew)
{
    AppFonts::load();
    // What the icon is: its glyph drawn centred in the rectangle, as text of the icon font.
    const auto drawnAnew = [](QPainter& p, const AppIcon& icon, const QRectF& rect, double size,
                              const QColor& color) {
        QFont font = AppFonts::font(icon.family(), size);
        // Hinting would move outlines to the pixel grid and make the reference differ from an
        // unhinted glyph, most of all at fractional positions.
        font.setHintingPreference(QFont::PreferNoHinting);
        p.save();
        p.setFont(font);
        p.setPen(color);
        p.drawText(rect, Qt::AlignCenter, icon.text());
        p.restore();
    };
    struct Case {
        const char* name;
        AppIcon icon;
        QRectF rect;
        double size;
        QColor color;
        QPointF translation;
        double opacity;
        double pixelRatio;
        /// Largest difference in any channel: a faded copy blends once, the faded glyph per
        /// coverage step, which rounds apart by a unit at most.
        int tolerance = 0;
    } cases[] = {
        {"whole pixels", AppIcons::folder, {10, 6, 18, 18}, 18, QColor(0x8a, 0xb4, 0xf8), {}, 1, 1},
        {"another colour, same glyph", AppIcons::folder, {10, 6, 18, 18}, 18, Qt::red, {}, 1, 1},
        {"half a pixel in", AppIcons::moreVert, {7.5, 3.25, 24, 24}, 16, Qt::white, {}, 1, 1},
        {"moved painter", AppIcons::warningAmber, {2, 2, 16, 16}, 16, Qt::yellow, {13, 41}, 1, 1},
        {"glyph larger than its box", AppIcons::description, {4, 4, 7, 7}, 16, Qt::green, {}, 1, 1},
        {"faded row", AppIcons::playArrow, {20, 8, 16, 16}, 14, Qt::cyan, {}, 0.4, 1, 1},
        {"lucide", AppIcons::lucideLock, {5, 5, 30, 30}, 28, Qt::magenta, {}, 1, 1},
        {"high density", AppIcons::folder, {10.5, 6, 18, 18}, 18, Qt::white, {3, 0}, 1, 2},
    };
    // The order of the first two cases matters: they differ in colour alone, so a glyph kept
    // without regard to its colour would come out in the first case's blue in the second and fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enum class Drawn { nothing, anew, kept };
        // Paints one frame on a fresh image with the same background, offset and opacity, so two
        // frames can differ by the glyph alone. Drawn::nothing leaves the bare background.
        const auto frame = [&](Drawn drawn) {
            // The image has 80 × 80 logical pixels; at ratio 2 that is 160 × 160 real ones, which
            // the painter addresses in logical units once the ratio is set.
            QImage image(QSize(80, 80) * c.pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.pixelRatio);
            image.fill(QColor(0x20, 0x22, 0x25));
            QPainter p(&image);
            p.translate(c.translation);
            p.setOpacity(c.opacity);
            if (drawn == Drawn::kept) {
                c.icon.paint(p, c.rect, c.size, c.color);
            } else if (drawn == Drawn::anew) {
                drawnAnew(p, c.icon, c.rect, c.size, c.color);
            }
            return image;
        };
        // Gives the largest gap in any colour channel rather than a sum, so one wrong pixel is
        // enough to fail. Alpha is left out because the frames are filled with an opaque
        // background.
        const auto difference = [](const QImage& a, const QImage& b) {
            int most = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb pa = a.pixel(x, y);
                    const QRgb pb = b.pixel(x, y);
                    most = std::max({most, std::abs(qRed(pa) - qRed(pb)),
                                     std::abs(qGreen(pa) - qGreen(pb)),
                                     std::abs(qBlue(pa) - qBlue(pb))});
                }
            }
            return most;
        };
        const QImage expected = frame(Drawn::anew);
        // Two blank frames would match perfectly, so the reference must first stand out from the
        // empty background.
        ASSERT_GT(difference(expected, frame(Drawn::nothing)), 40) << "no glyph drawn";
        // The first paint draws the glyph and keeps it; the second copies what was kept.
        EXPECT_LE(difference(frame(Drawn::kept), expected), c.tolerance);
        EXPECT_LE(difference(frame(Drawn::kept), expected), c.tolerance);
    }
}

// Lookup walks up the parents: the leaf takes the root's dark theme through an inner widget
// without one, then the light theme as soon as the inner widget gets its own. A widget with no
// themed ancestor raises StateError rather than falling back to a default.
TEST(AppColorsContext, NearestThemeWinsAndMissingThemeFails)
{
    QWidget root;
    AppColorsContext::attach(&root, AppTheme::darkTheme());
    QWidget inner(&root);
    QWidget leaf(&inner);
    EXPECT_EQ(AppColorsContext::colors(&leaf), AppColors::dark());
    AppColorsContext::attach(&inner, AppTheme::lightTheme());
    EXPECT_EQ(AppColorsContext::colors(&leaf), AppColors::light());
    QWidget orphan;
    EXPECT_THROW((void)AppColorsContext::colors(&orphan), StateError);
}

// The theme's style sheet gives plain labels the text colour; a label asking for another
// colour must still show it, in both themes and after a switch between them.
TEST(AppColorsContext, AThemedLabelKeepsItsOwnColourUnderTheStyleSheet)
{
    // Counts the pixels whose three channel differences add up to less than 12. Blended edge
    // pixels mostly fall outside that, so the count reflects the solid strokes of the letters.
    const auto countNear = [](const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                n += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                                 std::abs(p.blue() - colour.blue()) <
                             12
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    QWidget root;
    root.resize(240, 60);
    AppColorsContext::attach(&root, AppTheme::darkTheme());
    // The root owns the label through the parent argument. The colour is passed as a function of
    // the current set, which lets the label pick the right error colour again after a switch.
    auto* label = new ThemedLabel(
        QStringLiteral("WWWW"), 28, 700, [](const AppColors& c) { return c.error; }, &root);
    label->setGeometry(0, 0, 240, 60);
    root.show();
    // The first round attaches the dark theme a second time, the next one switches to light, so
    // both a repeat and a change are covered.
    for (const AppThemeData& theme : {AppTheme::darkTheme(), AppTheme::lightTheme()}) {
        AppColorsContext::attach(&root, theme);
        const QImage shot = label->grab().toImage();
        const AppColors c = theme.colors;
        EXPECT_GT(countNear(shot, c.error), 40) << "the label's own colour is missing";
        // Not one pixel may have the sheet's text colour; a mix of both colours would also be
        // wrong.
        EXPECT_EQ(countNear(shot, c.textPrimary), 0) << "the style sheet's text colour won";
    }
}

// Follows a switch by setting the animation's time by hand, so the outcome does not depend on the
// speed of the machine or on a running event loop.
TEST(AppThemeController, SwitchBlendsOver200ms)
{
    QWidget root;
    AppThemeController controller(&root, AppThemeMode::dark);
    // The starting theme is in place as soon as the controller is built, without a blend.
    EXPECT_EQ(AppColorsContext::colors(&root), AppColors::dark());
    controller.setThemeMode(AppThemeMode::light);
    auto* anim = controller.animation();
    ASSERT_EQ(anim->state(), QAbstractAnimation::Running);
    EXPECT_EQ(anim->duration(), 200);
    // Halfway through the 200 ms the root must carry a set that is neither of the two ends.
    anim->setCurrentTime(100);
    const auto mid = AppColorsContext::colors(&root);
    EXPECT_NE(mid, AppColors::dark());
    EXPECT_NE(mid, AppColors::light());
    // Reaching the full duration ends the animation, which leaves the exact light set in place and
    // also sets the window colour of the palette.
    anim->setCurrentTime(200);
    EXPECT_EQ(AppColorsContext::colors(&root).toJson(), AppColors::light().toJson());
    EXPECT_EQ(root.palette().color(QPalette::Window), AppColors::light().background);
    // Another mode that resolves to the same brightness changes nothing.
    controller.setThemeMode(AppThemeMode::light);
    // The mode is still light, so no new blend may start.
    EXPECT_NE(anim->state(), QAbstractAnimation::Running);
}

TEST(AppThemeController, SystemModeFollowsThePlatformPalette)
{
    QWidget root;
    AppThemeController controller(&root, AppThemeMode::system);
    // Compares with what the platform reports instead of a fixed value, so the test holds on a
    // dark and on a light desktop.
    EXPECT_EQ(controller.brightness(), AppThemeController::platformBrightness());
}

} // namespace varnel
