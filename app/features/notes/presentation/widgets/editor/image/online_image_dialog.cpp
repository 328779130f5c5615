/*
 * Asks for the web address of a picture and can download and store it in the vault, and also lets
 * the user pick a local picture. The dialog and showOnlineImageDialog share one result object,
 * which outlives the widget, so the waiting coroutine can read the answer after the dialog is
 * gone. Insert, Cancel, a tap on the barrier, removal from the overlay and destruction all end in
 * that result, and the first to set it wins. With saving chosen, _onInsert runs _downloadBytes and
 * then storeImage before it finishes.
 */
#include "features/notes/presentation/widgets/editor/image/online_image_dialog.h"

#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_wait.h"
#include "core/widgets/app_button.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/suppress_auto_lock_notifier.h"
#include "infra/pure/file_picker.h"
#include "list_and_overlay/overlay_host.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace varnel {

namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr int kAnswerTimeoutMs = 30000;
// 20 × 1024 × 1024 bytes, the 20 MB named in the error messages.
constexpr qint64 kMaxImageBytes = 20971520;
const QString kVaultImagePrefix = QStringLiteral("varnel://image/");

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QString styleColor(const QColor& color)
{
    // HexArgb keeps the alpha part, as "#aarrggbb", so translucent theme colours stay translucent.
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

/// The save-locally row: a tap anywhere on it flips the box.
class SaveLocallyRow : public QWidget
{
public:
    explicit SaveLocallyRow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("saveLocallyRow"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(8);
        box = new QCheckBox(this);
        box->setFixedSize(24, 24);
        label = new QLabel(QStringLiteral("Save locally (encrypt & store on device)"), this);
        label->setFont(AppFonts::font(AppFonts::body(), 13));
        layout->addWidget(box);
        layout->addWidget(label, 1);
    }

    QCheckBox* box;
    QLabel* label;

protected:
    // QLabel passes plain mouse events on to its parent, so a click on the text arrives here.
    // QCheckBox accepts a click on itself, so the box is not toggled a second time by the row.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (isEnabled() && event->button() == Qt::LeftButton)
            box->toggle();
    }
};

} // namespace

// The address is taken by value so that the coroutine owns it across the wait. The timer source is
// only referenced and has to outlive the download. The handlers below record what happened in
// local flags, and the checks after the wait turn those flags into exceptions.
QCoro::Task<QByteArray> _downloadBytes(QString address, scrivlet::TimerSource& timers)
{
    const QUrl url(address);
    // Text without a scheme, such as "example.com/a.png", is refused here: unlike
    // ImageSourceText::of, this function adds no https.
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        throw std::runtime_error("Only web addresses can be downloaded: " + address.toStdString());
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Redirects are checked one by one: only to http or https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QPointer<QNetworkReply> reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    bool answered = false;
    // Under this policy the reply goes on to the target only after redirectAllowed. An abort
    // instead ends it with an error, which is thrown after the wait.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isWebScheme(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        answered = true;
        body += reply->readAll();
        // Testing the running total stops an oversized body during the transfer. Exactly
        // 20,971,520 bytes still pass.
        if (body.size() > kMaxImageBytes) {
            // Set before abort(), because abort() emits finished() and the code after the wait
            // reads this flag.
            tooLarge = true;
            reply->abort();
        }
    });
    // No connection within 15 s, or no answer within 30 s of sending the request: time-out.
    scrivlet::TimerSource::TimerId answerTimer = 0;
    // A reply that is gone or already finished is left alone, so a late timer cannot mark a
    // completed download as timed out.
    const auto timeOut = [&timedOut, reply] {
        if (reply && !reply->isFinished()) {
            timedOut = true;
            reply->abort();
        }
    };
    const auto connectTimer = timers.startTimer(kConnectTimeoutMs, timeOut);
    // requestSent can be emitted more than once for one reply. An id of 0 means that no answer
    // timer has been started yet, so the 30 s run from the first emission only.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        timers.cancelTimer(connectTimer);
        if (answerTimer == 0)
            answerTimer = timers.startTimer(kAnswerTimeoutMs, [&] {
                // Once headers or data have come in, this timer does nothing, so a slow transfer
                // may last longer than 30 s.
                if (!answered)
                    timeOut();
            });
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] { answered = true; });
    // Waiting for finished() on a reply that has already finished would never end.
    if (!reply->isFinished()) {
        (void)co_await untilSignal(reply.data(), &QNetworkReply::finished);
        // The pointer is null here when the reply was destroyed during the wait.
        if (!reply)
            throw std::runtime_error("Download cancelled: " + address.toStdString());
    }
    // The timer callbacks refer to locals of this coroutine, so they are cancelled before it moves
    // on to its exits.
    timers.cancelTimer(connectTimer);
    if (answerTimer != 0)
        timers.cancelTimer(answerTimer);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // The two own reasons for aborting come first, since an aborted reply also carries a general
    // error that would hide them.
    if (tooLarge)
        throw std::runtime_error("Image exceeds 20 MB limit");
    if (timedOut)
        throw std::runtime_error("Download timed out: " + address.toStdString());
    // The status is null when no HTTP answer came; the reply's own error then decides. For a 404
    // this test comes first, so the message is "HTTP 404" and not Qt's error text.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isNull() && (status.toInt() < 200 || status.toInt() > 299))
        throw std::runtime_error("HTTP " + std::to_string(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    // Takes what the readyRead handler has not read yet. These bytes have not been counted, hence
    // the second test of the limit.
    body += reply->readAll();
    if (body.size() > kMaxImageBytes)
        throw std::runtime_error("Image exceeds 20 MB limit");
    co_return body;
}

// The repository is not owned and may be null; the save row is then not built, and m_saveRow and
// m_saveBox stay null.
OnlineImageDialog::OnlineImageDialog(ImageRepository* imageRepository,
                                     scrivlet::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_imageRepository(imageRepository), m_timers(timers)
{
    setObjectName(QStringLiteral("onlineImageDialog"));
    const auto& colors = AppColorsContext::colors(parent ? parent : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Online Image"), this);
    title->setFont(AppFonts::font(AppFonts::body(), 16, 600));
    title->setStyleSheet(styleColor(colors.textPrimary));
    layout->addWidget(title);
    layout->addSpacing(16);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("imageAddressField"));
    m_field->setPlaceholderText(QStringLiteral("https://example.com/picture.png"));
    m_field->setStyleSheet(styleColor(colors.textPrimary));
    layout->addWidget(m_field);
    // Any edit clears the message of the last failed attempt.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        setError(QString());
        updateButtons();
    });
    // Enter follows the same condition as the button, so it does nothing on an empty field or
    // during a download.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_insert->isEnabled())
            runDetached(_onInsert(), QStringLiteral("Insert online image"));
    });

    if (m_imageRepository) {
        layout->addSpacing(8);
        auto* row = new SaveLocallyRow(this);
        row->label->setStyleSheet(styleColor(colors.textSecondary));
        m_saveRow = row;
        m_saveBox = row->box;
        layout->addWidget(row);
    }

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("imageDialogError"));
    m_error->setFont(AppFonts::font(AppFonts::body(), 12));
    m_error->setStyleSheet(styleColor(colors.error));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addSpacing(8);
    layout->addWidget(m_error);

    m_progress = new QProgressBar(this);
    // An empty range makes the bar show activity without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->hide();
    layout->addSpacing(12);
    layout->addWidget(m_progress);

    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new AppButton(AppButton::Variant::outlined, QStringLiteral("Cancel"), this);
    m_insert = new AppButton(AppButton::Variant::primary, QStringLiteral("Insert"), this);
    buttons->addWidget(m_cancel);
    buttons->addSpacing(8);
    buttons->addWidget(m_insert);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_insert, &QPushButton::clicked, this,
            [this] { runDetached(_onInsert(), QStringLiteral("Insert online image")); });
    // Has to come after both buttons exist; the empty field leaves Insert disabled from the start.
    updateButtons();
}

OnlineImageDialog::~OnlineImageDialog()
{
    // Destruction without an answer counts as cancelled and releases whoever waits for finished().
    // The typed empty optional matters: it sets the outer optional with no address inside, whereas
    // assigning std::nullopt would leave the result unset.
    if (!m_result->has_value()) {
        *m_result = std::optional<QString>();
        Q_EMIT finished();
    }
}

// isVisible() is false as long as the dialog itself is not on screen; isHidden() tells whether the
// label was hidden explicitly, so a set error is reported even then.
QString OnlineImageDialog::errorText() const
{
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void OnlineImageDialog::finish(std::optional<QString> address)
{
    // The result is stored before the overlay entry is removed, because the removed handler calls
    // finish again and has to find it set. Otherwise a chosen address could be replaced by a
    // cancellation.
    if (m_result->has_value())
        return;
    *m_result = std::move(address);
    if (auto* host = scrivlet::OverlayHost::find(this))
        host->remove(this);
    Q_EMIT finished();
}

// Cancel is disabled too, and the barrier handler checks isBusy(), so the user cannot dismiss the
// dialog by either while a download or store is running.
void OnlineImageDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    if (m_saveRow)
        m_saveRow->setEnabled(!busy);
    m_progress->setVisible(busy);
    updateButtons();
}

void OnlineImageDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void OnlineImageDialog::updateButtons()
{
    m_cancel->setEnabled(!m_busy);
    m_insert->setEnabled(!m_busy && !m_field->text().trimmed().isEmpty());
}

// Without saving, the trimmed address is handed over as typed, with no download or check. With
// saving, the result is the vault address of the stored copy.
QCoro::Task<void> OnlineImageDialog::_onInsert()
{
    const QString address = m_field->text().trimmed();
    if (address.isEmpty() || m_busy)
        co_return;
    if (!m_imageRepository || !m_saveBox || !m_saveBox->isChecked()) {
        finish(address);
        co_return;
    }
    // The dialog may be destroyed during either wait, so after them it is reached only through
    // this pointer, and the repository through a local copy instead of the member.
    QPointer<OnlineImageDialog> self(this);
    setError(QString());
    setBusy(true);
    ImageRepository* repository = m_imageRepository;
    try {
        const QByteArray bytes = co_await _downloadBytes(address, m_timers);
        const QString id = co_await repository->storeImage(bytes);
        if (self)
            self->finish(kVaultImagePrefix + id);
    } catch (const std::exception& failure) {
        // The actual cause goes to the log only; the user sees one general message and can try
        // again with the same address.
        qInfo().noquote() << "Online image not saved:" << QString::fromUtf8(failure.what());
        if (self) {
            self->setBusy(false);
            self->setError(QStringLiteral("Download failed. Check the URL and try again."));
        }
    }
}

void OnlineImageDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, AppColorsContext::colors(this).surface);
}

QCoro::Task<std::optional<QString>> showOnlineImageDialog(QWidget* context,
                                                          ImageRepository* imageRepository,
                                                          scrivlet::TimerSource& timers)
{
    auto* host = scrivlet::OverlayHost::of(context);
    QPointer<OnlineImageDialog> dialog = new OnlineImageDialog(imageRepository, timers, host);
    // Taken before the wait, since the dialog may no longer exist when the answer is read.
    const auto result = dialog->result();
    scrivlet::OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierLabel = QStringLiteral("Dismiss");
    options.fadeInMs = 150;
    options.elevation = 12;
    options.radius = 8;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    options.onDismiss = [dialog] {
        if (dialog && !dialog->isBusy())
            dialog->finish(std::nullopt);
    };
    auto* entry = host->insert(
        dialog,
        [](const QSize& hostSize, QWidget* content) {
            // 360 plus 48 is 408; in a host 1000 wide the dialog starts at x = 296.
            const int width = OnlineImageDialog::kWidth + 48;
            const int height = content->sizeHint().height();
            return QRect((hostSize.width() - width) / 2, (hostSize.height() - height) / 2, width,
                         height);
        },
        std::move(options));
    // Removal by anything other than finish counts as cancelled; after finish this call has no
    // effect.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, dialog, [dialog] {
        if (dialog)
            dialog->finish(std::nullopt);
    });
    // Deferred to the next turn of the event loop, with the dialog as context, so it is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        if (dialog)
            dialog->addressField()->setFocus(Qt::OtherFocusReason);
    });
    // If the answer is already there, finished() has been emitted and would not come again.
    if (!result->has_value())
        co_await untilDialogFinished(dialog.data());
    co_return result->value_or(std::nullopt);
}

QCoro::Task<std::optional<QString>> pickAndStoreLocalImage(ImageRepository& imageRepository)
{
    // Each increase needs exactly one decrease, whether the picker returns or throws; a missed one
    // would leave the count raised.
    suppressAutoLockNotifier().increase();
    scrivlet::FilePickerResult picked;
    try {
        picked = co_await scrivlet::FilePicker::current().pickFiles();
    } catch (...) {
        suppressAutoLockNotifier().decrease();
        throw;
    }
    suppressAutoLockNotifier().decrease();
    // No path means the user cancelled. If several come back, only the first is used.
    if (picked.paths.isEmpty())
        co_return std::nullopt;
    QFile file(picked.paths.front());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    co_return kVaultImagePrefix + co_await imageRepository.storeImage(bytes);
}

// Hands back the path without opening the file or copying it into the vault.
QCoro::Task<std::optional<QString>> pickLocalImageFile()
{
    const scrivlet::FilePickerResult picked = co_await scrivlet::FilePicker::current().pickFiles();
    if (picked.paths.isEmpty())
        co_return std::nullopt;
    co_return picked.paths.front();
}

} // namespace varnel
