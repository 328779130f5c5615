/*
 * Lets the user settle a folder conflict by comparing the local and server copies and keeping one.
 * showFolderConflictDialog puts the dialog into the overlay host and waits as a coroutine until it
 * has finished. The buttons, the barrier and a removal from outside all lead to finish, which
 * stores the first answer in a result that the coroutine reads afterwards. Each pane lists just
 * the properties in which its folder differs from the other. A separate pair of functions shows
 * and removes a blocking progress overlay.
 */
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/app_button.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/themed_widgets.h"
#include "list_and_overlay/overlay_host.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace varnel {

namespace {

// Word wrap makes a label's height depend on its width, which is why the dialog is measured by
// heightForWidth when it is placed.
QLabel* label(const QString& text, int size, int weight, ColorRole color, QWidget* parent)
{
    auto* l = new ThemedLabel(text, size, weight, std::move(color), parent);
    l->setWordWrap(true);
    return l;
}

QString createdText(const std::optional<QDateTime>& created)
{
    if (!created) {
        return QStringLiteral("Unknown");
    }
    // A local time carries no zone letter; a UTC time ends in "Z".
    return created->toString(Qt::ISODateWithMs);
}

/// A centred spinner on the surface colour.
class ProgressSpinner : public QWidget
{
public:
    explicit ProgressSpinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("folderConflictProgress"));
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = AppColorsContext::colors(this);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawRoundedRect(rect(), 8, 8);
        QPen pen(colors.primary, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, with positive values running
        // counter-clockwise. The arc starts at twelve o'clock and runs 270 degrees clockwise,
        // ending at nine o'clock.
        p.drawArc(QRectF(24, 24, 24, 24), 90 * 16, -270 * 16);
    }
};

} // namespace

// Shows the values of self; other serves for comparison alone. The dialog builds two panes with
// the arguments swapped, and since the comparisons are symmetric, both list the same properties in
// the same order.
FolderConflictPane::FolderConflictPane(const QString& title, const FolderEntity& self,
                                       const FolderEntity& other, const QString& selfParent,
                                       const QString& otherParent, QWidget* parent)
    : QWidget(parent)
{
    // The title also selects the object name, so any title other than exactly "Local" yields the
    // server pane's name.
    setObjectName(title == QStringLiteral("Local") ? QStringLiteral("localPane")
                                                   : QStringLiteral("serverPane"));
    if (self.name != other.name) {
        m_fields.append({QStringLiteral("Name"), self.name});
    }
    // Parents are compared by the labels passed in, the same text that is shown.
    if (selfParent != otherParent) {
        m_fields.append({QStringLiteral("Parent"), selfParent});
    }
    if (self.sortOrder != other.sortOrder) {
        m_fields.append({QStringLiteral("Sort Order"), QString::number(self.sortOrder)});
    }
    // A date present on one side alone also counts as a difference; the side without it shows
    // "Unknown".
    if (self.createdAt != other.createdAt) {
        m_fields.append({QStringLiteral("Created"), createdText(self.createdAt)});
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* heading = label(title.toUpper(), 11, 700, ColorRoles::textMuted(), this);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    heading->setFont(font);
    column->addWidget(heading);
    // This is also what both panes show when there is no server copy, because each then compares
    // the local folder with itself.
    if (m_fields.isEmpty()) {
        column->addWidget(label(QStringLiteral("No differing properties found."), 13, 400,
                                ColorRoles::textSecondary(), this));
    }
    for (const auto& [name, value] : m_fields) {
        auto* field = new QWidget(this);
        auto* fieldColumn = new QVBoxLayout(field);
        fieldColumn->setContentsMargins(0, 0, 0, 0);
        fieldColumn->setSpacing(2);
        fieldColumn->addWidget(label(name, 11, 400, ColorRoles::textMuted(), field));
        fieldColumn->addWidget(label(value, 13, 400, ColorRoles::textPrimary(), field));
        column->addWidget(field);
    }
    // Keeps the fields at the top when the pane is taller than its content, for example beside a
    // longer one.
    column->addStretch(1);
}

QStringList FolderConflictPane::fieldLabels() const
{
    QStringList out;
    for (const auto& field : m_fields) {
        out << field.first;
    }
    return out;
}

QString FolderConflictPane::fieldValue(const QString& name) const
{
    for (const auto& field : m_fields) {
        if (field.first == name) {
            return field.second;
        }
    }
    // A property that does not differ has no entry, so asking for it gives an empty string.
    return {};
}

void FolderConflictPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = AppColorsContext::colors(this);
    p.setPen(QPen(colors.border(), 1));
    p.setBrush(colors.surfaceLight);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

FolderConflictDialog::FolderConflictDialog(const FolderConflictSides& sides, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("folderConflictDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    column->addWidget(
        label(QStringLiteral("Resolve Folder Conflict"), 18, 700, ColorRoles::textPrimary(), this));
    column->addWidget(label(QStringLiteral("Compare the local and server folder state, then "
                                           "choose which one to keep."),
                            13, 400, ColorRoles::textSecondary(), this));
    m_offline = label(QStringLiteral("Connect to load the latest server version before resolving "
                                     "this conflict."),
                      13, 400, ColorRoles::warning(), this);
    m_offline->setObjectName(QStringLiteral("offlineNotice"));
    m_offline->setVisible(!sides.server.has_value());
    column->addWidget(m_offline);
    // Without a server copy both panes compare the local folder with itself.
    const FolderEntity& server = sides.server ? *sides.server : sides.local;
    const QString& serverParent = sides.server ? sides.serverParentLabel : sides.localParentLabel;
    m_panes = new QBoxLayout(QBoxLayout::LeftToRight);
    m_panes->setSpacing(12);
    m_local = new FolderConflictPane(QStringLiteral("Local"), sides.local, server,
                                     sides.localParentLabel, serverParent, this);
    m_server = new FolderConflictPane(QStringLiteral("Server"), server, sides.local, serverParent,
                                      sides.localParentLabel, this);
    // Equal stretch factors give both panes the same share of the room.
    m_panes->addWidget(m_local, 1);
    m_panes->addWidget(m_server, 1);
    column->addLayout(m_panes);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new AppButton(AppButton::Variant::text, QStringLiteral("Cancel"), this);
    m_keepLocal = new AppButton(AppButton::Variant::outlined, QStringLiteral("Keep Local"), this);
    m_keepServer = new AppButton(AppButton::Variant::primary, QStringLiteral("Keep Server"), this);
    // Without a server copy there is nothing to choose between, so Cancel is the one button left
    // enabled.
    m_keepLocal->setEnabled(sides.server.has_value());
    m_keepServer->setEnabled(sides.server.has_value());
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_keepLocal);
    buttons->addWidget(m_keepServer);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_keepLocal, &QPushButton::clicked, this,
            [this] { finish(FolderConflictChoice::keepLocal); });
    connect(m_keepServer, &QPushButton::clicked, this,
            [this] { finish(FolderConflictChoice::keepServer); });
}

bool FolderConflictDialog::panesSideBySide() const
{
    return m_panes->direction() == QBoxLayout::LeftToRight;
}

void FolderConflictDialog::arrangeFor(int width)
{
    // The panes' area is the dialog less its side margins.
    const int area = width - 48;
    // A dialog 668 px wide leaves 620 px and keeps the panes side by side; at 667 px they are
    // stacked.
    m_panes->setDirection(area >= 620 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void FolderConflictDialog::resizeEvent(QResizeEvent* event)
{
    arrangeFor(width());
    QWidget::resizeEvent(event);
}

// The result is an optional inside an optional. The outer one tells whether the dialog has
// finished, and the inner one holds the choice, empty for a cancel. So a cancel also fills the
// outer one, and later calls return at the check below.
void FolderConflictDialog::finish(std::optional<FolderConflictChoice> choice)
{
    if (m_result->has_value()) {
        return;
    }
    *m_result = choice;
    // The result is stored before this removal, so that a finish arriving through the entry's
    // removed signal finds it and cannot replace the choice with a cancel.
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->remove(this);
    }
    Q_EMIT finished();
}

void FolderConflictDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColorsContext::colors(this).surface);
    p.drawRoundedRect(rect(), 8, 8);
}

// The overlay cannot be dismissed by the user, so the caller has to pass the returned pointer to
// closeFolderConflictProgress. The pointer turns null by itself if the spinner is destroyed
// earlier.
QPointer<QWidget> showFolderConflictProgress(QWidget* context)
{
    auto* host = scrivlet::OverlayHost::of(context);
    auto* spinner = new ProgressSpinner(host);
    scrivlet::OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.dismissible = false;
    host->insert(
        spinner,
        [](const QSize& size, QWidget* content) {
            // Centres the spinner at its fixed size: in an 800 × 600 host its top left corner is
            // at (364, 264).
            return QRect((size.width() - content->width()) / 2,
                         (size.height() - content->height()) / 2, content->width(),
                         content->height());
        },
        std::move(options));
    return spinner;
}

// Does nothing if the spinner is already gone or no longer has a host, so a repeated call after
// its destruction is harmless.
void closeFolderConflictProgress(const QPointer<QWidget>& progress)
{
    if (!progress) {
        return;
    }
    if (auto* host = scrivlet::OverlayHost::find(progress)) {
        host->remove(progress);
    }
}

// An empty return value means that nothing was chosen. sides is taken by value, so the coroutine
// owns its copy.
QCoro::Task<std::optional<FolderConflictChoice>> showFolderConflictDialog(QWidget* context,
                                                                          FolderConflictSides sides)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<FolderConflictDialog> dialog = new FolderConflictDialog(sides, host);
    // Fetched while the dialog surely exists, since finish takes the dialog out of the host before
    // the answer is read at the end.
    const auto result = dialog->result();
    scrivlet::OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierLabel = QStringLiteral("Dismiss");
    options.elevation = 12;
    options.radius = 8;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    options.onDismiss = [dialog] {
        if (dialog) {
            dialog->finish(std::nullopt);
        }
    };
    auto* entry = host->insert(
        dialog,
        [](const QSize& size, QWidget* content) {
            // Leaves at least 24 px free on the left and right of the dialog.
            const int width = std::min(FolderConflictDialog::kMaxWidth, size.width() - 48);
            // The direction of the panes has to be settled before the height is measured, because
            // stacked panes need more height than panes side by side.
            static_cast<FolderConflictDialog*>(content)->arrangeFor(width);
            const int height =
                std::min(content->heightForWidth(width) > 0 ? content->heightForWidth(width)
                                                            : content->sizeHint().height(),
                         size.height() - 48);
            return QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
        },
        std::move(options));
    // If something else removes the overlay entry, this ends the dialog as cancelled, so the
    // coroutine does not wait on without an answer.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, dialog, [dialog] {
        if (dialog) {
            dialog->finish(std::nullopt);
        }
    });
    // If the dialog has finished already, its signal has passed and waiting for it would come too
    // late.
    if (!result->has_value()) {
        co_await untilDialogFinished(dialog.data());
    }
    // With no result stored, the outcome is the same as a cancel.
    co_return result->value_or(std::nullopt);
}

} // namespace varnel
