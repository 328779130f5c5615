/*
 * Imports an export file into the vault through a dialog whose steps are file selection, password,
 * importing, done and error. Choosing a file loads its bytes into the dialog; Next then starts the
 * import, or asks for the password first if the file is encrypted. One coroutine decrypts and
 * imports, reports progress and picks the closing step, while a wrong password leads back to the
 * password page. The selection and password pages live as long as the dialog, so the loaded file
 * and its settings survive a retry. The other pages are rebuilt from members, which must be set
 * before showStep.
 */
#include "features/settings/presentation/import_dialog.h"

#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/file_dialogs.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/settings/presentation/archive_dialog_parts.h"
#include "infra/pure/timer_source.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(importLog, "varnel.import")

/// A failure of the container's password rather than of its content.
bool isPasswordFailure(const std::exception& e)
{
    if (dynamic_cast<const DecryptionException*>(&e)) {
        return true;
    }
    const QString text = errorText(e).toLower();
    return text.contains(QLatin1String("mac")) || text.contains(QLatin1String("auth")) ||
           text.contains(QLatin1String("decrypt"));
}

} // namespace

// Both lasting pages are built at once because later steps read their fields: runImport takes the
// password text even for a file without encryption. The password page is already a child of the
// dialog, so it is hidden explicitly or it would appear together with the first page.
ImportDialog::ImportDialog(ProviderContainer& container, QWidget* parent)
    : ModalDialog(kWidth, parent), m_container(container),
      m_timers(container.read(editorTimerSourceProvider))
{
    setObjectName(QStringLiteral("importDialog"));
    buildFileSelection();
    buildPassword();
    setContent(m_files);
    m_passwordPage->hide();
}

// The callback of a pending redraw uses this dialog, so it must be cancelled first.
ImportDialog::~ImportDialog()
{
    m_timers->cancelTimer(m_progressTimer);
}

void ImportDialog::buildFileSelection()
{
    auto* page = new DialogStepPage(this);
    m_files = page;
    page->addTitle(QStringLiteral("Import Notes"));
    page->addSectionLabel(QStringLiteral("Conflict resolution"));
    const std::pair<ImportConflictMode, QString> modes[] = {
        {ImportConflictMode::skip, QStringLiteral("Skip existing notes")},
        {ImportConflictMode::overwrite, QStringLiteral("Overwrite existing notes")},
        {ImportConflictMode::keepBoth, QStringLiteral("Keep both (import as new)")},
    };
    for (const auto& [mode, label] : modes) {
        auto* row = new ChoiceRow(label, QString(), page);
        // The mode is copied into the handler, since the array it comes from ends with this
        // method.
        connect(row, &QAbstractButton::clicked, this, [this, mode = mode] { setMode(mode); });
        page->column()->addWidget(row);
        m_modes.append({mode, row});
    }
    // Runs after the loop because it marks the row of the initial mode among those collected in
    // m_modes.
    setMode(m_mode);
    page->addSpacing(10);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(10);
    m_select = new AppButton(AppButton::Variant::outlined, QStringLiteral("Select .vx file"), page);
    m_select->setIcon(AppIcons::folderOpen);
    m_select->setFixedHeight(40);
    fileRow->addWidget(m_select);
    m_loadedMark = new IconView(AppIcons::checkCircle, 18, ColorRoles::success(), page);
    fileRow->addWidget(m_loadedMark);
    m_loaded = new ThemedLabel(QString(), 13, 500, ColorRoles::success(), page);
    fileRow->addWidget(m_loaded, 1);
    page->column()->addLayout(fileRow);
    auto* buttons = page->addButtonRow();
    auto* cancel = page->addButton(buttons, QStringLiteral("Cancel"), false);
    m_next = page->addButton(buttons, QStringLiteral("Next"), true);
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::finish);
    connect(m_select, &QPushButton::clicked, this,
            [this] { runDetached(pickFile(this), QStringLiteral("Choosing an export file")); });
    // An encrypted file takes the detour over the password page, and any other is imported
    // straight away. The check for bytes repeats what the disabled button already ensures.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (!m_bytes) {
            return;
        }
        if (m_encrypted) {
            showStep(Step::password);
        } else {
            runDetached(runImport(this), QStringLiteral("Import"));
        }
    });
    // Comes last, as it touches the loaded mark, its text and the Next button, which must all
    // exist.
    updateLoaded();
}

void ImportDialog::buildPassword()
{
    auto* page = new DialogStepPage(this);
    m_passwordPage = page;
    page->addTitle(QStringLiteral("Enter Password"));
    page->addText(QStringLiteral("This export file is password-protected."),
                  ColorRoles::textSecondary());
    page->addSpacing(6);
    m_password = new AuthTextField(QStringLiteral("Password"), AppIcons::lockOutline, true, page);
    m_password->setHidden(true);
    useBulletForHiddenText(m_password->lineEdit());
    connect(m_password, &AuthTextField::eyeToggled, this, [this] {
        m_passwordVisible = !m_passwordVisible;
        m_password->setHidden(!m_passwordVisible);
    });
    // Return starts an import just while the password step is current; once the step has changed
    // to importing, another press does nothing.
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_step == Step::password) {
            runDetached(runImport(this), QStringLiteral("Import"));
        }
    });
    page->column()->addWidget(m_password);
    m_passwordError = page->addErrorLine();
    auto* buttons = page->addButtonRow();
    auto* back = page->addButton(buttons, QStringLiteral("Back"), false);
    auto* import = page->addButton(buttons, QStringLiteral("Import"), true);
    connect(back, &QPushButton::clicked, this, [this] { showStep(Step::fileSelection); });
    connect(import, &QPushButton::clicked, this,
            [this] { runDetached(runImport(this), QStringLiteral("Import")); });
}

ChoiceRow* ImportDialog::modeRow(ImportConflictMode mode) const
{
    for (const auto& [m, row] : m_modes) {
        if (m == mode) {
            return row;
        }
    }
    return nullptr;
}

// Walks all the rows, so choosing one also clears the mark of the one chosen before.
void ImportDialog::setMode(ImportConflictMode mode)
{
    m_mode = mode;
    for (const auto& [m, row] : m_modes) {
        row->setSelected(m == mode);
    }
}

// The loaded bytes decide all three parts: without a file the mark and text are hidden and Next is
// disabled. Call it after each change of m_bytes or m_encrypted.
void ImportDialog::updateLoaded()
{
    const bool loaded = m_bytes.has_value();
    m_loaded->setText(loaded
                          ? QStringLiteral("File loaded") +
                                (m_encrypted ? QStringLiteral(" (password protected)") : QString())
                          : QString());
    m_loaded->setVisible(loaded);
    m_loadedMark->setVisible(loaded);
    m_next->setEnabled(loaded);
}

QString ImportDialog::loadedText() const
{
    return shownText(m_loaded);
}

QString ImportDialog::passwordError() const
{
    return shownText(m_passwordError);
}

// Looks at the current page alone, so the same label on the other kept page does not interfere.
AppButton* ImportDialog::button(const QString& label) const
{
    return findButton(content(), label);
}

QString ImportDialog::progressText() const
{
    return m_progressText ? m_progressText->text() : QString();
}

// Reads the rowText property that donePage puts on its rows, for example "Notes imported=12",
// instead of collecting the separate labels.
QStringList ImportDialog::resultRows() const
{
    QStringList rows;
    if (!m_resultRows) {
        return rows;
    }
    for (auto* row : m_resultRows->findChildren<QWidget*>(QStringLiteral("resultRow"))) {
        rows << row->property("rowText").toString();
    }
    return rows;
}

QString ImportDialog::shownError() const
{
    return m_errorText ? m_errorText->text() : QString();
}

// The dialog may close while the file dialog is open, hence the static coroutine and its QPointer.
// A failed or cancelled choice returns before any member changes, so a file loaded earlier stays
// selected.
QCoro::Task<void> ImportDialog::pickFile(QPointer<ImportDialog> self)
{
    const QString title = QStringLiteral("Select Varnel Export");
    const QStringList extensions{QStringLiteral("vx")};
    std::optional<OpenedFile> file;
    try {
        file = co_await FileDialogs::current().openFile(self, title, extensions);
    } catch (const std::exception& e) {
        qCWarning(importLog) << "Reading the chosen file failed:" << errorText(e);
        if (self) {
            showTransientMessage(self, errorDisplayText(e));
        }
        co_return;
    }
    if (!file || !self) {
        co_return;
    }
    // The encryption test has to read the bytes before the next line moves them into the dialog.
    self->m_encrypted = ImportService::isEncrypted(file->bytes);
    self->m_bytes = std::move(file->bytes);
    self->updateLoaded();
}

// Callers pass a living dialog, which the first lines use without a check. After a wait it may be
// gone, so what the import needs is copied into locals before the first co_await.
QCoro::Task<void> ImportDialog::runImport(QPointer<ImportDialog> self)
{
    if (!self->m_bytes) {
        co_return;
    }
    setErrorLine(self->m_passwordError, std::nullopt);
    self->showStep(Step::importing);
    // Clears the numbers of an earlier run, which the freshly built page has just drawn. With 0 of
    // 0 the text is "Preparing import…".
    self->setProgress(0, 0);
    const bool encrypted = self->m_encrypted;
    const ImportConflictMode mode = self->m_mode;
    // Decryption replaces this copy while m_bytes keeps the file as it was read, so another
    // password can be tried without choosing the file again.
    QByteArray bytes = *self->m_bytes;
    const QString password = self->m_password->lineEdit()->text();
    // An empty password goes back to the password page before the service is involved.
    if (encrypted && password.isEmpty()) {
        setErrorLine(self->m_passwordError, QStringLiteral("Please enter the password."));
        self->showStep(Step::password);
        co_return;
    }
    // The reference is taken from the dialog now because the refresh below uses the container
    // itself, which must outlive this coroutine.
    ProviderContainer& container = self->m_container;
    // What reached the vault, also when the import fails part-way: it stays there.
    ImportResult sofar;
    try {
        auto service = container.read(importServiceProvider);
        if (encrypted) {
            bytes = co_await service->decryptBytes(bytes, password);
        }
        ImportService::Progress progress = [self](int current, int total) {
            // The service can report progress after the dialog has gone, so the callback checks
            // the pointer too.
            if (self) {
                self->setProgress(current, total);
            }
        };
        // The service receives the address of sofar as well as returning a result, since a thrown
        // exception would leave no returned result to read.
        const ImportResult result = co_await service->importFromZip(bytes, mode, progress, &sofar);
        if (!self) {
            co_return;
        }
        // The refresh comes before the done page, so it does not depend on how or when the user
        // closes the dialog.
        Workspace(container).signalRefresh();
        self->m_importResult = result;
        self->showStep(Step::done);
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        // The tree shows what the import stored before it failed.
        if (sofar.notesImported > 0 || sofar.foldersImported > 0 || sofar.imagesImported > 0) {
            Workspace(container).signalRefresh();
        }
        // A password failure returns to the password page with the message under the field. The
        // same kind of message from a file without encryption is treated as an ordinary error, as
        // there is no password to correct.
        if (encrypted && isPasswordFailure(e)) {
            setErrorLine(self->m_passwordError,
                         QStringLiteral("Incorrect password. Please try again."));
            self->showStep(Step::password);
        } else {
            self->m_error = errorDisplayText(e);
            // Set before showStep, because errorPage builds its text about the stored notes and
            // folders from it.
            self->m_storedBeforeFailure = sofar;
            self->showStep(Step::error);
        }
    }
}

// Zero or negative counts are left out, and the verb follows the sum: 3 and 1 give "3 notes and 1
// folder were imported…", 1 and 0 give "1 note was imported…", 0 and 0 give an empty text. Images
// are not mentioned.
QString ImportDialog::storedBeforeFailureText(int notes, int folders)
{
    if (notes <= 0 && folders <= 0) {
        return QString();
    }
    const auto count = [](int n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    QStringList parts;
    if (notes > 0) {
        parts << count(notes, "note", "notes");
    }
    if (folders > 0) {
        parts << count(folders, "folder", "folders");
    }
    const bool one = notes + folders == 1;
    return parts.join(QStringLiteral(" and ")) +
           (one ? QStringLiteral(" was imported before the failure and stays in your vault.")
                : QStringLiteral(" were imported before the failure and stay in your vault."));
}

QString ImportDialog::shownStored() const
{
    return m_storedText ? m_storedText->text() : QString();
}

// The signal goes out for every report, although redrawProgress may hold back the drawing.
void ImportDialog::setProgress(int current, int total)
{
    m_current = current;
    m_total = total;
    redrawProgress();
    Q_EMIT progressChanged(current, total);
}

void ImportDialog::redrawProgress()
{
    if (!m_progressText || !m_bar) {
        return;
    }
    // The import reports its notes by the hundred at once: one redraw per window of
    // kProgressRedrawMs shows the latest of them. The first and the last show at once.
    const bool last = m_current >= m_total;
    // A redraw is already due and will read the newest numbers from the members, so this report
    // needs no drawing of its own.
    if (!last && m_progressTimer != 0) {
        return;
    }
    // The last report drops a pending redraw and draws now. In a run of 300, report 1 is drawn and
    // opens a window, those that follow within it wait for the timer, and 300 appears without
    // delay.
    m_timers->cancelTimer(m_progressTimer);
    m_progressTimer = 0;
    showProgress();
    if (!last) {
        m_progressTimer = m_timers->startTimer(kProgressRedrawMs, [this] {
            m_progressTimer = 0;
            // The importing page may have been replaced while the timer ran, so its widgets are
            // checked again.
            if (m_progressText && m_bar) {
                showProgress();
            }
        });
    }
}

// Uses the bar and the text without a check, so callers make sure of both. 50 of 200 fills a
// quarter of the bar and reads "Importing note 50 of 200…"; a total of 0 shows the empty track and
// avoids a division by zero.
void ImportDialog::showProgress()
{
    const int current = m_current;
    const int total = m_total;
    if (total > 0) {
        m_bar->setFraction(double(current) / total);
        m_progressText->setText(QStringLiteral("Importing note ") + QString::number(current) +
                                QStringLiteral(" of ") + QString::number(total) +
                                QStringLiteral("…"));
    } else {
        m_bar->setFraction(std::nullopt);
        m_progressText->setText(QStringLiteral("Preparing import…"));
    }
}

// Builds the page for the step, so the members it displays have to be filled in beforehand.
void ImportDialog::showStep(Step step)
{
    m_step = step;
    QWidget* page = nullptr;
    switch (step) {
    case Step::fileSelection:
        page = m_files;
        break;
    case Step::password:
        page = m_passwordPage;
        break;
    case Step::importing:
        page = importingPage();
        break;
    case Step::done:
        page = donePage();
        break;
    case Step::error:
        page = errorPage();
        break;
    }
    QWidget* old = setContent(page);
    // The two lasting pages hold the chosen file, mode and password field and are used again.
    // Another page is deleted later rather than at once, as its own Try Again button may be what
    // led here.
    if (old && old != m_files && old != m_passwordPage) {
        old->deleteLater();
    }
    if (step == Step::password) {
        m_password->lineEdit()->setFocus();
    }
}

QWidget* ImportDialog::importingPage()
{
    auto* page = new DialogStepPage(this);
    page->addTitle(QStringLiteral("Importing…"));
    page->addSpacing(8);
    m_bar = new ProgressLine(page);
    page->column()->addWidget(m_bar);
    page->addSpacing(4);
    m_progressText = page->addText(QString(), ColorRoles::textSecondary());
    m_progressText->setObjectName(QStringLiteral("progressText"));
    page->addSpacing(12);
    // Draws directly, bypassing the redraw window, so the new page does not start with an empty
    // text.
    showProgress();
    return page;
}

QWidget* ImportDialog::donePage()
{
    auto* page = new DialogStepPage(this);
    page->addIcon(AppIcons::checkCircle, ColorRoles::success());
    page->addTitle(QStringLiteral("Import Complete"), true);
    page->addSpacing(6);
    auto* rows = new QWidget(page);
    m_resultRows = rows;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const ImportResult r = m_importResult.value_or(ImportResult{});
    // Stores the label and number as a property as well, which is where resultRows finds them.
    const auto addRow = [rows, column](const QString& label, int value) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("resultRow"));
        row->setProperty("rowText", label + QLatin1Char('=') + QString::number(value));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new ThemedLabel(label, 14, 400, ColorRoles::textSecondary(), row), 1);
        line->addWidget(
            new ThemedLabel(QString::number(value), 14, 700, ColorRoles::textPrimary(), row));
        column->addWidget(row);
    };
    addRow(QStringLiteral("Notes imported"), r.notesImported);
    addRow(QStringLiteral("Folders imported"), r.foldersImported);
    // Notes and folders are listed even at 0, while the remaining counts get a row from 1 upwards,
    // so a plain import shows two rows.
    if (r.imagesImported >= 1) {
        addRow(QStringLiteral("Images imported"), r.imagesImported);
    }
    if (r.notesSkipped >= 1) {
        addRow(QStringLiteral("Notes skipped"), r.notesSkipped);
    }
    if (r.foldersSkipped >= 1) {
        addRow(QStringLiteral("Folders skipped"), r.foldersSkipped);
    }
    if (r.notesTooLarge >= 1) {
        addRow(QStringLiteral("Notes too large to import"), r.notesTooLarge);
    }
    page->column()->addWidget(rows);
    page->addSpacing(12);
    auto* done = new AppButton(AppButton::Variant::primary, QStringLiteral("Done"), page);
    done->setFixedHeight(44);
    page->column()->addWidget(done);
    // The result is set before finish(), because showImportDialog reads it once the dialog has
    // closed. The Cancel and Close buttons finish without setting it.
    connect(done, &QPushButton::clicked, this, [this] {
        *m_result = true;
        finish();
    });
    return page;
}

QWidget* ImportDialog::errorPage()
{
    auto* page = new DialogStepPage(this);
    page->addTitle(QStringLiteral("Import Failed"));
    page->addIcon(AppIcons::errorOutline, ColorRoles::error());
    m_errorText = page->addText(m_error.value_or(QStringLiteral("An unknown error occurred.")),
                                ColorRoles::textSecondary(), 13, true);
    const QString stored = storedBeforeFailureText(m_storedBeforeFailure.notesImported,
                                                   m_storedBeforeFailure.foldersImported);
    // The extra text appears if notes or folders were stored before the failure; a failed
    // decryption leaves both at 0 and adds nothing.
    if (!stored.isEmpty()) {
        page->addSpacing(4);
        m_storedText = page->addText(stored, ColorRoles::textPrimary(), 13, true);
        m_storedText->setObjectName(QStringLiteral("storedBeforeFailure"));
    }
    auto* buttons = page->addButtonRow();
    auto* close = page->addButton(buttons, QStringLiteral("Close"), false);
    auto* again = page->addButton(buttons, QStringLiteral("Try Again"), true);
    connect(close, &QPushButton::clicked, this, &ModalDialog::finish);
    // Clears the traces of the failed run but keeps the loaded file and mode. An encrypted file
    // asks for its password again, and any other returns to file selection, where Next is still
    // enabled.
    connect(again, &QPushButton::clicked, this, [this] {
        m_storedBeforeFailure = ImportResult{};
        m_password->lineEdit()->clear();
        setErrorLine(m_passwordError, std::nullopt);
        showStep(m_encrypted ? Step::password : Step::fileSelection);
    });
    return page;
}

QCoro::Task<bool> showImportDialog(QWidget* context, ProviderContainer& container)
{
    auto* dialog = new ImportDialog(container);
    // The result handle is taken while the dialog surely exists, so reading it afterwards does not
    // go through the dialog pointer.
    const auto result = dialog->result();
    co_await execModalDialog(context, dialog, false);
    co_return *result;
}

} // namespace varnel
