#pragma once

#include "plugins/html/html_node_parser.h"
#include "scrivlet/core/document.h"

namespace scrivlet {

// A document to an HTML fragment, one top-level block after another; blocks without a parser
// are left out with their descendants.
class DocumentHTMLEncoder
{
public:
    explicit DocumentHTMLEncoder(HTMLNodeParsers parsers);

    [[nodiscard]] QString convert(const Document& document) const;
    [[nodiscard]] const HTMLNodeParsers& parsers() const { return m_parsers; }

private:
    HTMLNodeParsers m_parsers;
};

} // namespace scrivlet
