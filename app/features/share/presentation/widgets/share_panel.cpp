/*
 * Lets the user share a note through a web link, from a panel that slides in from the side or up
 * as a sheet. The host watches sharePanelNoteProvider, creates or drops the panel for the note set
 * there and slides its slot; closing goes through the same provider. The panel keeps its state in
 * members that refresh() turns into visible widgets, so a handler changes the members first and
 * calls refresh() after. Loading, uploading and revoking are coroutines that may outlast the
 * panel, so after a suspension they check a guarded pointer before they touch members.
 */
#include "features/share/presentation/widgets/share_panel.h"

#include "core/crypto/crypto_service.h"
#include "core/providers/settings_file.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/data/note_repository.h"
#include "features/share/data/share_controller.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/data/share_service.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "infra/pure/timer_source.h"
#include "infra/pure/url_utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcSharePanel, "varnel.share")

constexpr int kSlideMs = 220;
// About 60 frames a second: a 220 ms slide takes some 14 steps.
constexpr int kFrameMs = 16;
// The part of the parent's height left free above the sheet: 150 pixels of a height of 1000.
constexpr double kSheetTop = 0.15;
constexpr double kScrimOpacity = 0.45;
// Serves both as the buttons' padding and in refresh(), which works out the main button's least
// width from it.
constexpr int kActionPadding = 14;

// The update modes as share records and uploads spell them. refresh() compares with kAuto, so
// another spelling here would show stored automatic shares as manual.
const QString kManual = QStringLiteral("manual");
const QString kAuto = QStringLiteral("auto");

/// A short upper-case field label: 10 pt, bold, spaced, muted.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    // The text is not changed to capitals here: callers pass it that way.
    auto* label = new ThemedLabel(text, 10, QFont::Bold, ColorRoles::textMuted(), parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    return label;
}

QLabel* wrappedText(const QString& text, double size, ColorRole color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, size, QFont::Normal, std::move(color), parent);
    label->setWordWrap(true);
    return label;
}

/// One half of the update-mode selector: an icon and a label, filled while selected.
class ModeSegment : public QAbstractButton
{
public:
    ModeSegment(AppIcon icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        // Checkable but not exclusive by itself: refresh() sets both segments from the panel's
        // update mode.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setFont(AppFonts::font(AppFonts::body(), 13, QFont::DemiBold));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = AppColorsContext::colors(this);
        // A one-pixel pen is centred on its path, so the half-pixel inset makes the border cover
        // whole pixels and keeps it inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colors.surfaceLight, 1));
        p.setBrush(isChecked() ? colors.primaryOverlay20() : QColor(Qt::transparent));
        p.drawRoundedRect(box, 8, 8);
        const QColor ink = isChecked() ? colors.primary : colors.textSecondary;
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        // Icon, gap and text are centred as one block. With a width of 120 and a text of 40 the
        // block is 62 wide, the icon starts at 29 and the text at 29 + 22 = 51.
        const int total = 16 + 6 + textWidth;
        const int left = (width() - total) / 2;
        m_icon.paint(p, QRect(left, (height() - 16) / 2, 16, 16), 16, ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRect(left + 22, 0, textWidth + 2, height()), Qt::AlignVCenter, text());
    }

private:
    AppIcon m_icon;
};

// Sets a field's font and colours. HexArgb writes a colour with its alpha, so a partly transparent
// theme colour stays so. The colours are fixed in the sheet's text, which is why a theme change
// needs another call.
void styleField(QLineEdit* field, const AppColors& colors, bool mono)
{
    field->setFont(mono ? AppFonts::font(AppFonts::mono(), 13)
                        : AppFonts::font(AppFonts::body(), 13));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; padding: 0 10px; }")
            .arg(colors.inputFill.name(QColor::HexArgb), colors.textPrimary.name(QColor::HexArgb),
                 colors.surfaceLight.name(QColor::HexArgb)));
}

QLineEdit* oneLineField(const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFixedHeight(38);
    return field;
}

} // namespace

// --- Value row ---------------------------------------------------------------------------------

ShareValueRow::ShareValueRow(const QString& value, std::function<void()> onCopy,
                             std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), m_value(value), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("shareValueRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(6);
    // m_value keeps the plain value, while the label of a link shows it with break marks added.
    // Compare and copy the value, not the label's text.
    m_label = new QLabel(value, this);
    m_label->setObjectName(QStringLiteral("shareValue"));
    // A key is free text from the user: as plain text, angle brackets in it are shown and not read
    // as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont font = AppFonts::font(AppFonts::mono(), 12);
    // An open callback makes the row a link. A label has no click signal, so its mouse events come
    // through eventFilter(). Without the callback the text can be selected instead.
    if (m_onOpen) {
        font.setUnderline(true);
        m_label->setCursor(Qt::PointingHandCursor);
        m_label->setToolTip(QStringLiteral("Open link"));
        m_label->installEventFilter(this);
    } else {
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_label->setFont(font);
    restyle();
    if (m_onOpen) {
        // A link has no spaces to wrap at: it may break after any character.
        QString breakable;
        for (const QChar ch : value) {
            breakable += ch;
            // U+200B is a zero-width space: it cannot be seen, but a line may break at it. "abc"
            // becomes six characters, so text taken from the label would no longer be the link.
            breakable += QChar(0x200B);
        }
        m_label->setText(breakable);
    }
    // The row is as tall as the value wrapped at the row's width. Left to itself a wrapped
    // label's minimum is its height at the narrowest width: one character a line for a link.
    m_label->setMinimumSize(10, QFontMetrics(font).lineSpacing());
    // Ignored lets the layout choose the width whatever the text would like; the height then
    // follows from the wrapping.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    auto* copy = new IconButton(
        AppIcons::contentCopy, 16, [](const AppColors& c) { return c.textSecondary; }, this);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setToolTip(QStringLiteral("Copy"));
    // onCopy is moved away here and later called without a check, so callers must pass a real
    // function.
    connect(copy, &QAbstractButton::clicked, this, [onCopy = std::move(onCopy)] { onCopy(); });
    row->addWidget(copy, 0, Qt::AlignTop);
    m_copy = copy;
}

// Uses the link colour when there is an open callback and the text colour otherwise. The sheet is
// set on the label and not on the row, so the row gets no StyleChange back and changeEvent() does
// not loop.
void ShareValueRow::restyle()
{
    const auto& colors = AppColorsContext::colors(this);
    const QColor ink = m_onOpen ? colors.urlLink : colors.textPrimary;
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name(QColor::HexArgb)));
}

void ShareValueRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        restyle();
    }
}

void ShareValueRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = AppColorsContext::colors(this);
    p.setPen(QPen(colors.surfaceLight, 1));
    p.setBrush(colors.inputFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// Opens the link when the left button is released inside the label, so dragging off the text
// before letting go cancels the click. Returning true keeps the handled release from the label.
bool ShareValueRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease && m_onOpen) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_label->rect().contains(mouse->position().toPoint())) {
            m_onOpen();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- The panel ---------------------------------------------------------------------------------

SharePanel::SharePanel(ProviderContainer& container, NoteEntity note, std::function<void()> onClose,
                       QWidget* parent)
    : QWidget(parent), m_container(container), m_note(std::move(note)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("sharePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sharePanelHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 8, 10);
    headerRow->setSpacing(8);
    headerRow->addWidget(new IconView(AppIcons::lockOutline, 18, ColorRoles::primary(), header));
    headerRow->addWidget(new ThemedLabel(QStringLiteral("Share Note"), 16, QFont::Bold,
                                         ColorRoles::textPrimary(), header),
                         1);
    auto* close = new IconButton(
        AppIcons::close, 18, [](const AppColors& c) { return c.textSecondary; }, header);
    close->setObjectName(QStringLiteral("sharePanelClose"));
    close->setToolTip(QStringLiteral("Close"));
    // The header's close stays usable during an upload, which then completes unseen.
    connect(close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    headerRow->addWidget(close);
    m_close = close;
    column->addWidget(header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    // The line paints itself from its palette's Window colour, which restyleFields() sets.
    divider->setAutoFillBackground(true);
    divider->setObjectName(QStringLiteral("sharePanelDivider"));
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area, so the texts wrap instead of running out to
    // the side, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("sharePanelBody"));
    body->setAutoFillBackground(false);
    // Under the window's style sheet a scroll area fills itself with the toolkit's default light
    // grey: the panel's own surface is to show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, "
                                         "QWidget#sharePanelBody { background: transparent; }"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(20, 16, 20, 20);
    m_body->setSpacing(0);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The order from here on matters. buildForm() takes its parent from the spinner,
    // restyleFields() and refresh() reach into the form's widgets, and loading starts last, when
    // there is something to show its outcome in.
    m_spinner = new SpinnerView(28, 3, ColorRoles::primary(), body);
    m_body->addWidget(m_spinner, 1, Qt::AlignCenter);
    buildForm();
    restyleFields();

    const QString noteId = m_note.id;
    // A change of this note's record redraws the link row, the revoke button and the main button's
    // label. Text the user has typed stays, because refresh() does not write to the input fields.
    m_recordWatch = ProviderSubscription(&container.get(noteShareMetadataProvider, noteId), this,
                                         [this] { refresh(); });
    refresh();
    // Runs on after the constructor has returned; the form appears once _init() clears m_loading.
    runDetached(_init(), QStringLiteral("Opening the share panel"));
}

SharePanel::~SharePanel() = default;

// Builds the form once. Parts that depend on the share record or on the panel's state, such as the
// link row, the error text and the mode help, are left empty here for refresh() to fill.
void SharePanel::buildForm()
{
    auto* form = new QWidget(m_spinner->parentWidget());
    form->setObjectName(QStringLiteral("shareForm"));
    auto* c = new QVBoxLayout(form);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);

    auto* badge = new NoticeBox(AppIcons::shield, ColorRoles::success(),
                                QStringLiteral("End-to-end encrypted snapshot"), form);
    c->addWidget(badge);
    c->addSpacing(10);

    m_currentLinkLabel = fieldLabel(QStringLiteral("CURRENT SHARE LINK"), form);
    c->addWidget(m_currentLinkLabel);
    // An empty place for the link row: refresh() can add, replace or remove the row without
    // rebuilding the form.
    m_currentLinkSlot = new QVBoxLayout();
    m_currentLinkSlot->setContentsMargins(0, 0, 0, 10);
    c->addLayout(m_currentLinkSlot);

    m_errorBox = new NoticeBox(AppIcons::errorOutline, ColorRoles::error(), QString(), form);
    m_errorBox->setObjectName(QStringLiteral("shareError"));
    c->addWidget(m_errorBox);

    c->addWidget(fieldLabel(QStringLiteral("PUBLIC TITLE"), form));
    m_title = oneLineField(QStringLiteral("Shown on the web page"), form);
    m_title->setObjectName(QStringLiteral("shareTitleField"));
    c->addWidget(m_title);
    c->addSpacing(10);

    c->addWidget(fieldLabel(QStringLiteral("DECRYPTION KEY"), form));
    auto* keyRow = new QHBoxLayout();
    keyRow->setSpacing(4);
    m_key = oneLineField(QStringLiteral("Shared with recipients separately"), form);
    m_key->setObjectName(QStringLiteral("shareKeyField"));
    keyRow->addWidget(m_key, 1);
    auto* generate = new IconButton(
        AppIcons::refresh, 18, [](const AppColors& colors) { return colors.textSecondary; }, form);
    generate->setObjectName(QStringLiteral("generateKeyButton"));
    generate->setToolTip(QStringLiteral("Generate new key"));
    // Changes the field alone. An existing share keeps its old key until the next upload seals the
    // note with the new one.
    connect(generate, &QAbstractButton::clicked, this,
            [this] { m_key->setText(m_container.read(shareServiceProvider)->generatePassword()); });
    keyRow->addWidget(generate);
    m_generateKey = generate;
    c->addLayout(keyRow);
    c->addSpacing(10);

    c->addWidget(fieldLabel(QStringLiteral("MAX VIEWS"), form));
    m_maxViews = oneLineField(QStringLiteral("No limit"), form);
    m_maxViews->setObjectName(QStringLiteral("shareMaxViewsField"));
    // Keeps anything but digits from being typed. An empty field stays allowed and means no limit.
    // A zero or a number that is too large passes here and is turned down in _submit().
    m_maxViews->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_maxViews));
    m_maxViews->setInputMethodHints(Qt::ImhDigitsOnly);
    c->addWidget(m_maxViews);
    c->addWidget(wrappedText(QStringLiteral("Leave empty for unlimited views. Enter a number to "
                                            "revoke automatically after that many views."),
                             11, ColorRoles::textMuted(), form));
    c->addSpacing(10);

    c->addWidget(fieldLabel(QStringLiteral("UPDATE BEHAVIOUR"), form));
    auto* segments = new QHBoxLayout();
    segments->setSpacing(6);
    auto* manual = new ModeSegment(AppIcons::edit, QStringLiteral("Manual"), form);
    manual->setObjectName(QStringLiteral("manualSegment"));
    auto* automatic = new ModeSegment(AppIcons::sync, QStringLiteral("Auto update"), form);
    automatic->setObjectName(QStringLiteral("autoSegment"));
    connect(manual, &QAbstractButton::clicked, this, [this] { setUpdateMode(kManual); });
    connect(automatic, &QAbstractButton::clicked, this, [this] { setUpdateMode(kAuto); });
    segments->addWidget(manual, 1);
    segments->addWidget(automatic, 1);
    m_manual = manual;
    m_auto = automatic;
    c->addLayout(segments);
    m_modeHelp = wrappedText(QString(), 11, ColorRoles::textMuted(), form);
    c->addWidget(m_modeHelp);
    c->addSpacing(16);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    m_revoke = new AppButton(AppButton::Variant::danger, QStringLiteral("Revoke share"), form);
    m_revoke->setObjectName(QStringLiteral("revokeShareButton"));
    connect(m_revoke, &QAbstractButton::clicked, this,
            [this] { runDetached(_revoke(), QStringLiteral("Revoking a share")); });
    actions->addWidget(m_revoke);
    actions->addStretch(1);
    m_cancel = new AppButton(AppButton::Variant::outlined, QStringLiteral("Cancel"), form);
    m_cancel->setObjectName(QStringLiteral("shareCancelButton"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    actions->addWidget(m_cancel);
    m_main = new AppButton(AppButton::Variant::primary, QStringLiteral("Create share"), form);
    m_main->setObjectName(QStringLiteral("shareSubmitButton"));
    connect(m_main, &QAbstractButton::clicked, this,
            [this] { runDetached(_submit(), QStringLiteral("Sharing a note")); });
    // A child of the button outside any layout, so refresh() has to centre it by hand.
    m_mainSpinner = new SpinnerView(
        16, 2, [](const AppColors& colors) { return colors.background; }, m_main);
    m_mainSpinner->hide();
    actions->addWidget(m_main);
    // The three buttons fit the 380-wide pane only a little tighter than buttons elsewhere.
    for (AppButton* button : {m_revoke, m_cancel, m_main}) {
        button->setHorizontalPadding(kActionPadding);
    }
    c->addLayout(actions);
    c->addStretch(1);

    m_form = form;
    m_body->addWidget(form, 1);
}

// Writes the current theme colours into the three input fields and the divider. It needs the
// widgets from buildForm(), and it runs again on a theme change.
void SharePanel::restyleFields()
{
    const auto& colors = AppColorsContext::colors(this);
    styleField(m_title, colors, false);
    styleField(m_key, colors, true);
    styleField(m_maxViews, colors, false);
    // Found by the name the constructor gives it, since no member holds it. The two names must
    // stay the same, or the line would miss its colour.
    if (auto* divider = findChild<QWidget*>(QStringLiteral("sharePanelDivider"))) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, colors.surfaceLight);
        divider->setPalette(palette);
    }
}

void SharePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The fields' colours come from style sheets of their own.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        restyleFields();
    }
}

void SharePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& colors = AppColorsContext::colors(this);
    p.fillRect(rect(), colors.surface);
    // A one-pixel edge on the left sets the panel off from what lies beside it.
    p.fillRect(QRect(0, 0, 1, height()), colors.surfaceLight);
}

// Builds the link from the page address held in m_baseUrl. Without a usable address there is no
// link, so callers have to handle an empty result.
std::optional<QString> SharePanel::linkFor(const QString& shareId) const
{
    return ShareController::_buildShareLink(m_baseUrl, shareId);
}

// Records the choice in the panel; it reaches the share with the next upload. A click on a
// checkable button toggles it first, so refresh() is also what checks the selected segment again
// when it is clicked twice.
void SharePanel::setUpdateMode(const QString& mode)
{
    m_updateMode = mode;
    refresh();
}

// Empty until an upload has built the result page.
QString SharePanel::resultHeading() const
{
    return m_heading ? m_heading->text() : QString();
}

// Brings the widgets in line with the members and the note's share record, then emits
// stateChanged. It may run at any moment after the form is built and as often as needed, since it
// reads the state and does not change it, apart from replacing the link row.
void SharePanel::refresh()
{
    const auto record = m_container.read(noteShareMetadataProvider, m_note.id);
    m_spinner->setVisible(m_loading);
    // While loading, neither page shows; afterwards the phase picks the form or the result.
    m_form->setVisible(!m_loading && m_phase == Phase::form);
    if (m_result) {
        m_result->setVisible(!m_loading && m_phase == Phase::result);
    }

    // The link row follows the record; its link needs the share page address.
    const std::optional<QString> link = record ? linkFor(record->shareId) : std::nullopt;
    // The row is replaced when the link has changed and removed when there is none; otherwise it
    // stays as it is through unrelated refreshes. Deleting a null pointer does nothing, which
    // covers the first call.
    if (!link || !m_currentLink || m_currentLink->value() != *link) {
        delete m_currentLink.data();
        if (link) {
            // The callbacks keep their own copy of the link, as the record may have changed or
            // gone by the time of a click.
            const QString value = *link;
            m_currentLink = new ShareValueRow(
                value, [this, value] { _copyValue(value, QStringLiteral("Link")); },
                [this, value] { _openLink(value); }, m_form);
            m_currentLink->setObjectName(QStringLiteral("currentShareLink"));
            m_currentLinkSlot->addWidget(m_currentLink);
        }
    }
    m_currentLinkLabel->setVisible(link.has_value());

    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setMessage(m_error.value_or(QString()));

    // Both lines compare with kAuto, so exactly one segment is checked: a mode other than "auto"
    // shows as manual.
    static_cast<QAbstractButton*>(m_manual)->setChecked(m_updateMode != kAuto);
    static_cast<QAbstractButton*>(m_auto)->setChecked(m_updateMode == kAuto);
    m_modeHelp->setText(
        m_updateMode == kAuto
            ? QStringLiteral("Re-uploaded automatically on every save.")
            : QStringLiteral("Only updated when you click \"Update share\" again."));

    // Revoking needs a share to revoke. The main button's label below depends on the record in the
    // same way.
    m_revoke->setVisible(record.has_value());
    // Disabled buttons keep a second upload or a revoke from being started while one upload is
    // under way.
    m_revoke->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_main->setEnabled(!m_busy);
    const QString label = record ? QStringLiteral("Update share") : QStringLiteral("Create share");
    // While busy the label gives way to a spinner; the button keeps its width.
    m_main->setMinimumWidth(m_main->fontMetrics().horizontalAdvance(label) + 2 * kActionPadding);
    m_main->setText(m_busy ? QString() : label);
    m_mainSpinner->setVisible(m_busy);
    // Centred for the button's present size: in a button 108 wide the spinner's left edge is at
    // (108 - 16) / 2 = 46.
    m_mainSpinner->move((m_main->width() - 16) / 2, (m_main->height() - 16) / 2);
    Q_EMIT stateChanged();
}

// Fetches what the form starts with: the share record, the key opened with the vault master key,
// and the share page address. What it needs from the panel is read before the first suspension,
// and the members are written after the last one, once the guard shows that the panel still
// exists. A failure with the key or the address is logged and the rest goes on.
QCoro::Task<void> SharePanel::_init()
{
    QPointer<SharePanel> self(this);
    const QString noteId = m_note.id;
    const QString noteTitle = m_note.title;
    const auto records = m_container.read(shareMetadataProvider);
    const auto controller = m_container.read(shareControllerProvider);
    const auto crypto = m_container.read(cryptoServiceProvider);
    const auto service = m_container.read(shareServiceProvider);
    const auto settings = m_container.read(settingsFileProvider);

    // The lookup below needs the loaded records: without the wait, a shared note could look as if
    // it were not shared.
    auto loading = records->ensureLoaded();
    co_await std::move(loading);
    const auto record = records->getByNoteId(noteId);
    const auto masterKey = controller->masterKey();
    std::optional<QString> password;
    // Opening the stored key takes a sealed copy in the record and a master key that is still
    // usable. If either is lacking, password stays empty and the form starts with a fresh key.
    if (record && record->encryptedPassword && !record->encryptedPassword->isEmpty() && masterKey &&
        !masterKey->isDisposed()) {
        try {
            auto decrypting = crypto->decryptSharePassword(*masterKey, *record->encryptedPassword);
            password = co_await std::move(decrypting);
        } catch (const std::exception& e) {
            // The stored key counts as lost: a fresh one is shown and used for the next upload.
            qCDebug(lcSharePanel).noquote()
                << "A stored share key did not decrypt:" << errorText(e);
        }
    }
    QString baseUrl;
    // A failure here does not keep the panel from opening; _submit() reads the address again for
    // itself.
    try {
        auto reading = configuredSharePageBaseUrl(settings);
        baseUrl = co_await std::move(reading);
    } catch (const std::exception& e) {
        qCWarning(lcSharePanel).noquote()
            << "The share page address could not be read:" << errorText(e);
    }
    if (!self) {
        co_return;
    }
    m_baseUrl = baseUrl;
    // The record's title goes before the note's, so a title chosen for the web page is still there
    // when the panel is opened again.
    m_title->setText(record                ? record->publicTitle
                     : noteTitle.isEmpty() ? QStringLiteral("Untitled note")
                                           : noteTitle);
    // A fresh key is generated either way and dropped when the stored one could be opened.
    m_key->setText(password.value_or(service->generatePassword()));
    // An empty field stands for no limit, both here and when _submit() reads it back.
    m_maxViews->setText(record && record->maxViewCount ? QString::number(*record->maxViewCount)
                                                       : QString());
    m_updateMode = record ? record->updateMode : kManual;
    m_loading = false;
    refresh();
}

// Checks the form, then gathers the page address, the saved note and the owner's sealed copy of
// the key, uploads, and shows the result page. Errors thrown on the way end up as a message in the
// form.
QCoro::Task<void> SharePanel::_submit()
{
    // Refuses a second run while one is under way. The checks below return before m_busy is set,
    // so they have nothing to undo.
    if (m_busy) {
        co_return;
    }
    const QString title = m_title->text().trimmed();
    // The trimmed key is the one used for the upload and shown on the result page, so blanks typed
    // around it do not become part of it.
    const QString key = m_key->text().trimmed();
    if (title.isEmpty() || key.isEmpty()) {
        m_error = QStringLiteral("Public title and key are required.");
        refresh();
        co_return;
    }
    const QString maxText = m_maxViews->text().trimmed();
    std::optional<std::int64_t> maxViews;
    if (!maxText.isEmpty()) {
        bool ok = false;
        // "25" passes and "0" fails the range check. "99999999999999999999" does not fit in 64
        // bits, so the conversion clears ok and the same message appears.
        const qlonglong value = maxText.toLongLong(&ok);
        if (!ok || value < 1) {
            m_error = QStringLiteral("Max views must be a number ≥ 1.");
            refresh();
            co_return;
        }
        maxViews = value;
    }
    m_busy = true;
    m_error.reset();
    refresh();

    QPointer<SharePanel> self(this);
    const QString noteId = m_note.id;
    // Copied before the first suspension, as the title and key are: the form can still be edited
    // during the upload, and later edits must not mix into this one.
    const QString updateMode = m_updateMode;
    const auto records = m_container.read(shareMetadataProvider);
    const auto controller = m_container.read(shareControllerProvider);
    const auto crypto = m_container.read(cryptoServiceProvider);
    const auto repository = m_container.read(noteRepositoryProvider);
    const auto settings = m_container.read(settingsFileProvider);
    try {
        // Without a share page there is no link to give: nothing is sent.
        auto reading = configuredSharePageBaseUrl(settings);
        const QString baseUrl = co_await std::move(reading);
        // The id does not matter here: the question is whether the address yields a link at all.
        // The error is caught below and shown in the form.
        if (!ShareController::_buildShareLink(baseUrl, QStringLiteral("x"))) {
            throw StateError(noSharePageMessage());
        }
        const auto record = records->getByNoteId(noteId);
        const auto masterKey = controller->masterKey();
        auto loadingNote = repository->getNoteById(noteId);
        // Read from the repository because m_note is the copy handed over when the panel was
        // opened, and the note may have been saved since.
        const auto note = co_await std::move(loadingNote);
        if (!note) {
            if (self) {
                m_busy = false;
                refresh();
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        std::optional<QString> encryptedPassword;
        // Without a usable master key the owner's copy stays empty and the upload still goes
        // ahead.
        if (masterKey && !masterKey->isDisposed()) {
            try {
                auto encrypting = crypto->encryptSharePassword(*masterKey, key);
                encryptedPassword = co_await std::move(encrypting);
            } catch (const std::exception& e) {
                // Uploaded without the owner's copy; automatic updates then say so.
                qCWarning(lcSharePanel).noquote()
                    << "The share key could not be sealed for this vault:" << errorText(e);
            }
        }
        // The last point at which a closed panel stops the upload. Once the call below has started
        // it runs to its end, and the result is just not shown.
        if (!self) {
            co_return;
        }
        // Noted before the upload for the comparison with the answered id, since the record may
        // carry the new id afterwards.
        m_previousShareId =
            record ? std::optional<QString>(record->shareId) : std::optional<QString>();
        const auto previous = m_previousShareId;
        // An existing share passes on its id, so that it is updated and not created anew, and its
        // expiry, which this form has no field for. The view limit comes from the form, so an
        // emptied field is sent as no limit.
        auto sharing = controller->createOrUpdateShare(ShareUploadArgs{
            .note = *note,
            .password = key,
            .publicTitle = title,
            .updateMode = updateMode,
            .shareId = record ? std::optional<QString>(record->shareId) : std::nullopt,
            .encryptedPassword = encryptedPassword,
            .expiresAt = record ? record->expiresAt : std::nullopt,
            .maxViewCount = maxViews,
        });
        const QString answered = co_await std::move(sharing);
        if (!self) {
            co_return;
        }
        // Set before showResult(), which builds the link from it. The address read by _init() may
        // have been missing or may have changed since.
        m_baseUrl = baseUrl;
        m_busy = false;
        m_resultShareId = answered;
        m_resultKeyText = key;
        // A first share has no earlier id and counts as unchanged. An earlier "a1" answered with
        // "b2" counts as changed and brings up the notice about the old link.
        m_linkChanged = previous.has_value() && *previous != answered;
        m_phase = Phase::result;
        // showResult() creates the page and refresh() then shows it in place of the form, so the
        // calls must stay in this order.
        showResult();
        refresh();
    } catch (const std::exception& e) {
        // The phase is still the form and the fields keep their text, so the user can correct
        // something and try again.
        if (self) {
            m_busy = false;
            m_error = QStringLiteral("Failed to share note: ") + errorDisplayText(e);
            refresh();
        }
    }
}

// Builds the result page from m_baseUrl, m_resultShareId, m_resultKeyText and m_linkChanged, which
// must be set before the call. The page of an earlier upload is deleted first, so that its link
// and key do not stay behind in the layout.
void SharePanel::showResult()
{
    delete m_result.data();
    auto* result = new QWidget(m_form->parentWidget());
    result->setObjectName(QStringLiteral("shareResult"));
    auto* c = new QVBoxLayout(result);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(8);
    headingRow->addWidget(new IconView(AppIcons::checkCircle, 22, ColorRoles::success(), result));
    m_heading = new ThemedLabel(m_linkChanged ? QStringLiteral("Share URL changed")
                                              : QStringLiteral("Share created"),
                                16, QFont::Bold, ColorRoles::textPrimary(), result);
    m_heading->setObjectName(QStringLiteral("shareResultHeading"));
    headingRow->addWidget(m_heading, 1);
    c->addLayout(headingRow);
    if (m_linkChanged) {
        auto* notice = new NoticeBox(AppIcons::warningAmber, ColorRoles::error(),
                                     QStringLiteral("The share URL has changed — the previous link "
                                                    "is no longer valid. Send the new link to all "
                                                    "recipients."),
                                     result);
        notice->setObjectName(QStringLiteral("shareUrlChangedNotice"));
        c->addWidget(notice);
    }
    c->addWidget(new NoticeBox(AppIcons::warningAmber, ColorRoles::warning(),
                               QStringLiteral("Send the link and decryption key in separate "
                                              "messages — anyone with both can read this note."),
                               result));
    c->addSpacing(6);
    c->addWidget(fieldLabel(QStringLiteral("LINK"), result));
    // The callbacks below take a copy of the plain link, so copying and opening do not pick up the
    // break marks in the label.
    const QString link = linkFor(m_resultShareId.value_or(QString())).value_or(QString());
    m_resultLink = new ShareValueRow(
        link, [this, link] { _copyValue(link, QStringLiteral("Link")); },
        [this, link] { _openLink(link); }, result);
    m_resultLink->setObjectName(QStringLiteral("resultShareLink"));
    c->addWidget(m_resultLink);
    c->addSpacing(6);
    c->addWidget(fieldLabel(QStringLiteral("DECRYPTION KEY"), result));
    const QString key = m_resultKeyText.value_or(QString());
    // With no open callback the key is shown as selectable text and not as a link.
    m_resultKey = new ShareValueRow(
        key, [this, key] { _copyValue(key, QStringLiteral("Key")); }, {}, result);
    m_resultKey->setObjectName(QStringLiteral("resultShareKey"));
    c->addWidget(m_resultKey);
    c->addSpacing(12);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_back =
        new AppButton(AppButton::Variant::outlined, QStringLiteral("Back to settings"), result);
    m_back->setObjectName(QStringLiteral("shareBackButton"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // The result page is hidden, not deleted; the next successful upload replaces it.
        m_phase = Phase::form;
        refresh();
    });
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    m_done = new AppButton(AppButton::Variant::primary, QStringLiteral("Done"), result);
    m_done->setObjectName(QStringLiteral("shareDoneButton"));
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    buttons->addWidget(m_done);
    c->addLayout(buttons);
    c->addStretch(1);
    m_result = result;
    m_body->addWidget(result, 1);
}

// Revokes the note's share and closes the panel. If that fails, the panel stays open and shows the
// error. Without a record it does nothing, which covers a share that went away before the click.
QCoro::Task<void> SharePanel::_revoke()
{
    const QString noteId = m_note.id;
    const auto records = m_container.read(shareMetadataProvider);
    if (!records->getByNoteId(noteId)) {
        co_return;
    }
    QPointer<SharePanel> self(this);
    const auto controller = m_container.read(shareControllerProvider);
    try {
        auto revoking = controller->revokeShare(m_note);
        co_await std::move(revoking);
    } catch (const std::exception& e) {
        if (self) {
            m_error = QStringLiteral("Failed to revoke share: ") + errorDisplayText(e);
            refresh();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The message belongs to the window: the panel goes away with the close.
    QPointer<QWidget> context = window();
    // Closing may drop the panel, so nothing after this call may touch a member. The window was
    // looked up beforehand and is held by a guarded pointer in case it goes too.
    m_onClose();
    if (context) {
        showTransientMessage(context, QStringLiteral("Share revoked."), 4000);
    }
}

void SharePanel::_copyValue(const QString& value, const QString& label)
{
    // The label starts the message: "Key" gives "Key copied."
    QApplication::clipboard()->setText(value);
    showTransientMessage(this, label + QStringLiteral(" copied."));
}

void SharePanel::_openLink(const QString& link)
{
    // Only web addresses, and only through the application's one launcher.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    auto* launcher = scrivlet::UrlLauncher::current();
    // A malformed link, another scheme such as file, or a launcher that is missing or declines
    // leads to the message below. The scheme was lower-cased above, so "HTTPS" is accepted too.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        launcher && launcher->canLaunch(link)) {
        launcher->launch(link);
        return;
    }
    showTransientMessage(this, QStringLiteral("Could not open link."), 4000);
}

// --- The host ----------------------------------------------------------------------------------

namespace {

/// The black veil behind the sheet; a press on it closes the panel.
class ShareScrim : public QWidget
{
public:
    ShareScrim(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("shareScrim"));
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        // The veil's size does not change during a slide, so the new opacity has to ask for the
        // repaint itself.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor veil(Qt::black);
        veil.setAlphaF(float(m_opacity));
        p.fillRect(rect(), veil);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base handler is not called, so the press stays accepted and does not travel on to
        // the parent widget.
        if (event->button() == Qt::LeftButton) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
    double m_opacity = 0;
};

} // namespace

SharePanelHost::SharePanelHost(ProviderContainer& container, Placement placement, QWidget* parent)
    : QObject(parent), m_container(container), m_timers(*container.read(editorTimerSourceProvider)),
      m_placement(placement), m_parent(parent)
{
    // A side pane has no veil and leaves m_scrim unset, so code that uses it must stay within the
    // sheet's branch.
    if (placement == Placement::sheet) {
        m_scrim = new ShareScrim([this] { closeSharePanel(m_container); }, parent);
    }
    m_slot = new QWidget(parent);
    m_slot->setObjectName(placement == Placement::side ? QStringLiteral("sharePanelSlot")
                                                       : QStringLiteral("shareSheetSlot"));
    // The layout makes the panel fill the slot, so place() has to move the slot alone.
    auto* column = new QVBoxLayout(m_slot);
    column->setContentsMargins(0, 0, 0, 0);
    // The slot lies over the parent and is placed by hand, not by the parent's layout, so changes
    // of the parent's size have to be watched.
    parent->installEventFilter(this);
    m_watch =
        ProviderSubscription(&container.get(sharePanelNoteProvider), this, [this] { follow(); });
    // Built open when a panel is already asked for: a layout that just appeared does not slide.
    m_open = container.read(sharePanelNoteProvider).has_value();
    m_shown = m_open ? 1 : 0;
    // m_open already matches the provider, so this call builds a panel if one is wanted and places
    // the slot without starting a slide.
    follow();
}

SharePanelHost::~SharePanelHost()
{
    // The timer source is not the host's own and the pending tick holds a plain pointer to the
    // host, so it must not fire after this.
    m_timers.cancelTimer(m_tick);
}

// Follows sharePanelNoteProvider: drops a panel that no longer fits, builds one if a note is set,
// and starts a slide when open turns to closed or back. On closing, the panel is hidden at once
// and the slot slides out without it.
void SharePanelHost::follow()
{
    const auto& note = m_container.read(sharePanelNoteProvider);
    // Keyed by the note's id: another note gets a fresh panel.
    if (m_panel && (!note || note->id != m_panel->noteId())) {
        SharePanel* old = m_panel;
        // Cleared first, so that the block below can build the next panel. The old one is deleted
        // later because the change may come from its own button or coroutine, whose code is still
        // running.
        m_panel = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (note && !m_panel) {
        auto* panel = new SharePanel(
            m_container, *note, [this] { closeSharePanel(m_container); }, m_slot);
        m_slot->layout()->addWidget(panel);
        panel->show();
        m_panel = panel;
    }
    const bool open = note.has_value();
    // Swapping one note for another leaves the state open, so nothing slides. A change of
    // direction starts from where the slot stands: closing at 0.6 runs from 0.6 to 0 over the full
    // 220 ms. The pending tick is cancelled so that two chains of ticks do not run side by side.
    if (open != m_open) {
        m_open = open;
        m_slideFrom = m_shown;
        m_slideStartMs = m_timers.nowMs();
        m_timers.cancelTimer(m_tick);
        m_tick = m_timers.startTimer(kFrameMs, [this] { tick(); });
    }
    place();
}

void SharePanelHost::tick()
{
    // This tick has fired, so its id no longer names a pending timer.
    m_tick = 0;
    const double target = m_open ? 1.0 : 0.0;
    // The position comes from the clock and not from a count of frames, so late ticks do not
    // stretch the slide. An opening from 0 has t = 0.25 after 55 ms, which the curve turns into 4
    // × 0.25³ = 0.0625. The clamp holds a late tick at the end.
    const double t = std::clamp(double(m_timers.nowMs() - m_slideStartMs) / kSlideMs, 0.0, 1.0);
    m_shown = m_slideFrom +
              (target - m_slideFrom) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
    if (t < 1.0) {
        // The last frame lands on the slide's end, not a frame beyond it.
        const qint64 left = m_slideStartMs + kSlideMs - m_timers.nowMs();
        m_tick = m_timers.startTimer(int(std::min<qint64>(kFrameMs, left)), [this] { tick(); });
    } else {
        // Lands exactly on 0 or 1, whatever the curve's rounding gives: place() hides the slot by
        // testing for a value above 0.
        m_shown = target;
    }
    place();
}

// Where the slot stands or will stand once a slide is over, judged by m_open and not by the moving
// m_shown. It has to agree with place() at both ends: the closed side pane starts at the parent's
// right edge, the closed sheet at its bottom.
QRect SharePanelHost::restingGeometry() const
{
    const int w = m_parent->width();
    const int h = m_parent->height();
    if (m_placement == Placement::side) {
        return m_open ? QRect(w - kSideWidth, 0, kSideWidth, h) : QRect(w, 0, kSideWidth, h);
    }
    const int top = int(h * kSheetTop);
    return m_open ? QRect(0, top, w, h - top) : QRect(0, h, w, h - top);
}

// Puts the slot, and for a sheet also the veil, where m_shown says: 0 is fully out of view and 1
// fully open. The slot keeps its full size and is only moved, so the panel is not laid out anew at
// each step of a slide.
void SharePanelHost::place()
{
    const int w = m_parent->width();
    const int h = m_parent->height();
    if (m_placement == Placement::side) {
        // The panel covers the right side and does not narrow it.
        const int x = w - int(std::lround(kSideWidth * m_shown));
        m_slot->setGeometry(x, 0, kSideWidth, h);
    } else {
        const int openTop = int(h * kSheetTop);
        // In a parent 1000 high the sheet rests at 150. Half open, its top is at 1000 - 850 × 0.5
        // = 575.
        const int top = int(std::lround(h - (h - openTop) * m_shown));
        m_slot->setGeometry(0, top, w, h - openTop);
        m_scrim->setGeometry(0, 0, w, h);
        // The veil darkens along with the slide: half open, its opacity is 0.45 × 0.5 = 0.225.
        static_cast<ShareScrim*>(m_scrim)->setOpacity(kScrimOpacity * m_shown);
        // Transparent and letting presses through while no panel is asked for.
        m_scrim->setAttribute(Qt::WA_TransparentForMouseEvents, !m_open);
        m_scrim->setVisible(m_shown > 0);
        // Raised before the slot is raised below, so the veil covers the parent's other widgets
        // and the panel still lies above the veil.
        m_scrim->raise();
    }
    // Stays visible while a closing slide is under way and is hidden when m_shown reaches 0.
    m_slot->setVisible(m_shown > 0);
    m_slot->raise();
}

// Places the slot again when the parent is resized or asks for a new layout. The event is passed
// on, so the parent still handles it as usual.
bool SharePanelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnel
