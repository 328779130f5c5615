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

/// The process-wide formatting locale that start-up set as Qt's default locale, by its name
/// ("en_US", "de_DE"). Every locale-aware number and date rule reads it here; tests change it
/// with QLocale::setDefault, never through the environment.
QString formattingLocale();

} // namespace varnel
