/*
 * Turns style command texts into recorded edits on the blocks of a set of table cells. A command
 * is split at its colons and sent on by kind, and its handler walks the cells' text blocks. Inline
 * changes rewrite a copy of a block's runs and record it only when it differs, while a new block
 * type or a cleared style swaps the whole block for a copy. Nothing here applies the transaction,
 * so each read sees the document as it stood before the command.
 */
#include "features/notes/presentation/widgets/editor/table/table_cell_formatting.h"

#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"

#include "core/transaction.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Delta;
using scrivlet::Json;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using scrivlet::TextInsert;

// Keys missing from this list survive clearing, as links do. An inline key that a new format
// command sets has to be added here too, or clearing leaves it behind.
const char* const kClearedInlineKeys[] = {"bold", "italic",     "underline", "strikethrough",
                                          "code", "font_color", "bg_color"};

// Every text block of every cell, in order.
void forEachTextBlock(const NodeList& cells, const std::function<void(const NodePtr&)>& visit)
{
    // The walk runs over the live child lists, so `visit` may record into a transaction but must
    // not change the document itself.
    for (const auto& cell : cells) {
        for (const auto& block : cell->children()) {
            if (block->delta())
                visit(block);
        }
    }
}

// The block's runs with each run's attributes passed through `edit`; a run left without
// attributes carries none.
Delta mapRuns(const Delta& delta, const std::function<void(Attributes&)>& edit)
{
    std::vector<scrivlet::TextOperation> runs;
    runs.reserve(delta.operations().size());
    for (const auto& op : delta.operations()) {
        const auto* insert = std::get_if<TextInsert>(&op);
        if (!insert)
            continue;
        // A copy, so `edit` never touches the block's own runs; a run without attributes starts
        // from an empty set.
        Attributes attributes = insert->attributes.value_or(Attributes());
        edit(attributes);
        runs.push_back(TextInsert{insert->text, attributes.isEmpty()
                                                    ? std::nullopt
                                                    : std::optional<Attributes>(attributes)});
    }
    return Delta(std::move(runs));
}

// Updates "delta" only where the runs changed, so a command that changes nothing records
// nothing (and leaves no empty undo step).
void updateRuns(scrivlet::Transaction& transaction, const NodePtr& block,
                const std::function<void(Attributes&)>& edit)
{
    // Dereferences the delta unchecked, so callers pass only blocks that forEachTextBlock has
    // found to carry one.
    const Json rebuilt = mapRuns(*block->delta(), edit).toJson();
    if (rebuilt != block->attributesRef().value("delta"))
        transaction.updateNode(block, Attributes{{"delta", rebuilt}});
}

// Puts a copy of the block (children copied with new ids) of `type` with `attributes` in its
// place.
void replaceBlock(scrivlet::Transaction& transaction, const NodePtr& block, const QString& type,
                  Attributes attributes)
{
    transaction.insertNode(block->path(), block->copyWith(type, std::move(attributes)), false);
    transaction.deleteNode(block);
}

} // namespace

void applyStyleCommand(scrivlet::Transaction& transaction, const NodeList& cells,
                       const QString& command)
{
    // Missing parts read as empty text through value(), so a short command such as "fmt" cannot
    // index past the end.
    const QStringList parts = command.split(u':');
    const QString kind = parts.value(0);
    const QString argument = parts.value(1);
    const QString value = parts.value(2);
    if (kind == u"type") {
        applyBlockTypeToCells(transaction, cells, argument);
    } else if (kind == u"fmt") {
        applyFormatToCells(transaction, cells, argument);
    } else if (kind == u"color") {
        // A value that is no colour clears, like "clear" itself.
        const auto color = value == u"clear" ? std::nullopt : parseHexColor(value);
        applyColorToCells(transaction, cells, argument == u"text" ? "font_color" : "bg_color",
                          color);
    } else if (kind == u"align") {
        applyAlignmentToCells(transaction, cells, argument);
    }
}

void applyBlockTypeToCells(scrivlet::Transaction& transaction, const NodeList& cells,
                           const QString& argument)
{
    // Level 0 stands for a paragraph, so one number decides both the type and whether "level" is
    // kept.
    int level = 0;
    if (argument == u"heading1")
        level = 1;
    else if (argument == u"heading2")
        level = 2;
    else if (argument == u"heading3")
        level = 3;
    const QString type =
        level ? QString(scrivlet::BlockTypes::heading) : QString(scrivlet::BlockTypes::paragraph);
    forEachTextBlock(cells, [&](const NodePtr& block) {
        // The block's text travels along as its "delta" attribute. "level" is removed for a
        // paragraph so that a former heading leaves none behind.
        Attributes attributes = block->attributes();
        if (level)
            attributes.set("level", level);
        else
            attributes.remove("level");
        replaceBlock(transaction, block, type, std::move(attributes));
    });
}

void applyFormatToCells(scrivlet::Transaction& transaction, const NodeList& cells,
                        const QString& attributeKey)
{
    const std::string key = attributeKey.toStdString();
    // Two passes are needed, since the choice between setting and removing depends on all runs of
    // all cells. With two bold runs and one plain, "bold" is set on all three; applied again, it
    // is removed from all three.
    bool everyRun = true;
    forEachTextBlock(cells, [&](const NodePtr& block) {
        // The local keeps what delta() returned alive while its operations are walked.
        const auto delta = block->delta();
        for (const auto& op : delta->operations()) {
            const auto* insert = std::get_if<TextInsert>(&op);
            const Json* value =
                insert && insert->attributes ? insert->attributes->find(key) : nullptr;
            // A missing, false or non-boolean value counts as not set. The type is tested first so
            // that get<bool>() is reached only for a boolean.
            if (insert && !(value && value->is_boolean() && value->get<bool>()))
                everyRun = false;
        }
    });
    forEachTextBlock(cells, [&](const NodePtr& block) {
        updateRuns(transaction, block, [&](Attributes& attributes) {
            if (everyRun)
                attributes.remove(key);
            else
                attributes.set(key, true);
        });
    });
}

void applyColorToCells(scrivlet::Transaction& transaction, const NodeList& cells,
                       const std::string& attributeKey, const std::optional<QColor>& color)
{
    // Converted once, as every run gets the same text; no colour stays empty and removes the key
    // below.
    const std::optional<std::string> stored =
        color ? std::optional(HexColor::toAlphaHex(*color).toStdString()) : std::nullopt;
    forEachTextBlock(cells, [&](const NodePtr& block) {
        updateRuns(transaction, block, [&](Attributes& attributes) {
            if (stored)
                attributes.set(attributeKey, *stored);
            else
                attributes.remove(attributeKey);
        });
    });
}

void applyAlignmentToCells(scrivlet::Transaction& transaction, const NodeList& cells,
                           const QString& alignment)
{
    const std::string word = alignment.toStdString();
    forEachTextBlock(cells, [&](const NodePtr& block) {
        // A block without the key gets it written even for "left"; one that already holds the word
        // is skipped.
        const Json* current = block->attributesRef().find("align");
        if (!current || *current != word)
            transaction.updateNode(block, Attributes{{"align", word}});
    });
}

void clearStyleToCells(scrivlet::Transaction& transaction, const NodeList& cells)
{
    forEachTextBlock(cells, [&](const NodePtr& block) {
        // Runs are cleared first and put into the copied attributes, so the replacement block
        // carries the new text styling, type and alignment in one step.
        const Delta cleared = mapRuns(*block->delta(), [](Attributes& attributes) {
            for (const char* key : kClearedInlineKeys)
                attributes.remove(key);
        });
        Attributes attributes = block->attributes();
        attributes.remove("level");
        attributes.remove("align");
        attributes.set("delta", cleared.toJson());
        replaceBlock(transaction, block, QString(scrivlet::BlockTypes::paragraph),
                     std::move(attributes));
    });
}

void setCellsAttribute(scrivlet::Transaction& transaction, const NodeList& cells,
                       const std::string& key, const std::optional<QString>& value)
{
    // Null is the stored form of "no value" here. The update goes to the cell node itself, not to
    // the blocks inside it.
    const Json stored = value ? Json(value->toStdString()) : Json(nullptr);
    for (const auto& cell : cells)
        transaction.updateNode(cell, Attributes{{key, stored}});
}

std::optional<QColor> parseHexColor(const QString& text)
{
    const QString digits = text.startsWith(u'#') ? text.mid(1) : text;
    // Sixteen hexadecimal digits are the most that fit 64 bits. The digit check also refuses
    // spaces, signs and a "0x" prefix, which toULongLong() would accept.
    if (digits.isEmpty() || digits.size() > 16 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Only the low 32 bits count, so "112233445566" reads as 0x33445566.
    const auto argb = quint32(value);
    // Seven digits already count as carrying alpha: "1234567" is 0x01234567, with alpha 0x01.
    if (digits.size() > 6)
        return QColor::fromRgba(argb);
    // Short texts are plain numbers, not doubled digits: "abc" gives 0xff000abc, and "ff0000"
    // gives opaque red.
    return QColor::fromRgba(0xff000000u | (argb & 0xffffffu));
}

} // namespace varnel
