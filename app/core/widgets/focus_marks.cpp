#include "core/widgets/focus_marks.h"

#include "core/theme/app_colors_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace varnel {

namespace {

constexpr const char* kOwnMark = "varnelDrawsOwnFocusMark";
constexpr const char* kRound = "varnelFocusMarkRound";
constexpr const char* kRadius = "varnelFocusMarkRadius";
constexpr const char* kFilled = "varnelFocusMarkFilled";
/// Whether the control's last focus came from something other than a pointer press.
constexpr const char* kShown = "varnelFocusShown";

FocusMarks* g_instance = nullptr;

/// The control that the focused widget stands for: a container that hands its focus to a field
/// inside it is the control a person sees.
QWidget* controlOf(QWidget* focused)
{
    QWidget* control = focused;
    while (control->parentWidget() && !control->isWindow() &&
           control->parentWidget()->focusProxy() == control) {
        control = control->parentWidget();
    }
    return control;
}

/// Whether the focused widget, or a control it is part of, shows its focus itself; an editor
/// shows it with its caret.
bool drawsOwnMark(const QWidget* focused)
{
    for (const QWidget* w = focused; w; w = w->parentWidget()) {
        if (w->property(kOwnMark).toBool() || w->inherits("scrivlet::ScrivletEditor")) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

/// The mark: a transparent child laid over the whole control, so that it is painted above the
/// control's own drawing and clipped where the control is.
class MarkView : public QWidget
{
public:
    explicit MarkView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QWidget* control = parentWidget();
        if (!control) {
            return;
        }
        if (!AppColorsContext::hasTheme(this)) {
            return;
        }
        const AppColors& colors = AppColorsContext::colors(this);
        const bool round = control->property(kRound).toBool();
        const QVariant radiusValue = control->property(kRadius);
        const qreal radius = radiusValue.isValid() ? radiusValue.toReal() : 6.0;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const auto ring = [&](qreal inset, const QColor& color) {
            const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
            p.setPen(QPen(color, 2));
            if (round) {
                p.drawEllipse(box);
            } else {
                const qreal r = std::max<qreal>(0, radius - inset + 1);
                p.drawRoundedRect(box, r, r);
            }
        };
        if (control->property(kFilled).toBool()) {
            ring(3, colors.surface);
        }
        ring(1, colors.primary);
    }
};

} // namespace

FocusMarks::FocusMarks() : QObject(qApp) {}

void FocusMarks::install()
{
    if (g_instance || !qApp) {
        return;
    }
    g_instance = new FocusMarks;
    qApp->installEventFilter(g_instance);
}

void FocusMarks::setDrawsOwnMark(QWidget* control)
{
    control->setProperty(kOwnMark, true);
}

void FocusMarks::setRound(QWidget* control)
{
    control->setProperty(kRound, true);
}

void FocusMarks::setRadius(QWidget* control, qreal radius)
{
    control->setProperty(kRadius, radius);
}

void FocusMarks::setFilled(QWidget* control)
{
    control->setProperty(kFilled, true);
}

void FocusMarks::handOver(QWidget* from, QWidget* to)
{
    QWidget* focus = QApplication::focusWidget();
    if (!from || !to || !focus || (focus != from && !from->isAncestorOf(focus))) {
        return;
    }
    to->setProperty(kShown, controlOf(focus)->property(kShown));
    // The focus comes back to the same place: shown as it was.
    to->setFocus(Qt::PopupFocusReason);
}

QWidget* FocusMarks::markedControl()
{
    if (!g_instance || !g_instance->m_mark || !g_instance->m_mark->isVisible()) {
        return nullptr;
    }
    return g_instance->m_marked.data();
}

bool FocusMarks::focusShownFor(const QWidget* control)
{
    return control && control->hasFocus() && control->property(kShown).toBool();
}

bool FocusMarks::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            focusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        }
        break;
    case QEvent::FocusOut:
        if (m_marked && watched->isWidgetType() &&
            (watched == m_marked || m_marked->isAncestorOf(static_cast<QWidget*>(watched)))) {
            hideMark();
        }
        break;
    case QEvent::Resize:
        if (m_mark && watched == m_marked) {
            m_mark->setGeometry(m_marked->rect());
        }
        break;
    case QEvent::ChildAdded:
        // A child added later is stacked above the mark: lift the mark again.
        if (m_mark && watched == m_marked) {
            m_mark->raise();
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched->isWidgetType()) {
            revealOnKeyboardUse(static_cast<QWidget*>(watched), key->key());
        }
        // Return and Enter press a focused button, as Space does.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !key->isAutoRepeat() &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (button && button->isEnabled() && button->hasFocus()) {
                button->click();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void FocusMarks::focusIn(QWidget* widget, Qt::FocusReason reason)
{
    QWidget* control = controlOf(widget);
    bool shown = reason != Qt::MouseFocusReason;
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        // The focus comes back (the window is active again, a popup closed): as it was.
        const QVariant before = control->property(kShown);
        shown = before.isValid() ? before.toBool() : true;
    }
    control->setProperty(kShown, shown);
    if (shown && !drawsOwnMark(widget) && (control->focusPolicy() & Qt::TabFocus)) {
        showMarkOn(control);
    } else {
        hideMark();
    }
}

void FocusMarks::revealOnKeyboardUse(QWidget* widget, int key)
{
    // A control with a cursor of its own (a list's row, a strip's tab) focused by a click shows
    // its mark once the keyboard moves that cursor.
    static constexpr int kMoves[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                     Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
    if (!widget->hasFocus() ||
        std::find(std::begin(kMoves), std::end(kMoves), key) == std::end(kMoves)) {
        return;
    }
    QWidget* control = controlOf(widget);
    if (control->property(kShown).toBool() || !drawsOwnMark(widget)) {
        return;
    }
    control->setProperty(kShown, true);
    control->update();
}

void FocusMarks::showMarkOn(QWidget* control)
{
    if (!m_mark) {
        m_mark = new MarkView(control);
    } else if (m_mark->parentWidget() != control) {
        m_mark->setParent(control);
    }
    m_marked = control;
    m_mark->setGeometry(control->rect());
    m_mark->show();
    m_mark->raise();
}

void FocusMarks::hideMark()
{
    if (m_mark) {
        m_mark->hide();
    }
    m_marked = nullptr;
}

} // namespace varnel
