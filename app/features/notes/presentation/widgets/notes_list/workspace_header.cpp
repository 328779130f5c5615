/*
 * Draws two round-cornered or round buttons of the workspace header and turns mouse and keyboard
 * input into callbacks. The home button slides between the app icon and a settings icon: hover and
 * menu changes go through animate(), and paintEvent() places both pictures from the slide's value.
 * The new-item button tells a short click from a hold with a timer started on press and cancelled
 * on release; m_menuShown carries the result from showMenu() to the release. The menu runs as a
 * detached coroutine that calls the matching callback once a choice is made.
 */
#include "features/notes/presentation/widgets/notes_list/workspace_header.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/focus_marks.h"
#include "infra/pure/timer_source.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

namespace varnel {

namespace {

// How long the left button must be held before the menu opens in place of a new note.
constexpr int kLongPressMs = 500;

} // namespace

AppIconHomeButton::AppIconHomeButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("appIconHomeButton"));
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click opens the menu without taking the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setRadius(this, 8);
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // Initial ends only; animate() sets both again before each run.
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AppIconHomeButton::setMenuOpen(bool open)
{
    if (m_menuOpen != open) {
        m_menuOpen = open;
        animate();
    }
}

// Call it after the state has changed: isActive() then gives the new state, so a slide at rest
// starts from the opposite end. A slide still running turns round from its current value, without
// a jump.
void AppIconHomeButton::animate()
{
    const double now = m_slide->state() == QAbstractAnimation::Running
                           ? m_slide->currentValue().toDouble()
                           : (isActive() ? 0.0 : 1.0);
    m_slide->stop();
    m_slide->setStartValue(now);
    m_slide->setEndValue(isActive() ? 1.0 : 0.0);
    m_slide->start();
    update();
}

void AppIconHomeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& theme = AppColorsContext::theme(this);
    const auto& colors = AppColorsContext::colors(this);
    if (m_menuOpen || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_menuOpen ? colors.selectedOverlay() : colors.hoverOverlay());
        p.drawRoundedRect(rect(), 8, 8);
    }
    // At rest the position follows isActive(), so painting is also right before the first
    // animation has run.
    const double t = m_slide->state() == QAbstractAnimation::Running
                         ? m_slide->currentValue().toDouble()
                         : (isActive() ? 1.0 : 0.0);
    // The pictures slide across the button's edge and are cut at its rounded outline. With a width
    // of 34, t = 0.5 puts the app icon at x = -12 and the settings icon at x = 22; at t = 1 they
    // stand at -29, out of view, and at 5.
    QPainterPath clip;
    clip.addRoundedRect(rect(), 8, 8);
    p.setClipPath(clip);
    const bool light = theme.brightness == Brightness::light;
    // Loaded at the first paint and shared by all such buttons. They cannot be namespace-level
    // objects, because a QPixmap needs the running GUI application.
    static const QPixmap dark(QStringLiteral(":/assets/app_icon.png"));
    static const QPixmap inverse(QStringLiteral(":/assets/app_icon_inv.png"));
    const QPixmap& image = light ? inverse : dark;
    const QRectF box(5 - t * width(), 5, 24, 24);
    p.drawPixmap(box.toRect(), image);
    AppIcons::settings.paint(p, QRectF(5 + (1 - t) * width(), 5, 24, 24), 24, colors.primary);
}

void AppIconHomeButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    animate();
}

void AppIconHomeButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    animate();
}

void AppIconHomeButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release decides, so a press can be called off by moving the pointer out of the button
    // first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap) {
        m_onTap();
    }
}

void AppIconHomeButton::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(event->key()) && !event->isAutoRepeat() && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The timer source is used again in the destructor, so it must outlive the button.
NewItemSplitButton::NewItemSplitButton(scrivlet::TimerSource& timers,
                                       std::function<void()> onNewNote,
                                       std::function<void()> onNewFolder, QWidget* parent)
    : QWidget(parent), m_timers(timers), m_onNewNote(std::move(onNewNote)),
      m_onNewFolder(std::move(onNewFolder))
{
    setObjectName(QStringLiteral("newItemButton"));
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("New Note (Hold for more options)"));
    setFocusPolicy(Qt::TabFocus);
    FocusMarks::setRound(this);
    FocusMarks::setFilled(this);
}

NewItemSplitButton::~NewItemSplitButton()
{
    m_timers.cancelTimer(m_longPress);
}

void NewItemSplitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = AppColorsContext::colors(this);
    p.setPen(Qt::NoPen);
    p.setBrush(m_hovered ? colors.primaryLight : colors.primary);
    p.drawEllipse(rect());
    AppIcons::add.paint(p, rect(), 20, colors.background);
}

void NewItemSplitButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void NewItemSplitButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// The right button opens the menu at once. A left press only starts the countdown; what it does is
// settled by the timer or by the release, whichever comes first.
void NewItemSplitButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        showMenu();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Cleared at each left press, or a menu opened earlier would swallow this click.
    m_menuShown = false;
    m_timers.cancelTimer(m_longPress);
    QPointer<NewItemSplitButton> self(this);
    m_longPress = m_timers.startTimer(kLongPressMs, [self] {
        if (self) {
            // The timer has fired, so its id no longer names anything to cancel.
            self->m_longPress = 0;
            self->showMenu();
        }
    });
}

void NewItemSplitButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Released after 300 ms, the timer is cancelled and a note is made. Released after 700 ms, the
    // menu has already opened and m_menuShown keeps the release from adding a note as well.
    m_timers.cancelTimer(std::exchange(m_longPress, 0));
    if (!m_menuShown && rect().contains(event->position().toPoint()) && m_onNewNote) {
        m_onNewNote();
    }
}

void NewItemSplitButton::keyPressEvent(QKeyEvent* event)
{
    // Without this, holding Enter would create one note after another.
    if (event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isActivationKey(event->key())) {
        event->accept();
        if (m_onNewNote) {
            m_onNewNote();
        }
        return;
    }
    // The keyboard's menu key (or Shift+F10) does what the long press does.
    if (isContextMenuKey(*event)) {
        event->accept();
        showMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewItemSplitButton::showMenu()
{
    m_menuShown = true;
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("note"),
                                                  .icon = AppIcons::description,
                                                  .label = QStringLiteral("New Note")});
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("folder"),
                                                  .icon = AppIcons::folder,
                                                  .label = QStringLiteral("New Folder")});
    // 8 below the button, from its bottom-left corner.
    const QPoint corner = mapTo(window(), QPoint(0, height() + 8));
    const scrivlet::RelativeRect at{.left = qreal(corner.x()), .top = qreal(corner.y())};
    QPointer<NewItemSplitButton> self(this);
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine's frame, while captures would die with the temporary lambda as soon as the
    // coroutine first suspends and this statement ends.
    runDetached(
        [](QPointer<NewItemSplitButton> self, scrivlet::RelativeRect at,
           ContextMenuOptions<QString> options) -> QCoro::Task<void> {
            const auto choice = co_await showContextMenu<QString>(self, at, std::move(options));
            // The button may have been destroyed while the menu was open, and closing the menu
            // without a choice gives no value.
            if (!self || !choice) {
                co_return;
            }
            if (*choice == QLatin1String("note") && self->m_onNewNote) {
                self->m_onNewNote();
            } else if (*choice == QLatin1String("folder") && self->m_onNewFolder) {
                self->m_onNewFolder();
            }
        }(self, at, std::move(options)),
        QStringLiteral("New item menu"));
}

} // namespace varnel
