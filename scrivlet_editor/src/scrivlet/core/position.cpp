/*
 * Derives changed copies and debug forms from a path and offset pair.
 */
#include "scrivlet/core/position.h"

namespace scrivlet {

Position Position::copyWith(std::optional<Path> newPath, std::optional<int> newOffset) const
{
    // An omitted argument keeps the present value, so a new offset of 0 differs from none.
    return Position{newPath ? std::move(*newPath) : path, newOffset ? *newOffset : offset};
}

Json Position::toJson() const
{
    Json j = Json::object();
    j["path"] = path.toJson();
    j["offset"] = offset;
    return j;
}

QString Position::toString() const
{
    return QStringLiteral("path = ") + path.toString() + QStringLiteral(", offset = ") +
           QString::number(offset);
}

} // namespace scrivlet
