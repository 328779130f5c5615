#include "fake_timer_source.h"
#include "infra/pure/attributes_delta.h"
#include "infra/pure/color_extension.h"
#include "infra/pure/debounce.h"
#include "infra/pure/file_picker.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "infra/pure/text_direction.h"
#include "infra/pure/url_utils.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

TEST(ColorTest, ParsingAndStoredForm)
{
    struct Case {
        const char* text;
        std::optional<QString> hex;
    };
    // Channels keep their low byte: 256 becomes 00, and an alpha of 2 gives 2 * 255 = 510 = 0x1fe,
    // so fe. An alpha of 0.5 gives 127.5, cut to 7f. Upper-case digits are read but written back
    // in lower case, while an upper-case "RGB" or "0X" prefix is refused.
    const Case cases[] = {
        {"rgb(255,0,0)", "0xffff0000"},
        {"rgb(255, 0, 0)", "0xffff0000"},
        {"rgb(256, 1, 2)", "0xff000102"},
        {"rgb( 255, 0, 0)", std::nullopt},
        {"RGB(255, 0, 0)", std::nullopt},
        {"rgba(255, 0, 0, 0.5)", "0x7fff0000"},
        {"rgba(0, 0, 0, 1)", "0xff000000"},
        {"rgba(0, 0, 0, 2)", "0xfe000000"},
        {"rgba(0, 0, 0, 0.5.1)", std::nullopt},
        {"#00ff00", "0xff00ff00"},
        {"#80112233", "0x80112233"},
        {"0xFFAABBCC", "0xffaabbcc"},
        {"0X80112233", std::nullopt},
        {"#fff", std::nullopt},
        {"00ff00", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = tryToColor(QString::fromUtf8(c.text));
        // Stops the test on a mismatch, so that c.hex is known to hold a value wherever color
        // does.
        ASSERT_EQ(color.has_value(), c.hex.has_value());
        if (color) {
            EXPECT_EQ(toHex(*color), *c.hex);
        }
    }
    // Eight digits start with the alpha byte: 0x80 is 128.
    EXPECT_EQ(tryToColor("#80112233")->alpha, 128);
    // Takes the channels through a round trip, small values included: v = 10 gives {10, 10, 245,
    // 5}, which needs a leading zero for the 5 to be read back in its place.
    for (int v = 0; v < 256; ++v) {
        const ScrivletColor c{v, v, 255 - v, v / 2};
        ASSERT_EQ(tryToColor(toHex(c)), c);
    }
}

TEST(UrlTest, IsUri)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"example.com", true},
        {"example.com/path?q=1#x", true},
        {"https://www.example.co.uk/a", true},
        {"ftp://files.example.org", true},
        {"http://127.0.0.1:8080/x", true},
        {"word", false},
        {"localhost", false},
        {"http://localhost", true}, // any "scheme://host" passes as a custom address
        {"my_host.com", false},
        {"exa mple.com", false},
        {"mailto:someone@example.com", true},
        {"file:///home/a.txt", true},
        {"FILE:///x", true},
        {"notes://open-note/3", true},
        {"notes:///open", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isUri(QString::fromUtf8(c.text)), c.expected);
    }
    // The form is the same as "example.com/path", so it is the length of 2106 characters that gets
    // this refused.
    EXPECT_FALSE(isUri("a.com/" + QString(2100, 'x')));
}

TEST(UrlTest, IsBase64)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Valid text is not empty, has a length divisible by four and ends in at most two "=". "ab=c"
    // has its padding in the middle, and "abcd\n" checks that a final line feed is not overlooked,
    // as a "$" in a regular expression may do.
    const Case cases[] = {
        {"abcd", true},   {"ab+/", true},  {"abcdef==", true}, {"abcdefg=", true},
        {"abc", false},   {"a===", false}, {"====", false},    {"", false},
        {"ab cd", false}, {"a.pn", false}, {"ab=c", false},    {"abcd\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isBase64(QString::fromUtf8(c.text)), c.expected);
    }
    // A pasted picture of megabytes is still recognised.
    EXPECT_TRUE(isBase64(QString(8 * 1024 * 1024, QLatin1Char('A'))));
}

TEST(UrlTest, SafeLaunchUrl)
{
    struct Launcher : UrlLauncher {
        QStringList opened;
        bool canLaunch(const QString&) override { return true; }
        void launch(const QString& url) override { opened << url; }
    } launcher;
    UrlLauncher::setCurrent(&launcher);
    EXPECT_TRUE(editorLaunchUrl()(QStringLiteral("example.com")).result());
    // The trailing space is trimmed before the launch.
    EXPECT_TRUE(safeLaunchUrl(QStringLiteral("https://a.org ")).result());
    EXPECT_FALSE(safeLaunchUrl(std::nullopt).result());
    UrlLauncher::setCurrent(nullptr);
    EXPECT_EQ(launcher.opened, (QStringList{"http://example.com", "https://a.org"}));
}

TEST(DebounceTest, RunsOnceAfterTheLastCall)
{
    FakeTimerSource timers;
    // Time moves only through advance(), so the test is exact and never sleeps.
    Debounce::setTimerSource(&timers);
    int runs = 0;
    Debounce::debounce("k", 100, [&] { ++runs; });
    timers.advance(60);
    // Restarts the wait: the first call was due at 100, this one at 60 + 100 = 160. At 159 nothing
    // has run, and at 160 just one callback does.
    Debounce::debounce("k", 100, [&] { ++runs; });
    timers.advance(99);
    EXPECT_EQ(runs, 0);
    timers.advance(1);
    EXPECT_EQ(runs, 1);
    Debounce::debounce("k", 100, [&] { runs += 10; });
    Debounce::debounce("k", 0, [&] { runs += 100; }); // at once, drops the pending one
    timers.advance(200);
    // 1 + 100: had the pending callback survived, its 10 would make this 111.
    EXPECT_EQ(runs, 101);
    Debounce::debounce("k", 100, [&] { ++runs; });
    Debounce::cancel("k");
    timers.advance(200);
    EXPECT_EQ(runs, 101);
    // The source is a local object and must not stay installed after the test.
    Debounce::setTimerSource(nullptr);
}

TEST(EditorLogTest, SilentUnlessAListenerIsInstalled)
{
    ScrivletEditorLog::editor().info("nobody hears this");
    QStringList records;
    const int id = ScrivletEditorLog::addListener([&](const LogRecord& r) {
        records << QString::number(r.level) + " " + r.loggerName + " " + r.message;
    });
    ScrivletEditorLog::editor().debug("fine is below the root level");
    ScrivletEditorLog::selection().info("one");
    // Lowering the root level lets the debug record through, with level 500. The level is shared
    // by all the loggers, so it is put back to the info level below.
    ScrivletEditorLog::setRootLevel(ScrivletEditorLog::fineLevel);
    ScrivletEditorLog::ui().debug("two");
    ScrivletEditorLog::setRootLevel(ScrivletEditorLog::infoLevel);
    // The listener writes to a local list, so it has to go before that list does.
    ScrivletEditorLog::removeListener(id);
    ScrivletEditorLog::keyboard().info("gone");
    EXPECT_EQ(records, (QStringList{"800 selection one", "500 ui two"}));
    const QStringList names{
        ScrivletEditorLog::editor().name(),   ScrivletEditorLog::selection().name(),
        ScrivletEditorLog::keyboard().name(), ScrivletEditorLog::input().name(),
        ScrivletEditorLog::scroll().name(),   ScrivletEditorLog::ui().name()};
    EXPECT_EQ(names, (QStringList{"editor", "selection", "keyboard", "input", "scroll", "ui"}));
}

TEST(TextDirectionTest, FirstDecidingCharacter)
{
    struct Case {
        const char16_t* text;
        std::optional<Qt::LayoutDirection> expected;
    };
    // The first character with a direction decides, and digits count as left-to-right. Spaces,
    // punctuation and emoji are passed over, so text made of these alone has no direction.
    const Case cases[] = {
        {u"12 שלום", Qt::LeftToRight}, {u"שלום abc", Qt::RightToLeft}, {u"...!?", std::nullopt},
        {u"", std::nullopt},           {u"  مرحبا", Qt::RightToLeft},  {u"😀 hi", Qt::LeftToRight},
        {u"😀", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(determineTextDirection(QString::fromUtf16(c.text)), c.expected);
    }
}

TEST(AttributesDeltaTest, EveryAttributes)
{
    const auto isBold = [](const Attributes& a) { return a.value("bold") == true; };
    Delta plain;
    plain.insert("a");
    // An insert without attributes fails the check even though the predicate accepts everything.
    EXPECT_FALSE(everyAttributes(plain, [](const Attributes&) { return true; }));
    Delta bold;
    bold.insert("a", Attributes{{"bold", true}});
    // The retain has no bold attribute, yet the result stays true: only inserts are tested. A
    // delta with no insert at all, as below, therefore passes.
    bold.retain(3);
    EXPECT_TRUE(everyAttributes(bold, isBold));
    Delta none;
    none.retain(2);
    EXPECT_TRUE(everyAttributes(none, isBold));
    // Only the horizontal part is kept: AlignCenter is AlignHCenter and AlignVCenter together.
    EXPECT_EQ(toTextAlign(Qt::AlignCenter), Qt::AlignHCenter);
    EXPECT_EQ(toTextAlign(Qt::AlignRight | Qt::AlignVCenter), Qt::AlignRight);
    EXPECT_EQ(toTextAlign(Qt::AlignLeft | Qt::AlignVCenter), Qt::AlignLeft);
}

TEST(ScrivletClipboardTest, PlainTextThroughTheInstalledBackend)
{
    struct Backend : ScrivletClipboard::Backend {
        std::optional<QString> stored;
        std::optional<QString> readText() override { return stored; }
        void writeText(const QString& text) override { stored = text; }
    } backend;
    // With no backend installed, reading yields no text rather than failing.
    EXPECT_EQ(ScrivletClipboard::getData().result().text, std::nullopt);
    ScrivletClipboard::setBackend(&backend);
    ScrivletClipboard::setData(QStringLiteral("copied")).waitForFinished();
    ScrivletClipboard::setData(std::nullopt).waitForFinished(); // nothing for none
    EXPECT_EQ(ScrivletClipboard::getData().result().text, QStringLiteral("copied"));
    ScrivletClipboard::setBackend(nullptr);
    // The default picker answers with an empty list of paths, so this line opens no dialog.
    EXPECT_TRUE(FilePicker::current().pickFiles().result().paths.isEmpty());
}
