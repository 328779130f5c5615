/*
 * Keeps two fixed key lists, each built on first call and returned by reference; `code` is in
 * both, `href` in the partial list alone.
 */
#include "scrivlet/core/scrivlet_rich_text_keys.h"

namespace scrivlet {

const std::vector<std::string>& ScrivletRichTextKeys::supportSliced()
{
    static const std::vector<std::string> keys{bold,      italic,          underline, strikethrough,
                                               textColor, backgroundColor, code};
    return keys;
}

const std::vector<std::string>& ScrivletRichTextKeys::partialSliced()
{
    static const std::vector<std::string> keys{code, href};
    return keys;
}

} // namespace scrivlet
