// The window the application opens: its first screen on a fresh machine, the workspace after
// the first unlock, and the typeface their texts are drawn in.
#include "core/app_state.h"
#include "features/auth/presentation/setup_welcome_screen.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "screenshot.h"
#include "shell/varnel_app.h"
#include "vault_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

/// The visible label or button of `root` that shows `text`.
QWidget* showing(QWidget* root, const QString& text)
{
    for (auto* w : root->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (w->isVisible() &&
            ((label && label->text() == text) || (button && button->text() == text))) {
            return w;
        }
    }
    return nullptr;
}

/// The widget's text comes, glyph by glyph, from the theme's Nunito Sans: the family resolves to
/// it and the resolved font holds every character (a family of the right name can still lack
/// the letters and leave them to a fall-back font).
void expectDrawnInNunito(QWidget* root, const QString& text)
{
    SCOPED_TRACE(text.toStdString());
    QWidget* widget = showing(root, text);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(QFontInfo(widget->font()).family().startsWith(QStringLiteral("Nunito Sans")))
        << QFontInfo(widget->font()).family().toStdString();
    const QRawFont raw = QRawFont::fromFont(widget->font());
    for (const QChar c : text) {
        EXPECT_TRUE(raw.supportsCharacter(c)) << QString(c).toStdString();
    }
}

} // namespace

TEST(StartupWindow, WelcomeAndWorkspaceAreDrawnInTheThemeTypeface)
{
    test::VaultFixture vault;
    vault.autoAdvanceTimers();
    VarnelApp window(vault.container());
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitUntil(
        [&] { return qobject_cast<SetupWelcomeScreen*>(window.homePage()) != nullptr; }));
    EXPECT_TRUE(QFontInfo(QApplication::font()).family().startsWith(QStringLiteral("Nunito Sans")));
    for (const char* text :
         {"Private, encrypted notes", "Create new vault", "Restore existing vault"}) {
        expectDrawnInNunito(window.homePage(), QString::fromUtf8(text));
    }
    test::saveScreenshot(&window, QStringLiteral("startup_welcome"));

    auto& state = vault.state();
    state.startSetup();
    state.confirmSeedWrittenDown();
    state.verifySeedWords();
    test::await(state.completeSetup(QStringLiteral("correct horse battery")));
    QApplication::processEvents();
    auto* workspace = window.homePage()->findChild<NotesListScreen*>();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return workspace->searchField() != nullptr; }));
    EXPECT_TRUE(QFontInfo(workspace->searchField()->font())
                    .family()
                    .startsWith(QStringLiteral("Nunito Sans")));
    // The new-item button opens a new note in the pane.
    QTest::mouseClick(workspace->newItemButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* pane = workspace->editorPanel();
        return pane && pane->view() == NoteEditorPanel::View::editor;
    }));
    EXPECT_TRUE(QFontInfo(workspace->editorPanel()->titleField()->font())
                    .family()
                    .startsWith(QStringLiteral("Nunito Sans")));
    test::saveScreenshot(&window, QStringLiteral("startup_workspace"));
    EXPECT_TRUE(window.close());
}

TEST(BundledFonts, EveryEmbeddedFontLoads)
{
    const char* files[] = {"nunito-sans-latin-400-normal.woff2",
                           "jetbrains-mono-latin-400-normal.woff2",
                           "orbitron-latin-800-normal.woff2",
                           "space-mono-latin-400-normal.woff2",
                           "material-icons.woff2",
                           "lucide.ttf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto path = QStringLiteral(":/varnel/fonts/") + QString::fromLatin1(name);
        ASSERT_TRUE(QFile::exists(path));
        const int id = QFontDatabase::addApplicationFont(path);
        EXPECT_GE(id, 0);
        EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty());
    }
}

} // namespace varnel
