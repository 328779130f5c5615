#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

class QScrollArea;

namespace varnel {

/// The raised card of the status bar's small popups: `surface`, a 1-px `surfaceLight` border,
/// corners of 8, and the given width and inner margins.
class StatusPopupCard : public QWidget
{
    Q_OBJECT
public:
    StatusPopupCard(int width, QMargins margins, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

/// Where a popup goes in the overlay host: its size hint placed by the host's size.
using StatusPopupPlacement = std::function<QRect(const QSize& hostSize, const QSize& card)>;

/// Shows `card` in the window's overlay host over a transparent barrier: a click outside closes
/// it. The card is deleted once it closes, whichever way.
void showStatusPopup(QWidget* context, StatusPopupCard* card, StatusPopupPlacement placement);
/// Closes a popup shown by `showStatusPopup`.
void closeStatusPopup(QWidget* card);

/// The card's fill and outline over the whole of `widget`.
void paintPopupCard(QWidget* widget);

/// `widget`'s rectangle in the coordinates of its window's overlay host (its window).
QRect rectInWindow(const QWidget* widget);

/// Puts `content` in `scroll` on a transparent background, so that the card's theme colour
/// shows through: the scroll area would fill it with the window colour, which the theme's style
/// sheet keeps from following the theme.
void setTransparentScrollContent(QScrollArea* scroll, QWidget* content);

} // namespace varnel
