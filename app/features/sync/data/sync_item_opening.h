#pragma once

#include "core/utils/exceptions.h"

#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel {

/// Whether a failure to open an item's sync blob lies in the blob itself: too short for a nonce
/// and a tag (an empty blob among them), sealed under another key or for another id, altered,
/// not UTF-8 inside, or not the JSON of an item. The one rule for everything sync opens: a pull
/// sets such an item aside, a push answer's conflict that carries one is taken as the item's
/// deletion on the server, and a conflict's server copy is then missing. Any other failure (a
/// locked vault, a stopped engine) ends what was running.
[[nodiscard]] bool isUnopenableBlob(const std::exception_ptr& failure);

/// Runs `open` (which opens one blob); none when the blob does not open by the rule above, with
/// the failure's text form in `reason`. Every other failure is raised.
template <typename Open>
auto openIfItOpens(Open&& open, QString* reason = nullptr)
    -> std::optional<std::remove_cvref_t<std::invoke_result_t<Open>>>
{
    try {
        return std::forward<Open>(open)();
    } catch (...) {
        const auto failure = std::current_exception();
        if (!isUnopenableBlob(failure)) {
            throw;
        }
        if (reason) {
            *reason = errorText(failure);
        }
    }
    return std::nullopt;
}

} // namespace varnel
