#pragma once

#include <QString>
#include <QStringList>

namespace scrivlet {

// The tag lists that decide how the HTML decoder treats each element.
struct HTMLTags {
    static const QStringList& formattingElements();
    static const QStringList& specialElements();
    [[nodiscard]] static bool isFormattingElement(const QString& name);
    [[nodiscard]] static bool isSpecialElement(const QString& name);
};

} // namespace scrivlet
