#include "list_and_overlay/focus_order.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace scrivlet {

namespace {

/// Whether the scroll area has content out of sight to move to with the keys.
bool scrolls(const QScrollArea* area)
{
    const QScrollBar* v = area->verticalScrollBar();
    const QScrollBar* h = area->horizontalScrollBar();
    return v->maximum() > v->minimum() || h->maximum() > h->minimum();
}

bool isTabStop(const QWidget* w)
{
    // A widget that hands its focus to another is reached through that one.
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isEnabled() || w->focusProxy()) {
        return false;
    }
    // A page's scroll area is a stop (for scrolling with the keys) only while it scrolls.
    const auto* area = qobject_cast<const QScrollArea*>(w);
    return !area || scrolls(area);
}

/// The children of `parent` that can be seen, in reading order. A child counts when it is shown
/// and lies at least partly inside its parent (a panel waiting beside the window, out of sight,
/// holds no stop). Children whose tops lie above the middle of a row's first child share its
/// row, so a tall column beside short ones reads as one row, left to right.
QList<QWidget*> shownChildren(const QWidget* parent)
{
    QList<QWidget*> kids;
    const QRect area = parent->rect();
    for (QObject* object : parent->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && !w->isWindow() && !w->isHidden() && w->geometry().intersects(area)) {
            kids.append(w);
        }
    }
    std::stable_sort(kids.begin(), kids.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    QList<QWidget*> ordered;
    ordered.reserve(kids.size());
    qsizetype i = 0;
    while (i < kids.size()) {
        const QRect first = kids[i]->geometry();
        const int rowMiddle = first.top() + std::max(1, first.height() / 2);
        qsizetype j = i + 1;
        while (j < kids.size() && kids[j]->y() < rowMiddle) {
            ++j;
        }
        QList<QWidget*> row = kids.mid(i, j - i);
        std::stable_sort(row.begin(), row.end(),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        ordered += row;
        i = j;
    }
    return ordered;
}

void collect(const QWidget* parent, const QWidget* alsoInclude, QList<QWidget*>& out)
{
    for (QWidget* w : shownChildren(parent)) {
        if (isTabStop(w) || w == alsoInclude) {
            out.append(w);
        }
        collect(w, alsoInclude, out);
    }
}

} // namespace

QList<QWidget*> tabStopsInVisualOrder(const QWidget* root, const QWidget* alsoInclude)
{
    QList<QWidget*> stops;
    if (root) {
        collect(root, alsoInclude, stops);
    }
    return stops;
}

bool moveFocusInVisualOrder(QWidget* root, bool next)
{
    if (!root) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    const QWidget* from = focus && root->isAncestorOf(focus) ? focus : nullptr;
    const QList<QWidget*> stops = tabStopsInVisualOrder(root, from);
    const qsizetype at = from ? stops.indexOf(from) : -1;
    const bool fromIsStop = at >= 0 && isTabStop(stops[at]);
    const qsizetype count = stops.size();
    if (count == 0 || (count == 1 && at == 0 && !fromIsStop)) {
        return false;
    }
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : -1) + count) % count;
    QWidget* target = stops[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* w = target->parentWidget(); w && w != root; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(target);
        }
    }
    return true;
}

} // namespace scrivlet
