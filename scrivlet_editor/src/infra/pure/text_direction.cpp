/*
 * Walks a text by code point and stops at the first one that settles a direction, through either
 * an ASCII digit or the script tables. Spaces, punctuation and scripts in neither table are passed
 * over.
 */
#include "infra/pure/text_direction.h"

#include <QChar>

namespace scrivlet {

std::optional<Qt::LayoutDirection> determineTextDirection(const QString& text)
{
    static const QChar::Script rtl[] = {QChar::Script_Arabic, QChar::Script_Hebrew,
                                        QChar::Script_Syriac, QChar::Script_Thaana};
    // Script_Inherited covers combining marks, so a text that starts with one reads as
    // left-to-right whatever letter follows.
    static const QChar::Script ltr[] = {
        QChar::Script_Armenian,  QChar::Script_Bengali,   QChar::Script_Bopomofo,
        QChar::Script_Braille,   QChar::Script_Buhid,     QChar::Script_CanadianAboriginal,
        QChar::Script_Cherokee,  QChar::Script_Cyrillic,  QChar::Script_Devanagari,
        QChar::Script_Ethiopic,  QChar::Script_Georgian,  QChar::Script_Greek,
        QChar::Script_Gujarati,  QChar::Script_Gurmukhi,  QChar::Script_Han,
        QChar::Script_Hangul,    QChar::Script_Hanunoo,   QChar::Script_Hiragana,
        QChar::Script_Inherited, QChar::Script_Kannada,   QChar::Script_Katakana,
        QChar::Script_Khmer,     QChar::Script_Lao,       QChar::Script_Latin,
        QChar::Script_Limbu,     QChar::Script_Malayalam, QChar::Script_Mongolian,
        QChar::Script_Myanmar,   QChar::Script_Ogham,     QChar::Script_Oriya,
        QChar::Script_Runic,     QChar::Script_Sinhala,   QChar::Script_Tagalog,
        QChar::Script_Tagbanwa,  QChar::Script_Tamil,     QChar::Script_Telugu,
        QChar::Script_Thai,      QChar::Script_Tibetan,   QChar::Script_Yi};
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ucs = text[i].unicode();
        // Scripts are looked up by full code point, so a surrogate pair is joined and its second
        // half skipped. The bounds check comes first because a high surrogate may end the text.
        if (QChar::isHighSurrogate(ucs) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Digits belong to no particular script and need their own test; "12" before a Hebrew word
        // gives left-to-right.
        if (ucs >= '0' && ucs <= '9')
            return Qt::LeftToRight;
        const QChar::Script script = QChar::script(ucs);
        if (std::find(std::begin(rtl), std::end(rtl), script) != std::end(rtl))
            return Qt::RightToLeft;
        if (std::find(std::begin(ltr), std::end(ltr), script) != std::end(ltr))
            return Qt::LeftToRight;
    }
    // Reached for empty text or, say, "...", which leaves the choice to the caller.
    return std::nullopt;
}

} // namespace scrivlet
