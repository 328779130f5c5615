/*
 * Checks how app and editor settings are read from, and written back to, two sections of one JSON
 * file. A notifier changes the value in the provider container and has its section rewritten
 * through the shared SettingsFile; the tests then wait for a later read on that object before
 * comparing bytes on disk. App settings are loaded first and handed to the container, while editor
 * settings start as defaults and load from the event loop. Other cases cover damaged or deeply
 * nested content, the backup of a file that could not be used whole, and the limits of the margin
 * calculation.
 */
#include "core/providers/app_settings_notifier.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/providers/settings_file.h"

#include "test_app.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using varnel::test::await;

namespace {

// A file that cannot be opened gives "<missing>", so an absent file can be compared like any
// content and differs from an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

// ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a failure
// leaves the helper but not the calling test. The file closes on return, which puts the bytes on
// disk before the code being tested reads them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SettingsTest : public ::testing::Test
{
protected:
    // The constructor body runs after all members are initialised, so file and container exist
    // here although they are declared further down. root must stay above file, whose path is taken
    // from it.
    SettingsTest() { container->overrideWithValue(settingsFileProvider, file); }

    QString path() const { return root.filePath("varnel/varnel_settings.json"); }

    /// Seeds the app settings as start-up does.
    void startUp()
    {
        const auto initial = await(AppSettingsNotifier::loadInitial(file));
        container->overrideWithValue(appSettingsProvider, initial);
    }

    /// Every write requested so far has finished once a later read has.
    void flush() { (void)await(file->read()); }

    varnel::test::TempVaultDir root;
    std::shared_ptr<SettingsFile> file = std::make_shared<SettingsFile>(root.filePath("varnel"));
    std::unique_ptr<ProviderContainer> container = varnel::test::makeTestContainer();
};

// The editor section with default values, in the exact order and number format in which it is
// written. Rows derive their expected text from it by replacing one member.
const QByteArray defaultEditorSection =
    R"({"horizontalMargin":100.0,"marginPercent":5.0,"marginMode":"responsive","fontZoom":100.0,)"
    R"("showBlockIndicator":true,"showHoverIndicator":true,"statusBarStat":"blocks",)"
    R"("statusBarDate":"updated"})";

} // namespace

TEST_F(SettingsTest, EachChangeRewritesItsSectionByteForByte)
{
    // Without before there is no file at the start; without backup no ".bak" may exist afterwards.
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        std::function<void(ProviderContainer&)> change;
        QByteArray after;
        std::optional<QByteArray> backup;
    };
    // Rewriting a section keeps its stored values and fills the gaps with defaults in a fixed
    // order: {"autoLockMinutes":5} keeps the 5 and gains four members. Other sections keep their
    // place and content but are serialised again, so 2.50 becomes 2.5. A file whose root is an
    // array or that does not parse is replaced, and its original bytes go to the backup.
    const std::vector<Case> cases{
        {"theme from a missing file", std::nullopt,
         [](ProviderContainer& c) { AppSettingsNotifier(c).setThemeMode(AppThemeMode::dark); },
         R"({"app":{"autoLockMinutes":60,"lockOnBackground":true,"leftPanelWidth":400.0,"themeMode":"dark","pinAutoConfirm":false}})",
         std::nullopt},
        {"other members and sections survive in place",
         R"({"editor":{"fontZoom":120,"x":[1,2.50]},"zz":{"k":"ü"},"app":{"autoLockMinutes":5},"last":null})",
         [](ProviderContainer& c) { AppSettingsNotifier(c).setThemeMode(AppThemeMode::light); },
         R"({"editor":{"fontZoom":120,"x":[1,2.5]},"zz":{"k":"ü"},"app":{"autoLockMinutes":5,"lockOnBackground":true,"leftPanelWidth":400.0,"themeMode":"light","pinAutoConfirm":false},"last":null})",
         std::nullopt},
        {"real numbers keep a decimal point", R"({"app":{"leftPanelWidth":350}})",
         [](ProviderContainer& c) { AppSettingsNotifier(c).setAutoLockMinutes(15); },
         R"({"app":{"autoLockMinutes":15,"lockOnBackground":true,"leftPanelWidth":350.0,"themeMode":"system","pinAutoConfirm":false}})",
         std::nullopt},
        {"half pixels", std::nullopt,
         [](ProviderContainer& c) { AppSettingsNotifier(c).setLeftPanelWidth(350.5); },
         R"({"app":{"autoLockMinutes":60,"lockOnBackground":true,"leftPanelWidth":350.5,"themeMode":"system","pinAutoConfirm":false}})",
         std::nullopt},
        {"an array is replaced and kept as backup", "[1,2]",
         [](ProviderContainer& c) { AppSettingsNotifier(c).setPinAutoConfirm(true); },
         R"({"app":{"autoLockMinutes":60,"lockOnBackground":true,"leftPanelWidth":400.0,"themeMode":"system","pinAutoConfirm":true}})",
         "[1,2]"},
        {"a truncated file is kept as backup", R"({"app":{"autoLockMinutes":15,"editor")",
         [](ProviderContainer& c) { AppSettingsNotifier(c).setLockOnBackground(false); },
         R"({"app":{"autoLockMinutes":60,"lockOnBackground":false,"leftPanelWidth":400.0,"themeMode":"system","pinAutoConfirm":false}})",
         R"({"app":{"autoLockMinutes":15,"editor")"},
        {"editor section from a missing file", std::nullopt,
         [](ProviderContainer& c) { EditorSettingsNotifier(c).setFontZoom(120); },
         QByteArray(R"({"editor":)") +
             QByteArray(defaultEditorSection).replace("\"fontZoom\":100.0", "\"fontZoom\":120.0") +
             "}",
         std::nullopt},
        {"editor write keeps the app section",
         R"({"app":{"themeMode":"dark"},"editor":{"marginMode":"fixed","horizontalMargin":80}})",
         [](ProviderContainer& c) {
             // The stored margin 80 returns as 80.0 and "fixed" survives, so the change must build
             // on the loaded section and not on defaults. The app section keeps its single member,
             // since an editor change does not fill it in.
             EditorSettingsNotifier(c).setStatusBarDate(StatusBarDate::uploaded);
         },
         R"({"app":{"themeMode":"dark"},"editor":{"horizontalMargin":80.0,"marginPercent":5.0,"marginMode":"fixed","fontZoom":100.0,"showBlockIndicator":true,"showHoverIndicator":true,"statusBarStat":"blocks","statusBarDate":"uploaded"}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        varnel::test::TempVaultDir dir;
        // A folder, file object and container for each row keep one row's settings or backup from
        // reaching the next.
        file = std::make_shared<SettingsFile>(dir.filePath("varnel"));
        container = varnel::test::makeTestContainer();
        container->overrideWithValue(settingsFileProvider, file);
        const QString target = dir.filePath("varnel/varnel_settings.json");
        if (c.before) {
            writeAll(target, *c.before);
        }
        // The load has to come after writeAll, because the value it reads is then fixed in the
        // container.
        startUp();
        // The editor settings come from the file too before they change.
        (void)container->read(editorSettingsProvider);
        QSignalSpy loaded(&container->get(editorSettingsProvider), &ProviderNode::changed);
        // The editor load starts from the event loop, and flush queues a read behind it. Without
        // both, the change below could start from defaults instead of the stored values.
        QCoreApplication::processEvents();
        flush();

        c.change(*container);
        // The notifier returns before its write has finished, so the disk can be compared only
        // after this.
        flush();
        EXPECT_EQ(readAll(target), c.after);
        EXPECT_EQ(readAll(target + ".bak"), c.backup.value_or("<missing>"));
    }
}

TEST_F(SettingsTest, QuickSuccessiveChangesEndWithTheLastValueOfEveryField)
{
    startUp();
    AppSettingsNotifier app(*container);
    EditorSettingsNotifier editor(*container);
    // The two sections are changed in turn through the same file, so a write based on an outdated
    // copy would bring back an old value in the other section. The last pass has i = 19, which
    // gives a width of 319 and a margin of 19.
    for (int i = 0; i < 20; ++i) {
        app.setLeftPanelWidth(300 + i);
        editor.setMarginPercent(i);
    }
    app.setThemeMode(AppThemeMode::light);
    flush();
    const auto root = await(file->read());
    EXPECT_EQ(root["app"]["leftPanelWidth"], 319.0);
    EXPECT_EQ(root["app"]["themeMode"], "light");
    EXPECT_EQ(root["editor"]["marginPercent"], 19.0);
    // The value in memory must agree with the one read back from the file.
    EXPECT_EQ(container->read(appSettingsProvider).leftPanelWidth, 319.0);
}

TEST_F(SettingsTest, AppSectionFallsBackWhole)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        AppSettings expected;
    };
    const AppSettings defaults;
    // Builds an expected value from the defaults, so a row names just the fields that differ.
    const auto with = [](auto change) {
        AppSettings s;
        change(s);
        return s;
    };
    // A member of the wrong type discards the whole section: with lockOnBackground as text, the
    // valid 5 minutes are lost too. An unknown theme name is milder and resets the theme alone,
    // and null counts as absent. Numbers are not treated alike: 15.0 is refused for the minutes,
    // while the integer 350 is accepted as a width.
    const std::vector<Case> cases{
        {"missing file", std::nullopt, defaults},
        {"empty file", "", defaults},
        {"not JSON", "settings = dark", defaults},
        {"an array", "[]", defaults},
        {"app not an object", R"({"app":[1]})", defaults},
        {"only the lock minutes", R"({"app":{"autoLockMinutes":15}})",
         with([](AppSettings& s) { s.autoLockMinutes = 15; })},
        {"minutes as a real", R"({"app":{"autoLockMinutes":15.0,"themeMode":"dark"}})", defaults},
        {"unknown theme", R"({"app":{"themeMode":"blue","pinAutoConfirm":true}})",
         with([](AppSettings& s) { s.pinAutoConfirm = true; })},
        {"theme as a number", R"({"app":{"themeMode":2,"autoLockMinutes":5}})", defaults},
        {"integer width", R"({"app":{"leftPanelWidth":350}})",
         with([](AppSettings& s) { s.leftPanelWidth = 350.0; })},
        {"text boolean", R"({"app":{"lockOnBackground":"false","autoLockMinutes":5}})", defaults},
        {"null members are absent", R"({"app":{"autoLockMinutes":null,"themeMode":"light"}})",
         with([](AppSettings& s) { s.themeMode = AppThemeMode::light; })},
        {"every field",
         R"({"app":{"autoLockMinutes":0,"lockOnBackground":false,"leftPanelWidth":900.25,"themeMode":"dark","pinAutoConfirm":true}})",
         AppSettings{0, false, 900.25, AppThemeMode::dark, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without content writes nothing, so the previous row's file has to go first.
        QFile::remove(path());
        if (c.content) {
            writeAll(path(), *c.content);
        }
        EXPECT_EQ(await(AppSettingsNotifier::loadInitial(file)), c.expected);
    }
}

TEST_F(SettingsTest, EditorSectionLoadsInTheBackground)
{
    struct Case {
        const char* name;
        QByteArray content;
        EditorSettings expected;
    };
    const auto with = [](auto change) {
        EditorSettings s;
        change(s);
        return s;
    };
    // Enumerations here fall back one by one, even when stored as a number, so fontZoom 90
    // survives beside them; in the app section a numeric theme discards everything. A zoom stored
    // as text still resets the whole section, including the valid marginPercent 9.
    const std::vector<Case> cases{
        {"stored values",
         R"({"editor":{"horizontalMargin":80,"marginPercent":12.5,"marginMode":"fixed","fontZoom":110,"showBlockIndicator":false,"showHoverIndicator":false,"statusBarStat":"words","statusBarDate":"created"}})",
         EditorSettings{80.0, 12.5, MarginMode::fixed, 110.0, false, false, StatusBarStat::words,
                        StatusBarDate::created}},
        {"enumerations that match nothing",
         R"({"editor":{"marginMode":5,"statusBarStat":1,"statusBarDate":"never","fontZoom":90}})",
         with([](EditorSettings& s) { s.fontZoom = 90.0; })},
        {"zoom as a text", R"({"editor":{"fontZoom":"120","marginPercent":9}})", EditorSettings{}},
        {"an array file", "[1]", EditorSettings{}},
        {"an editor that is not an object", R"({"editor":"wide"})", EditorSettings{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path(), c.content);
        // A container that has already loaded the editor settings would keep the previous row's
        // values, so each row needs a new one.
        container = varnel::test::makeTestContainer();
        container->overrideWithValue(settingsFileProvider, file);
        // The first read answers at once with defaults, before the file has been looked at.
        EXPECT_EQ(container->read(editorSettingsProvider), EditorSettings{});
        auto& node = container->get(editorSettingsProvider);
        // The spy must be attached before events run, or it could miss the change that the load
        // makes.
        QSignalSpy changed(&node, &ProviderNode::changed);
        QCoreApplication::processEvents(); // starts the load
        flush();
        EXPECT_EQ(container->read(editorSettingsProvider), c.expected);
        // A load that ends in the default values must not signal a change; any other result
        // signals exactly once.
        EXPECT_EQ(changed.count(), c.expected == EditorSettings{} ? 0 : 1);
    }
}

// A member nested deeper than the settings ever are reads as missing: its section falls back to
// the defaults, the other members read as stored, and the next change writes a file that reads
// again, the original kept beside it. A million levels once crashed that write.
TEST_F(SettingsTest, AMemberNestedTooDeepReadsAsMissing)
{
    // nested(2) gives "[[]]": an array inside an array, two levels deep.
    const auto nested = [](int levels) {
        return QByteArray(levels, '[') + QByteArray(levels, ']');
    };
    AppSettings fifteen;
    fifteen.autoLockMinutes = 15;
    struct Case {
        const char* name;
        QByteArray content;
        AppSettings app;
        bool otherKept;
        bool refused;
    };
    // The limit applies to a member's own depth: 64 levels are kept and 65 are dropped. Inside
    // app, the deep member costs the whole section, so the 15 minutes fall back to the default
    // while "other" stays. Beside app, just "other" is lost.
    const std::vector<Case> cases{
        {"a million levels in app",
         R"({"app":{"autoLockMinutes":15,"deep":)" + nested(1000000) + R"(},"other":1})",
         AppSettings{}, true, true},
        {"a million levels beside app",
         R"({"app":{"autoLockMinutes":15},"other":)" + nested(1000000) + "}", fifteen, false, true},
        {"65 levels beside app", R"({"app":{"autoLockMinutes":15},"other":)" + nested(65) + "}",
         fifteen, false, true},
        {"64 levels beside app", R"({"app":{"autoLockMinutes":15},"other":)" + nested(64) + "}",
         fifteen, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row expects no backup, so the one left by the row before must be removed.
        QFile::remove(path() + ".bak");
        writeAll(path(), c.content);
        container = varnel::test::makeTestContainer();
        container->overrideWithValue(settingsFileProvider, file);
        startUp();
        EXPECT_EQ(container->read(appSettingsProvider), c.app);

        // The change forces a rewrite of a file whose deep member was refused, which is the step
        // that has to cope with such content.
        AppSettingsNotifier(*container).setThemeMode(AppThemeMode::dark);
        flush();
        const auto root = await(file->read());
        EXPECT_EQ(root["app"]["themeMode"], "dark");
        EXPECT_EQ(root["app"]["autoLockMinutes"], c.app.autoLockMinutes);
        EXPECT_EQ(root.contains("other"), c.otherKept);
        // What was refused stays on the disk for the person to recover.
        EXPECT_EQ(readAll(path() + ".bak"), c.refused ? c.content : QByteArray("<missing>"));
    }
}

TEST_F(SettingsTest, EveryReadFromAMissingFolderCreatesIt)
{
    EXPECT_TRUE(await(file->read()).empty());
    EXPECT_TRUE(QDir(root.filePath("varnel")).exists());
    // A read creates the folder but not the settings file, which appears with the first write.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST(EditorSettingsTest, EffectiveMarginStaysWithinItsLimits)
{
    struct Case {
        double width;
        double percent;
        double expected;
    };
    // 1000 at 5 percent gives 50 and 1920 at 10 percent gives 192. 400 at 5 percent would be 20
    // and is raised to 30, while 1000 at 95 percent is held at 450. For a width of 100 at 50
    // percent the plain result of 50 comes down to 30, the same value as the lower limit.
    const std::vector<Case> cases{
        {1000, 5, 50}, {400, 5, 30}, {1000, 95, 450}, {200, 5, 30}, {100, 50, 30}, {1920, 10, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.percent << "%");
        EditorSettings s;
        s.marginPercent = c.percent;
        EXPECT_DOUBLE_EQ(s.effectiveMargin(c.width), c.expected);
    }
}
