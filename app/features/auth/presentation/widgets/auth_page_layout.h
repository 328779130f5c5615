#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace varnel {

/// An empty widget `height` px tall, for gaps that are shown and hidden with their neighbours.
QWidget* fixedGap(int height, QWidget* parent);

/// Adds to `root` a vertical scroll area holding a centred column at most `maxWidth` wide (24 px
/// page margins) and returns the column's layout; the column is the layout's parent widget.
QVBoxLayout* scrollingColumn(QWidget* page, QVBoxLayout* root, int maxWidth);

/// Adds to `root` a row that centres `widget` at most `maxWidth` wide, below the scroll area.
QHBoxLayout* bottomRow(QVBoxLayout* root, int maxWidth, QWidget* widget);

} // namespace varnel
