/*
 * Reads a block's direction, alignment and background from its attributes. An explicit direction
 * wins, then the direction detected in the text, then for "auto" the last or a neighbouring
 * direction, and finally left-to-right. Detection needs a non-null attribute, so a block without
 * one is left-to-right whatever its text.
 */
#include "editor/block_component/block_component_direction.h"

#include "infra/pure/color_extension.h"
#include "infra/pure/text_direction.h"
#include "service/editor_service.h"
#include "extensions/services/selectable_mixin.h"

namespace scrivlet {

namespace {

// "auto", an empty value and unknown names give none, which lets the caller try its next source.
std::optional<Qt::LayoutDirection> namedDirection(const QString& value)
{
    if (value == QLatin1String("ltr"))
        return Qt::LeftToRight;
    if (value == QLatin1String("rtl"))
        return Qt::RightToLeft;
    return std::nullopt;
}

// Asks the previous sibling first and the parent only when that sibling gives no direction.
std::optional<Qt::LayoutDirection> neighbourDirection(const Node& node,
                                                      const EditorService* service)
{
    const auto directionOf = [service](const Node& n) -> std::optional<Qt::LayoutDirection> {
        const QString value = n.attributesRef().string("textDirection");
        if (auto named = namedDirection(value))
            return named;
        // An "auto" neighbour has no direction in its attributes, so its live view is asked;
        // without a service or a view it gives none.
        if (value == QLatin1String("auto") && service)
            if (auto* selectable = service->selectableOf(&n))
                return selectable->textDirection();
        return std::nullopt;
    };
    if (const auto previous = node.previous())
        if (auto d = directionOf(*previous))
            return d;
    if (node.parent())
        return directionOf(*node.parent());
    return std::nullopt;
}

} // namespace

Qt::LayoutDirection calculateNodeDirection(const Node& node,
                                           std::optional<Qt::LayoutDirection> lastDirection,
                                           const EditorService* service)
{
    const Json* attribute = node.attributesRef().find("textDirection");
    const QString value = attribute && attribute->is_string()
                              ? QString::fromStdString(attribute->get<std::string>())
                              : QString();
    if (auto named = namedDirection(value))
        return *named;
    std::optional<Qt::LayoutDirection> fallback;
    // The last direction keeps an emptied "auto" block steady: one that was right-to-left stays so
    // when its text is deleted.
    if (value == QLatin1String("auto"))
        fallback = lastDirection ? lastDirection : neighbourDirection(node, service);
    // A value that is not text, such as a number, still allows detection from the text.
    if (attribute && !attribute->is_null()) {
        const auto delta = node.delta();
        if (delta && !delta->toPlainText().isEmpty())
            if (auto detected = determineTextDirection(delta->toPlainText()))
                return *detected;
    }
    return fallback == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

std::optional<TextAlign> blockAlignment(const Node& node)
{
    const QString value = node.attributesRef().string("align");
    if (value == QLatin1String("center"))
        return TextAlign::center;
    if (value == QLatin1String("right"))
        return TextAlign::right;
    if (value == QLatin1String("left"))
        return TextAlign::left;
    return std::nullopt;
}

std::optional<QColor> blockBackgroundColor(const Node& node)
{
    const Json* value = node.attributesRef().find("bgColor");
    // Absent and null both mean no background, while a present but unreadable value becomes
    // transparent, so callers can tell the two apart.
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        return QColor(Qt::transparent);
    const auto color = tryToColor(QString::fromStdString(value->get<std::string>()));
    if (!color)
        return QColor(Qt::transparent);
    return QColor(color->red, color->green, color->blue, color->alpha);
}

} // namespace scrivlet
