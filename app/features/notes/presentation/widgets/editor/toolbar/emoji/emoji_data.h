#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace varnel {

/// The picker's categories in the order they are shown; the recent one comes first.
enum class EmojiCategory {
    recent,
    smileys,
    animals,
    foods,
    activities,
    travel,
    objects,
    symbols,
    flags,
};

/// One emoji with its English name and keywords.
struct Emoji {
    QString emoji;
    QString name;
    QStringList keywords;

    bool operator==(const Emoji& other) const { return emoji == other.emoji; }
};

struct CategoryEmoji {
    EmojiCategory category;
    std::vector<Emoji> emoji;
};

/// The emoji the picker offers: fully-qualified emoji without skin-tone variants or
/// components, grouped by category, with a keyword search.
class EmojiSet
{
public:
    /// Whether an emoji is kept; the standard set keeps what the emoji font draws as one glyph.
    using Displayable = std::function<bool(const QString& emoji)>;

    /// Reads the table the build makes from Unicode's and CLDR's files: one emoji a line,
    /// "<category 1-8> TAB <emoji> TAB <name> TAB <keyword>|<keyword>...". Unreadable lines are
    /// skipped.
    static EmojiSet parse(QByteArrayView table, const Displayable& displayable = {});
    /// The built-in set, filtered by the emoji font the first time it is asked for.
    static std::shared_ptr<const EmojiSet> standard();

    /// The categories without the recent one, in order; empty ones left out.
    [[nodiscard]] const std::vector<CategoryEmoji>& categories() const { return m_categories; }
    [[nodiscard]] const Emoji* find(const QString& emoji) const;
    /// Every emoji one of whose names or keywords holds `text`, ignoring case, in category
    /// order; nothing for a blank text.
    [[nodiscard]] std::vector<Emoji> search(const QString& text) const;

private:
    std::vector<CategoryEmoji> m_categories;
    /// Per category and emoji: the lower-case name and keywords, one a line.
    std::vector<std::vector<QString>> m_searchTexts;
};

/// `emoji` without its emoji-presentation selectors (U+FE0F), as the emoji font draws it.
[[nodiscard]] QString withoutVariationSelector(QString emoji);

/// True when the colour emoji font draws `emoji` as one glyph of its own; true for every emoji
/// when that font is not installed, so that the picker is not emptied.
[[nodiscard]] bool emojiFontDrawsAsOneGlyph(const QString& emoji);

} // namespace varnel
