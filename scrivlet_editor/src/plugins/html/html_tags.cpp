#include "plugins/html/html_tags.h"

namespace scrivlet {

const QStringList& HTMLTags::formattingElements()
{
    static const QStringList tags = {"a",      "i",    "em",   "b", "u",    "del",
                                     "strong", "span", "code", "s", "font", "mark"};
    return tags;
}

const QStringList& HTMLTags::specialElements()
{
    static const QStringList tags = {"h1",         "h2",    "h3",  "h4",     "h5",    "h6",
                                     "ul",         "ol",    "div", "li",     "table", "p",
                                     "blockquote", "input", "img", "section"};
    return tags;
}

bool HTMLTags::isFormattingElement(const QString& name)
{
    return formattingElements().contains(name);
}

bool HTMLTags::isSpecialElement(const QString& name)
{
    return specialElements().contains(name);
}

} // namespace scrivlet
