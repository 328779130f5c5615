// What the note editor pane shows and how its editor is assembled: the four states, the title
// header, the debug view, the zoom and the block builders.
#include "note_pane_harness.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/widgets/decrypting_view.h"
#include "editor/block_component/heading_block_component.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/slash/selection_menu_item.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/editor_with_scrollbar.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"
#include "features/notes/presentation/widgets/editor/note_debug_view.h"
#include "features/notes/presentation/widgets/editor/note_title_header.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "infra/qt/desktop_services.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <QTest>
#include <QTextEdit>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::await;
using varnel::test::PaneHarness;

namespace {

// Gathers the text of the labels under the pane that are really on screen. In Qt isVisible() is
// true only when the ancestors are shown too, so a label inside a hidden view drops out. Callers
// compare the whole list, so one stray label fails them as surely as a missing one.
QStringList labelsShown(QWidget* pane)
{
    QStringList texts;
    for (auto* label : pane->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    return texts;
}

// Builds a text block whose "delta" is an empty array, that is, a block with no characters. The
// extra attributes are set after it, one by one, such as {"checked", true} for a to-do item.
scrivlet::NodePtr textNode(const QString& type, scrivlet::NodeList children = {},
                           scrivlet::Attributes extra = {})
{
    scrivlet::Attributes attributes{{"delta", scrivlet::Json::array()}};
    for (const auto& [key, value] : extra.items()) {
        attributes.set(key, value);
    }
    return scrivlet::Node::create(type, attributes, std::move(children));
}

// Wraps the blocks in a "page" root and returns the stored JSON text, the form createNote() takes
// as a note's content.
QString document(const scrivlet::NodeList& blocks)
{
    const scrivlet::Document doc(scrivlet::Node::create(QStringLiteral("page"), {}, blocks));
    return QString::fromUtf8(doc.toJsonText());
}

} // namespace

// Takes one harness through the panes in turn: no note, a note still loading, that note loaded,
// and an id without a row. The clock is moved by hand, so each state is caught at a chosen
// millisecond.
TEST(NoteEditorLayoutTest, NoNoteLoadingAndNoteNotFound)
{
    PaneHarness h;
    auto& empty = h.open(std::nullopt);
    EXPECT_EQ(empty.view(), NoteEditorPanel::View::empty);
    EXPECT_EQ(labelsShown(&empty), QStringList{"Select a note to edit"});
    EXPECT_FALSE(empty.statusBar()->isVisible());
    EXPECT_FALSE(empty.titleHeader()->isVisible());

    // The note has to exist before it is opened. With the last argument false, open() returns
    // while the load is still pending, which leaves the clock to the test.
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& loading = h.open(note.id, false, false);
    // One millisecond short of the 50 at which the load reads the store, so the pane is loading
    // and has nothing to show yet.
    h.advance(49);
    // A load shows the decrypting view once it has run for the delay, and not before.
    EXPECT_EQ(loading.view(), NoteEditorPanel::View::loading);
    EXPECT_EQ(loading.findChild<DecryptingView*>(), nullptr);
    EXPECT_EQ(labelsShown(&loading), QStringList{});
    // The load reads the store at 50 ms; its answer waits for the event loop, the delay does not.
    h.timers.advance(NoteEditorPanel::kDecryptingViewDelayMs - 49);
    // The 49 ms above and the remainder add up to exactly the delay, so the view has to be there
    // on the very tick and not one later.
    auto* decrypting = loading.findChild<DecryptingView*>();
    ASSERT_NE(decrypting, nullptr);
    EXPECT_TRUE(decrypting->isVisible());
    EXPECT_TRUE(loading.showsDecryptingView());
    EXPECT_EQ(decrypting->label(), "Securely Loading");
    ASSERT_TRUE(h.settle([&] { return loading.view() == NoteEditorPanel::View::editor; }));
    // The view is gone from the widget tree, not merely hidden, since findChild() would still
    // return a hidden one.
    EXPECT_EQ(loading.findChild<DecryptingView*>(), nullptr);

    // A well-formed id that no row carries, so the lookup itself comes back empty and the id's
    // form plays no part.
    const QString missing = QStringLiteral("00000000-0000-4000-8000-000000000000");
    auto& notFound = h.open(missing);
    EXPECT_EQ(notFound.view(), NoteEditorPanel::View::notFound);
    EXPECT_EQ(labelsShown(&notFound), QStringList{"Note not found"});
    // Two seconds is longer than the one-second auto-save wait. A pane that found no note must not
    // have created a row under that id in the meantime.
    h.advance(2000);
    h.settle([] { return true; });
    EXPECT_FALSE(await(h.store.repo->getNoteById(missing)).has_value());
}

// Compares whole images of the pane, before the switch, during the load and after it, because a
// flash of an empty or half-built view would not show in the pane's state alone.
TEST(NoteEditorLayoutTest, APaneMovedToAnotherNoteKeepsItsLastFrameUntilThatNoteIsShown)
{
    PaneHarness h;
    const auto a = h.createNote(QStringLiteral("Alpha"), {QStringLiteral("first *note* body")});
    const auto b = h.createNote(QStringLiteral("Beta"), {QStringLiteral("second_note_body")});
    auto& pane = h.open(a.id, true);
    // The reference frame has to be taken before setNoteId(), while Alpha is still the note shown.
    const QImage shown = pane.grab().toImage();
    pane.setNoteId(b.id);
    h.runPending();
    EXPECT_EQ(pane.view(), NoteEditorPanel::View::loading);
    EXPECT_FALSE(pane.showsDecryptingView());
    // The pane already reports the loading view here, yet it must paint the same pixels as before.
    // State and picture are checked separately for that reason.
    EXPECT_EQ(pane.grab().toImage(), shown);
    // The load of the second note starts after 50 ms, as in the test above.
    h.advance(50);
    ASSERT_TRUE(h.settle([&] { return pane.view() == NoteEditorPanel::View::editor; }));
    EXPECT_EQ(h.text(), "second_note_body");
    EXPECT_EQ(pane.titleField()->text(), "Beta");
    EXPECT_EQ(pane.findChild<DecryptingView*>(), nullptr);
    // Guards the comparison above: were the two notes to look the same, an unchanged picture
    // during the load would prove nothing.
    EXPECT_NE(pane.grab().toImage(), shown);
}

// Leaves the title field twice with Tab, first untouched and then emptied, so that the second
// round's status, stored title and push count can be told apart from a first round that must add
// nothing.
TEST(NoteEditorLayoutTest, TheTitleFieldTabsIntoTheEditorAndStoresAnEmptyTitleAsUntitled)
{
    PaneHarness h;
    const auto note =
        h.createNote(QStringLiteral("Plan"), {QStringLiteral("first"), QStringLiteral("second")});
    auto& pane = h.open(note.id);
    QLineEdit* title = pane.titleField();
    EXPECT_EQ(title->placeholderText(), "Untitled note");
    EXPECT_EQ(pane.titleHeader()->fontPixelSize(), 36);

    // Shift+Tab is left to the field; Tab puts the caret at the start of the first block.
    title->setFocus();
    // The same position is ruled out here and required after Tab below, so the caret cannot have
    // been at the block's start beforehand.
    QTest::keyClick(title, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(pane.editorState()->selection(), scrivlet::Selection::collapsed({{0}, 0}));
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_FALSE(title->hasFocus());
    EXPECT_TRUE(pane.editor()->hasFocus());
    EXPECT_EQ(pane.editorState()->selection(), scrivlet::Selection::collapsed({{0}, 0}));
    // Leaving the field without an edit writes nothing.
    h.settle([] { return true; });
    EXPECT_EQ(h.stored(note.id).title, "Plan");
    // The log keeps every status as "id:status", so it would also reveal an "edited" that has
    // since been replaced, which status() alone would not.
    EXPECT_FALSE(h.statusLog.contains(note.id + ":edited"));

    // An emptied title is stored as "Untitled note" when the field loses the focus.
    title->setFocus();
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    // The keystroke alone marks the note as edited; the store is written when the field loses the
    // focus.
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
    QTest::keyClick(title, Qt::Key_Tab);
    ASSERT_TRUE(h.settle([&] { return h.status(note.id) == SaveStatus::saved; }));
    EXPECT_EQ(h.stored(note.id).title, "Untitled note");
    // The field stays empty and goes on showing its placeholder, while the stored title and the
    // pane's own note carry the replacement text. Copying the stored title back into the field
    // would break this.
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(pane.note()->title, "Untitled note");
    // One push for the whole test: the first, unedited visit to the field must not have caused
    // another.
    EXPECT_EQ(h.sync->pushes, 1);
}

// Reads single pixels from a picture of the window, in both themes, with the focus first in the
// editor and then in the title field.
TEST(NoteEditorLayoutTest, TheTitleFieldIsBareUntilFocusedAndThenFilledWithoutABorder)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("first")});
    auto& pane = h.open(note.id);
    QLineEdit* title = pane.titleField();
    // Points of the field away from its text: its empty right part, and its top and bottom rows
    // where an outline would be drawn.
    const auto samples = [&] {
        // The picture is of the whole window, so the field's rectangle is mapped to window
        // coordinates before its pixels are looked up.
        const QRect field(title->mapTo(h.window.get(), QPoint(0, 0)), title->size());
        const int x = field.right() - 20;
        // The order matters to the checks below: [0] is the middle row, [1] the top row and [2]
        // the bottom row. QRect::bottom() is the last row inside the rectangle, so the point still
        // belongs to the field.
        return std::vector<QPoint>{{x, field.center().y()}, {x, field.top()}, {x, field.bottom()}};
    };
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        h.setDark(dark);
        // Looked up after the theme switch in each round, so that the expected colours are those
        // of the theme being tested.
        const AppColors& colors = AppColorsContext::colors(&pane);
        // Focus in the editor takes it away from the title, which is what makes the field bare.
        pane.editor()->setFocus();
        h.settle([] { return true; });
        QImage shot = h.window->grab().toImage();
        for (const QPoint& at : samples()) {
            EXPECT_EQ(shot.pixelColor(at), colors.editorBackground) << at.x() << "," << at.y();
        }
        title->setFocus();
        h.settle([] { return true; });
        shot = h.window->grab().toImage();
        // The points are worked out again from the field's present geometry and not kept from the
        // unfocused picture.
        const auto points = samples();
        EXPECT_EQ(shot.pixelColor(points[0]), colors.surfaceLight);
        // The fill has rounded corners but no outline of another colour.
        EXPECT_EQ(shot.pixelColor(points[1] + QPoint(0, 1)), colors.surfaceLight);
        // One row in from the edge on either side: an outline of a single pixel would leave these
        // rows alone, a thicker one would not.
        EXPECT_EQ(shot.pixelColor(points[2] - QPoint(0, 1)), colors.surfaceLight);
    }
}

// Puts the same emoji line into a heading and a paragraph, renders each block by itself and counts
// the pixels that have a strong colour.
TEST(NoteEditorLayoutTest, AnEmojiIsInColourInAHeadingAsInAParagraph)
{
    PaneHarness h;
    const auto line = [](const char* type, scrivlet::Attributes extra = {}) {
        scrivlet::Attributes attributes{
            {"delta", scrivlet::Json::array({scrivlet::Json{{"insert", "\U0001F600 Smile"}}})}};
        for (const auto& [key, value] : extra.items()) {
            attributes.set(key, value);
        }
        return scrivlet::Node::create(QString::fromLatin1(type), attributes);
    };
    const auto note = h.createNote(
        QStringLiteral("Faces"),
        scrivlet::Json::parse(
            document({line("heading", {{"level", 1}}), line("paragraph")}).toStdString()));
    auto& pane = h.open(note.id);
    // The blocks' views are looked up and painted below, so the layout has to be brought up to
    // date first.
    pane.editor()->flushLayout();
    // The yellow face: strongly saturated pixels, which no monochrome outline has.
    const auto colourful = [&](const scrivlet::Path& path) {
        const auto node = pane.editorState()->getNodeAtPath(path);
        auto* view = scrivlet::EditorService::of(*pane.editorState()).viewOf(node.get());
        const QImage shot = view->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Both values run from 0 to 255. A yellow of (255, 204, 51) has saturation 204 and
                // value 255 and counts; a grey of (200, 200, 200) has saturation 0 and does not,
                // so plain text and its smoothed edges add nothing.
                if (c.hsvSaturation() > 120 && c.value() > 120) {
                    ++count;
                }
            }
        }
        return count;
    };
    // The paragraph at path {1} serves as the control. If it fails as well, the emoji font is at
    // fault and not the heading's text style.
    EXPECT_GT(colourful({1}), 20);
    EXPECT_GT(colourful({0}), 20);
}

// Switches to the debug view through the status bar button, checks its text, colouring and copy
// button, and switches back.
TEST(NoteEditorLayoutTest, TheDebugViewShowsAndCopiesTheDocumentJson)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Plan"), {QStringLiteral("ab")});
    auto& pane = h.open(note.id);
    auto* toggle = pane.statusBar()->findChild<QAbstractButton*>(QStringLiteral("debugToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip(), "Debug: Show Document JSON");
    QTest::mouseClick(toggle, Qt::LeftButton);
    // debugView() is tested for null first, as the click does not promise that the view is there
    // at once.
    ASSERT_TRUE(h.settle([&] { return pane.debugView() && pane.debugView()->isVisible(); }));
    EXPECT_EQ(toggle->toolTip(), "Show Editor");
    // The text is compared exactly, so the two-space indent and the order of the members are part
    // of the expectation. The raw string starts at the left margin because any indentation added
    // here would end up in it.
    const QString json = QStringLiteral(R"({
  "document": {
    "type": "page",
    "children": [
      {
        "type": "paragraph",
        "data": {
          "delta": [
            {
              "insert": "ab"
            }
          ]
        }
      }
    ]
  }
})");
    EXPECT_EQ(pane.debugView()->textView()->toPlainText(), json);
    // Coloured by the code block's highlighter: the text value is a string.
    QTextCursor value(pane.debugView()->textView()->document());
    // QTextCursor::charFormat() describes the character before the cursor. indexOf() finds the
    // opening quote, and two further on the cursor stands just behind the "a", so the format read
    // is that of the value itself.
    value.setPosition(int(json.indexOf(QStringLiteral("\"ab\""))) + 2);
    EXPECT_EQ(value.charFormat().foreground().color(), QColor(0xFF, 0xCC, 0x33));
    QTest::mouseClick(pane.debugView()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), json);
    h.shoot(QStringLiteral("pane_debug_view"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The editor's scrollbar being visible again is the sign that the pane has switched back. The
    // debug view is kept and only hidden, so the pointer is still used on the next line.
    ASSERT_TRUE(h.settle([&] { return pane.scrollbar()->isVisible(); }));
    EXPECT_FALSE(pane.debugView()->isVisible());
}

// Runs convertHighlight() over one class at a time and compares the resulting run with a table of
// styles.
TEST(NoteEditorLayoutTest, TheDebugViewColoursEachHighlighterClassByItsTable)
{
    struct Case {
        std::optional<QString> styleClass;
        // Filled by position in the table: colour, font weight, italic. An empty optional means
        // that the class leaves that property alone, as "strong" does with the colour.
        HighlightStyle style;
    };
    const QColor yellow(0xFF, 0xCC, 0x33);
    const QColor blue(0x32, 0xAA, 0xEE);
    const Case cases[] = {
        {QStringLiteral("string"), {yellow, std::nullopt, false}},
        {QStringLiteral("regexp"), {yellow, std::nullopt, false}},
        {QStringLiteral("number"), {QColor(0x00, 0xCC, 0x66), std::nullopt, false}},
        {QStringLiteral("literal"), {blue, std::nullopt, false}},
        {QStringLiteral("builtin-name"), {blue, std::nullopt, false}},
        {QStringLiteral("keyword"), {QColor(0x66, 0x44, 0xAA), std::nullopt, false}},
        {QStringLiteral("template-tag"), {QColor(0xBB, 0x11, 0x66), std::nullopt, false}},
        {QStringLiteral("meta"), {QColor(0x44, 0x44, 0x44), std::nullopt, false}},
        {QStringLiteral("subst"), {QColor(0xAA, 0xAA, 0xAA), std::nullopt, false}},
        {QStringLiteral("section"), {QColor(Qt::white), 700, false}},
        {QStringLiteral("strong"), {std::nullopt, 700, false}},
        {QStringLiteral("emphasis"), {std::nullopt, std::nullopt, true}},
        {QStringLiteral("no such class"), {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styleClass.value_or(QStringLiteral("untagged")).toStdString());
        // The second piece has the same class but no text. Getting exactly one run back shows that
        // an empty piece adds none.
        const auto runs =
            convertHighlight({{c.styleClass, QStringLiteral("x")}, {c.styleClass, {}}});
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], (HighlightRun{QStringLiteral("x"), c.style}));
    }
}

// Opens a note at normal size, sets the zoom to 150 and waits for an editor with a new key. The
// expected sizes are the normal ones times 1.5.
TEST(NoteEditorLayoutTest, ZoomScalesTextHeadingsCodeTitleAndTheToDoBoxAndRenewsTheView)
{
    PaneHarness h;
    const scrivlet::NodeList blocks{
        scrivlet::Node::create(QStringLiteral("paragraph"),
                               {{"delta", scrivlet::Json::array({{{"insert", "ab"}}})}}),
        scrivlet::Node::create(QStringLiteral("code"),
                               {{"delta", scrivlet::Json::array({{{"insert", "x"}}})}})};
    const auto note = await(h.store.repo->createNote(QStringLiteral("Plan"), document(blocks)));
    auto& pane = h.open(note.id);
    EXPECT_EQ(pane.editor()->objectName(), "editor_1.0");
    EditorSettingsNotifier(h.container()).setFontZoom(150);
    // The object name carries the scale, so "editor_1.5" tells the new editor from the old. The
    // pointer is checked because the editor may be absent while it is being replaced.
    ASSERT_TRUE(
        h.settle([&] { return pane.editor() && pane.editor()->objectName() == "editor_1.5"; }));
    EXPECT_EQ(pane.scale(), 1.5);
    const auto& text = pane.editorStyle().textStyleConfiguration;
    // Body text is 16 × 1.5 = 24, inline code 14 × 1.5 = 21, and the title below 36 × 1.5 = 54.
    EXPECT_EQ(text.text.fontSize, 24);
    EXPECT_EQ(text.code.fontSize, 21);
    EXPECT_EQ(pane.titleHeader()->fontPixelSize(), 54);
    // The builders are a sequence of type and builder pairs, so the heading's is searched for. A
    // missing type gives null, which the cast passes on and the assertion reports.
    auto* heading = dynamic_cast<scrivlet::HeadingBlockComponentBuilder*>(
        [&]() -> scrivlet::BlockComponentBuilder* {
            for (const auto& [type, builder] : pane.blockComponentBuilders()) {
                if (type == QLatin1String("heading")) {
                    return builder.get();
                }
            }
            return nullptr;
        }());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->textStyleBuilder(1)->fontSize, 54);
    // The new view renders with the new builders: the code block's text at 14 × 1.5.
    pane.editor()->flushLayout();
    auto* code = pane.editor()->findChild<CodeBlockComponentWidget*>();
    ASSERT_NE(code, nullptr);
    // Sends a hand-made run of one character through the code block's decorator, which shows the
    // font size it applies without reading pixels.
    const auto run = code->_syntaxHighlightDecorator(
        {QString(), std::nullopt, {{QStringLiteral("x"), std::nullopt, {}}}});
    ASSERT_TRUE(run.style);
    EXPECT_EQ(run.style->fontSize, 21);
    // Renewing the view must not touch the document: both blocks still hold their text, joined by
    // a line break.
    EXPECT_EQ(h.text(), "ab\nx");
}

TEST(NoteEditorLayoutTest, BulletsByDepthAndTheToDoBoxInTheMountedEditor)
{
    PaneHarness h;
    scrivlet::NodeList blocks;
    // Four lists inside one another give the depths 0 to 3, one more than there are symbols, so
    // the last shows the sequence starting over.
    blocks.push_back(textNode(QStringLiteral("bulleted_list"),
                              {textNode(QStringLiteral("bulleted_list"),
                                        {textNode(QStringLiteral("bulleted_list"),
                                                  {textNode(QStringLiteral("bulleted_list"))})})}));
    blocks.push_back(textNode(QStringLiteral("todo_list"), {}, {{"checked", true}}));
    const auto note = await(h.store.repo->createNote(QStringLiteral("Lists"), document(blocks)));
    // The zoom is set before the note is opened, so the first view is already built at 1.5.
    EditorSettingsNotifier(h.container()).setFontZoom(150);
    auto& pane = h.open(note.id);
    pane.editor()->flushLayout();
    QStringList symbols;
    QList<double> sizes;
    for (auto* icon : pane.editor()->findChildren<BulletedListIcon*>()) {
        symbols << icon->symbol();
        sizes << icon->fontSize();
    }
    EXPECT_EQ(symbols, (QStringList{"\u25CF", "\u25CB", "\u25A1", "\u25CF"}));
    // Text at this zoom is 16 × 1.5 = 24 pixels. The filled circle and the square take 0.75 of
    // that, which is 18, and the hollow circle 0.5, which is 12.
    EXPECT_EQ(sizes, (QList<double>{18, 12, 18, 18}));
    auto* box = pane.editor()->findChild<TodoCheckBox*>();
    ASSERT_NE(box, nullptr);
    // The box follows the text size: 16 × 1.5 = 24.
    EXPECT_EQ(box->boxSide(), 24);
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    // Ticking the box changes the document, so it has to mark the note for saving just as typing
    // does.
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
}

// Builds the map twice, at scales 1 and 1.5, to see which builders are shared between calls, then
// asks the builders for their settings on nodes placed in a small tree.
TEST(NoteEditorAssemblyTest, TheBuilderMapPutsTheApplicationsBuildersAfterTheSharedBase)
{
    scrivlet::EditorState state(scrivlet::Document::blank(true));
    const auto first = NoteEditorAssembly::getBlockComponentBuilders(state, 1, nullptr);
    const auto second = NoteEditorAssembly::getBlockComponentBuilders(state, 1.5, nullptr);
    QStringList types;
    for (const auto& [type, builder] : first) {
        types << type;
    }
    // The order is part of the expectation. "image" stands among the first types although its
    // builder is the application's own, as checked further down.
    EXPECT_EQ(types, (QStringList{"page", "paragraph", "numbered_list", "quote", "image", "divider",
                                  "todo_list", "bulleted_list", "heading", "code", "table",
                                  "table/cell"}));
    // Finds the builder of a type, or null when the map has none.
    const auto builder = [](const scrivlet::BlockComponentBuilderMap& map, const QString& type) {
        for (const auto& entry : map) {
            if (entry.first == type) {
                return entry.second;
            }
        }
        return std::shared_ptr<scrivlet::BlockComponentBuilder>();
    };
    // The base map's builders are shared; the scaled ones are new each call.
    EXPECT_EQ(builder(first, "paragraph"), builder(second, "paragraph"));
    // A heading builder carries the font sizes of its scale, so sharing one between calls would
    // let the zoom of one editor reach into another.
    EXPECT_NE(builder(first, "heading"), builder(second, "heading"));

    const auto paragraph = builder(first, "paragraph");
    const auto inList = textNode(QStringLiteral("paragraph"));
    const auto numbered = textNode(QStringLiteral("numbered_list"), {inList});
    const auto topLevel = textNode(QStringLiteral("paragraph"));
    const auto inCell = textNode(QStringLiteral("paragraph"));
    const auto cell = scrivlet::Node::create(QStringLiteral("table/cell"), {}, {inCell});
    const auto table = scrivlet::Node::create(QStringLiteral("table"), {}, {cell});
    // The settings are functions of a node and depend on where it stands, so the paragraphs are
    // hung in a list, directly under the page and in a table cell.
    const auto page =
        scrivlet::Node::create(QStringLiteral("page"), {}, {numbered, topLevel, table});
    const auto& config = paragraph->configuration;
    // QMargins runs left, top, right, bottom. A paragraph inside a list item gets half the
    // vertical padding of one at the top level.
    EXPECT_EQ(config.padding(*inList), QMargins(0, 4, 0, 4));
    EXPECT_EQ(config.padding(*topLevel), QMargins(0, 8, 0, 8));
    EXPECT_EQ(config.blockSelectionAreaMargin(*topLevel), QMargins(0, 1, 0, 1));
    // In a table cell the placeholder is a single space, so the hint about "/" is not repeated in
    // each empty cell.
    EXPECT_EQ(config.placeholderText(*inCell), " ");
    EXPECT_EQ(config.placeholderText(*topLevel), "Enter a / to insert a block, or start typing");
    EXPECT_EQ(builder(first, "numbered_list")->configuration.placeholderText(*numbered),
              "List item");
    // From here on the other builders are asked about the same plain paragraph. The values are
    // those of the builder, whatever the type of the node handed in.
    EXPECT_EQ(builder(first, "divider")->configuration.padding(*topLevel), QMargins(0, 4, 0, 4));
    EXPECT_EQ(builder(first, "heading")->configuration.padding(*topLevel), QMargins(0, 8, 0, 5));
    EXPECT_EQ(builder(first, "heading")->configuration.placeholderText(*topLevel), " ");
    EXPECT_EQ(builder(first, "bulleted_list")->configuration.placeholderText(*topLevel), " ");
    EXPECT_TRUE(NoteEditorAssembly::isInsideTableCell(*inCell));
    // The cell itself does not count as inside a cell; what lies within it does.
    EXPECT_FALSE(NoteEditorAssembly::isInsideTableCell(*cell));

    // The application's code and image blocks, new each call; the code follows the zoom.
    const auto code = std::dynamic_pointer_cast<CodeBlockComponentBuilder>(builder(second, "code"));
    ASSERT_NE(code, nullptr);
    // The scale is held by the builder, which is why the code block's builder cannot be shared
    // between two zooms.
    EXPECT_EQ(code->textScale, 1.5);
    EXPECT_NE(builder(first, "code"), builder(second, "code"));
    const auto image = builder(first, "image");
    EXPECT_NE(std::dynamic_pointer_cast<VarnelImageBlockComponentBuilder>(image), nullptr);
    EXPECT_NE(image, builder(second, "image"));
    for (const char* type : {"code", "image"}) {
        SCOPED_TRACE(type);
        const auto& configuration = builder(first, type)->configuration;
        EXPECT_EQ(configuration.padding(*topLevel), QMargins(0, 6, 0, 6));
        EXPECT_EQ(configuration.blockSelectionAreaMargin(*topLevel), QMargins(0, 1, 0, 1));
    }
}

// Checks by their effect that the pane uses the note's own blocks and shortcuts: what is mounted,
// what typed characters turn into, which menu opens and what a paste inserts. The steps build on
// one another's text in the first block.
TEST(NoteEditorLayoutTest, ThePaneMountsTheNotesBlocksAndShortcutLists)
{
    PaneHarness h;
    scrivlet::NodeList blocks;
    blocks.push_back(textNode(QStringLiteral("paragraph")));
    blocks.push_back(scrivlet::Node::create(
        QStringLiteral("code"),
        {{"delta", scrivlet::Json::array({{{"insert", "int a;"}}})}, {"language", "cpp"}}));
    // No image is stored under this address, and the block's widget has to be mounted all the
    // same.
    blocks.push_back(
        scrivlet::Node::create(QStringLiteral("image"), {{"url", "varnel://image/missing"}}));
    const auto note = await(h.store.repo->createNote(QStringLiteral("Blocks"), document(blocks)));
    auto& pane = h.open(note.id);
    pane.editor()->flushLayout();
    EXPECT_NE(pane.editor()->findChild<CodeBlockComponentWidget*>(), nullptr);
    EXPECT_NE(pane.editor()->findChild<VarnelImageBlockComponentWidget*>(), nullptr);

    // The note's single tilde underlines, where the editor's standard list strikes through.
    h.caretAt({0}, 0);
    // The closing tilde completes the pattern: both tildes are taken out and "ab" stays behind
    // with the attribute.
    h.type(QStringLiteral("~ab~"));
    const auto delta = pane.editorState()->getNodeAtPath({0})->delta();
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->toPlainText(), "ab");
    EXPECT_EQ(delta->toJson(),
              (scrivlet::Json::array({{{"insert", "ab"}, {"attributes", {{"underline", true}}}}})));

    // "/" at the start of a block opens the note's own slash menu.
    h.caretAt({0}, 0);
    h.type(QStringLiteral("/"));
    // The block held "ab" from the step before, so the slash in front gives "/ab". The other
    // blocks follow after line breaks and are cut off here.
    EXPECT_EQ(h.text().section(QLatin1Char('\n'), 0, 0), "/ab");
    ASSERT_TRUE(h.settle([&] { return h.window->findChild<ContextMenuPanel*>() != nullptr; }));
    // Sent to whichever widget has the focus, since an open menu may have taken it from the
    // editor. The menu has to be closed before the paste below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(h.settle([&] { return h.window->findChild<ContextMenuPanel*>() == nullptr; }));

    // A pasted note link goes in as a link (the system clipboard as the application reads it).
    scrivlet::installDesktopServices();
    const QString link = QStringLiteral("varnel://note/0f8fad5b-d9cb-469f-a165-70867728950e");
    QApplication::clipboard()->setText(link);
    // Offset 3 is the end of "/ab", so the link is appended to it.
    h.caretAt({0}, 3);
    QTest::keyClick(pane.editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(h.settle([&] {
        // U+FFFC is Unicode's object replacement character, which stands in the text where the
        // link is. Checking the beginning alone leaves open how many characters the link takes up.
        return h.text().startsWith(QStringLiteral("/ab") + QChar(0xFFFC));
    })) << h.text().toStdString();
    EXPECT_EQ(h.status(note.id), SaveStatus::edited);
}

// Tables for the functions that the mounted tests above rely on, including values outside the
// usual range.
TEST(NoteEditorAssemblyTest, HeadingSizesKeysAndBullets)
{
    // Levels 0 to 6 have sizes of their own; 7 and -1, which are no heading levels here, fall back
    // to 18.
    const std::pair<int, double> headings[] = {{0, 40}, {1, 36}, {2, 28}, {3, 20}, {4, 18},
                                               {5, 16}, {6, 14}, {7, 18}, {-1, 18}};
    for (const auto& [level, size] : headings) {
        SCOPED_TRACE(level);
        EXPECT_EQ(NoteEditorAssembly::headingFontSize(level), size);
    }
    // The key has at least one decimal and as many as the scale needs, so 1.0 and 1.05 give
    // different keys. Two scales sharing a key could not be told apart by the zoom test above.
    const std::pair<double, const char*> keys[] = {{1.0, "editor_1.0"},
                                                   {1.05, "editor_1.05"},
                                                   {1.5, "editor_1.5"},
                                                   {0.75, "editor_0.75"},
                                                   {2.0, "editor_2.0"}};
    for (const auto& [scale, key] : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(NoteEditorAssembly::editorKey(scale), key);
    }
    // The symbols repeat every three levels: level 3 is back at the filled circle of level 0, with
    // the same scale.
    const std::tuple<int, const char*, double> bullets[] = {
        {0, "\u25CF", 0.75}, {1, "\u25CB", 0.5}, {2, "\u25A1", 0.75}, {3, "\u25CF", 0.75}};
    for (const auto& [level, symbol, scale] : bullets) {
        SCOPED_TRACE(level);
        EXPECT_EQ(BulletedListIcon::symbol(level), QString::fromUtf8(symbol));
        EXPECT_EQ(BulletedListIcon::textScale(level), scale);
    }
    const auto colors = AppColors::dark();
    // Scale 1 with a side padding of 48, which goes to the left and right only.
    const auto style = NoteEditorAssembly::buildEditorStyle(1, 48, colors);
    EXPECT_EQ(style.padding, QMargins(48, 0, 48, 0));
    EXPECT_EQ(style.cursorColor, colors.primary);
    EXPECT_EQ(style.selectionColor, colors.editorSelection);
    // The editor paints no background of its own, so the colour behind it shows through.
    EXPECT_EQ(style.backgroundColor.alpha(), 0);
    EXPECT_EQ(style.textStyleConfiguration.text.fontSize, 16);
    EXPECT_EQ(style.textStyleConfiguration.code.fontSize, 14);
    EXPECT_EQ(style.textStyleConfiguration.code.color, colors.primaryLight);
}

// Moves a long note down and back to the top through the scroll controller, and reads the
// scrollbar and the shadow at each stop.
TEST(NoteEditorLayoutTest, TheTopShadowAndTheScrollbarFollowTheEditorsScroll)
{
    PaneHarness h;
    QStringList lines;
    // Two hundred lines are far more than the pane can show, so there is room to scroll by the
    // 2000 used below.
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    const auto note = h.createNote(QStringLiteral("Long"), lines);
    auto& pane = h.open(note.id);
    pane.editor()->flushLayout();
    h.settle([] { return true; });
    ASSERT_NE(pane.scrollbar()->strip(), nullptr);
    EXPECT_EQ(pane.scrollbar()->scrollFraction(), 0);
    EXPECT_FALSE(pane.isTopShadowShown());
    pane.scrollController()->list()->setScrollOffset(2000);
    // The new offset is laid out before the scrollbar and the shadow are read, as both are
    // expected to follow it.
    pane.editor()->flushLayout();
    h.settle([] { return true; });
    EXPECT_GT(pane.scrollbar()->scrollFraction(), 0);
    EXPECT_TRUE(pane.scrollbar()->isScrollbarVisible());
    EXPECT_TRUE(pane.isTopShadowShown());
    // Puts the fade animation at its end, so the picture does not depend on how much real time has
    // passed.
    pane.scrollbar()->fade()->setCurrentTime(pane.scrollbar()->fade()->duration());
    h.shoot(QStringLiteral("pane_scrollbar"));
    // Back at the very top nothing is hidden above the first line, so the shadow has to go away
    // again.
    pane.scrollController()->list()->setScrollOffset(0);
    pane.editor()->flushLayout();
    h.settle([] { return true; });
    EXPECT_FALSE(pane.isTopShadowShown());
}
