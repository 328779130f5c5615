/*
 * Drives the colour picker as a user would, through clicks, field texts and the Return key, and
 * compares the colour texts it submits. Options and custom colours reach the same callback, which
 * PickerFixture records with a flag telling them apart. Colours travel as text, "0x" followed by
 * alpha, red, green and blue, and the letter case of the digits matters in several tests. The last
 * test mounts the picker in an overlay above a real editor and saves a picture for each theme.
 */
#include "editor_test_fixture.h"
#include "list_and_overlay/color_picker.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/overlay_utils.h"
#include "theme_palette.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace scrivlet;

namespace {

struct Submitted {
    QString colorHex;
    bool isCustom = false;
};

struct PickerFixture {
    // The picker is shown at once because isVisible() on its fields is false while the window is
    // hidden.
    explicit PickerFixture(std::optional<QString> selected)
        : picker(QStringLiteral("Highlight Color"), std::move(selected),
                 generateHighlightColorOptions(), [this](const QString& hex, bool custom) {
                     submitted.push_back({hex, custom});
                 })
    {
        picker.resize(300, 400);
        picker.show();
    }
    // Declared before the picker, whose callback appends to it: it is built first and destroyed
    // last.
    std::vector<Submitted> submitted;
    ColorPicker picker;
};

} // namespace

TEST(ColorOptions, HighlightOptionsHaveTheStandardTextsAndNames)
{
    // The order counts as well as the content: other tests here take row 2 for yellow and row 4
    // for blue.
    const std::vector<ColorOption> expected{
        {"0x4c9e9e9e", "Gray background"},   {"0x4c795548", "Brown background"},
        {"0x4cffeb3b", "Yellow background"}, {"0x4c4caf50", "Green background"},
        {"0x4c2196f3", "Blue background"},   {"0x4c9c27b0", "Purple background"},
        {"0x4ce91e63", "Pink background"},   {"0x4cf44336", "Red background"},
    };
    EXPECT_EQ(generateHighlightColorOptions(), expected);
}

TEST(ColorPicker, OpensItsFieldsFromTheSelectedColour)
{
    struct Case {
        const char* name;
        std::optional<QString> selected;
        QString hex;
        QString opacity;
    };
    // Opacity is the alpha byte as a rounded percentage: 0x4c is 76, and 76 / 255 is 29.8, shown
    // as 30. 0x7f is 127, or 49.8, shown as 50. The six colour digits are copied as text, so their
    // case survives. Without a readable colour the fields open as opaque white.
    const Case cases[] = {
        {"none", std::nullopt, "FFFFFF", "100"},
        {"blue option", QStringLiteral("0x4c2196f3"), "2196f3", "30"},
        {"half alpha", QStringLiteral("0x7fff0000"), "ff0000", "50"},
        {"opaque, upper case kept", QStringLiteral("0xffABCDEF"), "ABCDEF", "100"},
        {"not a colour text", QStringLiteral("0x"), "FFFFFF", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickerFixture f(c.selected);
        EXPECT_EQ(f.picker.hexController()->text(), c.hex);
        EXPECT_EQ(f.picker.opacityController()->text(), c.opacity);
        EXPECT_FALSE(f.picker.customColorItem()->isExpanded());
    }
}

TEST(ColorPicker, CheckMarkOnlyOnTheExactlyEqualOption)
{
    struct Case {
        const char* name;
        std::optional<QString> selected;
        // The row expected to carry the mark, or -1, which no row index equals, for none.
        int checkedRow;
    };
    // The match is on the text, not on the colour: 0x4C2196F3 is the same blue as row 4 but marks
    // nothing.
    const Case cases[] = {
        {"blue", QStringLiteral("0x4c2196f3"), 4},
        {"upper-case digits match nothing", QStringLiteral("0x4C2196F3"), -1},
        {"none", std::nullopt, -1},
        {"unlisted colour", QStringLiteral("0xff000000"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickerFixture f(c.selected);
        // Guards the loop below, which asks for rows 0 to 7.
        ASSERT_EQ(f.picker.colorItems().size(), 8u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(f.picker.showsCheckmark(i), i == c.checkedRow) << i;
    }
}

TEST(ColorPicker, PressingAnOptionSubmitsItsTextAndStaysOpen)
{
    PickerFixture f(std::nullopt);
    QTest::mouseClick(f.picker.colorItems()[2], Qt::LeftButton);
    ASSERT_EQ(f.submitted.size(), 1u);
    EXPECT_EQ(f.submitted[0].colorHex, "0x4cffeb3b");
    EXPECT_FALSE(f.submitted[0].isCustom);
    // Submitting does not close the picker by itself.
    EXPECT_TRUE(f.picker.isVisible());
}

TEST(ColorPicker, CustomColourFixesHexAndOpacityAndKeepsCase)
{
    struct Case {
        const char* name;
        QString hex;
        QString opacity;
        QString expected;
    };
    // The opacity becomes the alpha byte: 5 percent of 255 is 12.75, so 0d. The two halves go
    // different ways: 30 percent is 76.5 and gives 4d, 50 percent is 127.5 and gives 7f. An
    // opacity that is not a whole number from 0 to 100 counts as 100. Because 30 gives 4d,
    // retyping the values of a listed option, whose alpha is 4c, does not give that option's text.
    const Case cases[] = {
        {"defaults", "FFFFFF", "100", "0xffFFFFFF"},
        {"half", "ff0000", "50", "0x7fff0000"},
        {"thirty rounds up to 4d", "00ff00", "30", "0x4d00ff00"},
        {"single digit", "ff0000", "5", "0x0dff0000"},
        {"zero", "ff0000", "0", "0x00ff0000"},
        {"long hex is cut to six", "12345678", "100", "0xff123456"},
        {"non-hex gives white", "xyz", "100", "0xffFFFFFF"},
        {"empty fields", "", "", "0xffFFFFFF"},
        {"case kept", "AbCdEf", "100", "0xffAbCdEf"},
        {"opacity not a number", "ff0000", "abc", "0xffff0000"},
        {"opacity above 100", "ff0000", "150", "0xffff0000"},
        {"opacity with trailing text", "ff0000", "5a", "0xffff0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Return must submit from either field. Each round uses a new picker, so that exactly one
        // submission can be expected.
        for (const bool inOpacityField : {false, true}) {
            PickerFixture f(std::nullopt);
            auto* item = f.picker.customColorItem();
            // The first button inside the item is the one that expands it.
            QTest::mouseClick(item->findChildren<QAbstractButton*>().front(), Qt::LeftButton);
            EXPECT_TRUE(item->isExpanded());
            EXPECT_TRUE(f.picker.hexController()->isVisible());
            EXPECT_TRUE(f.picker.opacityController()->isVisible());
            f.picker.hexController()->setText(c.hex);
            f.picker.opacityController()->setText(c.opacity);
            QLineEdit* field =
                inOpacityField ? f.picker.opacityController() : f.picker.hexController();
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_EQ(f.submitted.size(), 1u);
            EXPECT_EQ(f.submitted[0].colorHex, c.expected);
            EXPECT_TRUE(f.submitted[0].isCustom);
        }
    }
}

TEST(ColorPicker, HeaderSwatchFollowsTheFields)
{
    PickerFixture f(std::nullopt);
    auto* item = f.picker.customColorItem();
    EXPECT_EQ(item->previewColor(), QColor(Qt::white));
    // Setting the texts is enough to update the swatch; Return is not needed.
    f.picker.hexController()->setText(QStringLiteral("ff0000"));
    f.picker.opacityController()->setText(QStringLiteral("50"));
    EXPECT_EQ(item->previewColor(), QColor::fromRgba(0x7fff0000));
    // Too short to be a full colour: read as the number it spells.
    f.picker.hexController()->setText(QStringLiteral("abc"));
    // The alpha 7f is put before the three digits as they stand. The number 0x7fabc is 0x0007fabc
    // in full, so its alpha byte is 0 and the swatch colour is transparent.
    EXPECT_EQ(item->colorHex(), "0x7fabc");
    EXPECT_EQ(item->previewColor(), QColor::fromRgba(0x7fabc));
}

TEST(ColorPicker, ScreenshotsInBothThemes)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Without animations the picture can be taken right after a flush.
    OverlayHost::setAnimationsEnabled(false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::EditorFixture f({test::block("paragraph", QStringLiteral("Some text to colour"))},
                              dark, 420);
        // Popups are built unparented: the theme reaches them through the application palette.
        const QPalette previous = QApplication::palette();
        QApplication::setPalette(test::themePalette(dark));
        // Runs on an early return from a failed ASSERT too. The entry is declared later and so is
        // destroyed first, while the theme palette is still set.
        auto restore = qScopeGuard([&] { QApplication::setPalette(previous); });
        f.editor->resize(420, 420);
        // The entry builds its content through this function, which is why the cast of content()
        // to ColorPicker below holds. The submit callback is left empty, as nothing is chosen
        // here.
        FullScreenOverlayEntry entry(OverlayPosition{40.0, {}, 40.0, {}}, [] {
            auto* picker =
                new ColorPicker(QStringLiteral("Highlight Color"), QStringLiteral("0x4c2196f3"),
                                generateHighlightColorOptions(), {});
            return picker;
        });
        ASSERT_TRUE(entry.build(f.editor.get()));
        f.flush();
        auto* shown = static_cast<ColorPicker*>(entry.content());
        QTest::mouseClick(shown->customColorItem()->findChildren<QAbstractButton*>().front(),
                          Qt::LeftButton);
        f.flush();
        // Expanded, the entry grows to show both fields.
        EXPECT_EQ(shown->hexController()->height(), 32);
        // More than 100 px: the two fields of 32 and another 36.
        EXPECT_GT(shown->customColorItem()->height(), 36 + 2 * 32);
        const QImage image = f.editor->grab().toImage();
        EXPECT_TRUE(image.save(dir + (dark ? QStringLiteral("/color_picker_dark.png")
                                           : QStringLiteral("/color_picker_light.png"))));
        // The panel takes the theme's card colour.
        const QPoint inside = entry.content()->mapTo(f.editor.get(), QPoint(150, 3));
        // The point lies 3 px below the panel's top edge, mapped to the editor because the picture
        // was taken of the editor.
        EXPECT_EQ(image.pixelColor(inside), test::themePalette(dark).color(QPalette::Base));
    }
}
