/*
 * Pulls note and image ids out of a document's JSON text without parsing the JSON. QString input
 * goes through a compiled pattern and collect; UTF-8 input goes through a hand-written scan that
 * has to give the same list. A change to an id's length or characters must therefore be made in
 * both referencePattern and the byte scan.
 */
#include "features/notes/domain/note_references.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace varnel {

namespace {

QRegularExpression referencePattern(const QString& prefix)
{
    return QRegularExpression(QRegularExpression::escape(prefix) +
                              QStringLiteral("([0-9a-f\\-]{36})"));
}

const QRegularExpression& _noteLinkPattern()
{
    // Compiled on the first call and reused afterwards.
    static const QRegularExpression pattern = referencePattern(QStringLiteral("varnel://note/"));
    return pattern;
}

const QRegularExpression& _imageIdPattern()
{
    static const QRegularExpression pattern = referencePattern(QStringLiteral("varnel://image/"));
    return pattern;
}

QStringList collect(const QRegularExpression& pattern, const QString& text)
{
    QStringList ids;
    QSet<QString> seen;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QString id = matches.next().captured(1);
        // The set answers whether an id was seen, while the list keeps the order.
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

} // namespace

QStringList extractNoteLinks(const QString& contentJson)
{
    return collect(_noteLinkPattern(), contentJson);
}

QStringList extractNoteLinks(QByteArrayView contentJsonUtf8)
{
    // The same left-to-right scan the pattern makes: the prefix and the id are ASCII, so no
    // multi-byte character can take part in a match.
    static constexpr QByteArrayView prefix("varnel://note/");
    constexpr qsizetype idLength = 36;
    const auto isIdChar = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    };
    QStringList ids;
    QSet<QString> seen;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = contentJsonUtf8.indexOf(prefix, from);
        // A later prefix would leave even fewer bytes for an id, so the scan can stop here.
        if (at < 0 || at + prefix.size() + idLength > contentJsonUtf8.size()) {
            break;
        }
        const QByteArrayView id = contentJsonUtf8.sliced(at + prefix.size(), idLength);
        if (!std::all_of(id.begin(), id.end(), isIdChar)) {
            // Moves one byte only, because another prefix may start within the 36 bytes just
            // refused: with the prefix written twice before an id, the try at 0 fails and the one
            // at 14 succeeds.
            from = at + 1;
            continue;
        }
        const QString text = QString::fromLatin1(id);
        if (!seen.contains(text)) {
            seen.insert(text);
            ids.append(text);
        }
        // Matches do not overlap: after one at 0 the search goes on at 14 + 36 = 50.
        from = at + prefix.size() + idLength;
    }
    return ids;
}

QStringList extractImageIds(const QString& contentJson)
{
    return collect(_imageIdPattern(), contentJson);
}

} // namespace varnel
