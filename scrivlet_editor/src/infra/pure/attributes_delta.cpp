/*
 * Checks the attributes of a delta's inserts and maps block alignments to text alignments, without
 * any state.
 */
#include "infra/pure/attributes_delta.h"

namespace scrivlet {

bool everyAttributes(const Delta& delta, const std::function<bool(const Attributes&)>& test)
{
    for (const auto& op : delta) {
        const auto* insert = std::get_if<TextInsert>(&op);
        if (!insert)
            continue;
        // An insert without attributes fails here, so `test` is never called on a null map.
        if (!insert->attributes || !test(*insert->attributes))
            return false;
    }
    return true;
}

Qt::Alignment toTextAlign(Qt::Alignment alignment)
{
    // Compares the whole flag set, not single bits: AlignCenter is horizontal plus vertical
    // centre.
    if (alignment == Qt::AlignCenter)
        return Qt::AlignHCenter;
    if (alignment == (Qt::AlignRight | Qt::AlignVCenter))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace scrivlet
