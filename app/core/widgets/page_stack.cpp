/*
 * Keeps pages in a list parallel to a stacked layout and shows the topmost one that still exists.
 * The list holds guarded pointers, so a page destroyed elsewhere leaves a null entry, which
 * lookups skip and `pop()` clears out. Pushing records the focused widget of the page being
 * covered, and popping gives the focus back to it.
 */
#include "core/widgets/page_stack.h"

#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QStackedLayout>

namespace varnel {

PageStack::PageStack(QWidget* parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

PageStack* PageStack::of(const QWidget* widget)
{
    // The search starts at the parent, so passing a page stack finds the one around it, not
    // itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w)) {
            return stack;
        }
    }
    return nullptr;
}

int PageStack::count() const
{
    int n = 0;
    for (const auto& p : m_pages) {
        n += p ? 1 : 0;
    }
    return n;
}

QWidget* PageStack::currentPage() const
{
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

QWidget* PageStack::firstPage() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.first().data();
}

void PageStack::setFirstPage(QWidget* page)
{
    if (!m_pages.isEmpty() && m_pages.first()) {
        QWidget* old = m_pages.first();
        if (old == page) {
            return;
        }
        m_layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (m_pages.isEmpty()) {
        m_pages.append(page);
    } else {
        m_pages.first() = page;
    }
    m_layout->insertWidget(0, page);
    // Removing the old page can change the layout's current widget. Choosing the top page again
    // keeps pushed pages in front of the new first page.
    m_layout->setCurrentWidget(currentPage());
    focusCurrentPage();
}

void PageStack::push(QWidget* page)
{
    if (QWidget* below = currentPage()) {
        QWidget* focus = QApplication::focusWidget();
        // Null is stored when the focus is outside the page below, which makes `pop()` fall back
        // to focusing the page itself.
        m_focusBelow.insert(below, focus && below->isAncestorOf(focus) ? focus : nullptr);
    }
    m_pages.append(page);
    m_layout->addWidget(page);
    m_layout->setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
}

void PageStack::focusCurrentPage()
{
    QWidget* page = currentPage();
    QWidget* focus = QApplication::focusWidget();
    // A field inside the page that already has the focus keeps it.
    if (page && !(focus && (focus == page || page->isAncestorOf(focus)))) {
        page->setFocus(Qt::OtherFocusReason);
    }
}

bool PageStack::pop()
{
    // Dead entries go first, so the size check counts live pages and `takeLast()` yields a valid
    // one.
    m_pages.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
    if (m_pages.size() <= 1) {
        return false;
    }
    QWidget* page = m_pages.takeLast();
    m_focusBelow.remove(page);
    m_layout->removeWidget(page);
    page->hide();
    if (auto* top = currentPage()) {
        m_layout->setCurrentWidget(top);
        // Back where the person was before the page went over this one.
        const QPointer<QWidget> before = m_focusBelow.take(top);
        // The visibility test works only after the page has been made current. The popup reason
        // makes FocusMarks show the mark as it was before, not as for new keyboard focus.
        if (before && before->isVisible() && top->isAncestorOf(before)) {
            before->setFocus(Qt::PopupFocusReason);
        } else {
            focusCurrentPage();
        }
    }
    // Listeners get the page while it is still alive; its deletion waits for the event loop.
    Q_EMIT pagePopped(page);
    page->deleteLater();
    return true;
}

bool PageStack::popPage(QWidget* page)
{
    // Refuses the first page (index 0) and an unknown page (-1). With A, B, C, D stacked, popping
    // B removes D and C in the loop and B in the last call.
    if (m_pages.indexOf(page) <= 0) {
        return false;
    }
    while (currentPage() && currentPage() != page && pop()) {
    }
    return pop();
}

void PageStack::popToFirst()
{
    // Overlays are closed even when there is no page to pop.
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->removeAll();
    }
    while (pop()) {
    }
}

} // namespace varnel
