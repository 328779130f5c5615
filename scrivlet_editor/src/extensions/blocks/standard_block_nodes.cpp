/*
 * Builds the nodes of the standard text blocks and the divider, and reads heading levels and list
 * numbers back out of nodes. Most builders that take a Delta turn it into JSON and pass it to
 * their FromJson counterpart, which moves it into the attributes. Paragraphs and quotes differ
 * because they also accept attributes from the caller. The two readers check the type of the
 * stored JSON before using it.
 */
#include "extensions/blocks/standard_block_nodes.h"

#include "extensions/blocks/block_keys.h"
#include "scrivlet/core/attribute_numbers.h"

#include <algorithm>
#include <limits>

namespace scrivlet {

namespace {
// A missing delta becomes an empty array, so the block still carries its delta key.
Json deltaJson(const std::optional<Delta>& delta)
{
    return delta ? delta->toJson() : Json::array();
}

// A block type's name, made once: every node of the type shares the one text.
template <const QLatin1String* Name> const QString& typeName()
{
    static const QString name(*Name);
    return name;
}

// Attributes set one by one and moved in: an initializer list would copy every value, the
// delta's runs included.
Attributes withEntries(std::initializer_list<std::pair<const std::string&, Json*>> entries)
{
    // The keys are distinct: each goes last, as a set of a new key would put it.
    Json::object_t map;
    map.reserve(entries.size());
    // Empties the caller's values: they must be variables that live through the call and are not
    // read afterwards.
    for (const auto& [key, value] : entries)
        map.emplace_back(key, std::move(*value));
    return Attributes::fromJson(Json(std::move(map)));
}
} // namespace

NodePtr paragraphNode(ParagraphNodeArgs args)
{
    Delta delta;
    if (args.delta) {
        // A given delta wins over the text; with neither, an empty string is inserted.
        delta = std::move(*args.delta);
    } else {
        delta.insert(args.text.value_or(QString()));
    }
    Json deltaValue = delta.toJson();
    Attributes attributes = withEntries({{ParagraphBlockKeys::delta, &deltaValue}});
    // Later entries replace earlier ones: a delta among the caller's attributes overrides the one
    // built above, and textDirection below overrides both.
    if (args.attributes) {
        for (const auto& [key, value] : args.attributes->items())
            attributes.set(key, value);
    }
    if (args.textDirection)
        attributes.set(ParagraphBlockKeys::textDirection, args.textDirection->toStdString());
    return Node::create(typeName<&BlockTypes::paragraph>(), std::move(attributes),
                        std::move(args.children));
}

NodePtr headingNode(int level, std::optional<Delta> delta)
{
    return headingNodeFromJson(level, deltaJson(delta));
}

NodePtr bulletedListNode(std::optional<Delta> delta, NodeList children)
{
    return bulletedListNodeFromJson(deltaJson(delta), std::move(children));
}

NodePtr numberedListNode(std::optional<Delta> delta, std::optional<int> number, NodeList children)
{
    return numberedListNodeFromJson(deltaJson(delta), number, std::move(children));
}

NodePtr todoListNode(bool checked, std::optional<Delta> delta, NodeList children)
{
    return todoListNodeFromJson(checked, deltaJson(delta), std::move(children));
}

NodePtr quoteNode(std::optional<Delta> delta, std::optional<Attributes> attributes,
                  NodeList children)
{
    // Given attributes are taken as the whole set, and the delta argument is then ignored.
    Json deltaValue = attributes ? Json() : deltaJson(delta);
    Attributes attrs =
        attributes ? std::move(*attributes) : withEntries({{QuoteBlockKeys::delta, &deltaValue}});
    return Node::create(typeName<&BlockTypes::quote>(), std::move(attrs), std::move(children));
}

NodePtr dividerNode()
{
    return Node::create(typeName<&BlockTypes::divider>());
}

NodePtr paragraphNodeFromJson(Json delta)
{
    return Node::create(typeName<&BlockTypes::paragraph>(),
                        withEntries({{ParagraphBlockKeys::delta, &delta}}));
}

NodePtr headingNodeFromJson(int level, Json delta)
{
    // Levels are held within 1 to 6, so 0 is stored as 1 and 9 as 6.
    Json levelValue = std::clamp(level, 1, 6);
    return Node::create(
        typeName<&BlockTypes::heading>(),
        withEntries({{HeadingBlockKeys::delta, &delta}, {HeadingBlockKeys::level, &levelValue}}));
}

NodePtr bulletedListNodeFromJson(Json delta, NodeList children)
{
    return Node::create(typeName<&BlockTypes::bulletedList>(),
                        withEntries({{BulletedListBlockKeys::delta, &delta}}), std::move(children));
}

NodePtr numberedListNodeFromJson(Json delta, std::optional<int> number, NodeList children)
{
    // Without a number the key is still written, as null, which numberedListStart reads back as no
    // number.
    Json numberValue = number ? Json(*number) : Json(nullptr);
    return Node::create(typeName<&BlockTypes::numberedList>(),
                        withEntries({{NumberedListBlockKeys::delta, &delta},
                                     {NumberedListBlockKeys::number, &numberValue}}),
                        std::move(children));
}

NodePtr todoListNodeFromJson(bool checked, Json delta, NodeList children)
{
    Json checkedValue = checked;
    return Node::create(typeName<&BlockTypes::todoList>(),
                        withEntries({{TodoListBlockKeys::checked, &checkedValue},
                                     {TodoListBlockKeys::delta, &delta}}),
                        std::move(children));
}

NodePtr quoteNodeFromJson(Json delta)
{
    // The delta travels inside ready-made attributes, so quoteNode uses it as it is and does not
    // build one.
    return quoteNode(std::nullopt, withEntries({{QuoteBlockKeys::delta, &delta}}));
}

int headingLevel(const Node& heading)
{
    const Json* value = heading.attributesRef().find("level");
    // A missing level, or one that is not a JSON integer, counts as 1. The builder's limit of 1 to
    // 6 is not applied again here, so callers must be ready for other values, including the 0 used
    // when wholeNumber yields nothing.
    if (!value || !value->is_number_integer())
        return 1;
    return wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
        .value_or(0);
}

std::optional<int> numberedListStart(const Node& item)
{
    const Json* value = item.attributesRef().find("number");
    // Covers a missing key, the null written for an unnumbered item, and a floating-point value
    // such as 3.0.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return wholeNumber(value, -1'000'000'000, 1'000'000'000);
}

} // namespace scrivlet
