/*
 * Implements a folder's value operations: copying with changes, comparing, printing, hashing and
 * JSON in both directions. fromJson fills a fresh folder member by member and throws at the first
 * bad one, so a half-read folder never reaches the caller. Equality and the hash cover the same
 * five fields, and a new field has to be added to each operation by hand.
 */
#include "features/notes/domain/folder_entity.h"

#include "features/notes/domain/entity_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel {

using namespace entity_json;

FolderEntity FolderEntity::copyWith(const Changes& c) const
{
    FolderEntity copy = *this;
    copy.id = c.id.value_or(id);
    copy.name = c.name.value_or(name);
    // Unlike value_or, applyTo can also clear: a given none moves the folder to the root, a slot
    // left out keeps the old parent.
    copy.parentId = c.parentId.applyTo(parentId);
    copy.sortOrder = c.sortOrder.value_or(sortOrder);
    copy.createdAt = c.createdAt.applyTo(createdAt);
    return copy;
}

bool FolderEntity::operator==(const FolderEntity& o) const
{
    return id == o.id && name == o.name && parentId == o.parentId && sortOrder == o.sortOrder &&
           sameDateTime(createdAt, o.createdAt);
}

QString FolderEntity::toString() const
{
    return QStringLiteral("FolderEntity(id: %1, name: %2, parentId: %3, sortOrder: %4, "
                          "createdAt: %5)")
        .arg(id, name, showText(parentId), QString::number(sortOrder), showDate(createdAt));
}

nlohmann::ordered_json FolderEntity::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["parentId"] = textOrNull(parentId);
    json["sortOrder"] = sortOrder;
    json["createdAt"] = dateOrNull(createdAt);
    return json;
}

FolderEntity FolderEntity::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object()) {
        typeError("folder", &json, "Map<String, dynamic>");
    }
    FolderEntity folder;
    folder.id = requiredText(json, "id");
    folder.name = requiredText(json, "name");
    folder.parentId = optionalText(json, "parentId");
    const auto* order = find(json, "sortOrder");
    if (order != nullptr && !order->is_null()) {
        if (!order->is_number()) {
            typeError("sortOrder", order, "num?");
        }
        // Fractions are cut toward zero; values beyond the integer range are held at its ends.
        const double value = std::trunc(order->get<double>());
        // is_number_integer is true for unsigned values too, hence the second test. Signed
        // integers are clamped as exact 64-bit values; the rest, such as 2.9 (gives 2) or
        // 3000000000 (gives 2147483647), go through the double.
        if (order->is_number_integer() && !order->is_number_unsigned()) {
            folder.sortOrder = int(std::clamp<std::int64_t>(order->get<std::int64_t>(),
                                                            std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::max()));
        } else {
            // Clamping comes before the cast, since casting a double outside int's range is
            // undefined.
            folder.sortOrder = int(std::clamp<double>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
        }
    }
    folder.createdAt = optionalDateTime(json, "createdAt");
    return folder;
}

size_t qHash(const FolderEntity& f, size_t seed)
{
    // has_value is hashed beside the text because value_or makes no parent and an empty parent id
    // look the same, though they compare unequal.
    seed = qHashMulti(seed, f.id, f.name, f.parentId.value_or(QString()), f.parentId.has_value(),
                      f.sortOrder);
    return hashDate(f.createdAt, seed);
}

} // namespace varnel
