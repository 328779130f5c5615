/*
 * Pins the English text of the editor's labels and placeholders, so that a changed or swapped
 * string is noticed. The texts are read through the object that current() returns, gathered in one
 * table and compared in a single loop. A text added to the localizations needs a row here to be
 * covered.
 */
#include "l10n/scrivlet_editor_localizations.h"

#include <gtest/gtest.h>

using namespace scrivlet;

// Reads every listed text while the table is being built, then compares them one after another.
// Since the checks are EXPECT and not ASSERT, one wrong text does not hide the others.
TEST(ScrivletEditorL10nTest, EveryTextIsItsEnglishDefault)
{
    // Kept as a reference, not a copy, because the last check compares addresses.
    const auto& l = ScrivletEditorL10n::current();
    struct Case {
        // Names the getter in a failure message; without it, a mismatch in the loop would not show
        // which row it came from.
        const char* name;
        QString actual;
        const char* expected;
    };
    const Case cases[] = {
        {"text", l.text(), "Text"},
        {"heading1", l.heading1(), "H1"},
        {"heading2", l.heading2(), "H2"},
        {"heading3", l.heading3(), "H3"},
        {"image", l.image(), "Image"},
        {"bulletedList", l.bulletedList(), "Bulleted List"},
        {"numberedList", l.numberedList(), "Numbered List"},
        {"checkbox", l.checkbox(), "Checkbox"},
        {"quote", l.quote(), "Quote"},
        {"divider", l.divider(), "Divider"},
        {"table", l.table(), "Table"},
        {"slashPlaceHolder", l.slashPlaceHolder(), "Enter a / to insert a block, or start typing"},
        {"listItemPlaceholder", l.listItemPlaceholder(), "List item"},
        {"toDoPlaceholder", l.toDoPlaceholder(), "To-do"},
        {"uploadImage", l.uploadImage(), "Upload"},
        {"urlHint", l.urlHint(), "URL"},
        {"chooseImage", l.chooseImage(), "Choose an image"},
        {"loading", l.loading(), "Loading"},
        {"imageLoadFailed", l.imageLoadFailed(), "Could not load the image"},
        {"incorrectLink", l.incorrectLink(), "Incorrect Link"},
        {"addYourLink", l.addYourLink(), "Add your link"},
        {"openLink", l.openLink(), "Open link"},
        {"copyLink", l.copyLink(), "Copy link"},
        {"removeLink", l.removeLink(), "Remove link"},
        {"colAddBefore", l.colAddBefore(), "Add before"},
        {"colAddAfter", l.colAddAfter(), "Add after"},
        {"colRemove", l.colRemove(), "Remove"},
        {"colDuplicate", l.colDuplicate(), "Duplicate"},
        {"backgroundColor", l.backgroundColor(), "Background Color"},
        {"colClear", l.colClear(), "Clear Content"},
        {"highlightColor", l.highlightColor(), "Highlight Color"},
        {"clearHighlightColor", l.clearHighlightColor(), "Clear highlight color"},
        {"backgroundColorGray", l.backgroundColorGray(), "Gray background"},
        {"backgroundColorBrown", l.backgroundColorBrown(), "Brown background"},
        {"backgroundColorYellow", l.backgroundColorYellow(), "Yellow background"},
        {"backgroundColorGreen", l.backgroundColorGreen(), "Green background"},
        {"backgroundColorBlue", l.backgroundColorBlue(), "Blue background"},
        {"backgroundColorPurple", l.backgroundColorPurple(), "Purple background"},
        {"backgroundColorPink", l.backgroundColorPink(), "Pink background"},
        {"backgroundColorRed", l.backgroundColorRed(), "Red background"},
        {"customColor", l.customColor(), "Custom color"},
        {"hexValue", l.hexValue(), "Hex value"},
        {"opacity", l.opacity(), "Opacity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is decoded as UTF-8, so a row may also hold characters outside ASCII.
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
    // With no change of language in between, current() must give back the same object, so callers
    // can hold on to the reference.
    EXPECT_EQ(&ScrivletEditorL10n::current(), &l);
}
