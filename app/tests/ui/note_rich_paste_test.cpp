/*
 * Checks copying and pasting in notes: what a copy puts on the system clipboard, which of the
 * clipboard's forms a paste takes, and how HTML cleaning, Markdown and copied blocks end up in the
 * document. A paste draws on two process-wide stores, the system clipboard and RichClipboard,
 * which keeps block JSON together with its plain text; tests that paste clear both first. Mounted
 * editors get key presses and may need a flush before deferred work shows, while expectEdit
 * applies one function directly to a headless note. Many tests are tables of named cases, and
 * SCOPED_TRACE puts the name into a failure.
 */
#include "note_editor_harness.h"
#include "screenshot.h"

#include "core/utils/async.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/shortcuts/clipboard_html_cleaning.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "features/notes/presentation/widgets/editor/shortcuts/rich_clipboard_shortcut_events.h"
#include "features/notes/presentation/widgets/editor/shortcuts/windows_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;
using scrivlet::KeyEventResult;
using scrivlet::Node;
using scrivlet::NodeList;

namespace {

const QString noteId = QStringLiteral("0b5c8f5e-3a1d-4c2e-9f7a-1e2d3c4b5a69");
// 50 characters long, 14 before the id and 36 for it. The caret offsets in DecisionChain count on
// this: 1 + 50 = 51 for the bare address after "a", and 1 + 4 + 50 = 55 with "see " in front.
const QString noteLink = QStringLiteral("varnel://note/") + noteId;
// A PNG signature followed by plain text, not a picture that can be decoded. Where a test gets
// these bytes back, they were passed on as they were and not encoded again.
const QByteArray pngBytes("\x89PNG\r\n\x1a\n-picture-");
// Holds the place of a note link in a block's text; the address itself is in the run's href.
const QString objectCharacter(QChar(0xFFFC));

// Each part is left off the clipboard unless given, so {"xyz"} is a copy of text alone and
// {QString(), std::nullopt, pngBytes} a copy of a picture alone.
struct ClipboardContent {
    QString text; // null: no text part
    std::optional<QString> html;
    QByteArray png;
};

void putOnClipboard(const ClipboardContent& content)
{
    // The clipboard becomes the owner in setMimeData.
    auto* data = new QMimeData;
    if (!content.text.isNull())
        data->setText(content.text);
    if (content.html)
        data->setHtml(*content.html);
    if (!content.png.isEmpty())
        data->setData(QStringLiteral("image/png"), content.png);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Nothing copied in the application, nothing on the clipboard.
void forgetCopies()
{
    // The two stores are independent: clearing the system clipboard leaves the stored blocks,
    // which could then be pasted in a later case whose text happens to match.
    RichClipboard::set(QString(), QString());
    QGuiApplication::clipboard()->clear();
}

// The blocks as one JSON array, the form in which RichClipboard holds them.
QString jsonText(const std::vector<Json>& blocks)
{
    return QString::fromStdString(Json(blocks).dump());
}

// Builds new nodes on each call, so that no two notes are handed the same ones.
NodeList nodesOf(const std::vector<Json>& blocks)
{
    NodeList nodes;
    for (const auto& block : blocks)
        nodes.push_back(Node::fromJson(block));
    return nodes;
}

// Nine characters in the document, 4 + 1 + 4, since the link counts as one. The selections that
// end at offset 9 rest on this, although the copied text is 58 characters long.
Json linkParagraph()
{
    return runsBlock("paragraph", {{"see ", nullptr},
                                   {objectCharacter, {{"href", noteLink.toStdString()}}},
                                   {" now", nullptr}});
}

// `edit` on a headless note with the selection given, then the document and selection after it.
void expectEdit(const Json& before, const char* selection,
                const std::function<void(scrivlet::EditorState&)>& edit, const Json& after,
                const char* selectionAfter)
{
    NoteEditor note(before);
    note.editor.setSelection(selectionFrom(QString::fromUtf8(selection)));
    edit(note.editor.state());
    // Dumping and parsing turns the expected value into plain nlohmann::json, whose objects are
    // sorted by key, so the order in which a case writes its keys makes no difference. The
    // document is read as soon as `edit` returns, so the edit must be complete by then.
    EXPECT_EQ(note.document(), nlohmann::json::parse(after.dump()));
    EXPECT_EQ(note.editor.selectionText().toStdString(), selectionAfter);
}

// Goes through the editor's own key handling, so the whole choice between the clipboard's forms is
// run. Part of the work may still be waiting when this returns; call flush before checking the
// result, unless the waiting itself is under test.
void pressPaste(MountedNoteEditor& note)
{
    note.key(Qt::Key_V, Qt::ControlModifier);
}

} // namespace

TEST(NoteRichCopyTest, CopyWritesLinkAddressesAsPlainTextAndAnotherNoteGetsTheBlocksBack)
{
    forgetCopies();
    MountedNoteEditor source(page({linkParagraph(), heading(1, "cd")}));
    source.select("[0]:0-[0]:9");
    source.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "see " + noteLink + " now");
    // The system clipboard gets no HTML and no block format. The blocks travel through
    // RichClipboard, which finds them again by this text.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});

    MountedNoteEditor target(page({para("")}));
    target.select("[0]:0");
    pressPaste(target);
    target.flush();
    // The link is a link again and not its address as text, so the stored blocks were used. The
    // pasted paragraph took the place of the empty one, with the caret at its end.
    EXPECT_EQ(target.document(), nlohmann::json::parse(page({linkParagraph()}).dump()));
    EXPECT_EQ(target.state.selection(), selectionFrom("[0]:9"));

    // Across blocks, one line per block.
    source.select("[0]:5-[1]:2");
    source.key(Qt::Key_C, Qt::ControlModifier);
    // Offset 5 lies just behind the link character, so the address is not part of this copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " now\ncd");
}

TEST(NoteRichCopyTest, BlockPlainText)
{
    struct Case {
        const char* name;
        Json block;
        QString text;
    };
    const Case cases[] = {
        {"a note link as its address", linkParagraph(), "see " + noteLink + " now"},
        {"an object character without a link stays",
         runsBlock("paragraph", {{"a" + objectCharacter, {{"href", "x"}}}}), "a" + objectCharacter},
        {"nested blocks on new lines", para("a", {para("b"), para("c", {para("d")})}),
         "a\nb\nc\nd"},
        {"no new line before the first child of a block without text",
         tableBlock(2, 1, {{para("x")}, {para("y")}}), "x\ny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A block's own text comes first and its children follow depth first: a with the children
        // b and c, and d inside c, gives a, b, c, d. An href alone does not make an object
        // character an address: with "x" the character stays, with the note's address it is
        // replaced.
        EXPECT_EQ(_nodeToPlainText(*Node::fromJson(c.block)), c.text);
    }
}

TEST(NoteRichCopyTest, CopyAndCutPassACaretOnAndCutDeletesARange)
{
    for (const char* key : {"ctrl+c", "ctrl+x"}) {
        SCOPED_TRACE(key);
        NoteEditor note(page({para("abcd")}));
        note.editor.setSelection(selectionFrom("[0]:1"));
        // With a caret there is nothing to copy or cut. `ignored` leaves the key to other
        // handlers, and the document must stay as it was.
        EXPECT_EQ(note.run({QString::fromUtf8(key)}), KeyEventResult::ignored);
        EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("abcd")}).dump()));
    }

    forgetCopies();
    MountedNoteEditor note(page({para("abcd")}));
    note.select("[0]:1-[0]:3");
    note.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bc");
    EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("ad")}).dump()));
    note.select("[0]:2");
    pressPaste(note);
    // Cutting 1 to 3 out of "abcd" left "ad", and offset 2 is its end. No flush is needed: a paste
    // at a caret of a single line's text is in the document when the key press returns.
    EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("adbc")}).dump()));
}

// Each case offers one or more forms at once and shows which of them wins, what the document and
// selection become, and what the note's hooks were told.
TEST(NoteRichPasteTest, DecisionChain)
{
    struct Case {
        const char* name;
        Json before;
        const char* selection;
        ClipboardContent clipboard;
        std::optional<std::pair<QString, QString>> stored; // node JSON, plain text
        Json after;
        const char* selectionAfter;
        // What the hooks recorded, in order. An empty list demands that nothing was reported, not
        // just that nothing is checked.
        QStringList calls;
    };
    // Used twice: once where the stored blocks win over HTML, and once where they match as well
    // but the code block takes the raw text.
    const QString storedHeading = jsonText({heading(2, "Title")});
    // In the first case stored blocks, HTML, a picture and text are all on offer, and the text
    // wins because the selection ends in a code block. The range is not deleted: "ab" stays whole
    // and the text goes in at the range's end, [1]:1. "a\r\nb\rc\n" becomes "a\nb\nc\n", six
    // characters, so the caret moves from 1 to 7.
    const Case cases[] = {
        {"code block at the end takes the raw text with LF line ends, before anything else",
         page({para("ab"), textBlock("code", "xy")}),
         "[0]:1-[1]:1",
         {"a\r\nb\rc\n", "<p>h</p>", pngBytes},
         std::pair{storedHeading, QStringLiteral("a\r\nb\rc")},
         page({para("ab"), textBlock("code", "xa\nb\nc\ny")}),
         "[1]:7",
         {}},
        {"stored blocks when the trimmed text matches",
         page({para("abcd")}),
         "[0]:2",
         {"  Title \n", "<p>h</p>"},
         std::pair{storedHeading, QStringLiteral("Title")},
         page({para("ab"), heading(2, "Title"), para("cd")}),
         "[1]:5",
         {}},
        {"note link with a lower-case id",
         page({para("ab")}),
         "[0]:1",
         {" " + noteLink + "\n"},
         std::nullopt,
         page({para("ab")}),
         "[0]:1",
         {"noteLinkPaste:" + noteId}},
        {"note link with upper-case digits is text",
         page({para("ab")}),
         "[0]:1",
         {noteLink.toUpper()},
         std::nullopt,
         page({para("a" + noteLink.toUpper() + "b")}),
         "[0]:51",
         {}},
        {"note link among words is text",
         page({para("ab")}),
         "[0]:1",
         {"see " + noteLink},
         std::nullopt,
         page({para("asee " + noteLink + "b")}),
         "[0]:55",
         {}},
        {"multi-line text is Markdown",
         page({para("ab")}),
         "[0]:1",
         {"# T\nline"},
         std::nullopt,
         page({para("ab"), heading(1, "T"), para("line")}),
         "[2]:4",
         {"pasteFormatChip:Markdown"}},
        {"picture bytes go to the panel",
         page({para("ab")}),
         "[0]:1",
         {QString(), std::nullopt, pngBytes},
         std::nullopt,
         page({para("ab")}),
         "[0]:1",
         {QStringLiteral("imagePaste:%1").arg(pngBytes.size())}},
        {"without a selection nothing is pasted nor reported",
         page({para("ab")}),
         "none",
         {"# T\nline", "<p>h</p>"},
         std::nullopt,
         page({para("ab")}),
         "none",
         {}},
        {"one line is the standard paste",
         page({para("ab")}),
         "[0]:1",
         {"xyz"},
         std::nullopt,
         page({para("axyzb")}),
         "[0]:4",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case, since a copy stored for one would otherwise still be there for the
        // next.
        forgetCopies();
        MountedNoteEditor note(c.before);
        if (c.stored)
            RichClipboard::set(c.stored->first, c.stored->second);
        putOnClipboard(c.clipboard);
        note.select(c.selection);
        pressPaste(note);
        // Some of these pastes finish only after the key press, so the document is compared after
        // the waiting work has run.
        note.flush();
        EXPECT_EQ(note.document(), nlohmann::json::parse(c.after.dump()));
        EXPECT_EQ(note.state.selection(), selectionFrom(QString::fromUtf8(c.selectionAfter)));
        EXPECT_EQ(note.hooks.calls, c.calls);
    }
}

TEST(NoteRichPasteTest, HtmlIsCleanedPastedAndReported)
{
    forgetCopies();
    MountedNoteEditor note(page({para("ab")}));
    putOnClipboard({" Hello you\n", "<style>p{}</style><p>Hello <b>you</b></p>"});
    note.select("[0]:1");
    pressPaste(note);
    note.flush();
    // A single pasted paragraph joins the one at the caret: "a" runs together with "Hello " in one
    // plain run, "you" keeps its bold, and "b" follows without it.
    EXPECT_EQ(note.document(),
              nlohmann::json::parse(page({runsBlock("paragraph", {{"aHello ", nullptr},
                                                                  {"you", {{"bold", true}}},
                                                                  {"b", nullptr}})})
                                        .dump()));
    EXPECT_EQ(note.hooks.calls, QStringList{"pasteFormatChip:HTML"});
    // The hook gets the cleaned HTML, here without the style block, and the text trimmed at both
    // ends.
    EXPECT_EQ(note.hooks.pastedHtml, QStringLiteral("<p>Hello <b>you</b></p>"));
    EXPECT_EQ(note.hooks.pastedText, "Hello you");
}

namespace {

/// The words of a text: its runs of letters and digits.
QSet<QString> wordsOf(const QString& text)
{
    QSet<QString> words;
    QString word;
    // The added space ends the last word, which would otherwise be lost when the text stops at a
    // letter. Other characters separate too, so "www-data" counts as "www" and "data". As a set,
    // the result says which words occur, not how often or in what order.
    for (const QChar c : text + QLatin1Char(' ')) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

/// What a reader sees of a page, read without the editor's decoder: the head, scripts, styles
/// and comments cut, every tag a space, the character references decoded.
QString pageText(QString html)
{
    using Re = QRegularExpression;
    // The dot has to match line ends as well, because a script or style sheet usually runs over
    // several lines. The lazy `.*?` stops at the nearest closing tag, so text between two such
    // blocks is kept.
    const auto options = Re::CaseInsensitiveOption | Re::DotMatchesEverythingOption;
    // These go together with their content and must be cut before the general tag rule below,
    // which would remove just the tags and leave style rules and script code behind as words.
    for (const char* cut : {"<head\\b.*?</head\\s*>", "<script\\b.*?</script\\s*>",
                            "<style\\b.*?</style\\s*>", "<!--.*?-->", "<!doctype[^>]*>"}) {
        html.remove(Re(QString::fromLatin1(cut), options));
    }
    // A space and not nothing, so that the texts of neighbouring cells such as
    // <td>a</td><td>b</td> stay two words.
    html.replace(Re(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    // References are decoded after the tags are gone; the other way round, an escaped "&lt;b&gt;"
    // would turn into a tag and be cut.
    const Re reference(QStringLiteral("&(#x[0-9a-f]+|#[0-9]+|[a-z]+);"), Re::CaseInsensitiveOption);
    const QHash<QString, QString> named = {{"amp", "&"},   {"lt", "<"},        {"gt", ">"},
                                           {"quot", "\""}, {"nbsp", "\u00a0"}, {"copy", "\u00a9"}};
    QString text;
    // End of the last reference handled. Text between two references is copied unchanged, and the
    // rest after the last one is added at the return.
    qsizetype from = 0;
    for (auto it = reference.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        text += html.mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)) {
            // For "&#x41;" the captured name is "#x41"; without its first two characters it is
            // read in base 16, giving 65, the letter A.
            text += QChar(char16_t(name.mid(2).toUInt(nullptr, 16)));
        } else if (name.startsWith(QLatin1Char('#'))) {
            text += QChar(char16_t(name.mid(1).toUInt()));
        } else {
            // A name missing from the table stays in the text exactly as it was written.
            text += named.value(name.toLower(), match.captured(0));
        }
        from = match.capturedEnd();
    }
    return text + html.mid(from);
}

/// Every text run of a stored document, one block per line.
void collectRuns(const nlohmann::json& node, QString& out)
{
    // A block without a delta, such as a divider, adds neither text nor a line end, but its
    // children are still visited below.
    if (const auto data = node.find("data"); data != node.end() && data->contains("delta")) {
        for (const auto& run : data->at("delta")) {
            out += QString::fromStdString(run.value("insert", std::string()));
        }
        // Ending each block with a line end lets a search for "\nroot\n" find a block that holds
        // this word and nothing else.
        out += QLatin1Char('\n');
    }
    if (const auto children = node.find("children"); children != node.end()) {
        for (const auto& child : *children) {
            collectRuns(child, out);
        }
    }
}

} // namespace

// A real documentation page (Debian's base-passwd "Users and Groups"): most of its text sits in
// definition lists, which the decoder once dropped whole.
TEST(NoteRichPasteTest, ADocumentationPageArrivesWithEveryWord)
{
    forgetCopies();
    QFile file(QStringLiteral(VARNEL_TEST_DATA_DIR "/pages/users-and-groups.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const QString text = pageText(html);
    MountedNoteEditor note(page({para("")}));
    // The text part is the independent reading of the same page. The reported format checked below
    // shows that the paste took the HTML and not this text, which would make the comparison prove
    // nothing.
    putOnClipboard({text, html});
    note.select("[0]:0");
    pressPaste(note);
    note.flush();
    EXPECT_EQ(note.hooks.calls, QStringList{"pasteFormatChip:HTML"});

    const nlohmann::json document = note.document();
    QString pasted;
    collectRuns(document["document"], pasted);
    const QSet<QString> expected = wordsOf(text);
    // Guards the comparison: if the page were read as empty or nearly so, no word could be missing
    // and the test would pass without checking much.
    ASSERT_GT(expected.size(), 700);
    const QSet<QString> found = wordsOf(pasted);
    QStringList missing = (expected - found).values();
    // The order of a QSet is not fixed; sorting keeps the failure message the same from run to
    // run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty())
        << missing.size() << " words missing: " << missing.join(QLatin1Char(' ')).toStdString();
    // The other direction catches words that run together across blocks, and markup or style text
    // that slipped through as content.
    QStringList invented = (found - expected).values();
    invented.sort();
    EXPECT_TRUE(invented.isEmpty()) << invented.join(QLatin1Char(' ')).toStdString();
    // The user names stand as blocks of their own, and the page's rules as dividers.
    EXPECT_TRUE(pasted.contains(QStringLiteral("\nroot\n")));
    EXPECT_TRUE(pasted.contains(QStringLiteral("\nwww-data\n")));
    // Counts the top level of the document only, not dividers nested in other blocks.
    int dividers = 0;
    for (const auto& block : document["document"]["children"]) {
        dividers += block["type"] == "divider" ? 1 : 0;
    }
    EXPECT_EQ(dividers, 3);
    saveScreenshot(note.editor.get(), QStringLiteral("note_paste_documentation_page"));
}

TEST(NoteRichPasteTest, OfficeTableArrivesWithItsSpannedColumns)
{
    forgetCopies();
    MountedNoteEditor note(page({para("")}));
    putOnClipboard({"Quarter Total\nQ1 1,204",
                    "<html><body><!--StartFragment--><style>p.MsoNormal{margin:0}</style>"
                    "<h2>Figures</h2><table class=MsoTableGrid><thead><tr>"
                    "<th colspan=2 style='width:226pt'><p class=MsoNormal>Quarter</p></th>"
                    "<th><p class=MsoNormal>Total</p></th></tr></thead><tbody><tr>"
                    "<td><p class=MsoNormal>Q1</p></td><td colspan=\"2\"><p>1,204</p></td>"
                    "</tr></tbody></table><!--EndFragment--></body></html>"});
    note.select("[0]:0");
    pressPaste(note);
    note.flush();
    // A paste of several blocks leaves the empty part before the caret as block 0, so the heading
    // is block 1 and the table block 2.
    const auto table = note.state.getNodeAtPath({2});
    ASSERT_TRUE(table);
    ASSERT_EQ(table->type(), "table");
    // Both rows reach three columns only with their spans expanded: 2 + 1 in the header and 1 + 2
    // in the body. Taken as they stand, the rows have two cells each. One span is written bare and
    // the other in quotes, so both spellings are covered.
    EXPECT_EQ(table->attributesRef().value("colsLen"), 3);
    EXPECT_EQ(table->attributesRef().value("rowsLen"), 2);
    EXPECT_EQ(note.hooks.calls, QStringList{"pasteFormatChip:HTML"});
    saveScreenshot(note.editor.get(), QStringLiteral("note_paste_office_table"));
}

TEST(NoteRichPasteTest, HtmlBeyondTheLimitIsReadAsText)
{
    forgetCopies();
    MountedNoteEditor note(page({para("ab")}));
    // The two tags add seven characters to a filling that is already as long as the limit, so the
    // whole is just over it.
    const QString huge =
        QStringLiteral("<p>") + QString(maxPastedHtmlLength, u'x') + QStringLiteral("</p>");
    putOnClipboard({"# T\nline", huge});
    note.select("[0]:1");
    pressPaste(note);
    note.flush();
    // The same result as for this text without any HTML: "ab" stays whole and the Markdown blocks
    // follow it.
    EXPECT_EQ(note.document(),
              nlohmann::json::parse(page({para("ab"), heading(1, "T"), para("line")}).dump()));
    EXPECT_EQ(note.hooks.calls, QStringList{"pasteFormatChip:Markdown"});
}

TEST(NoteRichPasteTest, StoredBlocksAreForgottenAfterACopyElsewhere)
{
    forgetCopies();
    MountedNoteEditor note(page({heading(2, "Title"), para("ab")}));
    note.select("[0]:0-[0]:5");
    note.key(Qt::Key_C, Qt::ControlModifier);
    putOnClipboard({"other"});
    note.select("[1]:1");
    // The clipboard's "other" does not match the stored "Title", so the text is pasted, and the
    // stored blocks are given up at this point.
    pressPaste(note);
    // The same text again is only text now.
    putOnClipboard({"Title"});
    pressPaste(note);
    // Both pastes went in as text, one behind the other at the caret. Had the stored heading
    // survived, the second would have split the paragraph around a heading.
    EXPECT_EQ(note.document(),
              nlohmann::json::parse(page({heading(2, "Title"), para("aotherTitleb")}).dump()));
}

TEST(NoteRichPasteTest, UnreadableStoredBlocksAreDroppedAndThePasteGoesOn)
{
    struct Case {
        const char* name;
        QString nodeJson;
        // Whether the paste must also remove the stored entry. An empty array can be read and so
        // stays stored, but it has nothing to insert, and the paste goes on to the text just as
        // after an unreadable entry.
        bool dropped;
    };
    const Case cases[] = {
        {"broken JSON", "[{\"type\":", true},
        {"an entry that is no block", "[1]", true},
        {"a block without a type", "[{\"data\":{}}]", true},
        {"no blocks", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetCopies();
        MountedNoteEditor note(page({para("ab")}));
        RichClipboard::set(c.nodeJson, QStringLiteral("xyz"));
        putOnClipboard({"xyz"});
        note.select("[0]:1");
        pressPaste(note);
        EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("axyzb")}).dump()));
        EXPECT_EQ(RichClipboard::get(QStringLiteral("xyz")).has_value(), !c.dropped);
    }
}

TEST(NoteRichPasteTest, PastesOverARangeWaitForTheDeletion)
{
    forgetCopies();
    {
        SCOPED_TRACE("Markdown: after the next drawn frame");
        MountedNoteEditor note(page({para("abcd")}));
        putOnClipboard({"# x\ny"});
        note.select("[0]:1-[0]:3");
        pressPaste(note);
        // Directly after the key press only the deletion has happened. The insertion waits, so a
        // check placed here must not expect the pasted blocks yet.
        EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("ad")}).dump()));
        note.flush();
        // Markdown goes in behind the whole remaining block "ad", whereas the stored blocks in the
        // second part split it into "a" and "d".
        EXPECT_EQ(note.document(),
                  nlohmann::json::parse(page({para("ad"), heading(1, "x"), para("y")}).dump()));
        EXPECT_EQ(note.state.selection(), selectionFrom("[2]:1"));
    }
    {
        SCOPED_TRACE("blocks: after the current event");
        MountedNoteEditor note(page({para("abcd")}));
        RichClipboard::set(jsonText({heading(2, "Title")}), QStringLiteral("Title"));
        putOnClipboard({"Title"});
        note.select("[0]:1-[0]:3");
        pressPaste(note);
        EXPECT_EQ(note.document(), nlohmann::json::parse(page({para("ad")}).dump()));
        // Handling the pending events is enough here, without a flush, which pins the shorter wait
        // of stored blocks.
        QCoreApplication::processEvents();
        EXPECT_EQ(note.document(),
                  nlohmann::json::parse(page({para("a"), heading(2, "Title"), para("d")}).dump()));
    }
}

TEST(NoteRichPasteTest, ClipboardReaders)
{
    putOnClipboard({"text"});
    // A form that is not on the clipboard reads as no value, not as an empty string or empty
    // bytes.
    EXPECT_EQ(blockingWait(getWindowsClipboardHtml()), std::nullopt);
    EXPECT_EQ(blockingWait(getWindowsClipboardImage()), std::nullopt);

    putOnClipboard({"text", "<b>x</b>", pngBytes});
    EXPECT_EQ(blockingWait(getWindowsClipboardHtml()), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(blockingWait(getWindowsClipboardImage()), pngBytes);

    // A picture in another form arrives as PNG file bytes.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // This time no PNG bytes were supplied, so the reader has to encode the picture itself.
    QGuiApplication::clipboard()->setImage(picture);
    const auto bytes = blockingWait(getWindowsClipboardImage());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(*bytes, "PNG");
    EXPECT_EQ(decoded.size(), picture.size());
    // PNG loses nothing, so the colour can be compared exactly.
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(Qt::red));

    // PNG and a bitmap together: the PNG bytes as they are, not the bitmap re-encoded.
    auto* both = new QMimeData;
    both->setImageData(picture);
    both->setData(QStringLiteral("image/png"), pngBytes);
    QGuiApplication::clipboard()->setMimeData(both);
    // These bytes are no real picture, so they can only match if the reader handed them on without
    // decoding them or turning to the bitmap.
    EXPECT_EQ(blockingWait(getWindowsClipboardImage()), pngBytes);
    EXPECT_EQ(blockingWait(getWindowsClipboardHtml()), std::nullopt);

    // An empty clipboard (also what a busy one reads as) gives nothing, and no error.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(blockingWait(getWindowsClipboardHtml()), std::nullopt);
    EXPECT_EQ(blockingWait(getWindowsClipboardImage()), std::nullopt);
}

// A first pasted block of the caret's type continues the text before the caret, the others follow
// as blocks, and the text behind the caret comes last. So "abcd" at 2 with a paragraph X and a
// heading H gives "abX", H, "cd". A lone block of another type splits the caret's block instead.
TEST(NoteRichPasteTest, InsertingCopiedBlocks)
{
    struct Case {
        const char* name;
        Json before;
        const char* selection;
        std::vector<Json> pasted;
        Json after;
        const char* selectionAfter;
    };
    const Json bold{{"bold", true}};
    // A block without text of its own. After one the caret goes to the start of the next block,
    // and where no text is left over, an empty paragraph is added to hold it.
    const Json image = bareBlock("image", {{"url", "u"}});
    // In the first case the caret stands in the bold "cd", between c and d. X has no format of its
    // own and takes on the bold, Y stays italic only, and the pasted heading's level 2 is dropped
    // in favour of level 1. Two characters went in, so the caret moves from 3 to 5.
    const Case cases[] = {
        {"one heading into a heading's middle joins its text, runs keeping their formats",
         page({runsBlock("heading", {{"ab", nullptr}, {"cd", bold}}, {{"level", 1}})}),
         "[0]:3",
         {runsBlock("heading", {{"X", nullptr}, {"Y", {{"italic", true}}}}, {{"level", 2}})},
         page({runsBlock("heading",
                         {{"ab", nullptr}, {"cX", bold}, {"Y", {{"italic", true}}}, {"d", bold}},
                         {{"level", 1}})}),
         "[0]:5"},
        {"one heading into a paragraph's middle splits the paragraph",
         page({para("abcd")}),
         "[0]:2",
         {heading(2, "XY")},
         page({para("ab"), heading(2, "XY"), para("cd")}),
         "[1]:2"},
        {"a first block of the caret's type continues the head",
         page({para("abcd")}),
         "[0]:2",
         {para("X"), heading(1, "H")},
         page({para("abX"), heading(1, "H"), para("cd")}),
         "[1]:1"},
        {"at a block's start the pasted blocks take its place, the text follows",
         page({para("ab")}),
         "[0]:0",
         {heading(1, "H"), para("p")},
         page({heading(1, "H"), para("p"), para("ab")}),
         "[1]:1"},
        {"a picture at a paragraph's end leaves the caret in a new empty paragraph",
         page({para("ab")}),
         "[0]:2",
         {image},
         page({para("ab"), image, para("")}),
         "[2]:0"},
        {"a picture before a tail puts the caret at the tail's start",
         page({para("abcd")}),
         "[0]:2",
         {image},
         page({para("ab"), image, para("cd")}),
         "[2]:0"},
        {"the caret on a picture keeps the picture",
         page({image, para("z")}),
         "[0]:0",
         {para("x"), para("y")},
         page({image, para("x"), para("y"), para("z")}),
         "[2]:1"},
        {"a picture pasted on a picture follows it",
         page({image}),
         "[0]:1",
         {image},
         page({image, image, para("")}),
         "[2]:0"},
        {"a replaced block's nested blocks stay with its type",
         page({textBlock("bulleted_list", "", {}, {para("c")})}),
         "[0]:0",
         {para("x"), image},
         page({para("x"), image, textBlock("bulleted_list", "", {}, {para("c")})}),
         "[2]:0"},
        {"into code only the texts, one per line",
         page({textBlock("code", "ab")}),
         "[0]:1",
         {para("x", {para("nested")}), image, heading(1, "y")},
         page({textBlock("code", "ax\n\nyb")}),
         "[0]:5"},
    };
    // In the last case, code, the three pasted blocks give "x", an empty line for the picture and
    // "y", while the nested paragraph is left out. "x\n\ny" is four characters long, so the caret
    // goes from 1 to 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEdit(
            c.before, c.selection,
            [&](scrivlet::EditorState& state) { _insertCopiedNodes(state, nodesOf(c.pasted)); },
            c.after, c.selectionAfter);
    }
}

TEST(NoteRichPasteTest, MarkdownPaste)
{
    struct Case {
        const char* name;
        Json before;
        const char* selection;
        QString text;
        Json after;
        const char* selectionAfter;
    };
    // The blocks go before an empty paragraph but after one with text, and the caret ends up
    // behind the last inserted text. In the first case the quote becomes block 3, so the caret is
    // at [3]:1 and the empty paragraph moves on to 4. In the untagged fence "x\ny\n\n" loses one
    // line end, which leaves four characters and the caret at 4.
    const Case cases[] = {
        {"three lines into an empty paragraph go before it", page({para("a"), para("")}), "[1]:0",
         "# T\n- i\n> q",
         page({para("a"), heading(1, "T"), textBlock("bulleted_list", "i"), textBlock("quote", "q"),
               para("")}),
         "[3]:1"},
        {"after a block with text, which stays whole", page({para("abc")}), "[0]:1", "# T\nu",
         page({para("abc"), heading(1, "T"), para("u")}), "[2]:1"},
        {"a fence's language", page({para("a")}), "[0]:1", "```json\n{}\n```",
         page({para("a"), textBlock("code", "{}", {{"language", "json"}})}), "[1]:2"},
        {"an untagged fence is text, its last line end dropped", page({para("a")}), "[0]:1",
         "```\nx\ny\n\n```", page({para("a"), textBlock("code", "x\ny\n", {{"language", "text"}})}),
         "[1]:4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEdit(
            c.before, c.selection,
            [&](scrivlet::EditorState& state) { pasteMarkdown(state, c.text); }, c.after,
            c.selectionAfter);
    }
}

TEST(ClipboardHtmlCleaningTest, Normalize)
{
    struct Case {
        const char* name;
        QString html;
        QString cleaned;
    };
    // A cell with colspan 3 becomes the cell plus two empty ones. The strings are compared
    // exactly, so the blank left where the attribute stood, as in "<td >", belongs to the result.
    // Added cells copy the tag's spelling, TH for TH, and a mismatched closing tag is rewritten to
    // fit the opening one. The thead and tbody tags vanish, while a tfoot turns into a div.
    const Case cases[] = {
        {"colspan 3, quoted", R"(<tr><td colspan="3">x</td></tr>)",
         "<tr><td >x</td><td></td><td></td></tr>"},
        {"colspan 3, bare, upper case, across lines", "<TH class=a COLSPAN = 3>x\ny</TH>",
         "<TH class=a >x\ny</TH><TH></TH><TH></TH>"},
        {"colspan 1 only loses the attribute", "<th colspan='1' id=b>x</td>", "<th  id=b>x</th>"},
        {"no colspan is untouched", "<table><tr><td class=a>x</td></tr></table>",
         "<table><tr><td class=a>x</td></tr></table>"},
        {"a cell before a spanning one stays apart", "<th class=a>x</th><td colspan=2>y</td>",
         "<th class=a>x</th><td >y</td><td></td>"},
        {"thead is no cell", "<thead><tr><td colspan=2>h</td></tr></thead>",
         "<tr><td >h</td><td></td></tr>"},
        {"tdx is no cell", "<tdx colspan=2>h</td>", "<tdx colspan=2>h</td>"},
        {"a cell without a closing tag is left", "<td colspan=2>x", "<td colspan=2>x"},
        {"style blocks go", "<STYLE type=x>p{}\n</style><p>x</p><style>a{}</style>", "<p>x</p>"},
        {"a fragment begun inside a style sheet", "td{}</style><style>p{}</style><p>x</p>",
         "<p>x</p>"},
        {"a hyphenated custom element goes, its text stays", "<my-el a=1>t</my-el><x-y-z/>", "t"},
        {"semantic tags become divs with their attributes",
         "<article class=a>t</ARTICLE><main>m</main>", "<div class=a>t</div><div>m</div>"},
        {"table sections are flattened",
         "<table><thead><tr><th>a</th></tr></thead><tbody class=b><tr><td>b</td></tr></tbody>"
         "<tfoot><tr><td>c</td></tr></tfoot></table>",
         "<table><tr><th>a</th></tr><tr><td>b</td></tr><div><tr><td>c</td></tr></div></table>"},
        {"a lone link becomes a paragraph", " <a href=\"u\">l</a>\n",
         "<p> <a href=\"u\">l</a>\n</p>"},
        {"a link among other content stays", "<p><a href=u>l</a></p>", "<p><a href=u>l</a></p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_normalizeHtmlForScrivlet(c.html), c.cleaned);
    }
}

TEST(ClipboardHtmlCleaningTest, AHugeSpanIsBounded)
{
    const QString cleaned = _expandTableColspans(QStringLiteral("<td colspan=99999999>x</td>"));
    EXPECT_TRUE(cleaned.startsWith(QStringLiteral("<td >x</td>")));
    // The original cell and 999 empty ones make 1000 in all. Without a bound, one short tag could
    // ask for about a hundred million cells.
    EXPECT_EQ(cleaned.count(QStringLiteral("<td></td>")), 999);
    // Beyond a whole number it counts as 1.
    EXPECT_EQ(_expandTableColspans(QStringLiteral("<td colspan=99999999999999999999>x</td>")),
              "<td >x</td>");
}

TEST(NoteRichPasteTest, ClipboardHtmlFragmentRules)
{
    struct Case {
        const char* name;
        QString html;
        std::optional<QString> fragment;
    };
    // The offset in this header does not fit the strings below: the header is 35 characters long,
    // yet it names 105. The cases pass only if the fragment is found by its markers or by the
    // first tag, not by the offset.
    const QString header = QStringLiteral("Version:0.9\r\nStartHTML:0000000105\r\n");
    const std::vector<Case> cases = {
        {"both markers",
         header + "<html><body><!--StartFragment--><b>x</b><!--EndFragment-->"
                  "</body></html>",
         QStringLiteral("<b>x</b>")},
        {"markers reversed", header + "<i><!--EndFragment-->y<!--StartFragment-->",
         QStringLiteral("<i><!--EndFragment-->y<!--StartFragment-->")},
        {"no markers", header + "<p>z</p>", QStringLiteral("<p>z</p>")},
        {"no tag at all", QStringLiteral("plain words"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers in the wrong order count as no markers, and the result then starts at the first
        // tag with the header cut off. Input without a tag gives no value instead of an empty
        // fragment.
        EXPECT_EQ(extractHtmlFragment(c.html), c.fragment);
    }
    // Rows without a table around them are wrapped together in a single one, whatever the case of
    // their tags. Markup that already has its table, or has no rows, must come back unchanged, as
    // the next two checks show.
    EXPECT_EQ(rewrapOrphanTableRows(QStringLiteral("<TR><td>a</td></TR><tr><td>b</td></tr>")),
              QStringLiteral("<table><TR><td>a</td></TR><tr><td>b</td></tr></table>"));
    const QString whole = QStringLiteral("<table><tr><td>a</td></tr></table>");
    EXPECT_EQ(rewrapOrphanTableRows(whole), whole);
    EXPECT_EQ(rewrapOrphanTableRows(QStringLiteral("<p>x</p>")), QStringLiteral("<p>x</p>"));
}

TEST(NoteRichPasteTest, DeviceIndependentBitmapBecomesABmpFile)
{
    // Builds a 40-byte bitmap info header and 8 more bytes. Its size, bits per pixel, compression
    // and number of colours used are filled in, little-endian as the format demands; the rest,
    // width and height included, stays zero.
    const auto dib = [](quint16 bits, quint32 compression, quint32 coloursUsed) {
        QByteArray bytes(48, '\0');
        auto* data = reinterpret_cast<uchar*>(bytes.data());
        qToLittleEndian<quint32>(40, data);
        qToLittleEndian<quint16>(bits, data + 14);
        qToLittleEndian<quint32>(compression, data + 16);
        qToLittleEndian<quint32>(coloursUsed, data + 32);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray dib;
        quint32 pixelOffset;
    };
    // The pixels start after the 14-byte file header, the 40-byte info header and the colour data:
    // 54 with none, 54 + 256 * 4 = 1078 for a full 8-bit palette, 54 + 16 * 4 = 118 for sixteen
    // colours, and 54 + 3 * 4 = 66 for three colour masks. The offset is worked out from the
    // header alone; these 48 bytes hold no full palette.
    for (const auto& c : std::vector<Case>{{"24-bit", dib(24, 0, 0), 54},
                                           {"8-bit, all colours", dib(8, 0, 0), 1078},
                                           {"8-bit, 16 colours used", dib(8, 0, 16), 118},
                                           {"32-bit bit fields", dib(32, 3, 0), 66}}) {
        SCOPED_TRACE(c.name);
        const auto bmp = dibToBmp(c.dib);
        ASSERT_TRUE(bmp);
        const auto* data = reinterpret_cast<const uchar*>(bmp->constData());
        EXPECT_EQ(bmp->left(2), "BM");
        // The file size at offset 2 counts the added file header too: 48 + 14 = 62.
        EXPECT_EQ(qFromLittleEndian<quint32>(data + 2), quint32(c.dib.size() + 14));
        EXPECT_EQ(qFromLittleEndian<quint32>(data + 10), c.pixelOffset);
        // The bitmap itself follows the new header byte for byte.
        EXPECT_EQ(bmp->mid(14), c.dib);
    }
    // One byte short of the info header, so there is nothing to work the offset out from, and no
    // file is made.
    EXPECT_EQ(dibToBmp(QByteArray(39, '\0')), std::nullopt);
}
