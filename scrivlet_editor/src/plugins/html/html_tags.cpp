/*
 * Keeps four tag lists as function-local statics, each built on the first call and handed out by
 * reference for the rest of the run. The is… checks look a name up in the matching list. No tag
 * stands in two lists, so at most one check is true for a name.
 */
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

const QStringList& HTMLTags::nonContentElements()
{
    static const QStringList tags = {"head", "script", "style", "template", "noscript"};
    return tags;
}

// Does not hold "p", "div", "table" or the headings: those are in specialElements(), so
// isBlockElement("p") is false.
const QStringList& HTMLTags::blockElements()
{
    static const QStringList tags = {
        "address",  "article", "aside", "caption",  "center",     "dd",     "details", "dialog",
        "dir",      "dl",      "dt",    "fieldset", "figcaption", "figure", "footer",  "form",
        "header",   "hgroup",  "hr",    "legend",   "listing",    "main",   "menu",    "nav",
        "optgroup", "option",  "pre",   "search",   "summary",    "tbody",  "td",      "tfoot",
        "th",       "thead",   "tr",    "xmp"};
    return tags;
}

// The lookup is an exact, case-sensitive match, as in the other three checks: "b" is found, "B" is
// not.
bool HTMLTags::isFormattingElement(const QString& name)
{
    return formattingElements().contains(name);
}

bool HTMLTags::isSpecialElement(const QString& name)
{
    return specialElements().contains(name);
}

bool HTMLTags::isNonContentElement(const QString& name)
{
    return nonContentElements().contains(name);
}

bool HTMLTags::isBlockElement(const QString& name)
{
    return blockElements().contains(name);
}

} // namespace scrivlet
