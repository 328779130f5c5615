#include "features/notes/domain/note_references.h"

#include <QRegularExpression>
#include <QSet>

namespace varnel {

namespace {

QRegularExpression referencePattern(const QString& prefix)
{
    return QRegularExpression(QRegularExpression::escape(prefix) +
                              QStringLiteral("([0-9a-f\\-]{36})"));
}

const QRegularExpression& _noteLinkPattern()
{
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

QStringList extractImageIds(const QString& contentJson)
{
    return collect(_imageIdPattern(), contentJson);
}

} // namespace varnel
