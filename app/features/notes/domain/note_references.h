#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace varnel {

/// The ids after every "varnel://note/" in a document's JSON text: exactly 36 characters of
/// lower-case hex digits and hyphens each. Case-sensitive, in order of first occurrence,
/// without duplicates.
QStringList extractNoteLinks(const QString& contentJson);
/// The same over the JSON text's UTF-8 bytes, without decoding them.
QStringList extractNoteLinks(QByteArrayView contentJsonUtf8);

/// The ids after every "varnel://image/", found the same way.
QStringList extractImageIds(const QString& contentJson);

} // namespace varnel
