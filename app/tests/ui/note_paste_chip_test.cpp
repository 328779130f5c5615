/*
 * Drives the chip that appears after a paste into a note and offers to treat the pasted text in
 * another format. Each test opens a pane on a note with one empty paragraph, fills the system
 * clipboard, presses Ctrl+V in the editor and waits until the pane reports the paste's format. The
 * harness moves the clock by hand, so the chip's life can be checked to the millisecond. The chip
 * is fetched from the pane again after each step, because a paste, a choice or the passing of time
 * can replace or remove it.
 */
#include "note_editor_harness.h"
#include "note_pane_harness.h"

#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/paste_format_chip.h"
#include "features/notes/presentation/widgets/editor/shortcuts/rich_clipboard_shortcut_events.h"
#include "infra/qt/desktop_services.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

void pasteIntoPane(PaneHarness& h, const QString& text, const std::optional<QString>& html)
{
    // Blocks stored by an earlier copy in the application are pasted in place of the clipboard's
    // text when their text matches, so they are cleared first.
    RichClipboard::set(QString(), QString());
    // The clipboard takes ownership in setMimeData, so this is not deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    // Without an HTML part, text of several lines is read as Markdown.
    if (html)
        data->setHtml(*html);
    QGuiApplication::clipboard()->setMimeData(data);
    h.pane->editor()->setFocus();
    QTest::keyClick(h.pane->editor(), Qt::Key_V, Qt::ControlModifier);
    // Every paste here reports its format with the clipboard's trimmed text.
    h.settle([&] {
        // The text tells this paste's report from one left by an earlier paste, so pastes that
        // follow each other in one test need different texts.
        return h.pane->pasteFormat() && h.pane->pasteFormat()->plainText == text.trimmed();
    });
}

// The event goes straight to the widget and is handled before sendEvent returns, so the mouse
// pointer itself need not move.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

/// Ends the chip's fade-in, so that a screenshot shows it at full strength.
void finishFade(PasteFormatChip* chip)
{
    for (auto* animation : chip->findChildren<QPropertyAnimation*>())
        animation->setCurrentTime(animation->duration());
}

struct PaneWithNote {
    PaneWithNote()
    {
        scrivlet::installDesktopServices();
        const auto note = h.createNote(QStringLiteral("Chip"), {QString()});
        h.open(note.id);
        h.caretAt({0}, 0);
    }
    // Null once the chip has gone.
    PasteFormatChip* chip() const { return h.pane->pasteFormatChip(); }
    PaneHarness h;
};

} // namespace

TEST(NotePasteChipTest, HtmlPasteOffersMarkdownAndClearFormattingWhichGivesOneParagraphPerLine)
{
    PaneWithNote p;
    pasteIntoPane(p.h, QStringLiteral("one\r\ntwo"), QStringLiteral("<p><b>one</b></p><p>two</p>"));
    ASSERT_NE(p.chip(), nullptr);
    EXPECT_EQ(p.chip()->barText(), "Parsed as HTML");
    ASSERT_TRUE(p.h.pane->pasteFormat());
    // Only the ends are trimmed: the inner CR LF is still there, and clearing the formatting has
    // to split the text at it.
    EXPECT_EQ(p.h.pane->pasteFormat()->plainText, "one\r\ntwo");
    // The editor's paste of several blocks keeps the caret block's part before the caret, empty
    // here, in front of them.
    EXPECT_EQ(p.h.text(), "\none\ntwo");

    QTest::mouseClick(p.chip()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(p.chip()->isListOpen());
    ASSERT_NE(p.chip()->optionRow(QStringLiteral("Markdown")), nullptr);
    ASSERT_NE(p.chip()->optionRow(QStringLiteral("Plain text")), nullptr);
    // The rows are looked up by the format's key, which differs from the label a person reads.
    EXPECT_EQ(pasteFormatOptionLabel(QStringLiteral("Markdown")), "Parse as Markdown");
    EXPECT_EQ(pasteFormatOptionLabel(QStringLiteral("Plain text")), "Clear Formatting");
    finishFade(p.chip());
    p.h.shoot(QStringLiteral("paste_chip_html_open_light"));
    p.h.setDark(true);
    p.h.shoot(QStringLiteral("paste_chip_html_open_dark"));
    // An open list keeps the chip however long it stays open.
    p.h.advance(20000);
    ASSERT_NE(p.chip(), nullptr);

    // The pasted blocks and the empty one before them give way to the plain lines: "\none\ntwo"
    // becomes "one\ntwo".
    QTest::mouseClick(p.chip()->optionRow(QStringLiteral("Plain text")), Qt::LeftButton);
    p.h.settle([&] { return p.h.text() == "one\ntwo"; });
    EXPECT_EQ(p.chip(), nullptr);
    EXPECT_FALSE(p.h.pane->pasteFormat());
    EXPECT_EQ(p.h.text(), "one\ntwo");
    const auto* state = p.h.pane->editorState();
    for (const auto& block : state->document().root()->children()) {
        EXPECT_EQ(block->type(), u"paragraph");
        // The HTML made "one" bold, so formatting that outlived the clearing would show up here as
        // attributes of a run.
        const auto json = block->toJson()["data"]["delta"];
        for (const auto& run : json)
            EXPECT_FALSE(run.contains("attributes")) << json.dump();
    }
}

TEST(NotePasteChipTest, MarkdownPasteClearsFormattingFromItsButtonWithoutAList)
{
    PaneWithNote p;
    pasteIntoPane(p.h, QStringLiteral("# Title\n**body**"), std::nullopt);
    ASSERT_NE(p.chip(), nullptr);
    EXPECT_EQ(p.chip()->barText(), "Parsed as Markdown");
    // Markdown pasted into an empty paragraph goes in front of it, so the heading is the first
    // block.
    EXPECT_EQ(p.h.pane->editorState()->document().root()->children().front()->type(), u"heading");
    ASSERT_NE(p.chip()->toolTip(), nullptr);
    EXPECT_EQ(p.chip()->toolTip()->text(), "Clear formatting");
    finishFade(p.chip());
    p.h.shoot(QStringLiteral("paste_chip_markdown_light"));
    p.h.setDark(true);
    p.h.shoot(QStringLiteral("paste_chip_markdown_dark"));

    QTest::mouseClick(p.chip()->actionButton(), Qt::LeftButton);
    // The Markdown source comes back with its markers as literal text, one paragraph per line.
    p.h.settle([&] { return p.h.text() == "# Title\n**body**"; });
    EXPECT_EQ(p.chip(), nullptr);
    EXPECT_EQ(p.h.text(), "# Title\n**body**");
    for (const auto& block : p.h.pane->editorState()->document().root()->children())
        EXPECT_EQ(block->type(), u"paragraph");
}

TEST(NotePasteChipTest, LifetimeRestartsOnEachPasteAndPausesWhileHovered)
{
    PaneWithNote p;
    pasteIntoPane(p.h, QStringLiteral("a\nb"), std::nullopt);
    PasteFormatChip* first = p.chip();
    ASSERT_NE(first, nullptr);
    p.h.advance(3000);
    // The first chip has used 3000 of its 5000 ms here. If the second paste did not start a new
    // count, the chip would go 2000 ms from now, long before the 4999 checked below.
    pasteIntoPane(p.h, QStringLiteral("c\nd"), std::nullopt);
    ASSERT_NE(p.chip(), nullptr);
    EXPECT_NE(p.chip(), first);
    // The second chip gets a full five seconds.
    p.h.advance(4999);
    ASSERT_NE(p.chip(), nullptr);
    p.h.advance(1);
    EXPECT_EQ(p.chip(), nullptr);

    pasteIntoPane(p.h, QStringLiteral("e\nf"), std::nullopt);
    ASSERT_NE(p.chip(), nullptr);
    hover(p.chip(), true);
    // Six times the chip's life, none of which counts while the pointer is over it.
    p.h.advance(30000);
    ASSERT_NE(p.chip(), nullptr);
    hover(p.chip(), false);
    p.h.advance(4999);
    ASSERT_NE(p.chip(), nullptr);
    p.h.advance(1);
    EXPECT_EQ(p.chip(), nullptr);
}
