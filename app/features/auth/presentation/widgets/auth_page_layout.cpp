/*
 * Builds the parts of a page whose column stays centred and limited in width: a scrolling column
 * above and an optional fixed row below, both added to the caller's root layout.
 */
#include "features/auth/presentation/widgets/auth_page_layout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

QWidget* fixedGap(int height, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

QVBoxLayout* scrollingColumn(QWidget* page, QVBoxLayout* root, int maxWidth)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(scroll, 1);
    // Needs no parent here, because setWidget below hands it to the scroll area.
    auto* body = new QWidget;
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    auto* column = new QWidget(body);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The factor 1000 against 1 on each side gives the column nearly all the width until it
    // reaches `maxWidth`. With 500 in an 800 px viewport, 752 px remain inside the margins and
    // each side gets 126.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll->setWidget(body);
    // Must follow setWidget, which turns background filling on.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return layout;
}

QHBoxLayout* bottomRow(QVBoxLayout* root, int maxWidth, QWidget* widget)
{
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(24, 8, 24, 24);
    bottom->addStretch(1);
    widget->setMaximumWidth(maxWidth);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom->addWidget(widget, 1000);
    bottom->addStretch(1);
    root->addLayout(bottom);
    return bottom;
}

} // namespace varnel
