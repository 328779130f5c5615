/*
 * Drives the editor's formatting, history and link shortcuts through EditorHarness and checks the
 * resulting text runs, selection and key result. A key result of handled means the shortcut
 * consumed the key, even where nothing changed or opened. Link tests replace the process-wide
 * launcher, router and confirmation hooks through LauncherScope, which must exist before a test
 * installs its own hook and clears them all again at its end.
 */
#include "document_fixture.h"
#include "editor_harness.h"
#include "infra/pure/link_launch_hooks.h"
#include "infra/pure/url_utils.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Builds one expected delta entry. Null attributes leave the key out altogether, because the
// comparisons are exact and a plain run has no "attributes" member.
Json run(const QString& text, const Json& attributes)
{
    Json op{{"insert", text.toStdString()}};
    if (!attributes.is_null())
        op["attributes"] = attributes;
    return op;
}

// Stands in for the desktop: it accepts each address and notes it, so a link missing from the list
// was held back before it got here.
class RecordingLauncher : public UrlLauncher
{
public:
    bool canLaunch(const QString&) override { return true; }
    void launch(const QString& url) override { opened << url; }
    QStringList opened;
};

// Installs the recording launcher and clears the other two hooks for the length of a scope. The
// launcher is registered by the address of a member, so the scope must stay where it was built.
// The destructor body runs before the members are destroyed, so the hooks are reset while the
// launcher and the routed list still exist.
struct LauncherScope {
    RecordingLauncher launcher;
    QStringList routed;
    LauncherScope()
    {
        UrlLauncher::setCurrent(&launcher);
        setAppLinkRouter({});
        setConfirmOpenLinks({});
    }
    ~LauncherScope()
    {
        UrlLauncher::setCurrent(nullptr);
        setAppLinkRouter({});
        setConfirmOpenLinks({});
    }
};

} // namespace

TEST(FormatCommandsTest, TogglesOverPartlyFormattedRanges)
{
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::pair<QString, Json>> runs;
        Json expected;
    };
    // A style is switched on unless the whole range already has it: bold "ab" plus plain "cd"
    // becomes one bold run "abcd". Switching bold off stores false and keeps the key, while
    // removing a highlight drops the key. For the highlight, a run counts as coloured whatever its
    // colour, so two different colours are removed together, and a partly coloured range is
    // overwritten with one colour.
    const Case cases[] = {
        {"partly bold becomes bold",
         "ctrl+b",
         {{"ab", Json{{"bold", true}}}, {"cd", nullptr}},
         Json::array({run("abcd", Json{{"bold", true}})})},
        {"all bold stores false",
         "ctrl+b",
         {{"abcd", Json{{"bold", true}}}},
         Json::array({run("abcd", Json{{"bold", false}})})},
        {"italic",
         "ctrl+i",
         {{"abcd", nullptr}},
         Json::array({run("abcd", Json{{"italic", true}})})},
        {"underline",
         "ctrl+u",
         {{"abcd", nullptr}},
         Json::array({run("abcd", Json{{"underline", true}})})},
        {"strikethrough",
         "ctrl+shift+s",
         {{"abcd", nullptr}},
         Json::array({run("abcd", Json{{"strikethrough", true}})})},
        {"code", "ctrl+e", {{"abcd", nullptr}}, Json::array({run("abcd", Json{{"code", true}})})},
        {"highlight over partly coloured text",
         "ctrl+shift+h",
         {{"ab", Json{{"bg_color", "0xff000000"}}}, {"cd", nullptr}},
         Json::array({run("abcd", Json{{"bg_color", "0x60ffce00"}})})},
        {"highlight removed when every run has a colour",
         "ctrl+shift+h",
         {{"ab", Json{{"bg_color", "0xff000000"}}}, {"cd", Json{{"bg_color", "0xff00ff00"}}}},
         Json::array({run("abcd", nullptr)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(pageOf({runsBlock(c.runs)}));
        h.select({0}, 0, {0}, 4);
        EXPECT_EQ(h.press(c.key), KeyEventResult::handled);
        EXPECT_EQ(h.deltaJson({0}), c.expected);
        EXPECT_EQ(h.selectionText(), "[0]:0-[0]:4");
    }
}

TEST(FormatCommandsTest, FormattingSkipsBlocksWithoutTextAndSpansBlocks)
{
    // The range runs from after "a" to after "c", so both text blocks are split into two runs. The
    // divider between them must not gain a delta.
    EditorHarness h(pageOf({textBlock("ab"), bareBlock("divider"), textBlock("cd")}));
    h.select({0}, 1, {2}, 1);
    EXPECT_EQ(h.press("ctrl+b"), KeyEventResult::handled);
    EXPECT_EQ(h.deltaJson({0}), Json::array({run("a", nullptr), run("b", Json{{"bold", true}})}));
    EXPECT_EQ(h.deltaJson({2}), Json::array({run("c", Json{{"bold", true}}), run("d", nullptr)}));
    EXPECT_FALSE(h.node({1})->attributesRef().contains("delta"));
    EXPECT_EQ(h.selectionText(), "[0]:1-[2]:1");
}

TEST(FormatCommandsTest, CaretTogglesOnlyThePendingStyle)
{
    struct Case {
        const char* name;
        int caret;
        QStringList keys;
        Json expectedBold; // null: not set
    };
    // The caret takes its current style from the character before it. In bold "ab" plus plain
    // "cd", offset 2 follows the bold b, so the press turns bold off; offset 3 follows the plain
    // c, so it turns bold on. A second press flips the pending value, not the text.
    const Case cases[] = {
        {"at offset 0", 0, {"ctrl+b"}, true},
        {"after a bold character", 2, {"ctrl+b"}, false},
        {"after a plain character", 3, {"ctrl+b"}, true},
        {"a second press flips it", 0, {"ctrl+b", "ctrl+b"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(pageOf({runsBlock({{"ab", Json{{"bold", true}}}, {"cd", nullptr}})}));
        const Json before = h.deltaJson({0});
        h.setCaret({0}, c.caret);
        EXPECT_EQ(h.pressAll(c.keys), KeyEventResult::handled);
        EXPECT_EQ(h.deltaJson({0}), before);
        EXPECT_EQ(h.state().toggledStyle().value("bold"), c.expectedBold);
    }
    // The pending style shows in the document only once text is typed: the new "x" comes out bold.
    EditorHarness h(pageOf({textBlock("")}));
    h.setCaret({0}, 0);
    h.press("ctrl+b");
    h.type("x");
    EXPECT_EQ(h.deltaJson({0}), Json::array({run("x", Json{{"bold", true}})}));
    // With no selection set, both keys are passed on. A caret is enough for ctrl+b, as shown
    // above, but the highlight still needs a range.
    EditorHarness none(pageOf({textBlock("a")}));
    EXPECT_EQ(none.press("ctrl+b"), KeyEventResult::ignored);
    EXPECT_EQ(none.press("ctrl+shift+h"), KeyEventResult::ignored);
    none.setCaret({0}, 1);
    EXPECT_EQ(none.press("ctrl+shift+h"), KeyEventResult::ignored);
}

// The two backspaces are separate undo steps, so "abc" comes back by way of "ab". Both ctrl+y and
// ctrl+shift+z redo, and a redo with nothing left consumes the key without changing the text.
TEST(HistoryCommandsTest, UndoAndRedoKeys)
{
    EditorHarness h(pageOf({textBlock("abc")}));
    EXPECT_EQ(h.press("ctrl+z"), KeyEventResult::handled); // empty history still consumes
    h.setCaret({0}, 3);
    h.press("backspace");
    h.press("backspace");
    EXPECT_EQ(h.outline(), "a");
    h.press("ctrl+z");
    EXPECT_EQ(h.outline(), "ab");
    h.press("ctrl+z");
    EXPECT_EQ(h.outline(), "abc");
    h.press("ctrl+y");
    EXPECT_EQ(h.outline(), "ab");
    h.press("ctrl+shift+z");
    EXPECT_EQ(h.outline(), "a");
    EXPECT_EQ(h.press("ctrl+shift+z"), KeyEventResult::handled);
    EXPECT_EQ(h.outline(), "a");
}

TEST(LinkCommandsTest, OpenInlineLinkAndOpenLinks)
{
    const Json link{{"href", "example.com"}};
    struct Case {
        const char* name;
        Selection selection;
        const char* key;
        QStringList opened;
    };
    const Case cases[] = {
        {"fully linked selection opens with http",
         Selection{{{0}, 0}, {{0}, 2}},
         "alt+enter",
         {"http://example.com"}},
        {"partly linked opens nothing", Selection{{{0}, 0}, {{0}, 4}}, "alt+enter", {}},
        {"across two blocks opens nothing", Selection{{{0}, 0}, {{1}, 2}}, "alt+enter", {}},
        {"open links: one distinct address over two blocks",
         Selection{{{0}, 3}, {{1}, 1}},
         "alt+shift+enter",
         {"http://example.com"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherScope scope;
        EditorHarness h(
            pageOf({runsBlock({{"ab", link}, {"cd", nullptr}}), runsBlock({{"ef", link}})}));
        h.setSelection(c.selection);
        EXPECT_EQ(h.press(c.key), KeyEventResult::handled);
        EXPECT_EQ(scope.launcher.opened, c.opened);
    }
    LauncherScope scope;
    EditorHarness h(pageOf({textBlock("ab")}));
    h.setCaret({0}, 1);
    // Neither shortcut finds a link around this caret, so both leave the key to others.
    EXPECT_EQ(h.press("alt+enter"), KeyEventResult::ignored);
    EXPECT_EQ(h.press("alt+shift+enter"), KeyEventResult::ignored);
}

TEST(LinkCommandsTest, OnlyWebAndMailSchemesReachTheDesktop)
{
    struct Case {
        const char* link;
        bool routerInstalled;
        QStringList opened;
        QStringList routed;
    };
    const Case cases[] = {
        {"https://a.example", false, {"https://a.example"}, {}},
        {"mailto:me@example.com", false, {"mailto:me@example.com"}, {}},
        {"file:///etc/passwd", false, {}, {}},
        {"javascript:alert(1)", false, {}, {}},
        {"custom://open", false, {}, {}},
        {"varnel://note/abc", false, {}, {}},
        {"varnel://note/abc", true, {}, {"varnel://note/abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        LauncherScope scope;
        if (c.routerInstalled)
            setAppLinkRouter([&scope](const QString& url) { scope.routed << url; });
        // The result is true for held-back links as well, so it does not tell whether something
        // opened; the two lists below do. The varnel address reaches the router when one is
        // installed and otherwise goes nowhere.
        EXPECT_TRUE(safeLaunchUrl(QString::fromLatin1(c.link)).result());
        EXPECT_EQ(scope.launcher.opened, c.opened);
        EXPECT_EQ(scope.routed, c.routed);
    }
}

TEST(LinkCommandsTest, SeveralLinksOpenOnlyAfterConfirmation)
{
    struct Case {
        const char* name;
        bool hookInstalled;
        bool answer;
        QStringList opened;
    };
    const Case cases[] = {
        {"no hook opens none", false, false, {}},
        {"cancel opens none", true, false, {}},
        {"open opens all, in order", true, true, {"https://a.example", "https://b.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherScope scope;
        std::vector<OpenLinksConfirmation> asked;
        if (c.hookInstalled) {
            setConfirmOpenLinks(
                [&](const OpenLinksConfirmation& q, std::function<void(bool)> done) {
                    asked.push_back(q);
                    // The answer is given inside the hook, so the links have been opened or
                    // dropped by the time press returns.
                    done(c.answer);
                });
        }
        EditorHarness h(pageOf({runsBlock({{"a", Json{{"href", "https://a.example"}}},
                                           {"b", Json{{"href", "https://b.example"}}},
                                           {"c", Json{{"href", "https://a.example"}}}})}));
        // Only the first run is selected, yet the prompt counts 2 links: the addresses come from
        // the whole block. The third run repeats the first address and is neither counted nor
        // opened again.
        h.select({0}, 0, {0}, 1);
        EXPECT_EQ(h.press("alt+shift+enter"), KeyEventResult::handled);
        EXPECT_EQ(scope.launcher.opened, c.opened);
        if (c.hookInstalled) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].count, 2);
            EXPECT_EQ(asked[0].message, "Open 2 links?");
            EXPECT_EQ(asked[0].confirmLabel, "Open");
            EXPECT_EQ(asked[0].cancelLabel, "Cancel");
        }
    }
}

TEST(LinkCommandsTest, LinkMenuGoesThroughTheServicesHook)
{
    EditorHarness h(pageOf({runsBlock({{"ab", Json{{"href", "x.example"}}}, {"cd", nullptr}})}));
    h.select({0}, 0, {0}, 2);
    EXPECT_EQ(h.press("ctrl+k"), KeyEventResult::ignored); // nothing installed
    h.services().linkMenu = [](const HeadlessEditorServices::LinkMenuCall&) { return true; };
    EXPECT_EQ(h.press("ctrl+k"), KeyEventResult::handled);
    // One recorded call after two presses: the press made before the hook was installed left none.
    ASSERT_EQ(h.services().linkMenuCalls.size(), 1u);
    EXPECT_TRUE(h.services().linkMenuCalls.back().isLink);
    // Now the range takes in the plain "cd" too, so the menu is told that the selection is not a
    // link.
    h.select({0}, 0, {0}, 4);
    h.press("ctrl+k");
    EXPECT_FALSE(h.services().linkMenuCalls.back().isLink);
    h.services().setOnScreen(*h.node({0}), false);
    EXPECT_EQ(h.press("ctrl+k"), KeyEventResult::ignored);
    // The block is put back on screen so that the caret, with no range selected, is the only
    // reason left for ignoring the key.
    h.setCaret({0}, 1);
    h.services().setOnScreen(*h.node({0}), true);
    EXPECT_EQ(h.press("ctrl+k"), KeyEventResult::ignored);
}
