#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace scrivlet {

// The direction of the first character that decides one (a right-to-left or left-to-right
// script, or a digit); none for text without such a character.
[[nodiscard]] std::optional<Qt::LayoutDirection> determineTextDirection(const QString& text);

} // namespace scrivlet
