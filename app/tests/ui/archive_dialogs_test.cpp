/*
 * Drives the export and import dialogs through the settings page and checks what they show, what
 * lands on disk and what ends up in the vault. Each test builds a SettingsHarness, opens a dialog,
 * clicks its buttons and uses settle to wait for the step to change, because the work ends after
 * the click has returned. File choices come either from answers queued in h.files before the
 * click, or from real Qt file dialogs once FileDialogs::setCurrent(nullptr) has been called.
 * Archives are made by the export dialog itself, or by hand with ZipWriter or raw bytes where a
 * broken or oversized one is needed. The auto-lock counter, the remembered folder and the
 * environment are reached through global calls, so tests check that the counter returns to 0 and
 * reset the other two.
 */
#include "core/storage/image_repository.h"
#include "core/widgets/app_button.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "core/widgets/themed_widgets.h"
#include "features/archive/data/import_service.h"
#include "features/archive/data/zip_archive.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/settings/presentation/archive_dialog_parts.h"
#include "features/settings/presentation/export_dialog.h"
#include "features/settings/presentation/import_dialog.h"
#include "settings_harness.h"
#include "test_app.h"
#include "vx_archive_reader.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace varnel {
namespace {

using test::answerFileDialog;
using test::await;
using test::openFileDialog;
using test::SettingsHarness;

// Thirteen characters, so it passes the minimum of eight that the options step demands.
const QString kExportPassword = QStringLiteral("export-pass-1");

// Goes through the settings page as a user would and then looks the dialog up in the harness. The
// lookup gives nullptr when no such dialog is open, so callers can assert on the result.
ExportDialog* openExport(SettingsHarness& h)
{
    h.open(SettingsSection::importExport);
    h.click(h.button(QStringLiteral("Export")));
    return h.dialog<ExportDialog>();
}

// The import twin of openExport: same section, other button, same nullptr when the dialog did not
// open.
ImportDialog* openImport(SettingsHarness& h)
{
    h.open(SettingsSection::importExport);
    h.click(h.button(QStringLiteral("Import")));
    return h.dialog<ImportDialog>();
}

// Creates "Note 1" to "Note <count>" outside any folder. Each creation is awaited before the next
// begins, so all of them are stored when this returns.
void addNotes(SettingsHarness& h, int count)
{
    auto notes = h.container().read(noteRepositoryProvider);
    for (int i = 1; i <= count; ++i) {
        await(notes->createNote(QStringLiteral("Note %1").arg(i), QStringLiteral("{}"),
                                std::nullopt));
    }
}

// The file is closed when the QFile leaves scope, so the bytes are on disk before the caller hands
// the path to a dialog. The open is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

/// Exports from the vault through the dialog to `path`; the dialog is closed afterwards.
void exportTo(SettingsHarness& h, const QString& path, const QString& password)
{
    auto* dialog = openExport(h);
    ASSERT_NE(dialog, nullptr);
    // An empty password in both fields is accepted and gives a plain archive without the password
    // container; a non-empty one needs at least eight code units.
    dialog->passwordField()->lineEdit()->setText(password);
    dialog->confirmField()->lineEdit()->setText(password);
    // The answer has to be queued before the click, since the click is what makes the dialog ask
    // for a file.
    h.files.answers = {path};
    h.click(dialog->exportButton());
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::done; }));
    h.click(dialog->button(QStringLiteral("Done")));
}

// Tries the options step alone: nothing is exported here, and every rejected password has to stop
// before a save dialog is asked for.
TEST(ExportDialogTest, PasswordChecksFormatRowsAndTheSharedEye)
{
    SettingsHarness h;
    auto* dialog = openExport(h);
    ASSERT_NE(dialog, nullptr);
    h.shoot(QStringLiteral("export_options"));
    struct Case {
        const char* name;
        QString password;
        QString confirm;
        QString error;
    };
    // Length is checked before equality. The first case has matching fields and fails on length,
    // the others are long enough and fail on the confirmation.
    const Case cases[] = {
        {"seven characters", "1234567", "1234567", "Password must be at least 8 characters."},
        {"empty confirmation", "12345678", "", "Passwords do not match."},
        {"different confirmation", "12345678", "12345679", "Passwords do not match."},
        // UTF-16 code units are counted: four emoji are eight.
        {"short in characters, long in code units", "😀😀😀😀", "😀😀😀", "Passwords do not match."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->passwordField()->lineEdit()->setText(c.password);
        dialog->confirmField()->lineEdit()->setText(c.confirm);
        h.click(dialog->exportButton());
        EXPECT_EQ(dialog->step(), ExportDialog::Step::options);
        // The text tells which check fired. With the emoji, the password passes the length check
        // at 8 units and the confirmation differs at 6; counting characters would have given the
        // length message for 4 instead.
        EXPECT_EQ(dialog->passwordError(), c.error);
        // An empty call list shows that the password is checked before the user is asked where to
        // save.
        EXPECT_TRUE(h.files.calls.empty());
    }
    h.shoot(QStringLiteral("export_options_error"));

    // Only the native format is ever selected.
    h.click(dialog->formatRow(1));
    // The click on row 1 has no effect on the selection, and row 2 cannot be clicked at all
    // because it is disabled.
    EXPECT_TRUE(dialog->formatRow(0)->isSelected());
    EXPECT_FALSE(dialog->formatRow(1)->isSelected());
    EXPECT_FALSE(dialog->formatRow(2)->isEnabled());

    // One eye shows both fields.
    auto* password = dialog->passwordField()->lineEdit();
    auto* confirm = dialog->confirmField()->lineEdit();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The eye of the second field reveals both, and the eye of the first then hides both, so
    // either button switches the one shared state.
    h.click(dialog->confirmField()->eyeButton());
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Normal);
    h.click(dialog->passwordField()->eyeButton());
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Password);

    h.click(dialog->cancelButton());
    EXPECT_EQ(h.dialog<ExportDialog>(), nullptr);
}

// Leaves the options step twice without success, once through a cancelled save dialog and once
// through a failed write, and checks that the user need not type the password again.
TEST(ExportDialogTest, CancelledSaveAndTryAgainKeepThePassword)
{
    SettingsHarness h;
    QTemporaryDir dir;
    auto* dialog = openExport(h);
    dialog->passwordField()->lineEdit()->setText(kExportPassword);
    dialog->confirmField()->lineEdit()->setText(kExportPassword);

    // An answer of nullopt stands for a save dialog that the user cancelled.
    h.files.answers = {std::nullopt};
    h.click(dialog->exportButton());
    // The dialog is on the options step before the click as well, so waiting for that step alone
    // could succeed too early. The recorded call shows that the save dialog was really asked for.
    ASSERT_TRUE(h.settle([&] { return h.files.calls.size() == 1; }));
    h.settle([&] { return dialog->step() == ExportDialog::Step::options; });
    EXPECT_EQ(dialog->step(), ExportDialog::Step::options);
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), kExportPassword);
    const auto& call = h.files.calls[0];
    EXPECT_EQ(call.title, "Save Varnel Export");
    // The proposed name carries date and time to the minute, as in
    // varnel_export_2026-01-31_09-05.vx. The anchors at both ends refuse anything before or after
    // it.
    EXPECT_TRUE(QRegularExpression(R"(^varnel_export_\d{4}-\d\d-\d\d_\d\d-\d\d\.vx$)")
                    .match(call.proposedName)
                    .hasMatch())
        << call.proposedName.toStdString();
    EXPECT_EQ(call.extensions, QStringList({"vx"}));
    // The vault may not lock on background while the save dialog is open.
    EXPECT_EQ(call.suppressWhileOpen, 1);
    // The counter was 1 during the call and is 0 again now, so the cancelled path gives back its
    // hold.
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);

    // A folder that does not exist: the write fails.
    h.files.answers = {dir.filePath(QStringLiteral("missing/out.vx"))};
    h.click(dialog->exportButton());
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::error; }));
    EXPECT_TRUE(dialog->shownError().startsWith("FileSystemException: "))
        << dialog->shownError().toStdString();
    // The failed write has to release the counter too; a hold left behind would keep the vault
    // from locking on background.
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    h.shoot(QStringLiteral("export_error"));
    h.click(dialog->button(QStringLiteral("Try Again")));
    EXPECT_EQ(dialog->step(), ExportDialog::Step::options);
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), kExportPassword);
    EXPECT_EQ(dialog->confirmField()->lineEdit()->text(), kExportPassword);
}

// Follows one file from a vault with four notes into an empty one, with the wrong turns on the
// way: a cancelled open dialog, an empty password and a wrong one.
TEST(ArchiveDialogsTest, ExportWithAPasswordAndImportIntoAnotherVault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vault.vx"));
    {
        // The block ends this harness before the second one is built, so only the file on disk
        // passes between the two vaults.
        SettingsHarness h;
        addNotes(h, 4);
        auto* dialog = openExport(h);
        dialog->passwordField()->lineEdit()->setText(kExportPassword);
        dialog->confirmField()->lineEdit()->setText(kExportPassword);
        h.files.answers = {path};
        h.click(dialog->exportButton());
        ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::done; }));
        EXPECT_EQ(dialog->savedPath(), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // These four bytes open the password container. A plain export would start with the zip
        // data itself.
        EXPECT_TRUE(file.readAll().startsWith("VXEX"));
        h.shoot(QStringLiteral("export_done"));
        // The copy icon turns into a check mark for two seconds.
        h.click(dialog->copyButton());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
        EXPECT_EQ(dialog->copyButton()->icon(), AppIcons::check);
        // 1999 ms and then 1 ms more pin the change to exactly 2000 ms: the check mark is still
        // there one millisecond earlier.
        h.timers.advance(1999);
        EXPECT_EQ(dialog->copyButton()->icon(), AppIcons::check);
        h.timers.advance(1);
        EXPECT_EQ(dialog->copyButton()->icon(), AppIcons::contentCopy);
        h.click(dialog->button(QStringLiteral("Done")));
        EXPECT_EQ(h.dialog<ExportDialog>(), nullptr);
    }

    SettingsHarness h;
    auto* dialog = openImport(h);
    ASSERT_NE(dialog, nullptr);
    // Next stays disabled until a file has been loaded, so the later steps cannot be reached
    // without one.
    EXPECT_FALSE(dialog->nextButton()->isEnabled());
    h.shoot(QStringLiteral("import_file_selection"));

    // A cancelled open dialog changes nothing; the counter is held only while it is open.
    h.files.answers = {std::nullopt, path};
    h.click(dialog->selectFileButton());
    EXPECT_FALSE(dialog->nextButton()->isEnabled());
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    h.click(dialog->selectFileButton());
    ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
    ASSERT_EQ(h.files.calls.size(), 2u);
    EXPECT_EQ(h.files.calls[1].title, "Select Varnel Export");
    EXPECT_EQ(h.files.calls[1].suppressWhileOpen, 1);
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    EXPECT_EQ(dialog->loadedText(), "File loaded (password protected)");
    h.click(dialog->modeRow(ImportConflictMode::keepBoth));
    EXPECT_EQ(dialog->mode(), ImportConflictMode::keepBoth);
    h.shoot(QStringLiteral("import_file_loaded"));

    h.click(dialog->nextButton());
    ASSERT_EQ(dialog->step(), ImportDialog::Step::password);
    h.click(dialog->button(QStringLiteral("Import")));
    // Checked right after the click without settling: an empty password is refused on the spot and
    // the step does not change.
    EXPECT_EQ(dialog->step(), ImportDialog::Step::password);
    EXPECT_EQ(dialog->passwordError(), "Please enter the password.");

    dialog->passwordField()->lineEdit()->setText(QStringLiteral("not the password"));
    // Return in the field submits just as the Import button does.
    QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
    // A wrong password leads back to the password step and not to the error step, so it can be
    // corrected in place.
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::password; }));
    EXPECT_EQ(dialog->passwordError(), "Incorrect password. Please try again.");
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), "not the password");
    h.shoot(QStringLiteral("import_password_error"));

    // Back keeps the typed password.
    h.click(dialog->button(QStringLiteral("Back")));
    EXPECT_EQ(dialog->step(), ImportDialog::Step::fileSelection);
    h.click(dialog->nextButton());
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), "not the password");

    QList<QPair<int, int>> reports;
    QStringList texts;
    // Connected before the import starts, because the very first report, {0, 0}, has to be caught
    // as well. The lambda writes to locals by reference, which is fine as long as they live while
    // the import runs.
    QObject::connect(dialog, &ImportDialog::progressChanged, dialog, [&](int current, int total) {
        reports.append({current, total});
        // Read during the signal, so it is the text on show at that moment, which may be behind
        // the counts: at {3, 4} it still says note 1 of 4.
        texts << dialog->progressText();
        // The opening report {0, 0} also has current equal to total, though nothing is done yet.
        // The test for total > 0 keeps it out of the check for a full bar.
        if (current == total && total > 0) {
            EXPECT_EQ(dialog->progressBar()->fraction(), 1.0);
        }
    });
    dialog->passwordField()->lineEdit()->setText(kExportPassword);
    h.click(dialog->button(QStringLiteral("Import")));
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::done; }));
    EXPECT_EQ(reports, (QList<QPair<int, int>>{{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // Reports that come within 50 ms of a redraw wait for the next one; the last shows at once.
    EXPECT_EQ(texts,
              QStringList({"Preparing import…", "Importing note 1 of 4…", "Importing note 1 of 4…",
                           "Importing note 1 of 4…", "Importing note 4 of 4…"}));
    // Nothing but notes was in the vault. The folder row is shown even at 0, while images get no
    // row.
    EXPECT_EQ(dialog->resultRows(), QStringList({"Notes imported=4", "Folders imported=0"}));
    h.shoot(QStringLiteral("import_done"));
    const auto imported = await(h.container().read(noteRepositoryProvider)->getAllNotes());
    EXPECT_EQ(imported.size(), 4);
    h.click(dialog->button(QStringLiteral("Done")));
    EXPECT_EQ(h.lastMessage(), "Import complete. Your notes have been updated.");
}

/// What a vault holds, note for note: every field of every note and folder, and the bytes of
/// every image.
struct VaultContent {
    // Keyed by id, so two vaults compare equal whatever order the repository lists their notes in.
    std::map<QString, NoteEntity> notes;
    std::map<QString, FolderEntity> folders;
    std::map<QString, QByteArray> images;
    // Compares the three maps member by member, and so both the ids and every value the entities'
    // own comparison covers.
    bool operator==(const VaultContent&) const = default;
};

// Takes a snapshot that can be compared with another vault's. Notes and folders are listed in
// full, but images are fetched by id, so the caller has to name the ones it expects.
VaultContent contentOf(SettingsHarness& h, const QStringList& imageIds)
{
    VaultContent content;
    auto repo = h.container().read(noteRepositoryProvider);
    for (NoteEntity& note : await(repo->getAllNotes())) {
        content.notes[note.id] = note;
    }
    for (FolderEntity& folder : await(repo->getAllFolders())) {
        content.folders[folder.id] = folder;
    }
    auto images = h.container().read(imageRepositoryProvider);
    for (const QString& id : imageIds) {
        // A failed load throws. Catching it here turns a lost image into a missing key, so the
        // test reports a difference in content and carries on.
        try {
            content.images[id] = await(images->loadImageBytes(id));
        } catch (const std::exception&) {
            // absent: left out, and the comparison shows it
        }
    }
    return content;
}

// Sends real key events instead of calling setText, so the field is filled the way a user fills
// it. With an empty text only the clearing remains, which the plain export below relies on.
void typeInto(AuthTextField* field, const QString& text)
{
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// As a person does it, with the real save and open dialogs: export with a password from the
// settings, check the file with the command-line reader, then import it into a fresh vault in
// each conflict mode and find the vault as it was.
TEST(ArchiveDialogsTest, RoundTripThroughTheWindowInEveryMode)
{
    // Makes Qt draw its own file dialogs. Those are widgets inside the process that the test can
    // find and operate, unlike the dialogs of the platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round trip.vx"));
    QStringList imageIds;
    VaultContent exported;
    {
        SettingsHarness h;
        // Has to come after the harness is built: from here on the real dialogs open, and h.files
        // no longer answers for them.
        FileDialogs::setCurrent(nullptr);
        auto repo = h.container().read(noteRepositoryProvider);
        auto images = h.container().read(imageRepositoryProvider);
        // The eight bytes of the PNG signature and eleven characters make the 19 given as length.
        // No picture follows; the signature is what marks the data as PNG, and the listing below
        // expects the .png ending.
        const QByteArray png("\x89PNG\r\n\x1a\n-round-trip", 19);
        imageIds << await(images->storeImage(png));
        const FolderEntity outer = await(repo->createFolder());
        // The renamed entity is used from here on as the parent, so that Inner lies inside Outer
        // and the import has to rebuild a nested tree.
        const FolderEntity renamed = await(repo->renameFolder(outer.id, "Outer"));
        const FolderEntity inner = await(repo->createFolder(renamed.id));
        (void)await(repo->renameFolder(inner.id, "Inner"));
        const QString withImage =
            QStringLiteral(R"({"document":{"type":"page","children":[{"type":"image",)"
                           R"("data":{"url":"varnel://image/%1"}}]}})")
                .arg(imageIds[0]);
        (void)await(repo->createNote("At the root", "{}"));
        (void)await(repo->createNote("In outer, with an image", withImage, renamed.id));
        // Covers several things at once: the deepest folder, quotes and characters beyond ASCII in
        // the content, and, after the next call, the pinned flag.
        const NoteEntity deep = await(repo->createNote("Deep", "{\"x\":\"é ✓\"}", inner.id));
        (void)await(repo->togglePinned(deep));
        exported = contentOf(h, imageIds);
        // Guards the comparison at the end: contentOf leaves out what it cannot load, so two
        // vaults that both lack the image would otherwise compare equal.
        ASSERT_EQ(exported.notes.size(), 3u);
        ASSERT_EQ(exported.images.size(), 1u);

        auto* dialog = openExport(h);
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->passwordField(), kExportPassword);
        typeInto(dialog->confirmField(), kExportPassword);
        h.click(dialog->exportButton());
        // The click has returned while the save dialog is still open, which is what lets the test
        // answer it here.
        answerFileDialog(openFileDialog(*h.app), path);
        ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::done; }));
        EXPECT_EQ(dialog->savedPath(), path);
        EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
        h.click(dialog->button(QStringLiteral("Done")));
    }

    QProcess reader;
    // The path goes in as one list element without a shell, so the space in "round trip.vx" needs
    // no quoting.
    reader.start(VARNEL_VX_READ, {path});
    // The reader takes the password as one line from standard input. Closing the channel
    // afterwards gives it the end of its input.
    reader.write(kExportPassword.toUtf8() + "\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(int(test::eventWaitLimit.count())));
    const QString listing = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_TRUE(listing.contains("password container, version 1")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("images/" + imageIds[0] + ".png")) << listing.toStdString();

    // A fresh vault holds nothing to clash with, so all three modes must give the same result.
    // That includes keepBoth, which has to keep the original ids here, as the snapshot is keyed by
    // them.
    for (const ImportConflictMode mode :
         {ImportConflictMode::skip, ImportConflictMode::overwrite, ImportConflictMode::keepBoth}) {
        SCOPED_TRACE(int(mode));
        SettingsHarness h;
        FileDialogs::setCurrent(nullptr);
        auto* dialog = openImport(h);
        ASSERT_NE(dialog, nullptr);
        h.click(dialog->modeRow(mode));
        h.click(dialog->selectFileButton());
        answerFileDialog(openFileDialog(*h.app), path);
        ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
        EXPECT_EQ(dialog->loadedText(), "File loaded (password protected)");
        h.click(dialog->nextButton());
        ASSERT_EQ(dialog->step(), ImportDialog::Step::password);
        typeInto(dialog->passwordField(), kExportPassword);
        QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::done; }));
        EXPECT_EQ(dialog->resultRows(),
                  QStringList({"Notes imported=3", "Folders imported=2", "Images imported=1"}));
        EXPECT_EQ(contentOf(h, imageIds), exported);
        h.click(dialog->button(QStringLiteral("Done")));
        EXPECT_EQ(h.lastMessage(), "Import complete. Your notes have been updated.");
        EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    }
}

// Cancelling the real save dialog goes back to the options, password kept; nothing is written.
TEST(ArchiveDialogsTest, CancellingTheRealSaveDialogReturnsToTheOptions)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    SettingsHarness h;
    FileDialogs::setCurrent(nullptr);
    QTemporaryDir dir;
    auto* dialog = openExport(h);
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->passwordField(), kExportPassword);
    typeInto(dialog->confirmField(), kExportPassword);
    h.click(dialog->exportButton());
    // Holding on to the pointer lets the title be checked before the dialog is dismissed.
    auto* save = openFileDialog(*h.app);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->windowTitle(), "Save Varnel Export");
    answerFileDialog(save, std::nullopt);
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::options; }));
    EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), kExportPassword);
    EXPECT_EQ(suppressAutoLockNotifier().value(), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

/// Points the user's home (and so the Documents folder) at another folder while it lives.
class ScopedHome
{
public:
    // The old values are read in the initialisers, before the body overwrites them.
    // XDG_CONFIG_HOME has to move along with HOME because Qt looks there for a user-dirs file that
    // could put Documents somewhere else.
    explicit ScopedHome(const QString& home)
        : m_home(qgetenv("HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    // Puts both variables back; the configuration one is removed again if it was not set before.
    ~ScopedHome()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig) {
            qputenv("XDG_CONFIG_HOME", m_config);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

private:
    QByteArray m_home;
    // Tells an unset variable from one set to an empty string, which the saved bytes alone would
    // not show.
    bool m_hadConfig;
    QByteArray m_config;
};

// Resolves symbolic links, so that two spellings of one folder compare equal. Qt returns an empty
// string for a path that does not exist, so both sides of a comparison have to exist.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// An export through the window, with the real save dialog, is for its owner alone: the file,
// plain or password-protected, even in a folder everyone may read, and every entry of the
// archive as an unzip writes it. The dialogs start in the Documents folder until a folder has
// been chosen, then in that one.
TEST(ArchiveDialogsTest, AnExportIsItsOwnersAloneAndTheDialogsStartInDocuments)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    test::TempVaultDir home;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    // Declared after the temporary home and before the harness. Locals are destroyed in reverse,
    // so the harness goes first, then the environment is restored, and the folder is removed last.
    const ScopedHome scopedHome(home.path());
    // The remembered folder is not tied to a harness, so an earlier test may have left one. An
    // empty path clears it and the dialogs start in Documents again.
    FileDialogs::rememberFolderOf(QString());
    QTemporaryDir shared;
    // Qt writes permissions as one hex digit each for owner, current user, group and others.
    // 0x7777 therefore gives everyone full access to the folder, and the file's own mode has to
    // protect it.
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions::fromInt(0x7777)));

    SettingsHarness h;
    FileDialogs::setCurrent(nullptr);
    auto repo = h.container().read(noteRepositoryProvider);
    const QString imageId = await(h.container()
                                      .read(imageRepositoryProvider)
                                      ->storeImage(QByteArray("\x89PNG\r\n\x1a\n-mode", 13)));
    (void)await(repo->createNote(
        "With an image", QStringLiteral(R"({"document":{"type":"page","children":[{"type":"image",)"
                                        R"("data":{"url":"varnel://image/%1"}}]}})")
                             .arg(imageId)));
    const FolderEntity folder = await(repo->createFolder());
    (void)await(repo->createNote("In a folder", "{}", folder.id));

    struct Case {
        const char* name;
        QString password;
        /// The folder typed into the dialog; none keeps the proposed name where it starts.
        std::optional<QString> folder;
    };
    // The order matters. Both rounds expect the dialog to start in Documents, which holds because
    // the first one saves there; the second leaves the shared folder remembered for the open
    // dialog at the end.
    const Case cases[] = {
        {"plain, where the dialog starts", QString(), std::nullopt},
        {"password container, in a shared folder", kExportPassword, shared.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = openExport(h);
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->passwordField(), c.password);
        typeInto(dialog->confirmField(), c.password);
        h.click(dialog->exportButton());
        auto* save = openFileDialog(*h.app);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(canonical(save->directory().absolutePath()), canonical(documents));
        // The object name Qt gives the name field in its own file dialog; a platform dialog would
        // have no such child.
        auto* nameField = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        const QString proposed = nameField->text();
        ASSERT_TRUE(proposed.startsWith("varnel_export_")) << proposed.toStdString();
        // A bare name leaves the choice of folder to the dialog, while a full path overrides it.
        answerFileDialog(save, c.folder ? QDir(*c.folder).filePath(proposed) : proposed);
        ASSERT_TRUE(h.settle([&] { return dialog->step() == ExportDialog::Step::done; }));
        const QString path = dialog->savedPath().value_or(QString());
        EXPECT_EQ(canonical(QFileInfo(path).absolutePath()),
                  canonical(c.folder.value_or(documents)));
        h.click(dialog->button(QStringLiteral("Done")));
        // The next round opens the settings again, so the page left over from this one is taken
        // off the stack first.
        h.app->pages()->pop();
        h.settle([] { return true; });

        // Keeps the digits for owner, group and others and drops the one for the current user,
        // which repeats the rights of whoever runs the test. A file with rw------- reads 0x6600
        // and becomes 0x6000, as expected; rw-r--r-- would read 0x6644 and become 0x6044.
        constexpr auto modeBits = QFileDevice::Permissions::fromInt(0x7077);
        EXPECT_EQ(QFile::permissions(path) & modeBits,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray zip = file.readAll();
        // Only the second case is wrapped. If the container does not open, the bytes become empty
        // and the count of five entries below cannot hold.
        if (!c.password.isEmpty()) {
            ASSERT_TRUE(test::isVxContainer(zip));
            zip = test::openVxContainer(zip, c.password).value_or(QByteArray());
        }
        const auto entries = test::readZipEntries(zip);
        ASSERT_EQ(entries.size(), 5u); // the image, the manifest, the folders, two notes
        for (const auto& entry : entries) {
            SCOPED_TRACE(entry.name);
            // The system number says how the attributes are to be read. For Unix the file mode
            // sits in their upper 16 bits, hence the shift below.
            EXPECT_EQ(entry.system, 3); // Unix
            // A regular file, rw------- (octal 100600).
            EXPECT_EQ(entry.externalAttributes >> 16, 0100600u);
        }
    }

    // The open dialog starts where the last file was saved.
    auto* dialog = openImport(h);
    ASSERT_NE(dialog, nullptr);
    h.click(dialog->selectFileButton());
    auto* open = openFileDialog(*h.app);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(canonical(open->directory().absolutePath()), canonical(shared.path()));
    answerFileDialog(open, std::nullopt);
    // Waits until the dialog is really gone, so that it does not outlive the harness it belongs
    // to.
    ASSERT_TRUE(h.settle([&] { return !h.app->findChild<QFileDialog*>(); }));
    // Clears the remembered folder once more, since the temporary one is about to be deleted and
    // later tests should not start in it.
    FileDialogs::rememberFolderOf(QString());
}

// Feeds the dialog two unusable files, one that looks like a container and one that looks like
// nothing, and checks both the way into the error step and the way out.
TEST(ImportDialogTest, FailuresEndOnTheErrorStepWithTheirTextForm)
{
    SettingsHarness h;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool container;
        QString error;
    };
    // The ten bytes are the four of VXEX, one of value 1 and five letters. The literal is split
    // because a to e are hex digits and would otherwise be read as part of the \x01 escape. An
    // empty error in a case means that any text will do, as long as there is some.
    const Case cases[] = {
        {"ten-byte container",
         QByteArray("VXEX\x01"
                    "abcde",
                    10),
         true, "Invalid argument(s): File too short"},
        {"not a zip", QByteArray("hello, not an archive"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = openImport(h);
        ASSERT_NE(dialog, nullptr);
        h.files.answers = {writeFile(dir, QString::fromLatin1(c.name) + ".vx", c.bytes)};
        h.click(dialog->selectFileButton());
        // Next becomes available for both files: their content is not judged when they are chosen,
        // only when the import runs.
        ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
        h.click(dialog->nextButton());
        if (c.container) {
            ASSERT_EQ(dialog->step(), ImportDialog::Step::password);
            dialog->passwordField()->lineEdit()->setText(kExportPassword);
            h.click(dialog->button(QStringLiteral("Import")));
        }
        ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::error; }));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(dialog->shownError(), c.error);
        } else {
            EXPECT_FALSE(dialog->shownError().isEmpty());
        }
        h.shoot(QStringLiteral("import_error"));
        // "Try Again" empties the password and goes back to where the file asks to be.
        h.click(dialog->button(QStringLiteral("Try Again")));
        EXPECT_EQ(dialog->step(),
                  c.container ? ImportDialog::Step::password : ImportDialog::Step::fileSelection);
        EXPECT_EQ(dialog->passwordField()->lineEdit()->text(), "");
        if (!c.container) {
            // The chosen file stays loaded after the failure, so the user can go on without
            // selecting it again.
            EXPECT_TRUE(dialog->nextButton()->isEnabled());
        }
        // Closing without an import shows no message.
        const QString before = h.lastMessage();
        // Cancel is on the file selection step, so the container case has to go back from the
        // password step first.
        if (c.container) {
            h.click(dialog->button(QStringLiteral("Back")));
        }
        h.click(dialog->button(QStringLiteral("Cancel")));
        EXPECT_EQ(h.dialog<ImportDialog>(), nullptr);
        EXPECT_EQ(h.lastMessage(), before);
        h.app->pages()->pop();
        h.settle([] { return true; });
    }
}

// Exports two notes without a password and imports them into the vault they came from, where the
// default mode skips them. The two imported rows are listed even at 0, whereas images, of which
// there were none, get no row.
TEST(ImportDialogTest, PlainExportGoesStraightToTheImportAndShowsOnlyTheRowsThatCount)
{
    SettingsHarness h;
    addNotes(h, 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.vx"));
    exportTo(h, path, QString());
    h.app->pages()->pop();
    h.settle([] { return true; });

    auto* dialog = openImport(h);
    h.files.answers = {path};
    h.click(dialog->selectFileButton());
    ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
    EXPECT_EQ(dialog->loadedText(), "File loaded");
    h.click(dialog->nextButton());
    // The import may be running or already finished at this point, so the test only rules out the
    // password step.
    EXPECT_NE(dialog->step(), ImportDialog::Step::password);
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::done; }));
    // Skip mode: both notes are already here.
    EXPECT_EQ(dialog->resultRows(),
              QStringList({"Notes imported=0", "Folders imported=0", "Notes skipped=2"}));
    h.click(dialog->button(QStringLiteral("Done")));
}

// A note whose entry inflates beyond what one note may take is not imported and the done step
// counts it; the note beside it is imported.
TEST(ImportDialogTest, ANoteTooLargeToImportIsCountedOnTheDoneStep)
{
    SettingsHarness h;
    QTemporaryDir dir;
    const QString small = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString huge = QStringLiteral("22222222-2222-4222-8222-222222222222");
    const NoteEntity note{.id = small, .title = "Small", .contentJson = "{}"};
    // Written by hand as complete JSON, so that size is the only thing wrong with it. The content
    // alone takes up maxNoteEntryBytes, and the text around it pushes the entry over the limit.
    QByteArray hugeEntry = R"({"id":")" + huge.toUtf8() + R"(","title":"Huge","contentJson":")";
    hugeEntry += QByteArray(qsizetype(ImportService::maxNoteEntryBytes), 'x');
    hugeEntry += R"(","createdAt":null,"updatedAt":null,"folderId":null,"isPinned":false})";
    ZipWriter zip;
    zip.add(QStringLiteral("manifest.json"),
            R"({"version":1,"exportedAt":"2026-01-01T00:00:00.000Z","noteCount":2,)"
            R"("folderCount":0})");
    zip.add("notes/" + small + ".json", QByteArray::fromStdString(note.toJson().dump()));
    // The large buffer is moved into the archive rather than copied and must not be used after
    // this.
    zip.add("notes/" + huge + ".json", std::move(hugeEntry));
    const QString path = writeFile(dir, QStringLiteral("huge.vx"), zip.finish());

    auto* dialog = openImport(h);
    ASSERT_NE(dialog, nullptr);
    h.files.answers = {path};
    h.click(dialog->selectFileButton());
    ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
    h.click(dialog->nextButton());
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::done; }));
    EXPECT_EQ(dialog->resultRows(), QStringList({"Notes imported=1", "Folders imported=0",
                                                 "Notes too large to import=1"}));
    // The import ended on the done step, not the error step, and the small note arrived although
    // its neighbour was refused.
    const auto notes = await(h.container().read(noteRepositoryProvider)->getAllNotes());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Small");
    h.click(dialog->button(QStringLiteral("Done")));
    EXPECT_EQ(h.lastMessage(), "Import complete. Your notes have been updated.");
}

// An import that fails part-way (here on an empty note entry) keeps what it stored before it,
// says how much on the error step, and the tree shows it at once, without a lock and unlock.
TEST(ImportDialogTest, AFailurePartWaySaysWhatItStoredAndTheTreeShowsIt)
{
    SettingsHarness h;
    QTemporaryDir dir;
    const FolderEntity folder{.id = "33333333-3333-4333-8333-333333333333",
                              .name = "Imported folder"};
    // Lies in the imported folder, so that the vault holds one of each when the import fails.
    const NoteEntity first{.id = "44444444-4444-4444-8444-444444444444",
                           .title = "Stored first",
                           .contentJson = "{}",
                           .folderId = folder.id};
    // Comes behind the broken entry and must not be in the vault at the end, which shows that the
    // import stopped there.
    const NoteEntity after{
        .id = "66666666-6666-4666-8666-666666666666", .title = "After", .contentJson = "{}"};
    ZipWriter zip;
    zip.add(QStringLiteral("manifest.json"),
            R"({"version":1,"exportedAt":"2026-01-01T00:00:00.000Z","noteCount":3,)"
            R"("folderCount":1})");
    zip.add(QStringLiteral("folders.json"),
            QByteArray::fromStdString(nlohmann::ordered_json::array({folder.toJson()}).dump()));
    zip.add("notes/" + first.id + ".json", QByteArray::fromStdString(first.toJson().dump()));
    // Zero bytes are not valid JSON, so this entry fails. It lies between the other two both by
    // its place in the archive and by its id, and the manifest counts it among the three notes.
    zip.add(QStringLiteral("notes/55555555-5555-4555-8555-555555555555.json"), QByteArray());
    zip.add("notes/" + after.id + ".json", QByteArray::fromStdString(after.toJson().dump()));
    const QString path = writeFile(dir, QStringLiteral("broken.vx"), zip.finish());

    auto* dialog = openImport(h);
    ASSERT_NE(dialog, nullptr);
    h.files.answers = {path};
    h.click(dialog->selectFileButton());
    ASSERT_TRUE(h.settle([&] { return dialog->nextButton()->isEnabled(); }));
    h.click(dialog->nextButton());
    ASSERT_TRUE(h.settle([&] { return dialog->step() == ImportDialog::Step::error; }));
    EXPECT_FALSE(dialog->shownError().isEmpty());
    EXPECT_EQ(dialog->shownStored(),
              "1 note and 1 folder were imported before the failure and stay in your vault.");
    h.shoot(QStringLiteral("import_failed_part_way"));
    // Asks the repository itself, so the sentence on the error step is checked against what was
    // really stored.
    const auto notes = await(h.container().read(noteRepositoryProvider)->getAllNotes());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Stored first");

    auto* workspace = h.app->findChild<NotesListScreen*>();
    ASSERT_NE(workspace, nullptr);
    // Read while the error step is still open. The tree is updated a little later than the vault,
    // so the check below waits for it instead of looking once.
    const auto* tree = workspace->visibleTree()->state();
    ASSERT_TRUE(h.settle([&] {
        return tree->notes().size() == 1 && tree->notes()[0].id == first.id &&
               tree->folders().size() == 1;
    }));
    // "Try Again" starts afresh: the line goes with the failure it belonged to.
    h.click(dialog->button(QStringLiteral("Try Again")));
    EXPECT_EQ(dialog->step(), ImportDialog::Step::fileSelection);
    h.click(dialog->button(QStringLiteral("Cancel")));

    struct Case {
        int notes;
        int folders;
        QString text;
    };
    // A part with count 0 is left out, and with both at 0 there is no sentence at all. A single
    // item takes "was" and "stays", while more take "were" and "stay"; one note and one folder,
    // seen above, count as more.
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "1 note was imported before the failure and stays in your vault."},
        {0, 1, "1 folder was imported before the failure and stays in your vault."},
        {2, 3, "2 notes and 3 folders were imported before the failure and stay in your vault."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The text depends only on the two counts, so the static function can be called directly,
        // without running an import for each case.
        EXPECT_EQ(ImportDialog::storedBeforeFailureText(c.notes, c.folders), c.text);
    }
}

} // namespace
} // namespace varnel
