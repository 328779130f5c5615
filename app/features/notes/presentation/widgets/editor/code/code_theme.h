#pragma once

#include "core/theme/app_theme.h"
#include "render/text_style.h"

#include <QString>
#include <optional>

namespace varnel {

// The code block's colours by style class: the published styles Atom One Dark (dark theme)
// and Atom One Light (any other). All colours are opaque.
class CodeTheme
{
public:
    // The entry of `styleClass`. A class the map lacks takes the "root" text colour only: the
    // root's background would paint boxes inside the block.
    [[nodiscard]] static scrivlet::TextStyle styleOf(const QString& styleClass,
                                                     Brightness brightness);
    // Whether the map has an entry of its own for `styleClass`.
    [[nodiscard]] static bool hasEntry(const QString& styleClass);
    [[nodiscard]] static QColor rootColor(Brightness brightness);
    [[nodiscard]] static QColor rootBackground(Brightness brightness);
};

} // namespace varnel
