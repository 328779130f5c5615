/*
 * Global PrintTo overloads that GoogleTest finds by argument-dependent lookup when it prints a Qt
 * value.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable GoogleTest output for Qt values.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// Hex keeps unprintable bytes visible: the bytes of "ab" print as hex:6162.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "hex:" << bytes.toHex().toStdString();
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
