#pragma once

#include "scrivlet/core/json.h"
#include "scrivlet/core/node.h"

#include <QByteArrayView>

namespace scrivlet {

// The one reader of the stored form of a node tree. It checks the whole input as it builds:
// the members of every node object, every delta, nesting deeper than
// Document::maxNestingDepth blocks (or attribute values nested past a fixed depth). It never
// recurses, so any input is safe to read, and it throws TypeError, with nothing built, at the
// first fault.

// A node object already parsed.
[[nodiscard]] NodePtr readStoredNode(const Json& object);
// The root node of a stored document, {"document": node}, given as JSON text. Text that is not
// JSON fails too.
[[nodiscard]] NodePtr readStoredDocumentText(QByteArrayView text);

} // namespace scrivlet
