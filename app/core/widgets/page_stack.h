#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace varnel {

/// The window's stack of pages: the first page (the root view's screen) and pages pushed over it.
/// Popping to the first page also closes every dialog and menu of the window's overlay host. The
/// keyboard focus goes with the page shown: into a new page, and back to where it was on a page
/// that is uncovered again.
class PageStack : public QWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    /// The nearest page stack enclosing `widget`.
    static PageStack* of(const QWidget* widget);

    /// Replaces the first page (deleting the old one) and keeps the pages above it.
    void setFirstPage(QWidget* page);
    void push(QWidget* page);
    /// Removes the top page (deleted later); false when only the first page is left.
    bool pop();
    /// Pops every page above the first and closes the window's overlays.
    void popToFirst();
    /// Pops `page` and every page above it.
    bool popPage(QWidget* page);

    bool canPop() const { return count() > 1; }
    int count() const;
    QWidget* currentPage() const;
    QWidget* firstPage() const;

Q_SIGNALS:
    void pagePopped(QWidget* page);

private:
    /// Puts the focus in the page shown unless it is there already.
    void focusCurrentPage();

    QStackedLayout* m_layout;
    QList<QPointer<QWidget>> m_pages;
    /// The widget that held the focus on a page when another was pushed over it.
    QHash<const QWidget*, QPointer<QWidget>> m_focusBelow;
};

} // namespace varnel
