#pragma once

#include <QString>
#include <QStringList>

namespace scrivlet {

// The tag lists that decide how the HTML decoder treats each element.
struct HTMLTags {
    static const QStringList& formattingElements();
    static const QStringList& specialElements();
    // Elements whose content is never shown on a page: dropped with everything in them.
    static const QStringList& nonContentElements();
    // Elements on neither list above that stand as blocks of their own on a page ("dl", "pre",
    // "article", "hr" ...): a paragraph ends before them and after them. Other elements on
    // neither list flow inside the text around them.
    static const QStringList& blockElements();
    [[nodiscard]] static bool isFormattingElement(const QString& name);
    [[nodiscard]] static bool isSpecialElement(const QString& name);
    [[nodiscard]] static bool isNonContentElement(const QString& name);
    [[nodiscard]] static bool isBlockElement(const QString& name);
};

} // namespace scrivlet
