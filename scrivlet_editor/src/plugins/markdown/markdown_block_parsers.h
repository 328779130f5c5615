/*
 * Declares one class for each kind of Markdown block, where the macro gives each the same
 * transform() override and nothing else. A parser receives a tree element and the parser list in
 * force, so it can hand nested blocks on to that list, and it answers with the editor nodes it
 * made. listType and startNumber let a list tell its items what kind they are.
 * defaultMarkdownParsers() gives access to the whole set.
 */
#pragma once

#include "plugins/markdown/custom_markdown_parser.h"

namespace scrivlet {

// The built-in block parsers, tried in this order after the caller's own.
#define SCRIVLET_MARKDOWN_PARSER(Name)                                                             \
    class Name : public CustomMarkdownParser                                                       \
    {                                                                                              \
    public:                                                                                        \
        [[nodiscard]] NodeList                                                                     \
        transform(const MarkdownNode& element, const CustomMarkdownParsers& parsers,               \
                  MarkdownListType listType = MarkdownListType::unknown,                           \
                  std::optional<int> startNumber = std::nullopt) const override;                   \
    };

// The macro repeats transform()'s default arguments, since a call through a derived type uses the
// defaults declared there and not the base class's.
SCRIVLET_MARKDOWN_PARSER(MarkdownParagraphParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownHeadingParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownTodoListParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownUnorderedListParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownOrderedListParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownUnorderedListItemParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownOrderedListItemParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownBlockQuoteParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownTableListParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownDividerParserV2)
SCRIVLET_MARKDOWN_PARSER(MarkdownImageParserV2)

#undef SCRIVLET_MARKDOWN_PARSER

[[nodiscard]] const CustomMarkdownParsers& defaultMarkdownParsers();

} // namespace scrivlet
