#include "core/providers/settings_text.h"

#include <QLoggingCategory>
#include <QString>

#include <set>
#include <string>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcSettingsText, "varnel.settings")

using Json = nlohmann::ordered_json;

/// A first pass that builds nothing: the names of the top-level members that nest too deep.
class DepthScan : public nlohmann::json_sax<Json>
{
public:
    std::set<std::string> tooDeep;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    // A root that is not an object is refused as it is, before anything of it is built.
    bool start_array(std::size_t) override { return m_depth > 0 && enter(); }
    bool end_array() override { return leave(); }
    bool key(string_t& name) override
    {
        if (m_depth == 1) {
            m_member = name;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool enter()
    {
        // The root object is level 1, a member's own value level 2.
        if (++m_depth > maxSettingsMemberDepth + 1) {
            tooDeep.insert(m_member);
        }
        return true;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    std::string m_member;
};

} // namespace

std::optional<Json> parseSettingsText(QByteArrayView bytes, bool* refusedMember)
{
    if (refusedMember) {
        *refusedMember = false;
    }
    DepthScan scan;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &scan)) {
        return std::nullopt;
    }
    // The refused members are skipped by the parse itself: nothing of them is built.
    const auto skipTooDeep = [&scan](int depth, Json::parse_event_t event, Json& parsed) {
        return !(event == Json::parse_event_t::key && depth == 1 &&
                 scan.tooDeep.count(parsed.get<std::string>()) > 0);
    };
    auto root = Json::parse(bytes.begin(), bytes.end(), skipTooDeep, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    for (const std::string& name : scan.tooDeep) {
        qCWarning(lcSettingsText).noquote()
            << "The settings member" << QString::fromStdString(name) << "nests deeper than"
            << maxSettingsMemberDepth << "levels: read as missing";
    }
    if (refusedMember) {
        *refusedMember = !scan.tooDeep.empty();
    }
    return root;
}

} // namespace varnel
