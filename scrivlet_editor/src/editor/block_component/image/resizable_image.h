#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace scrivlet {

enum class ImageAlignment { left, center, right };

// "left" and "right"; anything else is centred.
[[nodiscard]] ImageAlignment imageAlignmentFromText(const QString& text);

// A picture from Base64 data, a web address or a file path (the last two through the bounded
// ImageSourceReader), resized by dragging one of the two edge strips (while editable). The width it
// was first given is kept; a drag changes it and reports the new width once, when it ends.
class ResizableImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 30;
    static constexpr int edgeWidth = 5;
    static constexpr int loadingHeight = 150;
    static constexpr int errorHeight = 100;

    enum class Source { memory, network, file };
    enum class LoadState { loading, loaded, failed };

    ResizableImage(QString src, double width, std::optional<double> height,
                   ImageAlignment alignment, bool editable, std::function<void(double)> onResize,
                   QWidget* parent = nullptr);
    ~ResizableImage() override;

    // What a rebuild of the block may change; the source and the committed width stay.
    void update(std::optional<double> height, ImageAlignment alignment, bool editable,
                std::function<void(double)> onResize);
    using QWidget::update;

    [[nodiscard]] double imageWidth() const { return m_imageWidth; }
    [[nodiscard]] double moveDistance() const { return m_moveDistance; }
    [[nodiscard]] bool onFocus() const { return m_onFocus; }
    [[nodiscard]] ImageAlignment alignment() const { return m_alignment; }
    [[nodiscard]] bool editable() const { return m_editable; }
    [[nodiscard]] Source source() const { return m_source; }
    [[nodiscard]] LoadState loadState() const { return m_loadState; }

    // imageWidth minus the drag distance, at least 30.
    [[nodiscard]] double viewWidth() const;
    // Height of the view at `width`: the given height, the picture's own, or the loading row's
    // or failure box's.
    [[nodiscard]] int viewHeight(int width) const;
    // The two edge strips (null while not editable).
    [[nodiscard]] QWidget* leftEdge() const { return m_leftEdge; }
    [[nodiscard]] QWidget* rightEdge() const { return m_rightEdge; }

    // Asked on every paint: a veil colour over the picture (a whole-block selection), or none.
    std::function<std::optional<QColor>()> highlight;
    // Called when the view's size may have changed (a drag step, a finished load).
    std::function<void()> onNeedsLayout;

    // Drag steps of the strips, in global x.
    void dragStart(double globalX);
    void dragUpdate(bool leftEdge, double globalX);
    void dragEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _buildResizableImage();
    QWidget* _buildEdgeGesture(bool left);
    void _buildLoading(QPainter& painter);
    void _buildError(QPainter& painter);
    void syncEdges();
    // A null image shows the failure box.
    void loaded(const QImage& image);

    QString m_src;
    std::optional<double> m_height;
    ImageAlignment m_alignment;
    bool m_editable;
    std::function<void(double)> m_onResize;

    double m_imageWidth;
    double m_initialOffset = 0;
    double m_moveDistance = 0;
    bool m_onFocus = false;

    Source m_source = Source::file;
    LoadState m_loadState = LoadState::loading;
    QImage m_picture;
    QWidget* m_leftEdge = nullptr;
    QWidget* m_rightEdge = nullptr;
    bool m_disposed = false;
};

} // namespace scrivlet
