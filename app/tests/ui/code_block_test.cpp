#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/code/code_theme.h"
#include "features/notes/presentation/widgets/editor/code/language_selector.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "themed_block_editor.h"

#include <QTest>

#include <gtest/gtest.h>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::TextSpan;
using scrivlet::TextStyle;

scrivlet::NodePtr codeNode(const Json& delta, std::optional<const char*> language)
{
    Attributes attributes{{"delta", delta}};
    if (language)
        attributes.set("language", *language);
    return scrivlet::Node::create(QStringLiteral("code"), attributes);
}

scrivlet::NodePtr code(const QString& text, std::optional<const char*> language = std::nullopt)
{
    Json delta = Json::array();
    if (!text.isEmpty())
        delta.push_back(Json{{"insert", text.toStdString()}});
    return codeNode(delta, language);
}

struct CodeFixture : test::ThemedBlockEditor {
    explicit CodeFixture(scrivlet::NodeList blocks, Brightness brightness = Brightness::dark)
        : ThemedBlockEditor(
              std::move(blocks),
              {{QStringLiteral("code"), std::make_shared<CodeBlockComponentBuilder>()}}, brightness)
    {}
    CodeBlockComponentWidget* block(int index = 0) const
    {
        return viewAs<CodeBlockComponentWidget>({index});
    }
    // The run the block paints: the decorator's cached answer for the block's text.
    TextSpan paintedRun(int index = 0) const
    {
        auto* view = block(index);
        const int before = view->colouringCount();
        const auto delta = node({index})->delta();
        TextSpan parent;
        parent.children.push_back(TextSpan{delta->toPlainText(), {}, {}});
        TextSpan run = view->_syntaxHighlightDecorator(parent);
        EXPECT_EQ(view->colouringCount(), before) << "the painted run was not cached";
        return run;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        flush();
    }
    ContextMenuPanel* menu() const
    {
        auto* host = scrivlet::OverlayHost::find(&window);
        auto* entry = host ? host->topEntry() : nullptr;
        return entry ? qobject_cast<ContextMenuPanel*>(entry->content()) : nullptr;
    }
};

// The style a piece is painted in: its own, or the run's around it.
std::optional<TextStyle> styleOfToken(const TextSpan& run, const QString& token)
{
    for (const auto& child : run.children)
        if (child.text == token)
            return child.style ? child.style : run.style;
    return std::nullopt;
}

// Records what the editor writes to the clipboard.
struct FakeClipboard : scrivlet::ScrivletClipboard::Backend {
    FakeClipboard() { scrivlet::ScrivletClipboard::setBackend(this); }
    ~FakeClipboard() override { scrivlet::ScrivletClipboard::setBackend(nullptr); }
    std::optional<QString> readText() override { return written; }
    void writeText(const QString& text) override { written = text; }
    std::optional<QString> written;
};

QStringList transientMessages()
{
    QStringList texts;
    for (auto* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("transientMessage"))
            texts << w->property("messageText").toString();
    return texts;
}

} // namespace

TEST(CodeBlockColours, TokensTakeTheColoursOfTheThemesMap)
{
    struct Case {
        const char* name;
        const char* language;
        QString text;
        QString token;
        QColor dark;
        QColor light;
        bool italic;
    };
    const Case cases[] = {
        {"C++ keyword", "cpp", "int f() { return 1; }", "return", QColor("#C678DD"),
         QColor("#A626A4"), false},
        {"Python comment", "python", "x = 1  # note", "# note", QColor("#5C6370"),
         QColor("#A0A1A7"), true},
        {"YAML key", "yaml", "name: varnel", "name", QColor("#D19A66"), QColor("#986801"), false},
        {"Markdown heading", "markdown", "# Title\ntext", "# Title", QColor("#E06C75"),
         QColor("#E45649"), false},
        {"TypeScript string", "typescript", "const s = 'hi';", "'hi'", QColor("#98C379"),
         QColor("#50A14F"), false},
    };
    for (const auto& c : cases) {
        for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
            SCOPED_TRACE(std::string(c.name) +
                         (brightness == Brightness::dark ? " dark" : " light"));
            CodeFixture f({code(c.text, c.language)}, brightness);
            const auto style = styleOfToken(f.paintedRun(), c.token);
            ASSERT_TRUE(style);
            EXPECT_EQ(style->color, brightness == Brightness::dark ? c.dark : c.light);
            EXPECT_EQ(style->italic.value_or(false), c.italic);
            // Classes never bring the root's background into the block.
            EXPECT_FALSE(style->backgroundColor);
            EXPECT_EQ(style->fontSize, 14);
            EXPECT_EQ(style->fontFamily, AppTextStyles::code().font.family());
        }
    }
}

TEST(CodeBlockColours, AClassMissingFromTheMapTakesTheRootTextColourOnly)
{
    for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
        const auto style = CodeTheme::styleOf(QStringLiteral("no-such-class"), brightness);
        EXPECT_EQ(style.color, CodeTheme::rootColor(brightness));
        EXPECT_FALSE(style.backgroundColor);
    }
    // Markdown's inline code is such a class.
    CodeFixture f({code(QStringLiteral("say `hi` now"), "markdown")});
    const auto style = styleOfToken(f.paintedRun(), QStringLiteral("`hi`"));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->color, CodeTheme::rootColor(Brightness::dark));
    EXPECT_FALSE(style->backgroundColor);
}

TEST(CodeBlockColours, ThemeSwitchRecoloursAtOnce)
{
    CodeFixture f({code(QStringLiteral("return x;"), "cpp")});
    auto* view = f.block();
    EXPECT_EQ(styleOfToken(f.paintedRun(), QStringLiteral("return"))->color, QColor("#C678DD"));
    const int before = view->colouringCount();
    f.setBrightness(Brightness::light);
    EXPECT_EQ(view->colouringCount(), before + 1);
    const TextSpan run = f.paintedRun();
    EXPECT_EQ(styleOfToken(run, QStringLiteral("return"))->color, QColor("#A626A4"));
    EXPECT_EQ(run.style->color, AppColors::light().textPrimary);
}

TEST(CodeBlockColours, ColoursOnlyWhenTextLanguageOrThemeChange)
{
    CodeFixture f({code(QStringLiteral("int a;"), "cpp")});
    auto* view = f.block();
    const int first = view->colouringCount();
    EXPECT_GE(first, 1);
    f.editor->resize(500, 600);
    f.flush();
    f.editor->resize(400, 600);
    f.flush();
    EXPECT_EQ(view->colouringCount(), first);

    // Typing through the real editor colours the new text.
    f.state->updateSelectionWithReason(scrivlet::Selection::collapsed({{0}, 6}));
    f.editor->setFocus();
    f.flush();
    QTest::keyClicks(f.editor, QStringLiteral(" return"));
    f.flush();
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("int a; return"));
    EXPECT_EQ(styleOfToken(f.paintedRun(), QStringLiteral("return"))->color, QColor("#C678DD"));
}

TEST(CodeBlockLanguage, PlainAndUnknownKeysPaintTheTextInTheBaseStyle)
{
    struct Case {
        const char* name;
        std::optional<const char*> language;
        QString label;
    };
    const Case cases[] = {
        {"no language", std::nullopt, "Plain Text"},
        {"auto", "auto", "Auto"},
        {"text", "text", "Plain Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeFixture f({code(QStringLiteral("int x = 1; // c"), c.language)});
        EXPECT_EQ(LanguageSelector::displayLanguage(f.block()->languageSelector()->language()),
                  c.label);
        const TextSpan run = f.paintedRun();
        const TextStyle base = *run.style;
        EXPECT_EQ(base.color, AppColors::dark().textPrimary);
        EXPECT_EQ(base.height, 1.5);
        QString text = run.text;
        for (const auto& child : run.children) {
            EXPECT_EQ(child.style.value_or(base), base);
            text += child.text;
        }
        EXPECT_EQ(text, QStringLiteral("int x = 1; // c"));
    }
}

TEST(CodeBlockLanguage, LabelRule)
{
    struct Case {
        const char* key;
        const char* label;
    };
    const Case cases[] = {
        {"text", "Plain Text"},
        {"cpp", "C++"},
        {"csharp", "C#"},
        {"yaml", "YAML"},
        {"php", "PHP"},
        {"json", "JSON"},
        {"javascript", "Javascript"},
        {"typescript", "Typescript"},
        {"auto", "Auto"},
        {"go", "Go"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageSelector::displayLanguage(QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.label))
            << c.key;
    EXPECT_EQ(LanguageSelector::languages().size(), 23);
}

TEST(CodeBlockLanguage, TheChipsMenuWritesTheChosenKeyEvenWhenItIsTheCurrentOne)
{
    CodeFixture f({code(QStringLiteral("print(1)"), "cpp")});
    int transactions = 0;
    QObject::connect(f.state.get(), &scrivlet::EditorState::transactionStream, f.state.get(),
                     [&](scrivlet::TransactionTime time) {
                         if (time == scrivlet::TransactionTime::after)
                             ++transactions;
                     });
    auto choose = [&](const QString& label) {
        QTest::mouseClick(f.block()->languageSelector(), Qt::LeftButton);
        f.settle();
        auto* menu = f.menu();
        if (!menu)
            return false;
        for (auto* row : menu->rows())
            if (row->label() == label) {
                QTest::mouseClick(row, Qt::LeftButton);
                f.settle();
                return true;
            }
        return false;
    };

    QTest::mouseClick(f.block()->languageSelector(), Qt::LeftButton);
    f.settle();
    ASSERT_NE(f.menu(), nullptr);
    const auto rows = f.menu()->rows();
    ASSERT_EQ(rows.size(), 23);
    const auto& colors = AppColors::dark();
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = LanguageSelector::languages()[i];
        SCOPED_TRACE(key.toStdString());
        auto* row = qobject_cast<MenuActionRow*>(rows[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label(), LanguageSelector::displayLanguage(key));
        const bool current = key == QLatin1String("cpp");
        EXPECT_EQ(row->entry().icon, current ? AppIcons::check : AppIcons::code);
        EXPECT_EQ(row->entry().color, current ? colors.primaryLight : colors.textPrimary);
        EXPECT_FALSE(row->entry().selected);
    }
    QTest::keyClick(f.menu(), Qt::Key_Escape);
    f.settle();
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_EQ(transactions, 0);

    ASSERT_TRUE(choose(QStringLiteral("Python")));
    EXPECT_EQ(f.node({0})->attributesRef().string("language"), QStringLiteral("python"));
    EXPECT_EQ(f.block()->languageSelector()->language(), QStringLiteral("python"));
    EXPECT_EQ(transactions, 1);
    ASSERT_TRUE(choose(QStringLiteral("Python")));
    EXPECT_EQ(transactions, 2);
}

TEST(CodeBlockHeader, CopyPutsThePlainTextOnTheClipboardAndSaysSo)
{
    struct Case {
        const char* name;
        scrivlet::NodePtr node;
        QString copied;
    };
    const Case cases[] = {
        {"text with inline formats",
         codeNode(Json::array({Json{{"insert", "int "}},
                               Json{{"insert", "x"}, {"attributes", {{"bold", true}}}}}),
                  "cpp"),
         "int x"},
        {"empty text", code(QString(), "cpp"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        CodeFixture f({c.node});
        auto* button = f.block()->copyButton();
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->toolTip(), QStringLiteral("Copy code"));
        QTest::mouseClick(button, Qt::LeftButton);
        f.settle();
        EXPECT_EQ(clipboard.written, c.copied);
        EXPECT_TRUE(transientMessages().contains(QStringLiteral("Code copied to clipboard")));
    }
}

TEST(CodeBlockText, InlineFormatsAreNotShownButKept)
{
    CodeFixture f({codeNode(
        Json::array({Json{{"insert", "int "}},
                     Json{{"insert", "x"},
                          {"attributes", {{"bold", true}, {"font_color", "0xffff0000"}}}}}),
        "cpp")});
    const TextSpan run = f.paintedRun();
    for (const auto& child : run.children) {
        const TextStyle style = child.style.value_or(*run.style);
        EXPECT_NE(style.fontWeight, 700) << child.text.toStdString();
        EXPECT_NE(style.color, QColor(255, 0, 0)) << child.text.toStdString();
    }
    EXPECT_TRUE(f.node({0})->delta()->toJson().dump().find("bold") != std::string::npos);
}

TEST(CodeBlockText, ANodeWithoutTextTakesNoSpace)
{
    CodeFixture f(
        {scrivlet::Node::create(QStringLiteral("code"), Attributes{{"language", "cpp"}})});
    EXPECT_EQ(f.block()->height(), 0);
    EXPECT_FALSE(f.block()->languageSelector()->isVisible());
    EXPECT_TRUE(CodeBlockComponentBuilder().validate(*f.node({0})));
    EXPECT_FALSE(CodeBlockComponentBuilder().validate(
        *scrivlet::Node::create(QStringLiteral("code"), {}, {code(QStringLiteral("a"))})));
}

TEST(CodeBlockText, AClickInTheTextPlacesTheCaretThere)
{
    CodeFixture f({code(QStringLiteral("alpha\nbeta"), "cpp")});
    auto* view = f.block();
    // The text starts inside the frame: border, header, divider and 12 of space.
    const auto caret = view->getCursorRectInPosition({{0}, 8}, true);
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->top(), view->frame().top() + CodeBlockComponentWidget::textInset);
    EXPECT_TRUE(view->frame().contains(caret->center().toPoint()));
    QTest::mouseClick(view, Qt::LeftButton, {}, caret->center().toPoint());
    f.flush();
    ASSERT_TRUE(f.state->selection());
    EXPECT_EQ(*f.state->selection(), scrivlet::Selection::collapsed({{0}, 8}));
    EXPECT_EQ(view->getBlockRect(true), QRectF(view->frame()));
}

} // namespace varnel
