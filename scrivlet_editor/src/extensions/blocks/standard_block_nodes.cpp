#include "extensions/blocks/standard_block_nodes.h"

#include "core/attribute_numbers.h"
#include "extensions/blocks/block_keys.h"

#include <algorithm>
#include <limits>

namespace scrivlet {

namespace {
Json deltaJson(const std::optional<Delta>& delta)
{
    return delta ? delta->toJson() : Json::array();
}

// Attributes set one by one and moved in: an initializer list would copy every value, the
// delta's runs included.
Attributes withEntries(std::initializer_list<std::pair<const std::string&, Json*>> entries)
{
    Attributes attributes;
    for (const auto& [key, value] : entries)
        attributes.set(key, std::move(*value));
    return attributes;
}
} // namespace

NodePtr paragraphNode(ParagraphNodeArgs args)
{
    Delta delta;
    if (args.delta) {
        delta = std::move(*args.delta);
    } else {
        delta.insert(args.text.value_or(QString()));
    }
    Json deltaValue = delta.toJson();
    Attributes attributes = withEntries({{ParagraphBlockKeys::delta, &deltaValue}});
    if (args.attributes) {
        for (const auto& [key, value] : args.attributes->items())
            attributes.set(key, value);
    }
    if (args.textDirection)
        attributes.set(ParagraphBlockKeys::textDirection, args.textDirection->toStdString());
    return Node::create(QString(BlockTypes::paragraph), std::move(attributes),
                        std::move(args.children));
}

NodePtr headingNode(int level, std::optional<Delta> delta)
{
    Json deltaValue = deltaJson(delta);
    Json levelValue = std::clamp(level, 1, 6);
    return Node::create(QString(BlockTypes::heading),
                        withEntries({{HeadingBlockKeys::delta, &deltaValue},
                                     {HeadingBlockKeys::level, &levelValue}}));
}

NodePtr bulletedListNode(std::optional<Delta> delta, NodeList children)
{
    Json deltaValue = deltaJson(delta);
    return Node::create(QString(BlockTypes::bulletedList),
                        withEntries({{BulletedListBlockKeys::delta, &deltaValue}}),
                        std::move(children));
}

NodePtr numberedListNode(std::optional<Delta> delta, std::optional<int> number, NodeList children)
{
    Json deltaValue = deltaJson(delta);
    Json numberValue = number ? Json(*number) : Json(nullptr);
    return Node::create(QString(BlockTypes::numberedList),
                        withEntries({{NumberedListBlockKeys::delta, &deltaValue},
                                     {NumberedListBlockKeys::number, &numberValue}}),
                        std::move(children));
}

NodePtr todoListNode(bool checked, std::optional<Delta> delta, NodeList children)
{
    Json checkedValue = checked;
    Json deltaValue = deltaJson(delta);
    return Node::create(QString(BlockTypes::todoList),
                        withEntries({{TodoListBlockKeys::checked, &checkedValue},
                                     {TodoListBlockKeys::delta, &deltaValue}}),
                        std::move(children));
}

NodePtr quoteNode(std::optional<Delta> delta, std::optional<Attributes> attributes,
                  NodeList children)
{
    Json deltaValue = attributes ? Json() : deltaJson(delta);
    Attributes attrs =
        attributes ? std::move(*attributes) : withEntries({{QuoteBlockKeys::delta, &deltaValue}});
    return Node::create(QString(BlockTypes::quote), std::move(attrs), std::move(children));
}

NodePtr dividerNode()
{
    return Node::create(QString(BlockTypes::divider));
}

int headingLevel(const Node& heading)
{
    const Json* value = heading.attributesRef().find("level");
    if (!value || !value->is_number_integer())
        return 1;
    return wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
        .value_or(0);
}

std::optional<int> numberedListStart(const Node& item)
{
    const Json* value = item.attributesRef().find("number");
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return wholeNumber(value, -1'000'000'000, 1'000'000'000);
}

} // namespace scrivlet
