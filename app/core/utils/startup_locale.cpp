/*
 * Finds the user's regional format name and reduces it to the form Qt's locale names use. The last
 * function reads Qt's default locale instead.
 */
#include "core/utils/startup_locale.h"

#include <QLocale>

#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace varnel {

QString regionalFormatLocale()
{
#ifdef Q_OS_WIN
    using Fn = int(WINAPI*)(LPWSTR, int);
    if (HMODULE kernel = LoadLibraryW(L"kernel32.dll")) {
        auto fn = reinterpret_cast<Fn>(GetProcAddress(kernel, "GetUserDefaultLocaleName"));
        if (fn) {
            wchar_t buffer[85] = {};
            const int result = fn(buffer, 85);
            FreeLibrary(kernel);
            // Zero means the call failed; control then falls through to QLocale.
            if (result > 0) {
                return QString::fromWCharArray(buffer);
            }
        } else {
            FreeLibrary(kernel);
        }
    }
#else
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty is passed over like an unset one.
        if (value && *value) {
            return QString::fromLocal8Bit(value);
        }
    }
#endif
    return QLocale::system().name();
}

QString formattingLocaleName(const QString& regionalName)
{
    // "de_DE.UTF-8" becomes "de_DE" and "en-US" becomes "en_US".
    QString name = regionalName.section(QLatin1Char('.'), 0, 0);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

QString formattingLocale()
{
    return QLocale().name();
}

} // namespace varnel
