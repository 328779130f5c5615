/*
 * Maps the highlighter's style classes to text styles for the dark and light themes. One table,
 * built on first use, holds both colours of a class side by side, and a lookup picks one by
 * brightness. The result is a partial style: what an entry does not set is meant to come from the
 * style it is merged over.
 */
#include "features/notes/presentation/widgets/editor/code/code_theme.h"

#include <QHash>

namespace varnel {

namespace {

// An invalid colour means that the entry sets none.
struct Entry {
    QColor dark;
    QColor light;
    bool italic = false;
    bool bold = false;
    bool underline = false;
};

const QHash<QString, Entry>& entries()
{
    static const QHash<QString, Entry> map = [] {
        QHash<QString, Entry> m;
        // Covers colour and italics only; underline and bold are set on their own below.
        auto add = [&m](std::initializer_list<const char*> classes, const char* dark,
                        const char* light, bool italic = false) {
            for (const char* c : classes)
                m.insert(QString::fromLatin1(c), Entry{QColor(dark), QColor(light), italic});
        };
        add({"comment", "quote"}, "#5C6370", "#A0A1A7", true);
        add({"doctag", "keyword", "formula"}, "#C678DD", "#A626A4");
        add({"section", "name", "selector-tag", "deletion", "subst"}, "#E06C75", "#E45649");
        add({"literal"}, "#56B6C2", "#0184BB");
        add({"string", "regexp", "addition", "attribute", "meta-string"}, "#98C379", "#50A14F");
        add({"built_in"}, "#E6C07B", "#C18401");
        add({"attr", "variable", "template-variable", "type", "selector-class", "selector-attr",
             "selector-pseudo", "number"},
            "#D19A66", "#986801");
        add({"symbol", "bullet", "link", "meta", "selector-id", "title"}, "#61AEEE", "#4078F2");
        // Must come after the row that inserts the class, because a later insert would replace the
        // whole entry and drop the underline.
        m[QStringLiteral("link")].underline = true;
        // Emphasis and strong keep the text's colour.
        m.insert(QStringLiteral("emphasis"), Entry{{}, {}, true});
        m.insert(QStringLiteral("strong"), Entry{{}, {}, false, true});
        return m;
    }();
    return map;
}

} // namespace

QColor CodeTheme::rootColor(Brightness brightness)
{
    return brightness == Brightness::dark ? QColor(0xAB, 0xB2, 0xBF) : QColor(0x38, 0x3A, 0x42);
}

QColor CodeTheme::rootBackground(Brightness brightness)
{
    return brightness == Brightness::dark ? QColor(0x28, 0x2C, 0x34) : QColor(0xFA, 0xFA, 0xFA);
}

bool CodeTheme::hasEntry(const QString& styleClass)
{
    return entries().contains(styleClass);
}

scrivlet::TextStyle CodeTheme::styleOf(const QString& styleClass, Brightness brightness)
{
    scrivlet::TextStyle style;
    const auto it = entries().constFind(styleClass);
    // The class "code", which the highlighter gives to inline code in Markdown, has no entry and
    // ends here with the root colour.
    if (it == entries().cend()) {
        style.color = rootColor(brightness);
        return style;
    }
    const QColor color = brightness == Brightness::dark ? it->dark : it->light;
    // For "emphasis" and "strong" the colour stays unset, so the merge in the code block keeps the
    // block's own text colour.
    if (color.isValid())
        style.color = color;
    if (it->italic)
        style.italic = true;
    if (it->bold)
        style.fontWeight = 700;
    style.underline = it->underline;
    return style;
}

} // namespace varnel
