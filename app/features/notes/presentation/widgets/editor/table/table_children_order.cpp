#include "features/notes/presentation/widgets/editor/table/table_children_order.h"

#include "features/notes/presentation/widgets/editor/table/varnel_table_model.h"

#include "editor_state/editor_state.h"
#include "extensions/table/table_keys.h"
#include "scrivlet/core/attribute_numbers.h"
#include "scrivlet/core/operation.h"
#include "scrivlet/core/transaction.h"

#include <algorithm>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using K = scrivlet::TableCellBlockKeys;

// A position as it stands once `update` is applied; 0 when absent or unusable.
int positionAfter(const Node& cell, const Attributes* update, const std::string& key, int size)
{
    const Json* value =
        update && update->contains(key) ? update->find(key) : cell.attributesRef().find(key);
    return size > 0 ? scrivlet::wholeNumber(value, 0, size - 1).value_or(0) : 0;
}

} // namespace

void recordCellUpdates(scrivlet::Transaction& transaction, const NodePtr& table,
                       const CellUpdates& updates)
{
    if (updates.isEmpty())
        return;
    // None of the updates moves a node, so nothing needs rewriting past them (which would cost
    // the square of their number).
    const NodeList& children = table->children();
    const scrivlet::Path tablePath = table->path();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto it = updates.constFind(children[i].get());
        if (it == updates.constEnd())
            continue;
        // What undoes it: the updated keys' present values (null for an absent key).
        auto old = std::make_shared<Attributes>();
        for (const auto& [key, value] : (*it)->items()) {
            const Json* current = children[i]->attributesRef().find(key);
            old->set(key, current ? *current : Json(nullptr));
        }
        transaction.add(std::make_shared<scrivlet::UpdateOperation>(tablePath.child(int(i)), *it,
                                                                    std::move(old)),
                        false);
    }
}

bool recordRowMajorOrder(scrivlet::Transaction& transaction, const NodePtr& table,
                         const CellUpdates& updates)
{
    const NodeList& children = table->children();
    const int cols = tableColsLen(*table).value_or(0);
    const int rows = tableRowsLen(*table).value_or(0);
    struct Place {
        int row;
        int col;
        std::size_t index;
    };
    std::vector<Place> order;
    order.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Node& cell = *children[i];
        const auto it = updates.constFind(&cell);
        const Attributes* update = it == updates.constEnd() ? nullptr : it->get();
        order.push_back({positionAfter(cell, update, K::rowPosition, rows),
                         positionAfter(cell, update, K::colPosition, cols), i});
    }
    std::stable_sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    const bool inPlace = std::all_of(order.begin(), order.end(), [&](const Place& p) {
        return p.index == std::size_t(&p - order.data());
    });
    recordCellUpdates(transaction, table, updates);
    if (inPlace)
        return false;
    // Then every cell leaves the table and comes back in order: the same nodes (so their views
    // stay), one deletion and one insertion of whole runs, linear to apply and to undo.
    NodeList sorted;
    sorted.reserve(children.size());
    for (const Place& place : order)
        sorted.push_back(children[place.index]);
    const scrivlet::Path first = table->path().child(0);
    transaction.add(std::make_shared<scrivlet::DeleteOperation>(first, children), false);
    transaction.add(std::make_shared<scrivlet::InsertOperation>(first, std::move(sorted)), false);
    return true;
}

void sortTableChildrenPhysically(scrivlet::EditorState& editorState,
                                 const scrivlet::Path& tablePath)
{
    const NodePtr table = editorState.getNodeAtPath(tablePath);
    if (!table)
        return;
    scrivlet::Transaction transaction = editorState.transaction();
    if (!recordRowMajorOrder(transaction, table))
        return;
    editorState.apply(transaction, {}, false, false);
    editorState.keepSelectionInDocument();
}

} // namespace varnel
