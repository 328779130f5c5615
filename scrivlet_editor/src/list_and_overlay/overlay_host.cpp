/*
 * Stacks popup layers in one child widget laid over a window and routes presses, keys and Tab
 * inside them. Inserting appends a layer, places it through its placement function and shows the
 * host; removing flags the layer, hides it, gives back the focus and deletes it from the event
 * loop later. Because a removed layer lingers until then, lookups skip flagged entries as well as
 * dead pointers. The host's geometry and mask follow its window and its layers, so only the area
 * they cover takes input.
 */
#include "list_and_overlay/overlay_host.h"

#include "list_and_overlay/focus_order.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>

namespace scrivlet {

namespace {

bool g_animationsEnabled = true;

const char* const kHostName = "scrivletOverlayHost";

} // namespace

RelativeRect RelativeRect::fromRect(const QRectF& rect, const QSizeF& container)
{
    // A rectangle at (10, 20) sized 30 by 40 in a container of 100 by 80 gives left 10, top 20,
    // right 60, bottom 20; toRect() turns these back into the same rectangle.
    return {rect.left(), rect.top(), container.width() - rect.right(),
            container.height() - rect.bottom()};
}

QRectF RelativeRect::toRect(const QSizeF& container) const
{
    return QRectF(QPointF(left, top),
                  QPointF(container.width() - right, container.height() - bottom));
}

OverlayHost* OverlayHost::find(const QWidget* widget)
{
    if (!widget) {
        return nullptr;
    }
    const QWidget* window = widget->window();
    for (QObject* child : window->children()) {
        if (auto* host = qobject_cast<OverlayHost*>(child)) {
            return host;
        }
    }
    return nullptr;
}

OverlayHost* OverlayHost::of(QWidget* widget)
{
    if (auto* host = find(widget)) {
        return host;
    }
    return new OverlayHost(widget->window());
}

void OverlayHost::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool OverlayHost::animationsEnabled()
{
    return g_animationsEnabled;
}

OverlayHost::OverlayHost(QWidget* window) : QWidget(window)
{
    setObjectName(QString::fromLatin1(kHostName));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
    syncGeometry();
    hide();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            syncGeometry();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // A page added to the window later must not cover the overlay.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::syncGeometry()
{
    if (!parentWidget()) {
        return;
    }
    setGeometry(parentWidget()->rect());
    for (const auto& entry : m_entries) {
        if (entry) {
            entry->relayout();
        }
    }
    updateMask();
}

void OverlayHost::updateVisibility()
{
    // Null pointers are layers destroyed from outside; flagged ones are waiting for deferred
    // deletion.
    m_entries.removeIf([](const QPointer<OverlayEntry>& e) { return e.isNull() || e->m_removed; });
    if (m_entries.isEmpty()) {
        hide();
    } else {
        updateMask();
        show();
        raise();
    }
}

// Limits the host to the area its layers take. One modal layer makes that the whole window and the
// mask is dropped; with only a message of 200 by 40, presses beside it fall through to the window.
void OverlayHost::updateMask()
{
    QRegion region;
    for (const auto& entry : m_entries) {
        if (entry && !entry->m_removed) {
            region += entry->m_options.modal ? rect() : entry->geometry();
        }
    }
    if (region == QRegion(rect())) {
        clearMask();
    } else {
        setMask(region);
    }
}

OverlayEntry* OverlayHost::insert(QWidget* content, Placement placement, Options options)
{
    auto* entry = new OverlayEntry(this, content, std::move(placement), std::move(options));
    m_entries.append(entry);
    // The entry is already in the list, so this pass also places it before it is first shown.
    syncGeometry();
    updateVisibility();
    entry->show();
    entry->raise();
    if (g_animationsEnabled && entry->m_options.fadeInMs > 0) {
        auto* effect = new QGraphicsOpacityEffect(entry);
        effect->setOpacity(0.0);
        entry->setGraphicsEffect(effect);
        auto* anim = new QPropertyAnimation(effect, "opacity", entry);
        anim->setDuration(entry->m_options.fadeInMs);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        // Dropped at the end, so the layer is painted directly again rather than through an effect
        // at full opacity.
        QObject::connect(anim, &QPropertyAnimation::finished, entry,
                         [entry] { entry->setGraphicsEffect(nullptr); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return entry;
}

OverlayEntry* OverlayHost::entryOf(const QWidget* content) const
{
    for (const auto& entry : m_entries) {
        if (entry && !entry->m_removed && entry->m_content == content) {
            return entry;
        }
    }
    return nullptr;
}

bool OverlayHost::remove(QWidget* content)
{
    auto* entry = entryOf(content);
    if (!entry) {
        return false;
    }
    entry->markRemoved();
    updateVisibility();
    return true;
}

void OverlayHost::removeAll()
{
    // A copy, since markRemoved() emits removed() and a connected slot may insert or remove
    // entries while the loop runs.
    const auto entries = m_entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (*it && !(*it)->m_removed) {
            (*it)->markRemoved();
        }
    }
    updateVisibility();
}

void OverlayHost::relayout(QWidget* content)
{
    if (auto* entry = entryOf(content)) {
        entry->relayout();
        updateMask();
    }
}

int OverlayHost::count() const
{
    int n = 0;
    for (const auto& entry : m_entries) {
        n += (entry && !entry->m_removed) ? 1 : 0;
    }
    return n;
}

OverlayEntry* OverlayHost::topEntry() const
{
    // insert() appends and raises, so the last live entry is the topmost.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (*it && !(*it)->m_removed) {
            return *it;
        }
    }
    return nullptr;
}

// The focus widget is noted before the content is reparented and shown, since that is where the
// focus has to return when the layer goes.
OverlayEntry::OverlayEntry(OverlayHost* host, QWidget* content, OverlayHost::Placement placement,
                           OverlayHost::Options options)
    : QWidget(host), m_content(content), m_placement(std::move(placement)),
      m_options(std::move(options)), m_previousFocus(QApplication::focusWidget())
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_options.barrierLabel);
    content->setParent(this);
    content->show();
}

void OverlayEntry::relayout()
{
    auto* host = parentWidget();
    if (!m_content || !m_placement || !host) {
        return;
    }
    const QRect r = m_placement(host->size(), m_content);
    // A modal layer fills the host, with the content placed inside it; a non-modal one shrinks to
    // the placement itself, so the content sits at its origin.
    if (m_options.modal) {
        setGeometry(host->rect());
        m_content->setGeometry(r);
    } else {
        setGeometry(r);
        m_content->setGeometry(QRect(QPoint(0, 0), r.size()));
    }
    update();
}

void OverlayEntry::markRemoved()
{
    if (m_removed) {
        return;
    }
    // Set before anything else, so a nested call through a focus change or a removed() slot
    // returns early.
    m_removed = true;
    // The focus goes back only when the layer took it: a message or a drop line that goes while
    // the person types elsewhere leaves the focus where it is.
    QWidget* focus = QApplication::focusWidget();
    // Worked out before hide(), which would itself move the focus out of the layer. No focus at
    // all counts as held.
    const bool heldFocus = !focus || focus == this || isAncestorOf(focus);
    hide();
    if (heldFocus && m_previousFocus && m_previousFocus->isVisible()) {
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    }
    Q_EMIT removed();
    deleteLater();
}

void OverlayEntry::dismiss()
{
    if (m_removed || !m_options.dismissible) {
        return;
    }
    if (m_options.onDismiss) {
        auto callback = m_options.onDismiss; // may remove this entry
        callback();
        return;
    }
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget()); host && m_content) {
        host->remove(m_content);
    }
}

void OverlayEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_options.barrierColor.alpha() > 0) {
        p.fillRect(rect(), m_options.barrierColor);
    }
    if (m_options.elevation > 0 && m_content) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(m_content->geometry());
        const int steps = m_options.elevation;
        QColor c = m_options.shadowColor;
        // Stacked translucent outlines, widest first, darken towards the content. At elevation 4
        // the outermost reaches 3 beyond the sides, 2 above and 4 below, and each carries 0.15 of
        // the shadow's alpha.
        const double alpha = c.alphaF() / steps;
        for (int i = steps; i >= 1; --i) {
            QPainterPath path;
            const QRectF s = r.adjusted(-i * 0.75, -i * 0.5, i * 0.75, i * 1.0);
            path.addRoundedRect(s, m_options.radius + i, m_options.radius + i);
            c.setAlphaF(static_cast<float>(alpha * 0.6));
            p.fillPath(path, c);
        }
    }
}

// Accepted in each case, so a press does not travel on to the host and the window beneath.
void OverlayEntry::mousePressEvent(QMouseEvent* event)
{
    if (!m_options.modal) {
        event->accept();
        return;
    }
    if (m_content && m_content->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    event->accept();
    dismiss();
}

void OverlayEntry::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_options.dismissible) {
        event->accept();
        dismiss();
        return;
    }
    if (!m_options.modal) {
        event->ignore();
        return;
    }
    // The layer is modal: keys never reach the widgets below.
    event->accept();
}

void OverlayEntry::wheelEvent(QWheelEvent* event)
{
    // Scrolling over a popup must not move the page beneath it.
    event->accept();
}

bool OverlayEntry::focusNextPrevChild(bool next)
{
    // Keep Tab inside the layer, in the order its controls are seen.
    moveFocusInVisualOrder(this, next);
    // Reported as handled even when the layer has no stop, so Tab does not look for one outside.
    return true;
}

} // namespace scrivlet
