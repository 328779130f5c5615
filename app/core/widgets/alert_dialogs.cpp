/*
 * Shows an alert, a two-way question after a restore, and brief messages as cards on the overlay
 * host found from the context widget. The dialogs do not close themselves: a button emits
 * finished, which the show coroutine waits for, and the card is then taken off the host from
 * outside. The alert also turns a barrier click or a removal into that signal, while the question
 * has no barrier dismissal. The brief message has no waiter and goes by timer.
 */
#include "core/widgets/alert_dialogs.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/app_button.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/themed_widgets.h"
#include "list_and_overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace varnel {

namespace {

constexpr int kDialogWidth = 360;

// The radius equals the one dialogOptions gives the host; change both together.
void paintSurface(QWidget* w)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), 12, 12);
    p.fillPath(path, AppColorsContext::colors(w).surface);
}

scrivlet::OverlayHost::Options dialogOptions(QWidget* context, bool dismissible)
{
    scrivlet::OverlayHost::Options options;
    // Black at 138 of 255, about 54 per cent opaque.
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierLabel = QStringLiteral("Dismiss");
    options.elevation = 12;
    options.radius = 12;
    options.dismissible = dismissible;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    return options;
}

// The width is fixed and the height follows from it, so wrapped text makes the card taller.
// Content without a height-for-width rule reports -1 and uses its size hint. In a 1000 by 800
// host, a card 200 high lands at x 320, y 300.
QRect centred(const QSize& hostSize, QWidget* content)
{
    const int h = content->heightForWidth(kDialogWidth) > 0 ? content->heightForWidth(kDialogWidth)
                                                            : content->sizeHint().height();
    return QRect((hostSize.width() - kDialogWidth) / 2, (hostSize.height() - h) / 2, kDialogWidth,
                 h);
}

} // namespace

AlertDialog::AlertDialog(QString title, QString message, QString buttonLabel, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_message(std::move(message))
{
    setObjectName(QStringLiteral("alertDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(new ThemedLabel(m_title, 18, 700, ColorRoles::textPrimary(), this));
    auto* text = new ThemedLabel(m_message, 14, 400, ColorRoles::textSecondary(), this);
    text->setWordWrap(true);
    column->addWidget(text);
    m_button = new AppButton(AppButton::Variant::text, buttonLabel, this);
    column->addWidget(m_button, 0, Qt::AlignRight);
    connect(m_button, &QPushButton::clicked, this, &AlertDialog::finished);
}

void AlertDialog::paintEvent(QPaintEvent*)
{
    paintSurface(this);
}

// The strings come by value, so the coroutine frame owns them while the dialog is open. The caller
// cannot tell from the result how the dialog ended.
QCoro::Task<void> showAlertDialog(QWidget* context, QString title, QString message,
                                  QString buttonLabel)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<AlertDialog> dialog = new AlertDialog(title, message, buttonLabel, host);
    auto options = dialogOptions(context, true);
    // The closure goes to the host with the options, so it holds a guard instead of a bare
    // pointer. It must be set before the options are moved into insert.
    options.onDismiss = [dialog] {
        if (dialog) {
            Q_EMIT dialog->finished();
        }
    };
    auto* entry = host->insert(dialog, centred, std::move(options));
    // A removal that no button asked for still becomes finished, so the waiting frame does not
    // stay suspended.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, dialog, [dialog] {
        if (dialog) {
            Q_EMIT dialog->finished();
        }
    });
    QObject::connect(dialog, &AlertDialog::finished, host, [host, dialog] {
        if (dialog) {
            host->remove(dialog);
        }
    });
    co_await untilDialogFinished(dialog.data());
}

RestoreSuccessDialog::RestoreSuccessDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restoreSuccessDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new IconView(AppIcons::checkCircle, 48, ColorRoles::success(), this), 0,
                      Qt::AlignHCenter);
    auto* title = new ThemedLabel(QStringLiteral("Vault linked successfully"), 18, 700,
                                  ColorRoles::textPrimary(), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = new ThemedLabel(QStringLiteral("This device is now linked to your vault. Sync is "
                                                "disabled — enable it to download your notes."),
                                 14, 400, ColorRoles::textSecondary(), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_notNow = new AppButton(AppButton::Variant::outlined, QStringLiteral("Not now"), this);
    m_notNow->setObjectName(QStringLiteral("notNowButton"));
    auto* enable = new SubmitButton(QStringLiteral("Enable sync"), this);
    enable->setSuccessColor(true);
    enable->setFixedHeight(44);
    enable->setFont(m_notNow->font());
    enable->setObjectName(QStringLiteral("enableSyncButton"));
    m_enable = enable;
    m_notNow->setFixedHeight(44);
    // Equal stretch shares the row: 360 less 48 of margins and 12 of spacing leaves 300, so 150
    // for each button unless one needs more.
    row->addWidget(m_notNow, 1);
    row->addWidget(enable, 1);
    column->addLayout(row);
    connect(m_notNow, &QPushButton::clicked, this, [this] {
        // Stored before the signal, because the waiting coroutine reads the answer once finished
        // wakes it.
        m_answer = false;
        Q_EMIT finished();
    });
    connect(enable, &QPushButton::clicked, this, [this] {
        m_answer = true;
        Q_EMIT finished();
    });
}

void RestoreSuccessDialog::paintEvent(QPaintEvent*)
{
    paintSurface(this);
}

// Nothing here connects finished to a removal, unlike in showAlertDialog, so the coroutine removes
// the card itself after waking.
QCoro::Task<bool> showRestoreSuccessDialog(QWidget* context)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<RestoreSuccessDialog> dialog = new RestoreSuccessDialog(host);
    auto answered = std::make_shared<bool>(false);
    host->insert(dialog, centred, dialogOptions(context, false));
    co_await untilDialogFinished(dialog.data());
    // A dialog destroyed during the wait counts as "Not now". The answer is read before the
    // removal, after which the dialog may be gone.
    const bool answer = dialog ? dialog->answer() : false;
    if (dialog) {
        host->remove(dialog);
    }
    co_return answer;
}

namespace {

// The optional fill decides two colours: with it, the text takes the theme's background colour;
// without it, primary text stands on surfaceLight.
class TransientMessage : public QWidget
{
public:
    TransientMessage(const QString& text, ColorRole fill, QWidget* parent)
        : QWidget(parent), m_fill(std::move(fill))
    {
        setObjectName(QStringLiteral("transientMessage"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        m_label =
            new ThemedLabel(text, 14, 400,
                            m_fill ? ColorRole([](const AppColors& c) { return c.background; })
                                   : ColorRoles::textPrimary(),
                            this);
        m_label->setWordWrap(true);
        row->addWidget(m_label);
    }
    QString text() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        const auto& c = AppColorsContext::colors(this);
        p.fillPath(path, m_fill ? m_fill(c) : c.surfaceLight);
    }

private:
    ColorRole m_fill;
    ThemedLabel* m_label;
};

} // namespace

void showTransientMessage(QWidget* context, const QString& text, int durationMs,
                          std::function<QColor(const AppColors&)> fill,
                          scrivlet::TimerSource& timers)
{
    auto* host = scrivlet::OverlayHost::of(context);
    auto* message = new TransientMessage(text, std::move(fill), host);
    message->setProperty("messageText", text);
    scrivlet::OverlayHost::Options options;
    options.modal = false;
    options.dismissible = false;
    options.elevation = 6;
    options.radius = 8;
    host->insert(
        message,
        [](const QSize& hostSize, QWidget* content) {
            // At most 560 wide, with at least 16 free on either side: a host 1000 wide gives 560
            // at x 220, one 400 wide gives 368 at x 16.
            const int w = std::min(560, hostSize.width() - 32);
            const int h = content->heightForWidth(w) > 0 ? content->heightForWidth(w)
                                                         : content->sizeHint().height();
            return QRect((hostSize.width() - w) / 2, hostSize.height() - h - 24, w, h);
        },
        std::move(options));
    // The host or the message may be destroyed before the timer fires, so the callback checks a
    // guard for each.
    QPointer<QWidget> guard(message);
    QPointer<scrivlet::OverlayHost> hostGuard(host);
    timers.startTimer(durationMs, [hostGuard, guard] {
        if (hostGuard && guard) {
            hostGuard->remove(guard);
        }
    });
}

} // namespace varnel
