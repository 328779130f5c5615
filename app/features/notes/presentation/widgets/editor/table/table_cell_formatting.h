#pragma once

#include "scrivlet/core/node.h"

#include <QColor>
#include <QString>

#include <optional>

namespace scrivlet {
class Transaction;
}

namespace varnel {

// The formatting commands of a row's or a column's cells. They act on whole blocks and every
// text run of them: the text blocks of a cell are its direct children that carry text. Each
// records into the caller's transaction; the caller applies it once.

/// "kind:argument[:value]": "type:paragraph", "type:heading1" … "type:heading3", "fmt:<key>",
/// "color:text:<colour>" or "color:text:clear" (also "highlight"), "align:<word>". Any other
/// kind records nothing.
void applyStyleCommand(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                       const QString& command);
/// "heading1" to "heading3" give a heading of that level; anything else a paragraph.
void applyBlockTypeToCells(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                           const QString& argument);
/// Sets the inline attribute to true on every run, or removes it when every run has it.
void applyFormatToCells(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                        const QString& attributeKey);
/// Every run gets the colour (`HexColor.toAlphaHex`) under the key, or loses the key for none.
void applyColorToCells(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                       const std::string& attributeKey, const std::optional<QColor>& color);
void applyAlignmentToCells(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                           const QString& alignment);
/// Every block becomes a left-aligned paragraph with the same text and links, nothing else.
void clearStyleToCells(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells);
/// Sets a cell attribute (a background colour text) on every cell; none removes it.
void setCellsAttribute(scrivlet::Transaction& transaction, const scrivlet::NodeList& cells,
                       const std::string& key, const std::optional<QString>& value);

/// One optional "#", then hexadecimal digits: more than six carry alpha in the top byte,
/// otherwise the colour is opaque. None for anything else.
[[nodiscard]] std::optional<QColor> parseHexColor(const QString& text);

} // namespace varnel
