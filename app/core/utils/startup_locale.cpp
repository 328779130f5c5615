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
        if (value && *value) {
            return QString::fromLocal8Bit(value);
        }
    }
#endif
    return QLocale::system().name();
}

QString formattingLocaleName(const QString& regionalName)
{
    QString name = regionalName.section(QLatin1Char('.'), 0, 0);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

void patchScrivletKeyMappings(QHash<QString, qint64>& table)
{
    const QList<std::pair<QString, qint64>> entries = [&table] {
        QList<std::pair<QString, qint64>> copy;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            copy.append({it.key(), it.value()});
        }
        return copy;
    }();
    for (const auto& [name, code] : entries) {
        const QString lower = name.toLower();
        if (lower != name) {
            table.insert(lower, code);
        }
    }
    for (int digit = 0; digit <= 9; ++digit) {
        const auto it = table.constFind(QStringLiteral("digit ") + QString::number(digit));
        if (it != table.cend()) {
            table.insert(QString::number(digit), it.value());
        }
    }
}

} // namespace varnel
