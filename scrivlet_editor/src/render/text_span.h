#pragma once

#include "render/text_style.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace scrivlet {

// Draws a run as something of its own (a chip) in the room the text layout leaves for it. The
// run keeps its characters, so offsets, the caret and selections stay those of the text.
class InlineSpanPainter
{
public:
    virtual ~InlineSpanPainter() = default;
    // The room the run takes on its line, for the run's own font and a line `maxWidth` wide.
    [[nodiscard]] virtual QSizeF size(const QFont& font, qreal maxWidth) const = 0;
    // `rect` is the run's room, as tall as its line, in the painter's coordinates.
    virtual void paint(QPainter& painter, const QRectF& rect, const QFont& font,
                       bool hovered) const = 0;
};

// A primary press released over the run it was pressed on, without a drag.
struct SpanTap {
    // In the coordinates of the editor's window, as the editor's other "global" points.
    QPointF globalPosition;
    Qt::KeyboardModifiers modifiers;
};

// A run that answers the pointer itself (a link): its taps, and the cursor shown over it.
class SpanPointerHandler
{
public:
    virtual ~SpanPointerHandler() = default;
    virtual void onTapUp(const SpanTap& tap) = 0;
    [[nodiscard]] virtual Qt::CursorShape cursor() const { return Qt::PointingHandCursor; }
};

// The run under a point that answers the pointer: its [start, start + length) offsets.
struct SpanHit {
    int start = 0;
    int length = 0;
    std::shared_ptr<SpanPointerHandler> handler;
};

// One styled run of a paragraph; a parent span has no text of its own and holds the runs.
struct TextSpan {
    QString text;
    std::optional<TextStyle> style;
    std::vector<TextSpan> children;
    // Set only on a span with text of its own.
    std::shared_ptr<const InlineSpanPainter> inlinePainter;
    std::shared_ptr<SpanPointerHandler> pointerHandler;
    bool operator==(const TextSpan&) const = default;
};

} // namespace scrivlet
