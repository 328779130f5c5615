#pragma once

#include "scrivlet/core/attributes.h"

#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace scrivlet {

// Inserts `text` (length in UTF-16 code units).
struct TextInsert {
    QString text;
    std::optional<Attributes> attributes;
    [[nodiscard]] qint64 length() const { return text.size(); }
};

// Keeps `length` units, applying `attributes` to them when composed.
struct TextRetain {
    qint64 length = 0;
    std::optional<Attributes> attributes;
};

// Removes `length` units.
struct TextDelete {
    qint64 length = 0;
};

using TextOperation = std::variant<TextInsert, TextRetain, TextDelete>;

[[nodiscard]] qint64 textOperationLength(const TextOperation& op);
// None for a delete.
[[nodiscard]] std::optional<Attributes> textOperationAttributes(const TextOperation& op);
[[nodiscard]] bool textOperationEquals(const TextOperation& a, const TextOperation& b);
[[nodiscard]] Json textOperationToJson(const TextOperation& op);

// Rich text, or a change to it: an ordered list of text operations. All offsets and lengths are
// UTF-16 code units. A block's text is a delta of inserts only.
class Delta
{
public:
    static constexpr qint64 infiniteLength = 9007199254740991LL; // 2^53 - 1

    Delta() = default;
    // Used as given, without merging.
    explicit Delta(std::vector<TextOperation> operations);

    [[nodiscard]] const std::vector<TextOperation>& operations() const { return m_operations; }
    [[nodiscard]] auto begin() const { return m_operations.begin(); }
    [[nodiscard]] auto end() const { return m_operations.end(); }
    [[nodiscard]] bool isEmpty() const { return m_operations.empty(); }

    void insert(const QString& text, std::optional<Attributes> attributes = std::nullopt);
    void retain(qint64 length, std::optional<Attributes> attributes = std::nullopt);
    // Appends a delete of `length` characters.
    void remove(qint64 length);
    // Appends with the merge rules (equal neighbours merge in place).
    void add(TextOperation op);
    void addAll(const Delta& other);

    [[nodiscard]] Delta compose(const Delta& other) const;
    [[nodiscard]] Delta slice(qint64 start, std::optional<qint64> end = std::nullopt) const;
    // Removes a trailing retain without attributes.
    void chop();
    // The operations of both, without merging.
    Delta operator+(const Delta& other) const;

    [[nodiscard]] qint64 length() const;
    [[nodiscard]] const QString& toPlainText() const;

    [[nodiscard]] Json toJson() const;
    // Skips what does not fit; throws TypeError only for a non-object "attributes".
    [[nodiscard]] static Delta fromJson(const Json& array);
    // Whether fromJson reads `array` without a type error; builds nothing.
    [[nodiscard]] static bool isReadable(const Json& array);
    // Calls `text` with the UTF-8 text of each insert that fromJson reads from `array`, in
    // order, without building the delta; not at all when fromJson would fail. The texts joined
    // are the plain text of that delta.
    static void forEachInsertText(const Json& array,
                                  const std::function<void(const std::string&)>& text);

    // Caret steps by extended grapheme cluster.
    [[nodiscard]] int nextRunePosition(int offset) const;
    [[nodiscard]] int prevRunePosition(int offset) const;
    // The attributes text typed at `offset` takes (through `scrivletEditorSliceAttributes`).
    [[nodiscard]] std::optional<Attributes> sliceAttributes(int offset) const;

    bool operator==(const Delta& other) const;

private:
    std::vector<TextOperation> m_operations;
    mutable std::optional<QString> m_plainText;
};

using SliceAttributesFunction = std::function<std::optional<Attributes>(const Delta&, int)>;

// The replaceable rule behind `Delta::sliceAttributes`; empty means "none".
extern SliceAttributesFunction scrivletEditorSliceAttributes;
[[nodiscard]] std::optional<Attributes> defaultScrivletEditorSliceAttributes(const Delta& delta,
                                                                             int offset);

} // namespace scrivlet
