#pragma once

#include <QLatin1String>

namespace varnel {

/// The note's own block types beside the editor library's (`scrivlet::BlockTypes`). "code" is
/// also an inline text attribute; this is the block. Qt Core only: the paste reads it too.
struct NoteBlockTypes {
    static constexpr QLatin1String code{"code"};
};

} // namespace varnel
