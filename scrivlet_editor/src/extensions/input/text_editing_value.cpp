#include "extensions/input/text_editing_value.h"

#include "infra/pure/text_compare.h"

#include <algorithm>

namespace scrivlet {

namespace {

// Clamps at 0, so a platform caret before the leading space (0) and one just after it (1) both
// become document offset 0.
TextSelection selectionDown(const TextSelection& s)
{
    return {std::max(0, s.baseOffset - 1), std::max(0, s.extentOffset - 1)};
}

TextRange rangeDown(const TextRange& r)
{
    // An unset range must stay (-1, -1): clamping it would give (0, 0), which isValid() accepts as
    // a real composition.
    if (r.start < 0 || r.end < 0)
        return r;
    return {std::max(0, r.start - 1), std::max(0, r.end - 1)};
}

QString textDown(const QString& text)
{
    return text.isEmpty() ? text : text.mid(1);
}

} // namespace

QString TextRange::toString() const
{
    return QStringLiteral("TextRange(start: %1, end: %2)").arg(start).arg(end);
}

QString TextSelection::toString() const
{
    return QStringLiteral("TextSelection(baseOffset: %1, extentOffset: %2)")
        .arg(baseOffset)
        .arg(extentOffset);
}

QString TextEditingValue::toString() const
{
    return QStringLiteral("TextEditingValue(text: \u2524") + text + QStringLiteral("\u251C, ") +
           selection.toString() + QStringLiteral(", composing: ") + composing.toString() +
           QLatin1Char(')');
}

QString toString(const TextEditingDelta& delta)
{
    return std::visit(
        [](const auto& d) -> QString {
            using T = std::decay_t<decltype(d)>;
            // Shared ending of the four forms, closing bracket included; the non-text form has no
            // field before it and cuts the leading ", " off with mid(2).
            const QString tail = QStringLiteral(", ") + d.selection.toString() +
                                 QStringLiteral(", composing: ") + d.composing.toString() +
                                 QLatin1Char(')');
            if constexpr (std::is_same_v<T, TextEditingDeltaInsertion>)
                return QStringLiteral("TextEditingDeltaInsertion(inserted: \"") + d.textInserted +
                       QStringLiteral("\", at: ") + QString::number(d.insertionOffset) + tail;
            else if constexpr (std::is_same_v<T, TextEditingDeltaDeletion>)
                return QStringLiteral("TextEditingDeltaDeletion(range: ") +
                       d.deletedRange.toString() + tail;
            else if constexpr (std::is_same_v<T, TextEditingDeltaReplacement>)
                return QStringLiteral("TextEditingDeltaReplacement(replacement: \"") +
                       d.replacementText + QStringLiteral("\", range: ") +
                       d.replacedRange.toString() + tail;
            else
                return QStringLiteral("TextEditingDeltaNonTextUpdate(") + tail.mid(2);
        },
        delta);
}

QString Diff::toString() const
{
    return QStringLiteral("Diff[") + QString::number(start) + QStringLiteral(", \"") + deleted +
           QStringLiteral("\", \"") + inserted + QStringLiteral("\"]");
}

// The caret settles what the texts alone leave open. "aab" to "aaab" could be an "a" put in at
// several places: with the caret at 3 the result is an insertion at 2, with the caret at 1 an
// insertion at 0.
Diff getDiff(const QString& oldText, const QString& newText, int cursorPosition)
{
    const int m = int(oldText.size());
    const int n = int(newText.size());
    const int d = n - m;
    const int c = cursorPosition;
    // The text after the caret is taken as untouched, so c - d is the caret's place in the old
    // text and the common tail may not reach further left.
    const int limit = std::max(0, c - d);
    // The end moves back over the common tail (down to the limit), the start forward over the
    // common head (up to the caret less what was inserted); both compared in blocks, as a key in
    // a long block compares its whole text.
    // The common head, measured once: it also tells whether the new text starts with the old.
    const int head = int(commonPrefixLength(oldText, newText));
    int end = m;
    if (head < m)
        end = m - int(commonSuffixLength(oldText, newText, m - limit));
    // After growth the caret stands behind the inserted text, so the start is held to c - d;
    // otherwise it may reach c. "aaa" to "aa" with the caret at 1 gives limit 2, end 2 and start
    // 1: one "a" deleted at 1.
    const int startLimit = c - std::max(0, d);
    const int start = std::max(0, std::min(head, startLimit));
    QString deleted = start < end ? oldText.mid(start, end - start) : QString();
    const int insertedEnd = end + d;
    QString inserted = insertedEnd > start ? newText.mid(start, insertedEnd - start) : QString();
    // Strips a head both pieces still share because the caret held the start back. "abc" to "abd"
    // with caret -1 starts at 0 with the whole texts; k = 2 leaves "c" and "d" at 2.
    int k = 0;
    while (k < deleted.size() && k < inserted.size() && deleted[k] == inserted[k])
        ++k;
    if (k > 0) {
        deleted = deleted.mid(k);
        inserted = inserted.mid(k);
    }
    return {start + k, deleted, inserted};
}

std::vector<TextEditingDelta> getTextEditingDeltas(const std::optional<TextEditingValue>& oldValue,
                                                   const TextEditingValue& newValue)
{
    if (!oldValue)
        return {
            TextEditingDeltaNonTextUpdate{newValue.text, newValue.selection, newValue.composing}};
    const Diff diff = getDiff(oldValue->text, newValue.text, newValue.selection.extentOffset);
    const TextRange range{diff.start, diff.start + int(diff.deleted.size())};
    if (!diff.inserted.isEmpty() && diff.deleted.isEmpty())
        return {TextEditingDeltaInsertion{oldValue->text, diff.inserted, diff.start,
                                          newValue.selection, newValue.composing}};
    if (diff.inserted.isEmpty() && !diff.deleted.isEmpty())
        return {TextEditingDeltaDeletion{oldValue->text, range, newValue.selection,
                                         newValue.composing}};
    // A pure insertion has returned above, so both pieces are filled here: " teh" to " the" with
    // the caret at 4 replaces (2, 4) by "he".
    if (!diff.inserted.isEmpty())
        return {TextEditingDeltaReplacement{oldValue->text, diff.inserted, range,
                                            newValue.selection, newValue.composing}};
    return {TextEditingDeltaNonTextUpdate{newValue.text, newValue.selection, newValue.composing}};
}

PlatformOffsets toPlatformOffsets(const TextEditingValue& value)
{
    PlatformOffsets result;
    result.selection = {std::max(0, value.selection.baseOffset + 1),
                        std::max(0, value.selection.extentOffset + 1)};
    result.composing = value.composing;
    if (value.composing.start >= 0 && value.composing.end >= 0)
        result.composing = {value.composing.start + 1, value.composing.end + 1};
    // Counts the leading space. A composing range past the end is dropped whole, not cut: "abc"
    // has length 4, so (2, 5) becomes (3, 6) and then the empty range.
    const int length = int(value.text.size()) + 1;
    if (result.composing.start > length || result.composing.end > length)
        result.composing = TextRange::empty();
    return result;
}

TextEditingValue toPlatformForm(const TextEditingValue& value)
{
    const PlatformOffsets offsets = toPlatformOffsets(value);
    return {QLatin1Char(' ') + value.text, offsets.selection, offsets.composing};
}

TextEditingValue fromPlatformForm(const TextEditingValue& value)
{
    return {textDown(value.text), selectionDown(value.selection), rangeDown(value.composing)};
}

TextEditingDelta toDocumentForm(const TextEditingDelta& delta, const QString* documentOldText)
{
    return std::visit(
        [documentOldText](const auto& d) -> TextEditingDelta {
            using T = std::decay_t<decltype(d)>;
            const auto oldText = [&] {
                return documentOldText ? *documentOldText : textDown(d.oldText);
            };
            if constexpr (std::is_same_v<T, TextEditingDeltaInsertion>) {
                // An insertion whose old text lacks the leading space is passed on unshifted, as
                // already being in document form.
                if (!d.oldText.startsWith(QLatin1Char(' ')))
                    return d;
                return TextEditingDeltaInsertion{oldText(), d.textInserted, d.insertionOffset - 1,
                                                 selectionDown(d.selection),
                                                 rangeDown(d.composing)};
            } else if constexpr (std::is_same_v<T, TextEditingDeltaDeletion>) {
                // Deleting just the leading space, (0, 1), clamps to (0, 0); without a
                // composition, onDelete handles that collapsed range as a command instead of a
                // text deletion.
                return TextEditingDeltaDeletion{oldText(), rangeDown(d.deletedRange),
                                                selectionDown(d.selection), rangeDown(d.composing)};
            } else if constexpr (std::is_same_v<T, TextEditingDeltaReplacement>) {
                return TextEditingDeltaReplacement{
                    oldText(), d.replacementText, rangeDown(d.replacedRange),
                    selectionDown(d.selection), rangeDown(d.composing)};
            } else {
                return TextEditingDeltaNonTextUpdate{oldText(), selectionDown(d.selection),
                                                     rangeDown(d.composing)};
            }
        },
        delta);
}

} // namespace scrivlet
