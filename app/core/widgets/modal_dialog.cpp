/*
 * Shows a card over a scrim in the window's overlay host and lets a coroutine wait until it has
 * gone. The buttons, a dismissal, removal by the host and destruction all end in one `finished()`
 * signal, guarded by `m_finished`. `execModalDialog` hands the card to the host, waits for that
 * signal and then queues the card for deletion. Content can be swapped meanwhile, after which the
 * host measures and places the card again.
 */
#include "core/widgets/modal_dialog.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/focus_marks.h"
#include "list_and_overlay/overlay_host.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

ModalDialog::ModalDialog(int width, QWidget* parent) : QWidget(parent), m_width(width)
{
    FocusMarks::install();
    setFixedWidth(width);
    // Without the Tab bit in the policy, FocusMarks draws no outline around the whole card when it
    // takes the focus itself.
    setFocusPolicy(Qt::ClickFocus);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

ModalDialog::~ModalDialog()
{
    // A dialog destroyed without `finish()` still releases its waiters. Subclass parts are already
    // gone here, so listeners must not rely on them.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished();
    }
}

QWidget* ModalDialog::setContent(QWidget* content)
{
    QWidget* old = m_content;
    // Returning null for unchanged content keeps a caller that deletes the returned widget from
    // deleting the one on show.
    if (old == content) {
        return nullptr;
    }
    if (old) {
        old->hide();
        m_column->removeWidget(old);
    }
    m_content = content;
    content->setParent(this);
    m_column->addWidget(content);
    content->show();
    // Content set before the dialog is on screen appears at once; only a later swap fades in.
    if (scrivlet::OverlayHost::animationsEnabled() && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(content);
        effect->setOpacity(0);
        content->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", content);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect goes once the fade ends: it would otherwise repaint the card off-screen.
        connect(fade, &QPropertyAnimation::finished, content,
                [content] { content->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    relayout();
    return old;
}

void ModalDialog::relayout()
{
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        // The layout must take in the new content first, or the host would place the card by its
        // old size.
        layout()->activate();
        host->relayout(this);
    }
}

void ModalDialog::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the host removes the card: the entry's `removed` signal calls `finish()` again,
    // and that nested call must return early so that `finished()` is emitted once.
    m_finished = true;
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->remove(this);
    }
    Q_EMIT finished();
}

void ModalDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, AppColorsContext::colors(this).surface);
}

QCoro::Task<void> execModalDialog(QWidget* context, ModalDialog* dialog, bool dismissible)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<ModalDialog> guard(dialog);
    dialog->setParent(host);
    scrivlet::OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierLabel = QStringLiteral("Dismiss");
    options.fadeInMs = 150;
    options.elevation = 12;
    options.radius = 12;
    options.dismissible = dismissible;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    options.onDismiss = [guard] {
        if (guard && guard->canDismiss()) {
            guard->finish();
        }
    };
    auto* entry = host->insert(
        dialog,
        [](const QSize& hostSize, QWidget* content) {
            const int w = content->width();
            content->layout()->activate();
            // A layout without height-for-width gives no positive height, so the size hint is
            // used. With a 800 × 600 host, a 400 px card wanting 700 px gets min(700, 568) = 568
            // px and sits at (200, 16).
            const int wanted = content->heightForWidth(w) > 0 ? content->heightForWidth(w)
                                                              : content->sizeHint().height();
            const int h = std::min(wanted, std::max(0, hostSize.height() - 32));
            return QRect((hostSize.width() - w) / 2, (hostSize.height() - h) / 2, w, h);
        },
        std::move(options));
    // Removed by someone else (the page stack closing every overlay): finished as well.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, dialog, [guard] {
        if (guard) {
            guard->finish();
        }
    });
    // Runs from the event loop, so a field that the dialog focuses during setup keeps the focus.
    // The dialog as context object cancels the call if it is destroyed first.
    QTimer::singleShot(0, dialog, [guard] {
        if (guard && !guard->focusWidget()) {
            guard->setFocus(Qt::OtherFocusReason); // keys reach the dialog, not the page below
        }
    });
    // A dialog that finished earlier has already emitted its signal, and waiting for it now would
    // miss it.
    if (!dialog->isFinished()) {
        co_await untilDialogFinished(dialog);
    }
    if (guard) {
        guard->deleteLater();
    }
}

} // namespace varnel
