/*
 * Flattens a tree of inline nodes into a delta by a depth-first walk. An element puts its
 * attributes into m_attributes before its children are visited and takes them out afterwards; a
 * text node adds an insert carrying the attributes set at that moment. So "a" inside strong,
 * followed by em around "b", gives "a" in bold and "b" in bold and italic.
 */
#include "plugins/markdown/delta_markdown_decoder.h"

#include "scrivlet/core/scrivlet_rich_text_keys.h"

namespace scrivlet {

namespace {
using Keys = ScrivletRichTextKeys;

// The flags and value attributes the known inline tags add.
std::optional<std::pair<std::string, Json>> tagAttribute(const MarkdownNode& element)
{
    const QString& tag = element.tag();
    if (tag == QLatin1String("strong"))
        return std::pair{Keys::bold, Json(true)};
    if (tag == QLatin1String("em"))
        return std::pair{Keys::italic, Json(true)};
    if (tag == QLatin1String("code"))
        return std::pair{Keys::code, Json(true)};
    if (tag == QLatin1String("del"))
        return std::pair{Keys::strikethrough, Json(true)};
    if (tag == QLatin1String("u"))
        return std::pair{Keys::underline, Json(true)};
    return std::nullopt;
}
} // namespace

Delta DeltaMarkdownDecoder::convertNodes(const MarkdownNodes* nodes)
{
    // Both members are reset first, so one decoder can convert several node lists in turn.
    m_delta = Delta();
    m_attributes.clear();
    if (nodes) {
        for (const auto& node : *nodes)
            visit(*node, 0);
    }
    return std::move(m_delta);
}

void DeltaMarkdownDecoder::visit(const MarkdownNode& node, int depth)
{
    if (!node.isElement()) {
        // Stays nullopt outside formatting, so plain text carries no attributes object rather than
        // an empty one.
        std::optional<Attributes> attributes;
        if (!m_attributes.isEmpty())
            attributes = m_attributes;
        m_delta.add(TextInsert{node.textValue(), std::move(attributes)});
        return;
    }
    std::vector<std::string> added;
    const QString& tag = node.tag();
    if (auto flag = tagAttribute(node)) {
        m_attributes.set(flag->first, flag->second);
        added.push_back(flag->first);
    } else if (tag == QLatin1String("a") || tag == QLatin1String("formula")) {
        const std::string key = tag == QLatin1String("a") ? Keys::href : std::string("formula");
        if (const QString* value = node.attribute(tag == QLatin1String("a") ? u"href" : u"formula"))
            m_attributes.set(key, value->toStdString());
        added.push_back(key);
    } else {
        for (const auto& [name, value] : node.attributes()) {
            const std::string key = name.toStdString();
            // Values are read as JSON without exceptions: "true" becomes a boolean and "12" a
            // number, while a bare word such as red does not parse and sets nothing.
            Json decoded = Json::parse(value.toStdString(), nullptr, false);
            if (!decoded.is_discarded())
                m_attributes.set(key, std::move(decoded));
            added.push_back(key);
        }
    }
    // Bounds the recursion: a node at depth 1024 is still visited, but the children of an element
    // there are left out.
    if (depth < 1024) {
        for (const auto& child : node.children())
            visit(*child, depth + 1);
    }
    for (const auto& key : added)
        m_attributes.remove(key);
}

} // namespace scrivlet
