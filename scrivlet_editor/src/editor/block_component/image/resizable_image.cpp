/*
 * Loads, paints and resizes one picture. The constructor sorts the source text: base64 is decoded
 * at once, while web and file sources go to the shared ImageSourceReader and come back through
 * loaded(). The load state decides what is painted and, when no height is set, how high the view
 * wants to be. A drag changes only m_moveDistance until dragEnd folds it into the stored width and
 * reports the result. The widget does not set its own size; it asks for layout through
 * onNeedsLayout.
 */
#include "editor/block_component/image/resizable_image.h"

#include "editor/block_component/image/image_edge_strip.h"

#include "infra/pure/url_utils.h"
#include "infra/qt/image_source_reader.h"
#include "l10n/scrivlet_editor_localizations.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace scrivlet {

// The match is exact and case-sensitive; other text, including an empty string, means centre.
ImageAlignment imageAlignmentFromText(const QString& text)
{
    if (text == QLatin1String("left"))
        return ImageAlignment::left;
    if (text == QLatin1String("right"))
        return ImageAlignment::right;
    return ImageAlignment::center;
}

ResizableImage::ResizableImage(QString src, double width, std::optional<double> height,
                               ImageAlignment alignment, bool editable,
                               std::function<void(double)> onResize, QWidget* parent)
    : QWidget(parent), m_src(std::move(src)), m_height(height), m_alignment(alignment),
      m_editable(editable), m_onResize(std::move(onResize)), m_imageWidth(width)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    _buildResizableImage();
    syncEdges();
}

ResizableImage::~ResizableImage()
{
    // The QPointer in the load callbacks still points here while this body runs, so the flag is
    // what turns them away from now on.
    m_disposed = true;
    onNeedsLayout = nullptr;
    highlight = nullptr;
}

// Only a repaint is requested here; a new height or alignment takes effect when the parent next
// lays the view out.
void ResizableImage::update(std::optional<double> height, ImageAlignment alignment, bool editable,
                            std::function<void(double)> onResize)
{
    m_height = height;
    m_alignment = alignment;
    m_editable = editable;
    m_onResize = std::move(onResize);
    syncEdges();
    // Qualified because this class's own update hides the repaint request of QWidget.
    QWidget::update();
}

void ResizableImage::_buildResizableImage()
{
    // The state is final before the constructor ends, so no layout request is needed for this kind
    // of source.
    if (isBase64(m_src)) {
        m_source = Source::memory;
        m_picture = decodeImageBytes(QByteArray::fromBase64(m_src.toLatin1()));
        m_loadState = m_picture.isNull() ? LoadState::failed : LoadState::loaded;
        return;
    }
    QPointer<ResizableImage> self(this);
    ImageSourceCallbacks callbacks;
    callbacks.loaded = [self](const QImage& image) {
        if (self && !self->m_disposed)
            self->loaded(image);
    };
    // A failure is passed on as a null image, which loaded() turns into the failed state, so both
    // outcomes repaint and ask for layout.
    callbacks.failed = [self](ImageSourceFailure) {
        if (self && !self->m_disposed)
            self->loaded({});
    };
    m_loadState = LoadState::loading;
    if (isWebUrl(m_src)) {
        m_source = Source::network;
        callbacks.progress = [self](qint64 received, std::optional<qint64> total) {
            if (self && !self->m_disposed && (!total || received != *total) &&
                self->m_loadState != LoadState::loading) {
                self->m_loadState = LoadState::loading;
                self->QWidget::update();
            }
        };
        // Without a scheme QUrl would read the text as a relative path with no host.
        QUrl url(m_src.contains(QStringLiteral("://")) ? m_src : QStringLiteral("http://") + m_src);
        ImageSourceReader::current().fetch(url, this, std::move(callbacks));
        return;
    }
    m_source = Source::file;
    ImageSourceReader::current().readFile(m_src, this, std::move(callbacks));
}

void ResizableImage::loaded(const QImage& image)
{
    m_picture = image;
    m_loadState = m_picture.isNull() ? LoadState::failed : LoadState::loaded;
    QWidget::update();
    if (onNeedsLayout)
        onNeedsLayout();
}

QWidget* ResizableImage::_buildEdgeGesture(bool left)
{
    ImageEdgeStrip::Callbacks callbacks;
    // Capturing plain this works because the strips are children and do not outlive the widget.
    callbacks.showsHandle = [this] { return m_onFocus; };
    callbacks.dragStart = [this](double x) { dragStart(x); };
    callbacks.dragUpdate = [this, left](double x) { dragUpdate(left, x); };
    callbacks.dragEnd = [this] { dragEnd(); };
    auto* edge = new ImageEdgeStrip(left, std::move(callbacks), this);
    edge->show();
    return edge;
}

// Matches the strips to m_editable, then places them, so it runs after a settings change and after
// each resize. Both strips are made and deleted together, which is why testing the left one is
// enough.
void ResizableImage::syncEdges()
{
    if (m_editable && !m_leftEdge) {
        m_leftEdge = _buildEdgeGesture(true);
        m_rightEdge = _buildEdgeGesture(false);
    } else if (!m_editable && m_leftEdge) {
        delete m_leftEdge;
        delete m_rightEdge;
        m_leftEdge = m_rightEdge = nullptr;
        // Losing editability in the middle of a drag drops the unfinished movement, and the view
        // returns to its stored width.
        m_initialOffset = 0;
        m_moveDistance = 0;
    }
    if (m_leftEdge) {
        // Each strip sits one edgeWidth in from its side; the right one therefore starts two
        // widths before the end.
        m_leftEdge->setGeometry(edgeWidth, 0, edgeWidth, height());
        m_rightEdge->setGeometry(width() - 2 * edgeWidth, 0, edgeWidth, height());
    }
}

// A positive m_moveDistance narrows the picture and a negative one widens it, down to
// minimumWidth.
double ResizableImage::viewWidth() const
{
    return std::max<double>(minimumWidth, m_imageWidth - m_moveDistance);
}

int ResizableImage::viewHeight(int width) const
{
    if (m_height)
        return int(std::lround(*m_height));
    switch (m_loadState) {
    case LoadState::loading:
        return loadingHeight;
    case LoadState::failed:
        return errorHeight;
    case LoadState::loaded:
        break;
    }
    if (m_picture.width() <= 0)
        return 0;
    // A 400 by 300 picture shown 200 wide gets height 150. The cast to double keeps integer
    // division from cutting the result.
    return int(std::lround(double(width) * m_picture.height() / m_picture.width()));
}

void ResizableImage::dragStart(double globalX)
{
    if (!m_editable)
        return;
    m_initialOffset = globalX;
}

// Distance is measured from the start of the drag, so updates do not add up. Pulling the right
// edge from x 500 to 530 gives d 30 and m_moveDistance -30, and a width of 300 shows as 330. When
// centred, d doubles to 60: the width becomes 360, with 30 added on each side, so the edge keeps
// up with the pointer. The left edge uses the opposite sign.
void ResizableImage::dragUpdate(bool leftEdge, double globalX)
{
    if (!m_editable)
        return;
    double d = globalX - m_initialOffset;
    if (m_alignment == ImageAlignment::center)
        d *= 2;
    m_moveDistance = leftEdge ? d : -d;
    QWidget::update();
    if (onNeedsLayout)
        onNeedsLayout();
}

void ResizableImage::dragEnd()
{
    if (!m_editable)
        return;
    m_imageWidth = std::max<double>(minimumWidth, m_imageWidth - m_moveDistance);
    m_initialOffset = 0;
    // Must be cleared before the layout request, or viewWidth would subtract the movement a second
    // time.
    m_moveDistance = 0;
    if (onNeedsLayout)
        onNeedsLayout();
    if (m_onResize)
        m_onResize(m_imageWidth);
}

void ResizableImage::resizeEvent(QResizeEvent*)
{
    syncEdges();
}

void ResizableImage::enterEvent(QEnterEvent*)
{
    m_onFocus = true;
    QWidget::update();
    // The strips are widgets of their own and ask for the handle state only when painting, so each
    // needs its own repaint. They are null while the picture is not editable.
    for (QWidget* edge : {m_leftEdge, m_rightEdge})
        if (edge)
            edge->update();
}

void ResizableImage::leaveEvent(QEvent*)
{
    m_onFocus = false;
    QWidget::update();
    for (QWidget* edge : {m_leftEdge, m_rightEdge})
        if (edge)
            edge->update();
}

void ResizableImage::_buildLoading(QPainter& painter)
{
    const QString text = ScrivletEditorL10n::current().loading();
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Ring 18, gap 10, then the text, which is why the text is drawn 28 after the origin. With
    // text 60 wide in a view of 200, the row is 88 wide and starts at x 56.
    const int total = 18 + 10 + textWidth;
    const QPointF origin((width() - total) / 2.0, (height() - 18) / 2.0);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x00, 0xBC, 0xF0), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles in sixteenths of a degree. The arc starts at the top and runs 270 degrees
    // clockwise, leaving the upper left quarter open.
    painter.drawArc(QRectF(origin + QPointF(1, 1), QSizeF(16, 16)), 90 * 16, -270 * 16);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(origin.x() + 28, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}

void ResizableImage::_buildError(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1 px outline from being clipped at the widget's border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, ScrivletEditorL10n::current().imageLoadFailed());
}

void ResizableImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (m_loadState) {
    case LoadState::loading:
        _buildLoading(painter);
        break;
    case LoadState::failed:
        _buildError(painter);
        break;
    case LoadState::loaded: {
        // Scaled to fit the view, centred.
        QSizeF size = QSizeF(m_picture.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        // A set height can give the view other proportions than the picture: 400 by 200 in a 200
        // by 200 view is drawn 200 by 100, starting at y 50.
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                            size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
        break;
    }
    }
    // Painted last, so the highlight also covers the loading and error views.
    if (highlight) {
        if (const auto veil = highlight()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            painter.fillPath(path, *veil);
        }
    }
}

} // namespace scrivlet
