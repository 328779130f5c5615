/*
 * Declares the read-only source of the editor's interface texts and the single access point to it.
 * Code calls ScrivletEditorL10n::current() and then one accessor, which goes through the private
 * message() helper to obtain its wording.
 */
#pragma once

#include <QString>

namespace scrivlet {

// Every user-visible editor text, looked up by message name with its English default. No
// catalogue is loaded, so each property returns its default.
class ScrivletEditorLocalizations
{
public:
    // The accessors return by value, so a caller may keep the result without depending on the
    // shared object. There is no change signal: a widget that stores a text at construction keeps
    // that wording.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString heading1() const;
    [[nodiscard]] QString heading2() const;
    [[nodiscard]] QString heading3() const;
    [[nodiscard]] QString image() const;
    [[nodiscard]] QString bulletedList() const;
    [[nodiscard]] QString numberedList() const;
    [[nodiscard]] QString checkbox() const;
    [[nodiscard]] QString quote() const;
    [[nodiscard]] QString divider() const;
    [[nodiscard]] QString table() const;
    [[nodiscard]] QString slashPlaceHolder() const;
    [[nodiscard]] QString listItemPlaceholder() const;
    [[nodiscard]] QString toDoPlaceholder() const;
    [[nodiscard]] QString uploadImage() const;
    [[nodiscard]] QString urlHint() const;
    [[nodiscard]] QString chooseImage() const;
    [[nodiscard]] QString loading() const;
    [[nodiscard]] QString imageLoadFailed() const;
    [[nodiscard]] QString incorrectLink() const;
    [[nodiscard]] QString addYourLink() const;
    [[nodiscard]] QString openLink() const;
    [[nodiscard]] QString copyLink() const;
    [[nodiscard]] QString removeLink() const;
    [[nodiscard]] QString colAddBefore() const;
    [[nodiscard]] QString colAddAfter() const;
    [[nodiscard]] QString colRemove() const;
    [[nodiscard]] QString colDuplicate() const;
    [[nodiscard]] QString backgroundColor() const;
    [[nodiscard]] QString colClear() const;
    [[nodiscard]] QString highlightColor() const;
    [[nodiscard]] QString clearHighlightColor() const;
    [[nodiscard]] QString backgroundColorGray() const;
    [[nodiscard]] QString backgroundColorBrown() const;
    [[nodiscard]] QString backgroundColorYellow() const;
    [[nodiscard]] QString backgroundColorGreen() const;
    [[nodiscard]] QString backgroundColorBlue() const;
    [[nodiscard]] QString backgroundColorPurple() const;
    [[nodiscard]] QString backgroundColorPink() const;
    [[nodiscard]] QString backgroundColorRed() const;
    [[nodiscard]] QString customColor() const;
    [[nodiscard]] QString hexValue() const;
    [[nodiscard]] QString opacity() const;

private:
    // Static because the result depends on the arguments alone. The default is mandatory, so a
    // text without a translation still has wording to show.
    [[nodiscard]] static QString message(const char* name, const QString& defaultText);
};

// The one localisation object all editor code reads through.
struct ScrivletEditorL10n {
    // Returns a reference to the same object on each call. It has static storage duration, so
    // callers do not own it and must not delete it.
    [[nodiscard]] static const ScrivletEditorLocalizations& current();
};

} // namespace scrivlet
