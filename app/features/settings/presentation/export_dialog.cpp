/*
 * Runs the export of the notes as a dialog of four steps: options, exporting, done and error. The
 * options page checks the password, then a coroutine asks for the target file, has the export
 * service write it and moves the dialog to its next step. The steps pass data through members, so
 * the saved path or the error text must be set before the step that shows it. The options page
 * lives as long as the dialog and keeps its input, while the other pages are built anew when
 * entered and deleted when left.
 */
#include "features/settings/presentation/export_dialog.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/widgets/app_button.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/file_dialogs.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"
#include "features/archive/data/export_service.h"
#include "features/settings/presentation/archive_dialog_parts.h"
#include "infra/pure/timer_source.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// The saved path on one line in the monospaced face, cut with an ellipsis.
class PathBox : public QWidget
{
public:
    PathBox(const QString& path, QWidget* parent) : QWidget(parent), m_path(path)
    {
        setMinimumHeight(44);
        setToolTip(path);
    }
    SmallIconButton* copy = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, c.inputFill);
        AppIcons::folder.paint(p, QRectF(8, 0, 24, height()), 18, c.textSecondary);
        // The same font measures and draws the text; with two different fonts the shortened path
        // could overrun its space.
        const QFont font = AppFonts::font(AppFonts::mono(), 12);
        p.setFont(font);
        p.setPen(c.textPrimary);
        // The margins leave 40 px for the folder glyph and 44 px for the copy button laid over the
        // right end: a box 300 wide has 216 px for the path. Cutting in the middle keeps the start
        // of the path and the file name readable.
        const QRect text = rect().adjusted(40, 0, -44, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(m_path, Qt::ElideMiddle, text.width()));
    }

private:
    QString m_path;
};

} // namespace

// The options page must exist before setContent takes it. The container is kept by reference, so
// it must outlive the dialog.
ExportDialog::ExportDialog(ProviderContainer& container, QWidget* parent)
    : ModalDialog(kWidth, parent), m_container(container),
      m_timers(container.read(editorTimerSourceProvider))
{
    setObjectName(QStringLiteral("exportDialog"));
    buildOptions();
    setContent(m_options);
}

// The timer's callback captures this dialog, so a pending one must not fire after it is gone.
ExportDialog::~ExportDialog()
{
    m_timers->cancelTimer(m_copiedTimer);
}

void ExportDialog::buildOptions()
{
    auto* page = new DialogStepPage(this);
    m_options = page;
    page->addTitle(QStringLiteral("Export Notes"));
    page->addSectionLabel(QStringLiteral("Format"));
    struct Format {
        QString label;
        QString description;
        bool available;
    };
    const Format formats[] = {
        {QStringLiteral("Varnel Native (.vx)"),
         QStringLiteral("Full fidelity — preserves all formatting and metadata."), true},
        {QStringLiteral("Markdown (.zip)"), QStringLiteral("Coming soon."), false},
        {QStringLiteral("HTML (.zip)"), QStringLiteral("Coming soon."), false},
    };
    // The rows are stored in display order, which is the index that formatRow takes.
    for (const auto& format : formats) {
        auto* row = new ChoiceRow(format.label, format.description, page);
        row->setEnabled(format.available);
        // The native format is the only one: tapping it selects it again.
        row->setSelected(format.available);
        page->column()->addWidget(row);
        m_formats << row;
    }
    page->addSpacing(6);
    page->column()->addWidget(new NoticeBox(
        AppIcons::warningAmber, ColorRoles::warning(),
        QStringLiteral("Exported notes are stored unencrypted unless you set a password below. "
                       "Anyone with the file can read your notes."),
        page));
    page->addSectionLabel(QStringLiteral("Password (optional)"));
    m_password = new AuthTextField(QStringLiteral("Password"), AppIcons::lockOutline, true, page);
    m_confirm =
        new AuthTextField(QStringLiteral("Confirm password"), AppIcons::lockOutline, true, page);
    // Both fields start hidden to agree with m_passwordVisible, which is false at first. The eye
    // of either one reaches the same slot, so the two change together.
    for (auto* field : {m_password, m_confirm}) {
        field->setHidden(true);
        useBulletForHiddenText(field->lineEdit());
        connect(field, &AuthTextField::eyeToggled, this, &ExportDialog::toggleVisibility);
        page->column()->addWidget(field);
    }
    m_passwordError = page->addErrorLine();
    auto* buttons = page->addButtonRow();
    m_cancel = page->addButton(buttons, QStringLiteral("Cancel"), false);
    m_export = page->addButton(buttons, QStringLiteral("Export"), true);
    connect(m_cancel, &QPushButton::clicked, this, &ModalDialog::finish);
    connect(m_export, &QPushButton::clicked, this, &ExportDialog::startExport);
}

// An index outside the list gives null.
ChoiceRow* ExportDialog::formatRow(int index) const
{
    return m_formats.value(index);
}

QString ExportDialog::passwordError() const
{
    return shownText(m_passwordError);
}

// The search covers the current page, so a button of the kept options page is not found during
// another step.
AppButton* ExportDialog::button(const QString& label) const
{
    return findButton(content(), label);
}

// The pointer clears itself when the error page is deleted, which gives an empty text in the later
// steps.
QString ExportDialog::shownError() const
{
    return m_errorText ? m_errorText->text() : QString();
}

void ExportDialog::toggleVisibility()
{
    m_passwordVisible = !m_passwordVisible;
    m_password->setHidden(!m_passwordVisible);
    m_confirm->setHidden(!m_passwordVisible);
}

// An empty password means an export without one, and the confirmation is then not looked at.
// Otherwise the length is tested before the match, so one message shows at a time: 7 characters
// fail on length even if both fields agree, while 8 go on to the comparison.
void ExportDialog::startExport()
{
    const QString password = m_password->lineEdit()->text();
    if (!password.isEmpty()) {
        if (password.size() < kMinPasswordLength) {
            // The message spells out the 8, so it has to change together with kMinPasswordLength.
            setErrorLine(m_passwordError,
                         QStringLiteral("Password must be at least 8 characters."));
            // The error line may have just appeared and made the page taller, so the dialog is
            // laid out again.
            relayout();
            return;
        }
        if (m_confirm->lineEdit()->text() != password) {
            setErrorLine(m_passwordError, QStringLiteral("Passwords do not match."));
            relayout();
            return;
        }
    }
    setErrorLine(m_passwordError, std::nullopt);
    // The options page leaves before the coroutine starts, so its Export button cannot be clicked
    // again while the save dialog or the export is running.
    showStep(Step::exporting);
    runDetached(runExport(this, password), QStringLiteral("Export"));
}

// The dialog can be destroyed during either wait, so the coroutine is static and holds a QPointer
// that it tests after each co_await. The password is taken by value and so lives in the coroutine
// rather than in the dialog.
QCoro::Task<void> ExportDialog::runExport(QPointer<ExportDialog> self, QString password)
{
    try {
        // The place comes first: the archive is streamed into it as it is made, never held
        // whole, and a cancelled save costs no export.
        const QString name = ExportService::exportFileName(nowMs().toLocalTime());
        const QString title = QStringLiteral("Save Varnel Export");
        const QStringList extensions{QStringLiteral("vx")};
        const auto path = co_await FileDialogs::current().saveFile(self, title, name, extensions);
        if (!self) {
            co_return;
        }
        // A cancelled save dialog leads back to the options page with the typed passwords still in
        // place.
        if (!path) {
            self->showStep(Step::options);
            co_return;
        }
        auto service = self->m_container.read(exportServiceProvider);
        // The service is told "no password" by an absent value, not by an empty string.
        const auto given = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
        auto exporting = service->exportToFile(given, *path);
        co_await std::move(exporting);
        // If the dialog has gone by now, the export has still completed; there is just nothing
        // left to update.
        if (self) {
            self->m_savedPath = *path;
            self->showStep(Step::done);
        }
    } catch (const std::exception& e) {
        // A failure of the save dialog ends up here as well as one of the export itself.
        if (self) {
            self->m_error = errorDisplayText(e);
            self->showStep(Step::error);
        }
    }
}

// The new page is built before the old one is replaced, and it reads m_savedPath or m_error while
// being built, so callers set those first.
void ExportDialog::showStep(Step step)
{
    m_step = step;
    QWidget* page = nullptr;
    switch (step) {
    case Step::options:
        page = m_options;
        break;
    case Step::exporting:
        page = exportingPage();
        break;
    case Step::done:
        page = donePage();
        break;
    case Step::error:
        page = errorPage();
        break;
    }
    QWidget* old = setContent(page);
    // The options page is kept because its fields are used again after a cancelled save or a
    // failure. The others go through deleteLater, as this can run inside a click of a button on
    // the old page, which must survive until its handler returns.
    if (old && old != m_options) {
        old->deleteLater();
    }
    if (step == Step::options) {
        m_password->lineEdit()->setFocus();
    }
}

QWidget* ExportDialog::exportingPage()
{
    auto* page = new DialogStepPage(this);
    page->addSpacing(16);
    page->column()->addWidget(new SpinnerView(36, 3, ColorRoles::primary(), page), 0,
                              Qt::AlignHCenter);
    page->addSpacing(8);
    page->addTitle(QStringLiteral("Exporting…"), true);
    page->addText(QStringLiteral("This may take a moment if a password was set."),
                  ColorRoles::textSecondary(), 13, true);
    page->addSpacing(16);
    return page;
}

QWidget* ExportDialog::donePage()
{
    auto* page = new DialogStepPage(this);
    page->addIcon(AppIcons::checkCircle, ColorRoles::success());
    page->addTitle(QStringLiteral("Export Complete"), true);
    page->addText(QStringLiteral("Your notes have been saved successfully."),
                  ColorRoles::textSecondary(), 13, true);
    page->addSpacing(8);
    auto* box = new PathBox(m_savedPath.value_or(QString()), page);
    // The path is painted by the box itself, so this layout has just the copy button to place,
    // pushed to the right by the stretch.
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 6, 0);
    boxRow->addStretch(1);
    m_copy = new SmallIconButton(AppIcons::contentCopy, QStringLiteral("Copy"), box);
    boxRow->addWidget(m_copy);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_savedPath.value_or(QString()));
        m_copy->setIcon(AppIcons::check);
        // A second click restarts the wait: clicks at 0 and 1500 ms bring the copy glyph back at
        // 3500 ms, not at 2000.
        m_timers->cancelTimer(m_copiedTimer);
        m_copiedTimer = m_timers->startTimer(kCopiedMs, [this] {
            m_copiedTimer = 0;
            // The button belongs to the done page, so it may be deleted before the timer fires.
            if (m_copy) {
                m_copy->setIcon(AppIcons::contentCopy);
            }
        });
    });
    page->column()->addWidget(box);
    page->addSpacing(12);
    auto* done = new AppButton(AppButton::Variant::primary, QStringLiteral("Done"), page);
    done->setFixedHeight(44);
    page->column()->addWidget(done);
    connect(done, &QPushButton::clicked, this, &ModalDialog::finish);
    return page;
}

QWidget* ExportDialog::errorPage()
{
    auto* page = new DialogStepPage(this);
    page->addTitle(QStringLiteral("Export Failed"));
    page->addIcon(AppIcons::errorOutline, ColorRoles::error());
    m_errorText = page->addText(m_error.value_or(QStringLiteral("An unknown error occurred.")),
                                ColorRoles::textSecondary(), 13, true);
    auto* buttons = page->addButtonRow();
    auto* close = page->addButton(buttons, QStringLiteral("Close"), false);
    auto* again = page->addButton(buttons, QStringLiteral("Try Again"), true);
    connect(close, &QPushButton::clicked, this, &ModalDialog::finish);
    // Returns to the kept options page, so the password need not be typed again.
    connect(again, &QPushButton::clicked, this, [this] { showStep(Step::options); });
    return page;
}

// The container is used by reference for as long as the dialog is open, so the caller must keep it
// alive until this completes.
QCoro::Task<void> showExportDialog(QWidget* context, ProviderContainer& container)
{
    co_await execModalDialog(context, new ExportDialog(container), false);
}

} // namespace varnel
