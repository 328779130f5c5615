#include "render/text_style.h"

#include <QFontDatabase>

namespace scrivlet {

namespace {

// Tried right after a run's own family: the system's fall-back for a character the family lacks
// matches the run's weight first, and for a bold run it picks a monochrome emoji outline of some
// bold face over the colour emoji font, which has a single weight.
const QStringList& colorEmojiFamilies()
{
    static const QStringList installed = [] {
        QStringList found;
        for (const char* family : {"Segoe UI Emoji", "Apple Color Emoji", "Noto Color Emoji"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
                found << QString::fromLatin1(family);
        }
        return found;
    }();
    return installed;
}

} // namespace

TextStyle TextStyle::combine(const TextStyle& other) const
{
    TextStyle r = *this;
    if (other.fontFamily)
        r.fontFamily = other.fontFamily;
    if (other.fontSize)
        r.fontSize = other.fontSize;
    if (other.fontWeight)
        r.fontWeight = other.fontWeight;
    if (other.italic)
        r.italic = other.italic;
    if (other.color)
        r.color = other.color;
    if (other.backgroundColor)
        r.backgroundColor = other.backgroundColor;
    if (other.height)
        r.height = other.height;
    r.underline = underline || other.underline;
    r.lineThrough = lineThrough || other.lineThrough;
    return r;
}

QFont TextStyle::font(const QFont& base) const
{
    QFont f = base;
    if (fontFamily)
        f.setFamilies(QStringList{*fontFamily} + colorEmojiFamilies());
    if (fontSize && *fontSize > 0)
        f.setPixelSize(qMax(1, qRound(qMin(*fontSize, maxFontPixelSize))));
    if (fontWeight)
        f.setWeight(QFont::Weight(qBound(1, *fontWeight, 1000)));
    if (italic)
        f.setItalic(*italic);
    f.setUnderline(underline);
    f.setStrikeOut(lineThrough);
    return f;
}

QTextCharFormat TextStyle::charFormat(const QFont& base) const
{
    QTextCharFormat format;
    format.setFont(font(base));
    if (color)
        format.setForeground(*color);
    if (backgroundColor)
        format.setBackground(*backgroundColor);
    return format;
}

} // namespace scrivlet
