/*
 * Supplies the English wording of the editor's interface. Callers obtain the shared object from
 * ScrivletEditorL10n::current() and ask it for a text; the accessor hands its own name and a
 * built-in English string to message(), which returns that string. No state is kept between calls,
 * so the order in which texts are read does not matter. A new text needs a declaration in the
 * header and an accessor here that follows the same pattern.
 */
#include "l10n/scrivlet_editor_localizations.h"

namespace scrivlet {

// The first parameter is unnamed because the body does not read it, so a mistyped key has no
// visible effect today and the compiler does not report it. Keep key and method name identical.
// Returning the default copies a QString, which is implicitly shared, so the characters are not
// duplicated.
QString ScrivletEditorLocalizations::message(const char*, const QString& defaultText)
{
    // A host catalogue would be consulted here by name; none exists, so the default stands.
    return defaultText;
}

const ScrivletEditorLocalizations& ScrivletEditorL10n::current()
{
    // The local static is built on the first call, and C++ guarantees this happens once even when
    // several threads arrive together. It has no initialiser, which a const object allows here
    // because the class has no data members; adding one without a default value would stop this
    // line compiling.
    static const ScrivletEditorLocalizations instance;
    return instance;
}

QString ScrivletEditorLocalizations::text() const
{
    // QStringLiteral builds the string data at compile time, so asking for a text on each repaint
    // does not convert or allocate characters.
    return message("text", QStringLiteral("Text"));
}

QString ScrivletEditorLocalizations::heading1() const
{
    return message("heading1", QStringLiteral("H1"));
}

QString ScrivletEditorLocalizations::heading2() const
{
    return message("heading2", QStringLiteral("H2"));
}

QString ScrivletEditorLocalizations::heading3() const
{
    return message("heading3", QStringLiteral("H3"));
}

QString ScrivletEditorLocalizations::image() const
{
    return message("image", QStringLiteral("Image"));
}

QString ScrivletEditorLocalizations::bulletedList() const
{
    return message("bulletedList", QStringLiteral("Bulleted List"));
}

QString ScrivletEditorLocalizations::numberedList() const
{
    return message("numberedList", QStringLiteral("Numbered List"));
}

QString ScrivletEditorLocalizations::checkbox() const
{
    return message("checkbox", QStringLiteral("Checkbox"));
}

QString ScrivletEditorLocalizations::quote() const
{
    return message("quote", QStringLiteral("Quote"));
}

QString ScrivletEditorLocalizations::divider() const
{
    return message("divider", QStringLiteral("Divider"));
}

QString ScrivletEditorLocalizations::table() const
{
    return message("table", QStringLiteral("Table"));
}

QString ScrivletEditorLocalizations::slashPlaceHolder() const
{
    return message("slashPlaceHolder",
                   QStringLiteral("Enter a / to insert a block, or start typing"));
}

QString ScrivletEditorLocalizations::listItemPlaceholder() const
{
    return message("listItemPlaceholder", QStringLiteral("List item"));
}

QString ScrivletEditorLocalizations::toDoPlaceholder() const
{
    return message("toDoPlaceholder", QStringLiteral("To-do"));
}

QString ScrivletEditorLocalizations::uploadImage() const
{
    return message("uploadImage", QStringLiteral("Upload"));
}

QString ScrivletEditorLocalizations::urlHint() const
{
    return message("urlHint", QStringLiteral("URL"));
}

QString ScrivletEditorLocalizations::chooseImage() const
{
    return message("chooseImage", QStringLiteral("Choose an image"));
}

QString ScrivletEditorLocalizations::loading() const
{
    return message("loading", QStringLiteral("Loading"));
}

QString ScrivletEditorLocalizations::imageLoadFailed() const
{
    return message("imageLoadFailed", QStringLiteral("Could not load the image"));
}

QString ScrivletEditorLocalizations::incorrectLink() const
{
    return message("incorrectLink", QStringLiteral("Incorrect Link"));
}

QString ScrivletEditorLocalizations::addYourLink() const
{
    return message("addYourLink", QStringLiteral("Add your link"));
}

QString ScrivletEditorLocalizations::openLink() const
{
    return message("openLink", QStringLiteral("Open link"));
}

QString ScrivletEditorLocalizations::copyLink() const
{
    return message("copyLink", QStringLiteral("Copy link"));
}

QString ScrivletEditorLocalizations::removeLink() const
{
    return message("removeLink", QStringLiteral("Remove link"));
}

QString ScrivletEditorLocalizations::colAddBefore() const
{
    return message("colAddBefore", QStringLiteral("Add before"));
}

QString ScrivletEditorLocalizations::colAddAfter() const
{
    return message("colAddAfter", QStringLiteral("Add after"));
}

QString ScrivletEditorLocalizations::colRemove() const
{
    // Shares its first word with removeLink but has its own key, so the two can be worded
    // independently.
    return message("colRemove", QStringLiteral("Remove"));
}

QString ScrivletEditorLocalizations::colDuplicate() const
{
    return message("colDuplicate", QStringLiteral("Duplicate"));
}

QString ScrivletEditorLocalizations::backgroundColor() const
{
    return message("backgroundColor", QStringLiteral("Background Color"));
}

QString ScrivletEditorLocalizations::colClear() const
{
    return message("colClear", QStringLiteral("Clear Content"));
}

QString ScrivletEditorLocalizations::highlightColor() const
{
    return message("highlightColor", QStringLiteral("Highlight Color"));
}

QString ScrivletEditorLocalizations::clearHighlightColor() const
{
    return message("clearHighlightColor", QStringLiteral("Clear highlight color"));
}

QString ScrivletEditorLocalizations::backgroundColorGray() const
{
    // This and the seven background names after it label the rows that
    // generateHighlightColorOptions() builds. A row also uses the name as its accessible name, so
    // the wording has to make sense when read aloud without the swatch.
    return message("backgroundColorGray", QStringLiteral("Gray background"));
}

QString ScrivletEditorLocalizations::backgroundColorBrown() const
{
    return message("backgroundColorBrown", QStringLiteral("Brown background"));
}

QString ScrivletEditorLocalizations::backgroundColorYellow() const
{
    return message("backgroundColorYellow", QStringLiteral("Yellow background"));
}

QString ScrivletEditorLocalizations::backgroundColorGreen() const
{
    return message("backgroundColorGreen", QStringLiteral("Green background"));
}

QString ScrivletEditorLocalizations::backgroundColorBlue() const
{
    return message("backgroundColorBlue", QStringLiteral("Blue background"));
}

QString ScrivletEditorLocalizations::backgroundColorPurple() const
{
    return message("backgroundColorPurple", QStringLiteral("Purple background"));
}

QString ScrivletEditorLocalizations::backgroundColorPink() const
{
    return message("backgroundColorPink", QStringLiteral("Pink background"));
}

QString ScrivletEditorLocalizations::backgroundColorRed() const
{
    return message("backgroundColorRed", QStringLiteral("Red background"));
}

QString ScrivletEditorLocalizations::customColor() const
{
    // The custom entry's header draws this on one line without the fade that option rows have, so
    // the wording should stay short.
    return message("customColor", QStringLiteral("Custom color"));
}

QString ScrivletEditorLocalizations::hexValue() const
{
    // Serves as both the caption above the hex field and the field's accessible name.
    return message("hexValue", QStringLiteral("Hex value"));
}

QString ScrivletEditorLocalizations::opacity() const
{
    // The field under this caption takes a whole percentage from 0 to 100, not a fraction or an
    // alpha byte.
    return message("opacity", QStringLiteral("Opacity"));
}

} // namespace scrivlet
