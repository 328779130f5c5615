#pragma once

#include <QString>

namespace varnel {

/// One note of a link list: its id and its title from the title cache ("Untitled" when the
/// cache has none).
struct LinkEntry {
    QString noteId;
    QString title;
    bool operator==(const LinkEntry&) const = default;
};

} // namespace varnel
