/*
 * Builds the confirmation dialog and runs it as a coroutine that waits for an answer. A button,
 * the overlay's dismissal, removal from outside and destruction all end in one shared result,
 * whose outer optional says whether the dialog is settled and whose inner one holds the answer.
 * The first outcome wins, and finished() then wakes the waiting coroutine. The result is shared so
 * that it can be read after the dialog is gone.
 */
#include "core/widgets/confirm_dialog.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/app_button.h"
#include "core/widgets/modal_dialog.h"

#include "list_and_overlay/overlay_host.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// Icon glyph as a widget.
class IconView : public QWidget
{
public:
    IconView(AppIcon icon, int size, QWidget* parent) : QWidget(parent), m_icon(icon), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_icon.paint(p, rect(), m_size, AppColorsContext::colors(this).error);
    }

private:
    AppIcon m_icon;
    int m_size;
};

} // namespace

ConfirmDialog::ConfirmDialog(QString confirmLabel, QString message, AppIcon icon, QString title,
                             QWidget* parent)
    : QWidget(parent), m_icon(icon)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 32, 28, 24);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    layout->addWidget(new IconView(icon, 34, this), 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    // The labels keep these colours in their style sheets, while the surface looks its colour up
    // at each paint.
    const auto& c = AppColorsContext::colors(parent ? parent : this);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    titleLabel->setFont(AppFonts::font(AppFonts::body(), 16, 600));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(c.textPrimary.name(QColor::HexArgb)));
    layout->addWidget(titleLabel);
    layout->addSpacing(8);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("confirmMessage"));
    messageLabel->setFont(AppFonts::font(AppFonts::body(), 13));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(c.textSecondary.name(QColor::HexArgb)));
    layout->addWidget(messageLabel);
    layout->addSpacing(24);

    m_confirm = new AppButton(AppButton::Variant::danger, confirmLabel, this);
    m_confirm->setFixedHeight(m_confirm->sizeHint().height());
    layout->addWidget(m_confirm);
    layout->addSpacing(10);
    m_cancel = new AppButton(AppButton::Variant::outlined, QStringLiteral("Cancel"), this);
    m_cancel->setFixedHeight(m_cancel->sizeHint().height());
    layout->addWidget(m_cancel);

    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
}

ConfirmDialog::~ConfirmDialog()
{
    // A dialog deleted without an answer, for instance along with its parent, counts as dismissed.
    // Without this the coroutine would wait forever.
    if (!m_result->has_value()) {
        *m_result = std::optional<bool>();
        Q_EMIT finished();
    }
}

void ConfirmDialog::finish(std::optional<bool> result)
{
    // The result is stored before the host removes the dialog, because the entry's removed signal
    // calls finish(std::nullopt) again. That second call stops here and cannot overwrite a true or
    // false.
    if (m_result->has_value()) {
        return;
    }
    *m_result = result;
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->remove(this);
    }
    Q_EMIT finished();
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, AppColorsContext::colors(this).surface);
}

QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString confirmLabel,
                                                   QString message, AppIcon icon, QString title)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(confirmLabel, message, icon, title, host);
    // Taken before the dialog is inserted, so the answer stays readable whatever happens to the
    // dialog.
    const auto result = dialog->result();
    scrivlet::OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 138); // the toolkit's standard dimmed barrier
    options.barrierLabel = QStringLiteral("Dismiss");
    options.fadeInMs = 150;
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
        [](const QSize& hostSize, QWidget* content) {
            content->adjustSize();
            // The wrapped labels make the height depend on the width, so it is asked for at
            // kWidth; a result of 0 or less means there is no such height and the size hint is
            // used. In a 1000 x 700 host a 240 px high dialog lands at (320, 230).
            const int h = content->heightForWidth(ConfirmDialog::kWidth) > 0
                              ? content->heightForWidth(ConfirmDialog::kWidth)
                              : content->sizeHint().height();
            return QRect((hostSize.width() - ConfirmDialog::kWidth) / 2,
                         (hostSize.height() - h) / 2, ConfirmDialog::kWidth, h);
        },
        std::move(options));
    // Removed by someone else (the page stack closing every overlay): dismissed.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, dialog, [dialog] {
        if (dialog) {
            dialog->finish(std::nullopt);
        }
    });
    // Runs on a later pass of the event loop, once the host has taken the dialog in, and is
    // dropped if the dialog dies first.
    QTimer::singleShot(0, dialog, [dialog] {
        if (dialog) {
            dialog->setFocus(Qt::OtherFocusReason); // keys reach the dialog, not the page below
        }
    });
    // A dialog that has already gone set its result in the destructor, so this test also keeps a
    // null pointer out of untilDialogFinished.
    if (!result->has_value()) {
        co_await untilDialogFinished(dialog.data());
    }
    co_return result->value_or(std::nullopt);
}

} // namespace varnel
