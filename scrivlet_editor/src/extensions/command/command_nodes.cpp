/*
 * Builds, copies and reads nodes for the editing commands without changing the nodes passed in.
 */
#include "extensions/command/command_nodes.h"

namespace scrivlet::command_detail {

NodePtr newTextBlock(const QString& type, const Delta& delta, const Attributes& extra,
                     NodeList children)
{
    Attributes attributes{{"delta", delta.toJson()}};
    // Runs after "delta" is in place, so a "delta" key in `extra` wins over the parameter.
    for (const auto& [key, value] : extra.items())
        attributes.set(key, value);
    return Node::create(type, std::move(attributes), std::move(children));
}

NodeList copiesOfChildren(const Node& node)
{
    NodeList copies;
    for (const auto& child : node.children())
        copies.push_back(child->copyWith());
    return copies;
}

std::optional<QString> textDirectionOf(const Node& node)
{
    const Json* value = node.attributesRef().find("textDirection");
    // A missing key and a value of another type both end as nullopt.
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace scrivlet::command_detail
