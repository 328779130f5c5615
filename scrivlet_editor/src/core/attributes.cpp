/*
 * Keeps attributes in one JSON object and works out how they are merged, undone and compared.
 * value(), string() and the comparison go through find(), while composing and inverting build
 * their results with set(). A null stored under a key is a real entry: in a composition it asks
 * for that key to be removed, and inverting writes one for a key that the change added.
 */
#include "core/attributes.h"

#include "core/type_error.h"

namespace scrivlet {

namespace {
// One shared null lets value() return a reference even when the key is absent.
const Json& nullJson()
{
    static const Json n;
    return n;
}
} // namespace

Attributes::Attributes() : m_map(Json::object()) {}

Attributes::Attributes(std::initializer_list<std::pair<const std::string, Json>> entries)
    : m_map(Json::object())
{
    m_map.get_ref<Json::object_t&>().reserve(entries.size());
    // Going through set() means a repeated key keeps its first position and takes the last value.
    for (const auto& [k, v] : entries)
        set(k, v);
}

Attributes Attributes::fromJson(const Json& object)
{
    if (!object.is_object())
        throw TypeError(QStringLiteral("attributes must be an object"));
    return Attributes(object);
}

Attributes Attributes::fromJson(Json&& object)
{
    if (!object.is_object())
        throw TypeError(QStringLiteral("attributes must be an object"));
    return Attributes(std::move(object));
}

void Attributes::removeNulls()
{
    for (auto it = m_map.begin(); it != m_map.end();) {
        // erase() returns the next entry, so the iterator advances by hand only when nothing was
        // erased.
        if (it->is_null())
            it = m_map.erase(it);
        else
            ++it;
    }
}

Json Attributes::toJsonWithoutNulls() const
{
    Json out = Json::object();
    for (const auto& [k, v] : m_map.items()) {
        if (!v.is_null())
            out[k] = v;
    }
    return out;
}

bool Attributes::contains(const std::string& key) const
{
    return m_map.contains(key);
}

const Json& Attributes::value(const std::string& key) const
{
    const Json* v = find(key);
    return v ? *v : nullJson();
}

// The pointer refers into the map, so use it before the map is next changed.
const Json* Attributes::find(const std::string& key) const
{
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &*it;
}

QString Attributes::string(const std::string& key, const QString& fallback) const
{
    const Json* v = find(key);
    if (!v || !v->is_string())
        return fallback;
    return QString::fromStdString(v->get_ref<const std::string&>());
}

void Attributes::set(const std::string& key, Json value)
{
    m_map[key] = std::move(value);
}

bool Attributes::remove(const std::string& key)
{
    return m_map.erase(key) > 0;
}

bool Attributes::operator==(const Attributes& other) const
{
    // With equal sizes and unique keys, finding each of our entries in the other map is enough.
    if (m_map.size() != other.m_map.size())
        return false;
    for (const auto& [k, v] : m_map.items()) {
        const Json* o = other.find(k);
        if (!o || *o != v)
            return false;
    }
    return true;
}

QString Attributes::toString() const
{
    return QString::fromStdString(m_map.dump());
}

bool attributesEqual(const std::optional<Attributes>& a, const std::optional<Attributes>& b)
{
    const bool aEmpty = !a || a->isEmpty();
    const bool bEmpty = !b || b->isEmpty();
    // {"bold": null} has an entry, so it does not equal none here.
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    return *a == *b;
}

std::optional<Attributes> composeAttributes(const std::optional<Attributes>& base,
                                            const std::optional<Attributes>& other, bool keepNull)
{
    Attributes result = base ? *base : Attributes();
    if (other) {
        for (const auto& [k, v] : other->items())
            result.set(k, v);
    }
    // Nulls go only after the merge, so they can cancel base entries: {bold: true, italic: true}
    // with {bold: null} gives {italic: true}, or keeps bold as null with keepNull.
    if (!keepNull) {
        Attributes cleaned;
        for (const auto& [k, v] : result.items()) {
            if (!v.is_null())
                cleaned.set(k, v);
        }
        result = std::move(cleaned);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

Attributes invertAttributes(const std::optional<Attributes>& oldMap,
                            const std::optional<Attributes>& newMap)
{
    static const Attributes empty;
    return invertAttributes(oldMap ? *oldMap : empty, newMap ? *newMap : empty);
}

// From {bold: true, href: "a"} to {href: "b", italic: true} the result is {bold: true, href: "a",
// italic: null}.
Attributes invertAttributes(const Attributes& oldA, const Attributes& newA)
{
    Attributes result;
    for (const auto& [k, v] : oldA.items()) {
        // value() reads a missing key as null, so an old null that is now absent yields nothing.
        if (v != newA.value(k))
            result.set(k, v);
    }
    for (const auto& [k, v] : newA.items()) {
        if (!oldA.contains(k) && !v.is_null())
            result.set(k, nullptr);
    }
    return result;
}

} // namespace scrivlet
