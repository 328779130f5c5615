/*
 * Draws the PIN screen and runs one unlock attempt at a time. Digits from the keyboard and from
 * the on-screen keypad meet in `onDigit`, which changes `m_pin`, calls `refresh` to bring all
 * widgets in line and then submits by itself if auto-confirm allows it. `submit` sets `m_busy`,
 * which blocks further input, and starts `runSubmit`; that coroutine awaits the callback and then
 * either frees the screen, shows the error for another try, or hands over when no PIN is set any
 * more. Coroutines hold the screen through a `QPointer`, since it may be destroyed while they
 * wait.
 */
#include "features/auth/presentation/pin_unlock_screen.h"

#include "core/providers/app_settings_notifier.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/widgets/auth_page_layout.h"
#include "features/auth/presentation/widgets/auth_scaffold.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace varnel {

namespace {

/// One round key of the keypad: a digit, backspace or confirm.
class KeypadButton : public QWidget
{
public:
    enum class Face { digit, backspace, confirm };

    KeypadButton(Face face, int digit, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_face(face), m_digit(digit), m_onTap(std::move(onTap)),
          m_spinner(new SpinnerView(
              22, 2, [](const AppColors&) { return QColor(Qt::white); }, this))
    {
        setFixedSize(62, 62);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // (62 - 22) / 2 = 20 centres the spinner in the key.
        m_spinner->move(20, 20);
        m_spinner->hide();
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setObjectName(face == Face::digit       ? QStringLiteral("key%1").arg(digit)
                      : face == Face::backspace ? QStringLiteral("keyBackspace")
                                                : QStringLiteral("keyConfirm"));
    }
    void setState(bool highlighted, bool busy)
    {
        // The screen calls this at every refresh, so the fade starts only when the highlight
        // really changes; otherwise each typed digit would restart it.
        if (highlighted != m_highlighted) {
            m_highlighted = highlighted;
            m_fade->stop();
            m_fade->setStartValue(0.0);
            m_fade->setEndValue(1.0);
            m_fade->start();
        }
        m_busy = busy;
        m_spinner->setVisible(busy && m_face == Face::confirm);
        update();
    }
    bool highlighted() const { return m_highlighted; }
    void setTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With no fade running, t is 1 and the key shows its final colour, also before the first
        // fade has ever run.
        const double t = m_fade->state() == QAbstractAnimation::Running
                             ? m_fade->currentValue().toDouble()
                             : 1.0;
        const QColor on = c.primary;
        const QColor off = c.surfaceLight;
        // The fade starts from the colour of the opposite state: a key that has just become
        // highlighted goes from `off` to `on`. At t = 0.25 each channel has covered a quarter of
        // the way.
        const QColor from = m_highlighted ? off : on;
        const QColor to = m_highlighted ? on : off;
        QColor fill = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                       from.greenF() + (to.greenF() - from.greenF()) * t,
                                       from.blueF() + (to.blueF() - from.blueF()) * t);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.fillPath(circle, fill);
        if (m_pressed) {
            p.fillPath(circle, c.pressedOverlay());
        }
        switch (m_face) {
        case Face::digit:
            p.setFont(AppFonts::font(AppFonts::keypad(), 26, 600));
            p.setPen(c.textPrimary);
            p.drawText(rect(), Qt::AlignCenter, QString::number(m_digit));
            break;
        case Face::backspace:
            AppIcons::backspace.paint(p, QRectF(rect()), 24, c.textSecondary);
            break;
        case Face::confirm:
            // While busy, the spinner takes the place of the tick.
            if (!m_busy) {
                AppIcons::check.paint(p, QRectF(rect()), 26,
                                      m_highlighted ? QColor(Qt::white) : c.textMuted);
            }
            break;
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_pressed = true;
        update();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        m_pressed = false;
        update();
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Only a release inside the circle counts. Sliding off the key cancels the tap, and so
        // does a corner of the square widget: (2, 2) lies about 41 from the centre (31, 31),
        // beyond the radius of 31.
        if (circle.contains(e->position()) && m_onTap) {
            // A copy is called because the tap can replace `m_onTap` while it runs: confirm leads
            // to `submit`, `refresh`, `PinKeypad::setState` and `setTap`, which would destroy the
            // very function being executed.
            auto tap = m_onTap;
            tap();
        }
    }

private:
    Face m_face;
    int m_digit;
    // Empty while the key has nothing to do; a tap is then ignored.
    std::function<void()> m_onTap;
    SpinnerView* m_spinner;
    QVariantAnimation* m_fade;
    bool m_highlighted = false;
    bool m_busy = false;
    bool m_pressed = false;
};

} // namespace

PinBoxes::PinBoxes(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pinBoxes"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PinBoxes::setState(int typed, std::optional<int> expectedLength)
{
    m_typed = typed;
    m_expected = expectedLength;
    // The size hint depends on the number of boxes, so the layout has to ask for it again.
    updateGeometry();
    update();
}

int PinBoxes::boxCount() const
{
    // Four boxes when no length is given, and never fewer than the digits typed: nothing expected
    // and 3 typed gives 4, nothing expected and 6 typed gives 6, 5 expected and 2 typed gives 5.
    return std::max(m_expected.value_or(4), m_typed);
}

double PinBoxes::scaleFor(int boxes, double availableWidth)
{
    // Each box takes 50 pixels: 38 for itself and 6 on either side. Eight boxes want 400, so a
    // width of 300 gives 0.75. The row is never enlarged, and a width of 0, as before the first
    // layout, gives 1.
    const double natural = boxes * 50.0;
    return availableWidth > 0 && availableWidth < natural ? availableWidth / natural : 1.0;
}

QSize PinBoxes::sizeHint() const
{
    return {boxCount() * 50, 46};
}

void PinBoxes::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = boxCount();
    const double s = scale();
    const double boxW = 38 * s;
    const double boxH = 46 * s;
    const double step = 50 * s;
    // Centres the row, then skips the 6 pixels left of the first box: four boxes in a width of 300
    // start at (300 - 200) / 2 + 6 = 56.
    double x = (width() - n * step) / 2 + 6 * s;
    const double y = (height() - boxH) / 2;
    for (int i = 0; i < n; ++i, x += step) {
        const QRectF box(x, y, boxW, boxH);
        QPainterPath path;
        // The inset is half the pen's width of 1.5, so the outline stays within the box.
        path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        p.fillPath(path, c.inputFill);
        // The box for the next digit gets the primary colour. When all boxes are filled, `m_typed`
        // equals `n` and none is marked.
        p.setPen(
            QPen(i == m_typed ? c.primary : AppColors::withOpacity(c.surfaceLighter, 0.8), 1.5));
        p.drawPath(path);
        if (i < m_typed) {
            const double d = 11 * s;
            p.setPen(Qt::NoPen);
            p.setBrush(c.textPrimary);
            p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        }
    }
}

PinKeypad::PinKeypad(std::function<void(int)> onDigit, std::function<void()> onBackspace,
                     std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinKeypad"));
    // Three keys of 62 and two gaps of 14 make 214, so the keys cannot drift apart in a wide
    // window.
    setMaximumWidth(214);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    for (int d = 0; d <= 9; ++d) {
        m_digits[d] = new KeypadButton(
            KeypadButton::Face::digit, d, [onDigit, d] { onDigit(d); }, this);
    }
    for (int d = 1; d <= 9; ++d) {
        // Digits 1 to 9 fill three rows of three: 5 gives row 1, column 1, and 9 gives row 2,
        // column 2. Zero does not fit this formula and is placed below, between backspace and
        // confirm.
        grid->addWidget(m_digits[d], (d - 1) / 3, (d - 1) % 3);
    }
    m_backspace = new KeypadButton(KeypadButton::Face::backspace, 0, onBackspace, this);
    // Starts without a tap function; `setState` supplies one as soon as the PIN can be submitted.
    m_confirm = new KeypadButton(KeypadButton::Face::confirm, 0, {}, this);
    grid->addWidget(m_backspace, 3, 0);
    grid->addWidget(m_digits[0], 3, 1);
    grid->addWidget(m_confirm, 3, 2);
    grid->setRowMinimumHeight(4, 0);
    setContentsMargins(0, 0, 0, 14);
    m_onConfirm = std::move(onConfirm);
}

void PinKeypad::setState(bool canConfirm, bool busy)
{
    // `m_confirm` is a plain `QWidget` pointer because the key's class is known only in this file;
    // the constructor puts nothing but a `KeypadButton` there, which the cast relies on.
    auto* confirm = static_cast<KeypadButton*>(m_confirm);
    confirm->setState(canConfirm, busy);
    auto onConfirm = m_onConfirm;
    // Without a PIN to submit the key loses its function, so a tap does nothing.
    confirm->setTap(canConfirm ? onConfirm : std::function<void()>());
}

PinUnlockScreen::PinUnlockScreen(ProviderContainer& container, SubmitFn onSubmit,
                                 std::function<void()> onUsePassword,
                                 std::function<void(QString)> onPinLockedOut, QWidget* parent)
    : QWidget(parent), m_container(container), m_onSubmit(std::move(onSubmit)),
      m_onUsePassword(std::move(onUsePassword)), m_onPinLockedOut(std::move(onPinLockedOut))
{
    setObjectName(QStringLiteral("pinUnlockScreen"));
    // The screen itself takes the key presses; there is no input field.
    setFocusPolicy(Qt::StrongFocus);
    // The boxes show where the next digit goes: the screen's own focus mark.
    FocusMarks::setDrawsOwnMark(this);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(fixedGap(24, content));
    auto* titleLine = new QWidget(content);
    titleLine->setFixedHeight(26);
    auto* titleRow = new QHBoxLayout(titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addStretch(1);
    m_titleSpinner = new SpinnerView(18, 2, ColorRoles::primary(), titleLine);
    titleRow->addWidget(m_titleSpinner);
    m_title = new ThemedLabel(QStringLiteral("Enter PIN"), 16, 700, ColorRoles::textSecondary(),
                              titleLine);
    m_title->setObjectName(QStringLiteral("pinTitle"));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    column->addWidget(titleLine);
    column->addWidget(fixedGap(14, content));
    m_boxes = new PinBoxes(content);
    column->addWidget(m_boxes);
    m_errorGap = fixedGap(20, content);
    column->addWidget(m_errorGap);
    m_errorBox = new AuthErrorBox(QString(), content);
    column->addWidget(m_errorBox);
    m_keypadGap = fixedGap(44, content);
    column->addWidget(m_keypadGap);
    m_keypad = new PinKeypad([this](int d) { onDigit(d); }, [this] { onBackspace(); },
                             [this] { submit(); }, content);
    column->addWidget(m_keypad, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    m_showKeypadButton = new LinkButton(QStringLiteral("Show keypad"), AppIcons::dialpad, footer);
    m_showKeypadButton->setObjectName(QStringLiteral("showKeypadButton"));
    // Tab reaches the footer's buttons and the Unlock button; digits typed while one of them
    // has the focus still go to the PIN (the screen takes every key they leave).
    m_showKeypadButton->setFocusPolicy(Qt::TabFocus);
    footerLayout->addWidget(m_showKeypadButton, 0, Qt::AlignHCenter);
    m_showKeypadGap = fixedGap(8, footer);
    footerLayout->addWidget(m_showKeypadGap);
    m_usePassword = new LinkButton(QStringLiteral("Use password instead"), {}, footer);
    m_usePassword->setObjectName(QStringLiteral("usePasswordButton"));
    m_usePassword->setFocusPolicy(Qt::TabFocus);
    footerLayout->addWidget(m_usePassword, 0, Qt::AlignHCenter);
    connect(m_showKeypadButton, &QPushButton::clicked, this, &PinUnlockScreen::showKeypad);
    connect(m_usePassword, &QPushButton::clicked, this, [this] {
        // Called through a copy, so that the function survives even if it destroys the screen that
        // holds it.
        auto fn = m_onUsePassword;
        if (fn) {
            fn();
        }
    });

    m_unlock = new SubmitButton(QStringLiteral("Unlock"));
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    m_unlock->setFocusPolicy(Qt::TabFocus);
    connect(m_unlock, &QPushButton::clicked, this, &PinUnlockScreen::submit);
    m_scaffold = new AuthScaffold(content, footer, true, false, m_unlock, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scaffold);

    // The auto-confirm setting decides the number of boxes and whether the PIN can be submitted,
    // so a change to it must redraw the screen.
    m_settingsWatch =
        ProviderSubscription(&m_container.get(appSettingsProvider), this, [this] { refresh(); });
    // Gives the widgets their first texts and visibility without waiting for the stored length,
    // which arrives later.
    refresh();
    runDetached(loadPinLength(QPointer<PinUnlockScreen>(this),
                              m_container.read(secureStorageServiceProvider)),
                QStringLiteral("PIN length"));
}

QCoro::Task<void> PinUnlockScreen::loadPinLength(QPointer<PinUnlockScreen> self,
                                                 std::shared_ptr<SecureStorageService> store)
{
    // Until the length arrives `m_storedPinLength` is empty, so nothing is submitted automatically
    // and the boxes follow the digits typed.
    auto task = store->getPinLength();
    const auto length = co_await std::move(task);
    // The screen may have been closed while the store was being read; the store itself is kept
    // alive by the shared pointer.
    if (self) {
        self->m_storedPinLength = length;
        self->refresh();
    }
}

void PinUnlockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

bool PinUnlockScreen::autoConfirm() const
{
    return m_container.read(appSettingsProvider).pinAutoConfirm;
}

QString PinUnlockScreen::titleText() const
{
    // The title reports progress only with the keypad shown, as `showKeypad` takes away the Unlock
    // button that otherwise shows it.
    return m_busy && m_showKeypad ? QStringLiteral("Unlocking…") : QStringLiteral("Enter PIN");
}

QString PinUnlockScreen::errorBoxText() const
{
    if (!m_error) {
        return {};
    }
    if (!m_attemptsLeft) {
        return *m_error;
    }
    // Gives, for example, "Incorrect PIN · 1 attempt left", and "attempts" for any other number.
    const int n = *m_attemptsLeft;
    return *m_error + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" attempt") +
           (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" left");
}

bool PinUnlockScreen::canSubmit() const
{
    const auto n = m_pin.size();
    // A PIN has 4 to 8 digits, and none can be submitted while an attempt is running.
    if (m_busy || n < 4 || n > 8) {
        return false;
    }
    // With auto-confirm on and the length known, only that length will do: for a stored length of
    // 6, four or five digits leave the buttons disabled. Otherwise any length from 4 to 8 can be
    // tried.
    if (m_storedPinLength && autoConfirm()) {
        return n == *m_storedPinLength;
    }
    return true;
}

// The one place that carries the screen's fields over to its widgets. Any code that changes the
// PIN, the error, the busy flag, the keypad flag or the stored length must call it afterwards.
void PinUnlockScreen::refresh()
{
    m_title->setText(titleText());
    m_titleSpinner->setVisible(m_busy && m_showKeypad);
    m_boxes->setState(static_cast<int>(m_pin.size()),
                      autoConfirm() ? m_storedPinLength : std::nullopt);
    m_errorGap->setVisible(m_error.has_value());
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setMessage(errorBoxText());
    m_keypadGap->setVisible(m_showKeypad);
    m_keypad->setVisible(m_showKeypad);
    m_keypad->setState(canSubmit(), m_busy);
    m_unlock->setBusy(m_busy);
    m_unlock->setEnabled(canSubmit());
    m_showKeypadButton->setVisible(!m_showKeypad);
    m_showKeypadGap->setVisible(!m_showKeypad);
    m_showKeypadButton->setEnabled(!m_busy);
    m_usePassword->setEnabled(!m_busy);
}

void PinUnlockScreen::showKeypad()
{
    if (m_busy) {
        return;
    }
    m_showKeypad = true;
    m_scaffold->setShowLogo(false);
    m_scaffold->setCompact(true);
    // The keypad's confirm key replaces the Unlock button. `refresh` still updates `m_unlock`, so
    // the button must stay alive after leaving the scaffold.
    m_scaffold->setPrimaryButton(nullptr);
    refresh();
    // The link that was just used gets hidden; the focus returns to the screen so that typing goes
    // on working.
    setFocus(Qt::OtherFocusReason);
}

void PinUnlockScreen::onDigit(int digit)
{
    if (m_busy || m_pin.size() >= 8) {
        return;
    }
    // Relies on a digit from 0 to 9: 7 becomes the character '7'.
    m_pin.append(QChar(u'0' + digit));
    // The message belongs to the previous attempt and goes away with the first new digit.
    m_error.reset();
    refresh();
    // Comes last, since it may submit the PIN and needs the new digit in place.
    maybeAutoConfirm();
}

void PinUnlockScreen::onBackspace()
{
    if (m_busy || m_pin.isEmpty()) {
        return;
    }
    m_pin.chop(1);
    m_error.reset();
    refresh();
}

void PinUnlockScreen::maybeAutoConfirm()
{
    // With a stored length of 4, the fourth digit submits. `canSubmit` also keeps this from firing
    // during a running attempt.
    if (m_storedPinLength && canSubmit() && m_pin.size() == *m_storedPinLength && autoConfirm()) {
        submit();
    }
}

void PinUnlockScreen::submit()
{
    if (!canSubmit()) {
        return;
    }
    // Set before the coroutine starts: `canSubmit` is false from here on, so a second key press or
    // tap cannot begin another attempt.
    m_busy = true;
    m_error.reset();
    refresh();
    runDetached(runSubmit(QPointer<PinUnlockScreen>(this), m_pin), QStringLiteral("PIN submit"));
}

QCoro::Task<void> PinUnlockScreen::runSubmit(QPointer<PinUnlockScreen> self, QString pin)
{
    std::optional<QString> failure;
    try {
        // The copy lives in the coroutine's frame. If the function is a lambda coroutine, its
        // captures must stay alive until the task ends, even when the screen is gone by then.
        auto fn = self->m_onSubmit;
        auto task = fn(pin);
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // An unlock can close the screen, so nothing of it may be touched before this check.
    if (!self) {
        co_return;
    }
    if (!failure) {
        self->m_busy = false;
        self->refresh();
        co_return;
    }
    // What the store says after a failure decides between a retry and the password screen. A
    // store that fails here (or a malformed attempts entry) must not leave the screen busy: its
    // message is shown and the keypad works again.
    bool stillSet = true;
    std::optional<int> attempts;
    try {
        // Held locally, because the awaits below may outlast the screen.
        auto store = self->m_container.read(secureStorageServiceProvider);
        auto hasPinTask = store->hasPin();
        stillSet = co_await std::move(hasPinTask);
        // Only a wrong PIN costs an attempt; any other failure (a damaged database, say) is
        // shown without a count that would read as if the PIN were wrong.
        if (stillSet && self && *failure == QStringLiteral("Incorrect PIN")) {
            // Reached only if the failure text is exactly the one compared above; changing that
            // wording where it is thrown would make the count disappear.
            auto attemptsTask = store->getPinAttemptsRemaining();
            attempts = co_await std::move(attemptsTask);
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
        stillSet = true;
        attempts.reset();
    }
    if (!self) {
        co_return;
    }
    if (!stillSet) {
        // Again a copy, as the handover may destroy the screen; nothing of it is used afterwards.
        // `m_busy` stays set, so the screen goes on ignoring digits.
        auto handOver = self->m_onPinLockedOut;
        if (handOver) {
            handOver(*failure);
        }
        co_return;
    }
    self->m_busy = false;
    // The next try starts from an empty PIN; with no digits `canSubmit` is false until at least
    // four are typed.
    self->m_pin.clear();
    self->m_error = failure;
    self->m_attemptsLeft = attempts;
    self->refresh();
}

void PinUnlockScreen::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        onBackspace();
        event->accept();
        return;
    }
    if (isActivationKey(key)) {
        // Can be called at any time, since `submit` does nothing when the PIN is not ready.
        submit();
        event->accept();
        return;
    }
    // Digits of the numeric keypad are recognised by key code: `Key_7` - `Key_0` = 7. All others
    // go by the text they produce, so layouts that need Shift for digits work too.
    const bool keypadDigit =
        (event->modifiers() & Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9;
    const QString text = event->text();
    if (keypadDigit) {
        onDigit(key - Qt::Key_0);
        event->accept();
        return;
    }
    // Only the ASCII digits count; digits of other scripts are not taken.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        onDigit(text.at(0).unicode() - u'0');
        event->accept();
        return;
    }
    // Keys without a meaning here are passed on to the parent widget.
    event->ignore();
    QWidget::keyPressEvent(event);
}

} // namespace varnel
