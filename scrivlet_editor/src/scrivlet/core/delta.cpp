/*
 * Implements rich text and its edits as one list of inserts, retains and deletes. Lists built step
 * by step go through add, which merges neighbours, while the constructor, operator+ and fromJson
 * keep the operations as given. compose and slice read their sources through OpIterator, which can
 * cut an operation in the middle, and gather the pieces in a new delta. Lengths and offsets of
 * text count QString's UTF-16 units. The plain text is cached until add or chop changes the list,
 * and the rune helpers work on it.
 */
#include "scrivlet/core/delta.h"

#include "scrivlet/core/attribute_numbers.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"
#include "scrivlet/core/type_error.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace scrivlet {

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Walks an operation list, handing out pieces of operations.
class OpIterator
{
public:
    explicit OpIterator(const std::vector<TextOperation>& ops) : m_ops(ops) {}

    [[nodiscard]] bool hasNext() const { return peekLength() < Delta::infiniteLength; }
    [[nodiscard]] const TextOperation* peek() const
    {
        return m_index < m_ops.size() ? &m_ops[m_index] : nullptr;
    }
    [[nodiscard]] qint64 peekLength() const
    {
        const TextOperation* op = peek();
        return op ? textOperationLength(*op) - m_offset : Delta::infiniteLength;
    }
    [[nodiscard]] bool peekIsInsert() const
    {
        const TextOperation* op = peek();
        return op && std::holds_alternative<TextInsert>(*op);
    }
    [[nodiscard]] bool peekIsDelete() const
    {
        const TextOperation* op = peek();
        return op && std::holds_alternative<TextDelete>(*op);
    }
    [[nodiscard]] bool peekIsRetain() const
    {
        const TextOperation* op = peek();
        return !op || std::holds_alternative<TextRetain>(*op);
    }

    // Cuts at most n units off the current operation and never crosses into the next. With "hello"
    // at offset 1, next(2) gives "el" and leaves offset 3. Past the end it yields an endless plain
    // retain, so a shorter change acts as if the rest of the text were kept.
    TextOperation next(qint64 n = Delta::infiniteLength)
    {
        const TextOperation* op = peek();
        if (!op)
            return TextRetain{Delta::infiniteLength, std::nullopt};
        const qint64 offset = m_offset;
        const qint64 remaining = textOperationLength(*op) - offset;
        qint64 taken = n;
        if (n < remaining) {
            m_offset += n;
        } else {
            taken = remaining;
            ++m_index;
            m_offset = 0;
        }
        return std::visit(Overloaded{
                              [&](const TextInsert& i) -> TextOperation {
                                  return TextInsert{i.text.mid(offset, taken), i.attributes};
                              },
                              [&](const TextRetain& r) -> TextOperation {
                                  return TextRetain{taken, r.attributes};
                              },
                              [&](const TextDelete&) -> TextOperation { return TextDelete{taken}; },
                          },
                          *op);
    }

    // Moves past up to `n` units without copying them; returns how many were passed.
    qint64 skip(qint64 n)
    {
        const TextOperation* op = peek();
        if (!op)
            return n;
        const qint64 remaining = textOperationLength(*op) - m_offset;
        if (n < remaining) {
            m_offset += n;
            return n;
        }
        ++m_index;
        m_offset = 0;
        return remaining;
    }

    // Copies what lies ahead and leaves the iterator where it was. Only a half-read operation
    // needs cutting; next does that and moves on, so the position is saved and put back.
    std::vector<TextOperation> rest()
    {
        if (!peek())
            return {};
        if (m_offset == 0)
            return {m_ops.begin() + qsizetype(m_index), m_ops.end()};
        const std::size_t index = m_index;
        const qint64 offset = m_offset;
        std::vector<TextOperation> out;
        out.push_back(next());
        out.insert(out.end(), m_ops.begin() + qsizetype(m_index), m_ops.end());
        m_index = index;
        m_offset = offset;
        return out;
    }

private:
    const std::vector<TextOperation>& m_ops;
    std::size_t m_index = 0;
    qint64 m_offset = 0;
};

bool containsKey(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Asked by both readAttributes and isReadable, so that the throw and the check agree on what is
// malformed: an absent or null entry is fine, any other non-object is not.
bool hasReadableAttributes(const Json& object)
{
    auto it = object.find("attributes");
    return it == object.end() || it->is_null() || it->is_object();
}

std::optional<Attributes> readAttributes(const Json& object)
{
    if (!hasReadableAttributes(object))
        throw TypeError(QStringLiteral("text operation attributes must be an object"));
    auto it = object.find("attributes");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return Attributes::fromJson(*it);
}

// The kind fromJson reads an element as; none for an element it skips.
enum class ElementKind { insert, retain, remove };

// Tests the keys in a fixed order: a text under "insert" wins over "retain", and that over
// "delete". Retain and delete take only integers, so 3.0 is skipped like an unknown element.
// `length` is left untouched for an insert.
std::optional<ElementKind> elementKind(const Json& element, qint64* length)
{
    if (!element.is_object())
        return std::nullopt;
    if (auto ins = element.find("insert"); ins != element.end() && ins->is_string())
        return ElementKind::insert;
    // A length no text can have (negative, or past the infinite length) is dropped like any
    // other element that does not fit.
    if (auto ret = element.find("retain"); ret != element.end() && ret->is_number_integer()) {
        const auto n = wholeNumber(&*ret, qint64(0), Delta::infiniteLength);
        *length = n.value_or(0);
        return n ? std::optional(ElementKind::retain) : std::nullopt;
    }
    if (auto del = element.find("delete"); del != element.end() && del->is_number_integer()) {
        const auto n = wholeNumber(&*del, qint64(0), Delta::infiniteLength);
        *length = n.value_or(0);
        return n ? std::optional(ElementKind::remove) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

qint64 textOperationLength(const TextOperation& op)
{
    return std::visit(Overloaded{
                          [](const TextInsert& i) { return i.length(); },
                          [](const TextRetain& r) { return r.length; },
                          [](const TextDelete& d) { return d.length; },
                      },
                      op);
}

std::optional<Attributes> textOperationAttributes(const TextOperation& op)
{
    if (auto* i = std::get_if<TextInsert>(&op))
        return i->attributes;
    if (auto* r = std::get_if<TextRetain>(&op))
        return r->attributes;
    return std::nullopt;
}

bool textOperationEquals(const TextOperation& a, const TextOperation& b)
{
    if (a.index() != b.index())
        return false;
    if (auto* i = std::get_if<TextInsert>(&a)) {
        const auto& j = std::get<TextInsert>(b);
        return i->text == j.text && attributesEqual(i->attributes, j.attributes);
    }
    if (auto* r = std::get_if<TextRetain>(&a)) {
        const auto& s = std::get<TextRetain>(b);
        return r->length == s.length && attributesEqual(r->attributes, s.attributes);
    }
    return std::get<TextDelete>(a).length == std::get<TextDelete>(b).length;
}

Json textOperationToJson(const TextOperation& op)
{
    // The keys are appended in place, in the stored order: the map needs no look-up.
    Json::object_t entries;
    const auto withAttributes = [&entries](const std::optional<Attributes>& attributes) {
        if (attributes && !attributes->isEmpty())
            entries.emplace_back("attributes", attributes->toJson());
    };
    std::visit(Overloaded{
                   [&](const TextInsert& i) {
                       entries.reserve(i.attributes ? 2 : 1);
                       entries.emplace_back("insert", i.text.toStdString());
                       withAttributes(i.attributes);
                   },
                   [&](const TextRetain& r) {
                       entries.reserve(r.attributes ? 2 : 1);
                       entries.emplace_back("retain", r.length);
                       withAttributes(r.attributes);
                   },
                   [&](const TextDelete& d) { entries.emplace_back("delete", d.length); },
               },
               op);
    return Json(std::move(entries));
}

// Takes the list as it stands, without the merging of add. Joining plain "a" and "b" with
// operator+ thus keeps two inserts where addAll gives one "ab", and operator== tells the two
// apart.
Delta::Delta(std::vector<TextOperation> operations) : m_operations(std::move(operations)) {}

void Delta::insert(const QString& text, std::optional<Attributes> attributes)
{
    add(TextInsert{text, std::move(attributes)});
}

void Delta::retain(qint64 length, std::optional<Attributes> attributes)
{
    add(TextRetain{length, std::move(attributes)});
}

void Delta::remove(qint64 length)
{
    add(TextDelete{length});
}

// Appends while keeping the list compact: an empty operation is dropped, and one of the same kind
// with equal attributes extends the last, so "ab" then "cd" is stored as "abcd".
void Delta::add(TextOperation op)
{
    if (textOperationLength(op) == 0)
        return;
    m_plainText.reset();
    if (m_operations.empty()) {
        m_operations.push_back(std::move(op));
        return;
    }
    TextOperation& last = m_operations.back();
    if (std::holds_alternative<TextDelete>(last) && std::holds_alternative<TextDelete>(op)) {
        std::get<TextDelete>(last).length += std::get<TextDelete>(op).length;
        return;
    }
    if (attributesEqual(textOperationAttributes(last), textOperationAttributes(op))) {
        if (std::holds_alternative<TextInsert>(last) && std::holds_alternative<TextInsert>(op)) {
            std::get<TextInsert>(last).text += std::get<TextInsert>(op).text;
            return;
        }
        // An insert without attributes goes before a delete it follows, which changes nothing in
        // the resulting text: delete 3, insert "x" becomes insert "x", delete 3.
        if (std::holds_alternative<TextDelete>(last) && std::holds_alternative<TextInsert>(op)) {
            // `last` refers into the vector, so it is emptied and refilled before push_back, which
            // may reallocate.
            TextOperation del = std::move(last);
            m_operations.back() = std::move(op);
            m_operations.push_back(std::move(del));
            return;
        }
        if (std::holds_alternative<TextRetain>(last) && std::holds_alternative<TextRetain>(op)) {
            std::get<TextRetain>(last).length += std::get<TextRetain>(op).length;
            return;
        }
    }
    m_operations.push_back(std::move(op));
}

void Delta::addAll(const Delta& other)
{
    for (const auto& op : other.m_operations)
        add(op);
}

// Gives one delta with the effect of this one followed by `other`. The lists are read side by
// side: `a` yields what this delta produces, `b` what the second does to it.
Delta Delta::compose(const Delta& other) const
{
    OpIterator a(m_operations);
    OpIterator b(other.m_operations);
    Delta result;

    // Shortcut for an edit that starts by keeping text: whole inserts inside the first plain
    // retain are copied as they are. With "abc", bold "de" and an edit of retain 4, insert "X",
    // only "abc" fits; 1 of the 4 is left, b moves on by 3, and the loop cuts "de" after the "d".
    if (!other.m_operations.empty()) {
        const auto* first = std::get_if<TextRetain>(&other.m_operations.front());
        if (first && !first->attributes) {
            qint64 firstLeft = first->length;
            while (a.peekIsInsert() && a.peekLength() <= firstLeft) {
                firstLeft -= a.peekLength();
                result.m_operations.push_back(a.next());
            }
            if (first->length - firstLeft > 0)
                b.next(first->length - firstLeft);
        }
    }

    while (a.hasNext() || b.hasNext()) {
        // Text inserted by b uses up nothing of a, and text deleted by a was never seen by b. Both
        // are dealt with first, because the paired step below handles only b's retains and deletes
        // against a's inserts and retains.
        if (b.peekIsInsert()) {
            result.add(b.next());
        } else if (a.peekIsDelete()) {
            result.add(a.next());
        } else {
            // The shorter piece sets the step, and next cuts the longer one to match. An exhausted
            // side counts as infinite, so n then comes from the other.
            const qint64 n = std::min(a.peekLength(), b.peekLength());
            const TextOperation thisOp = a.next(n);
            const TextOperation otherOp = b.next(n);
            const bool aIsRetain = std::holds_alternative<TextRetain>(thisOp);
            // Nulls survive only over a retain, where they still have to clear the key in the text
            // it is applied to; over an insert the key is simply removed. So {bold: null} leaves a
            // bold insert plain but turns a bold retain into {bold: null}.
            auto attrs = composeAttributes(textOperationAttributes(thisOp),
                                           textOperationAttributes(otherOp), aIsRetain);
            if (const auto* br = std::get_if<TextRetain>(&otherOp); br && br->length > 0) {
                // The length is n and not that of b's piece, which is infinite once b has run out.
                TextOperation added =
                    aIsRetain ? TextOperation(TextRetain{n, attrs})
                              : TextOperation(TextInsert{std::get<TextInsert>(thisOp).text, attrs});
                result.add(added);
                // When b is used up, what remains of a can be appended in one go. The comparison
                // holds if the piece was not merged into its predecessor; after a merge the loop
                // carries on piece by piece.
                if (!b.hasNext() && !result.m_operations.empty() &&
                    textOperationEquals(result.m_operations.back(), added)) {
                    auto rest = a.rest();
                    result.m_operations.insert(result.m_operations.end(),
                                               std::make_move_iterator(rest.begin()),
                                               std::make_move_iterator(rest.end()));
                    result.chop();
                    return result;
                }
            } else if (std::holds_alternative<TextDelete>(otherOp) && aIsRetain) {
                // A delete over a retain must still reach the older text. Over an insert neither
                // branch runs and both vanish: "abc" with retain 1, delete 1 becomes "ac".
                result.add(otherOp);
            }
        }
    }
    result.chop();
    return result;
}

// Collects the units in [start, end), or up to the end of the list without `end`. From bold
// "hello" and plain " you", slice(3, 7) skips 3 units, takes "lo" as the rest of the first insert,
// then " y" from the second.
Delta Delta::slice(qint64 start, std::optional<qint64> end) const
{
    Delta result;
    OpIterator it(m_operations);
    qint64 offset = 0;
    while ((!end || offset < *end) && it.peek()) {
        if (offset < start) {
            offset += it.skip(start - offset);
            continue;
        }
        TextOperation op = it.next(end ? *end - offset : infiniteLength);
        offset += textOperationLength(op);
        result.add(std::move(op));
    }
    return result;
}

void Delta::chop()
{
    if (m_operations.empty())
        return;
    const auto* r = std::get_if<TextRetain>(&m_operations.back());
    if (r && (!r->attributes || r->attributes->isEmpty())) {
        m_operations.pop_back();
        m_plainText.reset();
    }
}

Delta Delta::operator+(const Delta& other) const
{
    std::vector<TextOperation> ops = m_operations;
    ops.insert(ops.end(), other.m_operations.begin(), other.m_operations.end());
    return Delta(std::move(ops));
}

qint64 Delta::length() const
{
    qint64 n = 0;
    for (const auto& op : m_operations)
        n += textOperationLength(op);
    return n;
}

// The reference points to the cached text and is good only until add or chop resets it. Retains
// and deletes add nothing to the text.
const QString& Delta::toPlainText() const
{
    if (!m_plainText) {
        QString text;
        for (const auto& op : m_operations) {
            if (const auto* i = std::get_if<TextInsert>(&op))
                text += i->text;
        }
        m_plainText = std::move(text);
    }
    return *m_plainText;
}

Json Delta::toJson() const
{
    Json::array_t array;
    array.reserve(m_operations.size());
    for (const auto& op : m_operations)
        array.push_back(textOperationToJson(op));
    return Json(std::move(array));
}

// Anything but an array reads as an empty delta, and elements of no known kind are skipped.
// Malformed attributes on an insert or retain throw TypeError through readAttributes; on a delete
// they are not looked at.
Delta Delta::fromJson(const Json& array)
{
    std::vector<TextOperation> ops;
    if (!array.is_array())
        return Delta();
    ops.reserve(array.size());
    for (const auto& element : array) {
        qint64 length = 0;
        const auto kind = elementKind(element, &length);
        if (!kind)
            continue;
        switch (*kind) {
        case ElementKind::insert:
            ops.push_back(TextInsert{
                QString::fromStdString(element.find("insert")->get_ref<const std::string&>()),
                readAttributes(element)});
            break;
        case ElementKind::retain:
            ops.push_back(TextRetain{length, readAttributes(element)});
            break;
        case ElementKind::remove:
            ops.push_back(TextDelete{length});
            break;
        }
    }
    return Delta(std::move(ops));
}

// Foretells whether fromJson would throw, by the same elementKind and attribute test, without
// building operations.
bool Delta::isReadable(const Json& array)
{
    if (!array.is_array())
        return true;
    for (const auto& element : array) {
        qint64 length = 0;
        const auto kind = elementKind(element, &length);
        if ((kind == ElementKind::insert || kind == ElementKind::retain) &&
            !hasReadableAttributes(element))
            return false;
    }
    return true;
}

void Delta::forEachInsertText(const Json& array,
                              const std::function<void(const std::string&)>& text)
{
    // The whole array is checked up front, so the callback never runs for part of a list that
    // fromJson would refuse.
    if (!array.is_array() || !isReadable(array))
        return;
    for (const auto& element : array) {
        qint64 length = 0;
        if (elementKind(element, &length) == ElementKind::insert)
            text(element.find("insert")->get_ref<const std::string&>());
    }
}

// Steps over whole graphemes: in "e" plus a combining accent plus "x", offset 0 leads to 2. From
// the last unit onwards the answer is the text length.
int Delta::nextRunePosition(int offset) const
{
    const QString& text = toPlainText();
    const int length = int(text.size());
    if (offset >= length - 1)
        return length;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::max(0, offset));
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? length : int(next);
}

int Delta::prevRunePosition(int offset) const
{
    if (offset <= 0)
        return -1;
    const QString& text = toPlainText();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::min<qsizetype>(offset, text.size()));
    const qsizetype prev = finder.toPreviousBoundary();
    return prev < 0 ? 0 : int(prev);
}

std::optional<Attributes> Delta::sliceAttributes(int offset) const
{
    if (!scrivletEditorSliceAttributes)
        return std::nullopt;
    return scrivletEditorSliceAttributes(*this, offset);
}

bool Delta::operator==(const Delta& other) const
{
    if (m_operations.size() != other.m_operations.size())
        return false;
    for (std::size_t i = 0; i < m_operations.size(); ++i) {
        if (!textOperationEquals(m_operations[i], other.m_operations[i]))
            return false;
    }
    return true;
}

// Shared by all deltas: sliceAttributes calls whatever function is assigned here and gives none
// when it is empty.
SliceAttributesFunction scrivletEditorSliceAttributes = defaultScrivletEditorSliceAttributes;

// Reads the attributes of the unit before `offset`, or of the first unit when `offset` is 0. A
// negative offset, or no unit there, gives none.
std::optional<Attributes> defaultScrivletEditorSliceAttributes(const Delta& delta, int offset)
{
    if (offset < 0)
        return std::nullopt;
    const auto& supported = ScrivletRichTextKeys::supportSliced();
    const auto& partial = ScrivletRichTextKeys::partialSliced();
    if (offset == 0) {
        if (delta.isEmpty())
            return std::nullopt;
        const Delta first = delta.slice(0, 1);
        if (first.isEmpty())
            return std::nullopt;
        auto attrs = textOperationAttributes(first.operations().front());
        if (!attrs)
            return std::nullopt;
        // At the start a single key outside the supported list withholds the whole map; the other
        // keys are not passed on alone.
        for (const auto& [key, value] : attrs->items()) {
            if (!containsKey(supported, key))
                return std::nullopt;
        }
        return attrs;
    }
    const Delta before = delta.slice(offset - 1, offset);
    if (before.isEmpty())
        return std::nullopt;
    auto attrs = textOperationAttributes(before.operations().front());
    if (!attrs)
        return std::nullopt;
    bool hasPartial = false;
    for (const auto& [key, value] : attrs->items())
        hasPartial = hasPartial || containsKey(partial, key);
    if (!hasPartial)
        return attrs;
    // Partial keys last only while the next unit carries one too, though not necessarily the same.
    // With p a partial key, {p, bold} before and {bold} after leaves {bold}; at the end of the
    // text p goes as well.
    const Delta at = delta.slice(offset, offset + 1);
    bool nextHasPartial = false;
    if (!at.isEmpty()) {
        if (auto next = textOperationAttributes(at.operations().front())) {
            for (const auto& [key, value] : next->items())
                nextHasPartial = nextHasPartial || containsKey(partial, key);
        }
    }
    if (!nextHasPartial) {
        for (const auto& key : partial)
            attrs->remove(key);
    }
    return attrs;
}

} // namespace scrivlet
