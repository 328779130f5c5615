/*
 * Turns a tab-separated table into emoji grouped by category and answers exact lookups and keyword
 * searches over them. parse() fills two parallel structures, the categories and their search
 * texts, so that search() can match in one and copy from the other by the same indices. standard()
 * runs the table from the resources through parse() once and filters it with
 * emojiFontDrawsAsOneGlyph(), which lays each emoji out in the colour font and counts the visible
 * glyphs.
 */
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_data.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <mutex>

namespace varnel {

namespace {

constexpr auto kEmojiFontFamily = "Noto Color Emoji";
constexpr auto kTablePath = ":/varnel/emoji/emoji.tsv";

} // namespace

EmojiSet EmojiSet::parse(QByteArrayView table, const Displayable& displayable)
{
    EmojiSet set;
    std::vector<CategoryEmoji> byCategory;
    for (int c = int(EmojiCategory::smileys); c <= int(EmojiCategory::flags); ++c) {
        byCategory.push_back({EmojiCategory(c), {}});
    }
    // No bytes are copied here, so `table` has to stay alive during the call; the set itself keeps
    // only converted strings.
    const QByteArray data = QByteArray::fromRawData(table.data(), table.size());
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The newline at the end of the table leaves one empty last line, which is dropped here.
        // An emoji without keywords still has four fields, the last one empty.
        if (fields.size() != 4) {
            continue;
        }
        bool ok = false;
        const int category = fields[0].toInt(&ok);
        if (!ok || category < int(EmojiCategory::smileys) || category > int(EmojiCategory::flags) ||
            fields[1].isEmpty()) {
            continue;
        }
        Emoji emoji{QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                    QString::fromUtf8(fields[3]).split(u'|', Qt::SkipEmptyParts)};
        if (displayable && !displayable(emoji.emoji)) {
            continue;
        }
        // Category 1 sits in slot 0 because the recent category, 0, has no slot; the range check
        // above keeps the index within the eight slots.
        byCategory[std::size_t(category - 1)].emoji.push_back(std::move(emoji));
    }
    for (auto& category : byCategory) {
        if (category.emoji.empty()) {
            continue;
        }
        std::vector<QString> texts;
        texts.reserve(category.emoji.size());
        for (const auto& emoji : category.emoji) {
            // The line breaks keep a match within one name or keyword: "grinning face" followed by
            // "happy" is not found by "face happy".
            texts.push_back((QStringList{emoji.name} + emoji.keywords).join(u'\n').toLower());
        }
        // Both vectors grow together and skip the same empty categories, so an index into one fits
        // the other. It is not the enum's value.
        set.m_searchTexts.push_back(std::move(texts));
        set.m_categories.push_back(std::move(category));
    }
    return set;
}

std::shared_ptr<const EmojiSet> EmojiSet::standard()
{
    static std::shared_ptr<const EmojiSet> set;
    static std::once_flag once;
    // Threads that ask at the same time wait here until the set is assigned. If the table cannot
    // be opened, the set is empty but not null.
    std::call_once(once, [] {
        QFile file(QString::fromLatin1(kTablePath));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "Emoji table missing from the resources";
        }
        set = std::make_shared<const EmojiSet>(parse(file.readAll(), emojiFontDrawsAsOneGlyph));
    });
    return set;
}

// The result points into this set and is valid only as long as the set lives; null means the set
// lacks the emoji.
const Emoji* EmojiSet::find(const QString& emoji) const
{
    for (const auto& category : m_categories) {
        for (const auto& entry : category.emoji) {
            if (entry.emoji == emoji) {
                return &entry;
            }
        }
    }
    return nullptr;
}

std::vector<Emoji> EmojiSet::search(const QString& text) const
{
    std::vector<Emoji> found;
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty()) {
        return found;
    }
    for (std::size_t c = 0; c < m_categories.size(); ++c) {
        const auto& texts = m_searchTexts[c];
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].contains(needle)) {
                found.push_back(m_categories[c].emoji[i]);
            }
        }
    }
    return found;
}

QString withoutVariationSelector(QString emoji)
{
    return emoji.remove(QChar(0xFE0F));
}

bool emojiFontDrawsAsOneGlyph(const QString& emoji)
{
    // Looked up once per process, so the warning appears once and a font installed later goes
    // unnoticed.
    static const bool installed = [] {
        const bool found = QFontDatabase::families().contains(QLatin1String(kEmojiFontFamily));
        if (!found) {
            qWarning() << "The colour emoji font is not installed; the emoji picker shows every "
                          "emoji";
        }
        return found;
    }();
    if (!installed) {
        return true;
    }
    static const QFont font = [] {
        QFont f(QString::fromLatin1(kEmojiFontFamily));
        f.setPixelSize(28);
        return f;
    }();
    // The toolkit hands a variation selector to a fall-back font of its own; the emoji font
    // shows emoji presentation without it.
    QTextLayout layout(withoutVariationSelector(emoji), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // A sequence the font lacks falls apart into several visible glyphs, or into another
    // font's.
    int visible = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (raw.familyName() != QLatin1String(kEmojiFontFamily)) {
            return false;
        }
        const auto glyphs = run.glyphIndexes();
        const auto advances = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            // Glyphs without an advance take no room and are not counted. Index 0 is a font's
            // glyph for a missing character, so a visible one rejects the emoji.
            if (advances.value(i).x() > 0) {
                if (glyphs[i] == 0) {
                    return false;
                }
                ++visible;
            }
        }
    }
    return visible == 1;
}

} // namespace varnel
