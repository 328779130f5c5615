#pragma once

#include <QHash>
#include <QString>

namespace varnel {

/// The regional-format locale name: the Windows user default locale name under Windows; elsewhere
/// the first non-empty of LC_ALL, LC_TIME and LANG, else the platform locale's name. Never fails.
QString regionalFormatLocale();

/// The name the default formatting locale is set from: the part before the first "." in its
/// canonical form (language and region joined by an underscore).
QString formattingLocaleName(const QString& regionalName);

/// Adds lower-case aliases of every key name, then the bare digits "0".."9" for "digit 0".."digit
/// 9", so that shortcut texts such as "ctrl+a" and "ctrl+1" resolve.
void patchScrivletKeyMappings(QHash<QString, qint64>& table);

} // namespace varnel
