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
} // namespace

NodePtr paragraphNode(ParagraphNodeArgs args)
{
    Delta delta;
    if (args.delta) {
        delta = std::move(*args.delta);
    } else {
        delta.insert(args.text.value_or(QString()));
    }
    Attributes attributes{{ParagraphBlockKeys::delta, delta.toJson()}};
    if (args.attributes) {
        for (const auto& [key, value] : args.attributes->items())
            attributes.set(key, value);
    }
    if (args.textDirection)
        attributes.set(ParagraphBlockKeys::textDirection, args.textDirection->toStdString());
    return Node::create(QString::fromStdString(ParagraphBlockKeys::type), std::move(attributes),
                        std::move(args.children));
}

NodePtr headingNode(int level, std::optional<Delta> delta)
{
    return Node::create(QString::fromStdString(HeadingBlockKeys::type),
                        Attributes{{HeadingBlockKeys::delta, deltaJson(delta)},
                                   {HeadingBlockKeys::level, std::clamp(level, 1, 6)}});
}

NodePtr bulletedListNode(std::optional<Delta> delta, NodeList children)
{
    return Node::create(QString::fromStdString(BulletedListBlockKeys::type),
                        Attributes{{BulletedListBlockKeys::delta, deltaJson(delta)}},
                        std::move(children));
}

NodePtr numberedListNode(std::optional<Delta> delta, std::optional<int> number, NodeList children)
{
    return Node::create(
        QString::fromStdString(NumberedListBlockKeys::type),
        Attributes{{NumberedListBlockKeys::delta, deltaJson(delta)},
                   {NumberedListBlockKeys::number, number ? Json(*number) : Json(nullptr)}},
        std::move(children));
}

NodePtr todoListNode(bool checked, std::optional<Delta> delta, NodeList children)
{
    return Node::create(QString::fromStdString(TodoListBlockKeys::type),
                        Attributes{{TodoListBlockKeys::checked, checked},
                                   {TodoListBlockKeys::delta, deltaJson(delta)}},
                        std::move(children));
}

NodePtr quoteNode(std::optional<Delta> delta, std::optional<Attributes> attributes,
                  NodeList children)
{
    Attributes attrs =
        attributes ? *attributes : Attributes{{QuoteBlockKeys::delta, deltaJson(delta)}};
    return Node::create(QString::fromStdString(QuoteBlockKeys::type), std::move(attrs),
                        std::move(children));
}

NodePtr dividerNode()
{
    return Node::create(QString::fromStdString(DividerBlockKeys::type));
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
