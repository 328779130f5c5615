#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace varnel {

/// What the search index holds of a note's document JSON: the text a reader sees, every text run
/// of every block (table cells and code included) in document order, one block per line; blocks
/// without text give no line. The keys and attribute values of the JSON are not part of it, so a
/// search for "delta" or "bold" finds only notes that show the word. A text that does not parse
/// as JSON is indexed as it is.
[[nodiscard]] QByteArray noteSearchText(QByteArrayView contentJsonUtf8);
[[nodiscard]] inline QByteArray noteSearchText(const QByteArray& contentJsonUtf8)
{
    return noteSearchText(QByteArrayView(contentJsonUtf8));
}
[[nodiscard]] QString noteSearchText(const QString& contentJson);

} // namespace varnel
