#pragma once

#include <QWidget>
#include <functional>

namespace scrivlet {

// One strip along an edge of a resizable picture: the horizontal resize pointer, the handle in
// its middle while the pointer is over the picture, and the drag, reported in global x.
class ImageEdgeStrip : public QWidget
{
public:
    static constexpr int handleHeight = 40;

    struct Callbacks {
        // Whether the handle shows (the pointer is over the picture).
        std::function<bool()> showsHandle;
        std::function<void(double globalX)> dragStart;
        std::function<void(double globalX)> dragUpdate;
        std::function<void()> dragEnd;
    };

    // Named "leftEdge" or "rightEdge".
    ImageEdgeStrip(bool left, Callbacks callbacks, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Callbacks m_callbacks;
    bool m_dragging = false;
};

} // namespace scrivlet
