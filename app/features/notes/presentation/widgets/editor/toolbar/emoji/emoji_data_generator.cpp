// Build step: turns Unicode's emoji-test.txt and CLDR's English annotations into the compact
// emoji table the picker loads. One line per emoji, in the picker's category order:
//   <category 1-8> TAB <emoji> TAB <name> TAB <keyword>|<keyword>|...
// Only fully-qualified emoji are kept; skin-tone variants and the component group are dropped.
//
// Usage: varnel_emoji_data <emoji-test.txt> <annotations/en.xml> <annotationsDerived/en.xml> <out>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <array>
#include <cstdio>
#include <vector>

namespace {

struct Emoji {
    QString text;
    QString name;
};

// The picker's order: smileys (People & Body merged in), animals, food, activities, travel,
// objects, symbols, flags. emoji-test.txt lists travel before activities.
int categoryOf(const QString& group)
{
    // Component has the known value 0, which readEmojiTest() skips, while a group not listed here
    // gives -1 and stops the build step. A group added to the input therefore cannot vanish
    // unnoticed.
    static const std::array<std::pair<const char*, int>, 10> groups{{
        {"Smileys & Emotion", 1},
        {"People & Body", 1},
        {"Animals & Nature", 2},
        {"Food & Drink", 3},
        {"Activities", 4},
        {"Travel & Places", 5},
        {"Objects", 6},
        {"Symbols", 7},
        {"Flags", 8},
        {"Component", 0},
    }};
    for (const auto& [name, category] : groups) {
        if (group == QLatin1String(name)) {
            return category;
        }
    }
    return -1;
}

bool isSkinTone(char32_t cp)
{
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

QString withoutVariationSelectors(QString text)
{
    return text.remove(QChar(0xFE0F));
}

// Returns false in every case, so that a reader can report and give up in one return statement.
bool fail(const QString& message)
{
    std::fprintf(stderr, "varnel_emoji_data: %s\n", qPrintable(message));
    return false;
}

// Walks the file line by line, remembering the group last announced, and appends each kept emoji
// to that group's category in file order. The first malformed line ends the run with its line
// number.
bool readEmojiTest(const QString& path, std::array<std::vector<Emoji>, 9>& categories)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fail(QStringLiteral("cannot read %1").arg(path));
    }
    int category = -1;
    int lineNumber = 0;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (line.startsWith(QLatin1String("# group: "))) {
            // The prefix "# group: " is nine characters long; what follows it is the group's name.
            const QString group = line.mid(9).trimmed();
            category = categoryOf(group);
            if (category < 0) {
                return fail(QStringLiteral("%1:%2: unknown group \"%3\"")
                                .arg(path)
                                .arg(lineNumber)
                                .arg(group));
            }
            continue;
        }
        // A category of 0 or less covers both the lines before the first group and the whole
        // component group. Group lines were handled above, so the other comment lines can go here.
        if (line.isEmpty() || line.startsWith(u'#') || category <= 0) {
            continue;
        }
        // "1F600 ; fully-qualified # 😀 E1.0 grinning face"
        const int semicolon = line.indexOf(u';');
        const int hash = line.indexOf(u'#', semicolon);
        if (semicolon < 0 || hash < 0) {
            return fail(QStringLiteral("%1:%2: unreadable line").arg(path).arg(lineNumber));
        }
        // In "1F600 ; fully-qualified # ..." the text between the semicolon and the hash trims to
        // "fully-qualified"; a line with any other status is passed over without an error.
        if (line.mid(semicolon + 1, hash - semicolon - 1).trimmed() !=
            QLatin1String("fully-qualified")) {
            continue;
        }
        QString text;
        bool skinTone = false;
        // An emoji may be a sequence of several code points, each in hexadecimal and separated by
        // spaces. They are joined into one string, and a single skin-tone modifier among them
        // drops the whole emoji.
        for (const QString& hex : line.left(semicolon).split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const char32_t cp = hex.toUInt(&ok, 16);
            if (!ok) {
                return fail(QStringLiteral("%1:%2: bad code point").arg(path).arg(lineNumber));
            }
            skinTone = skinTone || isSkinTone(cp);
            text += QString::fromUcs4(&cp, 1);
        }
        if (skinTone) {
            continue;
        }
        // After the emoji itself comes its version ("E1.0") and then its name.
        const QStringList comment = line.mid(hash + 1).trimmed().split(u' ');
        // The comment splits into the emoji, the version and the words of the name, so fewer than
        // three parts means there is no name. Joining from the third part on restores "grinning
        // face".
        if (comment.size() < 3 || !comment[1].startsWith(u'E')) {
            return fail(QStringLiteral("%1:%2: no name").arg(path).arg(lineNumber));
        }
        categories[category].push_back({text, comment.mid(2).join(u' ')});
    }
    return true;
}

/// The keywords of each annotated emoji (variation selectors dropped from the key).
bool readAnnotations(const QString& path, QHash<QString, QStringList>& keywords)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1").arg(path));
    }
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so the loop ends either way and hasError()
    // afterwards tells the two apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("annotation")) {
            continue;
        }
        const auto attributes = xml.attributes();
        if (attributes.hasAttribute(QLatin1String("type"))) {
            continue; // the spoken name; names come from emoji-test.txt
        }
        const QString key = withoutVariationSelectors(attributes.value("cp").toString());
        // An emoji already met, in this file or in the one read before, gets its existing list
        // back, so new words are added behind the old ones and duplicates are left out.
        QStringList& list = keywords[key];
        for (const QString& word : xml.readElementText().split(u'|', Qt::SkipEmptyParts)) {
            const QString trimmed = word.trimmed();
            if (!trimmed.isEmpty() && !list.contains(trimmed)) {
                list.push_back(trimmed);
            }
        }
    }
    if (xml.hasError()) {
        return fail(QStringLiteral("%1: %2").arg(path, xml.errorString()));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: varnel_emoji_data <emoji-test.txt> <annotations/en.xml> "
                             "<annotationsDerived/en.xml> <out>\n");
        return 2;
    }
    // Indexed by the category number itself; slot 0 stays empty and is passed over when the table
    // is written.
    std::array<std::vector<Emoji>, 9> categories;
    QHash<QString, QStringList> keywords;
    if (!readEmojiTest(args[1], categories) || !readAnnotations(args[2], keywords) ||
        !readAnnotations(args[3], keywords)) {
        return 1;
    }
    // The data goes to a temporary file that replaces the target only in commit(), so a failed run
    // leaves an earlier table as it was.
    QSaveFile out(args[4]);
    if (!out.open(QIODevice::WriteOnly)) {
        // fail() returns false, so this prints the message and always yields exit code 1.
        return fail(QStringLiteral("cannot write %1").arg(args[4])) ? 0 : 1;
    }
    QByteArray data;
    for (int category = 1; category < 9; ++category) {
        for (const Emoji& emoji : categories[category]) {
            // The key loses its variation selectors just as in readAnnotations(), or the two would
            // not meet. An emoji without annotations gets an empty keyword field, and its line
            // still has four fields.
            const QStringList words = keywords.value(withoutVariationSelectors(emoji.text));
            data += QByteArray::number(category) + '\t' + emoji.text.toUtf8() + '\t' +
                    emoji.name.toUtf8() + '\t' + words.join(u'|').toUtf8() + '\n';
        }
    }
    out.write(data);
    // commit() also fails when the write before it failed, so this one check covers both steps.
    if (!out.commit()) {
        return fail(QStringLiteral("cannot write %1").arg(args[4])) ? 0 : 1;
    }
    return 0;
}
