#pragma once

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace scrivlet {

// A range of UTF-16 offsets; (-1, -1) is the empty range (nothing composed).
struct TextRange {
    int start = -1;
    int end = -1;
    [[nodiscard]] static TextRange empty() { return {}; }
    [[nodiscard]] bool isValid() const { return start >= 0 && end >= 0; }
    [[nodiscard]] bool isCollapsed() const { return start == end; }
    bool operator==(const TextRange&) const = default;
    [[nodiscard]] QString toString() const;
};

struct TextSelection {
    int baseOffset = -1;
    int extentOffset = -1;
    [[nodiscard]] static TextSelection collapsed(int offset) { return {offset, offset}; }
    [[nodiscard]] int start() const { return qMin(baseOffset, extentOffset); }
    [[nodiscard]] int end() const { return qMax(baseOffset, extentOffset); }
    [[nodiscard]] bool isCollapsed() const { return baseOffset == extentOffset; }
    bool operator==(const TextSelection&) const = default;
    [[nodiscard]] QString toString() const;
};

// What the platform's text input holds: a text, its selection and its composing range.
struct TextEditingValue {
    QString text;
    TextSelection selection;
    TextRange composing;
    bool operator==(const TextEditingValue&) const = default;
    [[nodiscard]] QString toString() const;
};

// The four kinds of change between two editing values.
struct TextEditingDeltaInsertion {
    QString oldText;
    QString textInserted;
    int insertionOffset = 0;
    TextSelection selection;
    TextRange composing;
    bool operator==(const TextEditingDeltaInsertion&) const = default;
};
struct TextEditingDeltaDeletion {
    QString oldText;
    TextRange deletedRange;
    TextSelection selection;
    TextRange composing;
    bool operator==(const TextEditingDeltaDeletion&) const = default;
};
struct TextEditingDeltaReplacement {
    QString oldText;
    QString replacementText;
    TextRange replacedRange;
    TextSelection selection;
    TextRange composing;
    bool operator==(const TextEditingDeltaReplacement&) const = default;
};
struct TextEditingDeltaNonTextUpdate {
    QString oldText;
    TextSelection selection;
    TextRange composing;
    bool operator==(const TextEditingDeltaNonTextUpdate&) const = default;
};
using TextEditingDelta = std::variant<TextEditingDeltaInsertion, TextEditingDeltaDeletion,
                                      TextEditingDeltaReplacement, TextEditingDeltaNonTextUpdate>;

[[nodiscard]] QString toString(const TextEditingDelta& delta);

// The change between two texts: at `start`, `deleted` became `inserted`.
struct Diff {
    int start = 0;
    QString deleted;
    QString inserted;
    bool operator==(const Diff&) const = default;
    [[nodiscard]] QString toString() const;
};

[[nodiscard]] Diff getDiff(const QString& oldText, const QString& newText, int cursorPosition);
// Exactly one change from `oldValue` to `newValue` (a non-text update without an old value).
[[nodiscard]] std::vector<TextEditingDelta>
getTextEditingDeltas(const std::optional<TextEditingValue>& oldValue,
                     const TextEditingValue& newValue);

// The selection and composing range of `value` in platform form, as toPlatformForm gives them.
struct PlatformOffsets {
    TextSelection selection;
    TextRange composing;
};
[[nodiscard]] PlatformOffsets toPlatformOffsets(const TextEditingValue& value);

// The platform sees one leading space more than the document, every offset one higher.
[[nodiscard]] TextEditingValue toPlatformForm(const TextEditingValue& value);
[[nodiscard]] TextEditingValue fromPlatformForm(const TextEditingValue& value);
// `documentOldText`, when given, is the delta's old text in document form, already at hand: it
// is taken instead of a copy of the old text without its leading space.
[[nodiscard]] TextEditingDelta toDocumentForm(const TextEditingDelta& delta,
                                              const QString* documentOldText = nullptr);

} // namespace scrivlet
