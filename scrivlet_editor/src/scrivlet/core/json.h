#pragma once

#include <nlohmann/json.hpp>

namespace scrivlet {

// Stored and debug JSON keeps key order and keeps integers and reals apart.
using Json = nlohmann::ordered_json;

} // namespace scrivlet
