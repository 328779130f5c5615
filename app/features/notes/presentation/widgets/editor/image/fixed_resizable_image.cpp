/*
 * Loads the picture of an image block, sizes it within the width the block gives, and turns drags
 * on its edges into a new width. A load settles in setPicture, which records the picture or the
 * failure and asks for a layout. layoutForWidth then works out the asked width and hands it
 * through the wrapper to the box, which picks its own size from the image's settings, load state
 * and picture. Drag moves only change m_dragDistance and ask for another layout, until dragEnd
 * commits the width. A generation number ties asynchronous results to the load that started them.
 */
#include "features/notes/presentation/widgets/editor/image/fixed_resizable_image.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "editor/block_component/image/image_edge_strip.h"
#include "infra/qt/image_source_reader.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcImageBlock, "varnel.editor.image")

const QString kFailureText = QStringLiteral("Could not load image");

// The size a picture of `natural` size takes within the given bounds keeping its aspect ratio:
// never larger than natural unless a minimum asks for it, then clamped to the bounds.
QSizeF fitPreservingAspect(const QSizeF& natural, double minWidth, double maxWidth,
                           double minHeight, double maxHeight)
{
    // An empty size has no usable aspect ratio, and a zero height would divide by zero below.
    if (natural.isEmpty())
        return {minWidth, minHeight};
    const double aspect = natural.width() / natural.height();
    double width = natural.width();
    double height = natural.height();
    // Maxima come first: 800x400 within a width of 600 becomes 600x300, and a fixed height of 200
    // then makes it 400x200.
    if (width > maxWidth) {
        width = maxWidth;
        height = width / aspect;
    }
    if (height > maxHeight) {
        height = maxHeight;
        width = height * aspect;
    }
    if (width < minWidth) {
        width = minWidth;
        height = width / aspect;
    }
    if (height < minHeight) {
        height = minHeight;
        width = height * aspect;
    }
    // A minimum may push the other side past its maximum again, and this clamp then gives up the
    // aspect ratio: 1000x200 with a width limit of 500 and a fixed height of 200 goes to 500x100,
    // back to 1000x200, and ends as 500x200.
    return {std::clamp(width, minWidth, maxWidth), std::clamp(height, minHeight, maxHeight)};
}

} // namespace

// ConstrainedImageWrapper

ConstrainedImageWrapper::ConstrainedImageWrapper(QWidget* parent) : QWidget(parent) {}

void ConstrainedImageWrapper::setDesiredWidth(std::optional<double> width)
{
    if (width == m_desiredWidth)
        return;
    m_desiredWidth = width;
    updateGeometry();
}

void ConstrainedImageWrapper::setChild(PictureBox* child)
{
    m_child = child;
    if (child)
        child->setParent(this);
}

QSizeF ConstrainedImageWrapper::layoutWithin(double maxWidth)
{
    if (!m_child) {
        resize(0, 0);
        return {};
    }
    // The desired width can only narrow the limit. The child may still come out smaller, since a
    // picture is not stretched to fill it.
    const double limit = m_desiredWidth ? std::min(*m_desiredWidth, maxWidth) : maxWidth;
    const QSizeF size = m_child->sizeWithin(limit);
    m_child->place(size);
    resize(qRound(size.width()), qRound(size.height()));
    return size;
}

int ConstrainedImageWrapper::heightForWidth(int width) const
{
    if (!m_child)
        return 0;
    return m_child->heightForWidth(
        m_desiredWidth ? std::min(int(std::lround(*m_desiredWidth)), width) : width);
}

// PictureBox

PictureBox::PictureBox(FixedResizableImage* image) : QWidget(image), m_image(image)
{
    // Makes Qt repaint the box when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("pictureBox"));
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // Loops until stopped; place() starts and stops it with the load state.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSizeF PictureBox::sizeWithin(double maxWidth) const
{
    const auto fixedHeight = m_image->settings().height;
    switch (m_image->loadState()) {
    case FixedResizableImage::LoadState::loading:
        return {maxWidth, fixedHeight.value_or(FixedResizableImage::loadingHeight)};
    case FixedResizableImage::LoadState::failed:
        return {maxWidth, fixedHeight.value_or(FixedResizableImage::errorHeight)};
    case FixedResizableImage::LoadState::loaded:
        break;
    }
    // The natural size is in logical pixels: an 800 px wide image with a device pixel ratio of 2
    // counts as 400.
    const QSizeF natural =
        QSizeF(m_image->picture().size()) / m_image->picture().devicePixelRatio();
    // Equal minimum and maximum pin the height, while the width follows the aspect ratio up to
    // maxWidth.
    if (fixedHeight)
        return fitPreservingAspect(natural, 0, maxWidth, *fixedHeight, *fixedHeight);
    return fitPreservingAspect(natural, 0, maxWidth, 0, std::numeric_limits<double>::infinity());
}

int PictureBox::heightForWidth(int width) const
{
    return int(std::lround(sizeWithin(width).height()));
}

void PictureBox::place(const QSizeF& size)
{
    // Kept unrounded, because _updateRenderedImageLimit compares it with the asked width to half a
    // pixel.
    m_rendered = size.width();
    setGeometry(0, 0, qRound(size.width()), qRound(size.height()));
    // Needs the new geometry, as the strips are placed from the box's current width and height.
    syncEdges();
    if (m_image->loadState() == FixedResizableImage::LoadState::loading)
        m_spin->start();
    else
        m_spin->stop();
}

// Creates the strips when the image is editable and deletes them when it is not, then places and
// repaints them. Both pointers are set or null together, so testing m_left is enough. The
// callbacks hold a plain image pointer, which is sound because the strips sit below the image in
// the widget tree and are destroyed with it.
void PictureBox::syncEdges()
{
    const bool editable = m_image->settings().editable;
    if (editable && !m_left) {
        auto strip = [this](bool left) {
            scrivlet::ImageEdgeStrip::Callbacks callbacks;
            callbacks.showsHandle = [image = m_image] { return image->hovered(); };
            callbacks.dragStart = [image = m_image](double x) { image->dragStart(x); };
            callbacks.dragUpdate = [image = m_image, left](double x) {
                image->dragUpdate(left, x);
            };
            callbacks.dragEnd = [image = m_image] { image->dragEnd(); };
            auto* edge = new scrivlet::ImageEdgeStrip(left, std::move(callbacks), this);
            edge->show();
            return edge;
        };
        m_left = strip(true);
        m_right = strip(false);
    } else if (!editable && m_left) {
        delete m_left;
        delete m_right;
        m_left = m_right = nullptr;
    }
    if (m_left) {
        // Each strip is inset by its own width: in a box 300 px wide they cover 5 to 10 and 290 to
        // 295.
        const int w = FixedResizableImage::edgeWidth;
        m_left->setGeometry(w, 0, w, height());
        m_right->setGeometry(width() - 2 * w, 0, w, height());
        m_left->update();
        m_right->update();
    }
}

// Moving on to a strip, a child of this box, sends the box no leave event, so the image stays
// hovered there.
void PictureBox::enterEvent(QEnterEvent*)
{
    m_image->setHovered(true);
}

void PictureBox::leaveEvent(QEvent*)
{
    m_image->setHovered(false);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture area is clipped to the rounded corners of the selection box around it.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(mapFrom(m_image, QPoint(0, 0)), QSizeF(m_image->size())), 4, 4);
    painter.setClipPath(clip);
    switch (m_image->loadState()) {
    case FixedResizableImage::LoadState::loading:
        paintLoading(painter);
        break;
    case FixedResizableImage::LoadState::failed:
        paintFailure(painter);
        break;
    case FixedResizableImage::LoadState::loaded: {
        const QImage& picture = m_image->picture();
        // Only matters when the box has another aspect ratio than the picture: 1000x200 in a
        // 500x200 box is drawn as 500x100, starting 50 px down.
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        break;
    }
    }
}

void PictureBox::paintLoading(QPainter& painter)
{
    const double side = 36;
    // Inset by half the pen width on each side, so the 4 px stroke stays within the 36 px square.
    const QRectF circle((width() - side) / 2 + 2, (height() - side) / 2 + 2, side - 4, side - 4);
    QPen pen(AppColorsContext::colors(this).primary, 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // three-quarter arc clockwise: 90 degrees gives -1440.
    const int start = int(-m_spin->currentValue().toDouble() * 16);
    painter.drawArc(circle, start, 270 * 16);
}

void PictureBox::paintFailure(QPainter& painter)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1 px outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setFont(AppTextStyles::body().font);
    painter.setPen(AppColorsContext::colors(this).textPrimary);
    painter.drawText(QRectF(rect()).adjusted(0, 8, 0, -8), Qt::AlignCenter, kFailureText);
}

// FixedResizableImage

FixedResizableImage::FixedResizableImage(Settings settings, std::function<void(double)> onResize,
                                         VaultImageLoader loader, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_onResize(std::move(onResize)),
      m_loader(std::move(loader)), m_source(ImageSourceText::of(m_settings.src)),
      m_storedWidth(m_settings.width)
{
    // The wrapper and box must exist before startLoad, which can reach setPicture at once for
    // Base64 data or a missing loader. onNeedsLayout is still empty then, so the owner has to run
    // the first layout itself.
    m_wrapper = new ConstrainedImageWrapper(this);
    m_box = new PictureBox(this);
    m_wrapper->setChild(m_box);
    startLoad();
}

FixedResizableImage::~FixedResizableImage()
{
    onNeedsLayout = nullptr;
    afterFrame = nullptr;
}

QWidget* FixedResizableImage::leftEdge() const
{
    return m_box->leftEdge();
}

QWidget* FixedResizableImage::rightEdge() const
{
    return m_box->rightEdge();
}

void FixedResizableImage::update(Settings settings)
{
    const Settings old = std::exchange(m_settings, std::move(settings));
    // The limit was measured on the old picture or height and says nothing about the new one.
    if (old.src != m_settings.src || old.height != m_settings.height)
        m_renderedLimit.reset();
    // Compared with the previous settings, not with m_storedWidth, so a rebuild with an unchanged
    // width keeps the width a drag has set.
    if (old.width != m_settings.width)
        m_storedWidth = m_settings.width;
    // Abandons a drag in progress; the strips it came from are removed by syncEdges below.
    if (!m_settings.editable) {
        m_dragStartX = 0;
        m_dragDistance = 0;
    }
    if (old.src != m_settings.src) {
        m_source = ImageSourceText::of(m_settings.src);
        startLoad();
    }
    m_box->syncEdges();
    QWidget::update();
}

// The widest the picture may be asked to get: layout width 600 with a rendered limit of 400 gives
// 400. The floor at minimumWidth keeps the clamps in askedWidth, dragUpdate and dragEnd valid even
// in a narrower layout.
double FixedResizableImage::allowedMaximum() const
{
    return std::max(minimumWidth, std::min(m_layoutWidth, m_renderedLimit.value_or(m_layoutWidth)));
}

// Caps the stored width without changing it: 800 stored in a 600 px layout counts as 600 and
// applies in full again once there is room.
double FixedResizableImage::_effectiveBaseWidth() const
{
    const double allowed = allowedMaximum();
    return std::min(m_storedWidth.value_or(allowed), allowed);
}

std::optional<double> FixedResizableImage::askedWidth() const
{
    if (!m_storedWidth && m_dragDistance == 0)
        return std::nullopt;
    // A positive drag distance narrows: base 400 with a distance of 50 asks for 350.
    return std::clamp(_effectiveBaseWidth() - m_dragDistance, minimumWidth, allowedMaximum());
}

int FixedResizableImage::layoutForWidth(double maxWidth)
{
    if (std::isfinite(maxWidth))
        m_layoutWidth = maxWidth;
    // Before the first finite width there is nothing to lay out in, so the picture gets 0.
    const double width = std::isfinite(m_layoutWidth) ? m_layoutWidth : 0;
    const auto asked = askedWidth();
    m_wrapper->setDesiredWidth(asked);
    const QSizeF size = m_wrapper->layoutWithin(width);
    double x = 0;
    if (m_settings.alignment == scrivlet::ImageAlignment::right)
        x = width - size.width();
    else if (m_settings.alignment == scrivlet::ImageAlignment::center)
        x = (width - size.width()) / 2;
    m_wrapper->move(qRound(x), 0);
    // Deferred because a new limit asks for another layout, which must not start inside this one.
    // The QPointer covers an image deleted before the frame ends.
    if (asked && afterFrame)
        afterFrame([self = QPointer(this), asked] {
            if (self)
                self->_updateRenderedImageLimit(asked);
        });
    return int(std::lround(size.height()));
}

// Learns how wide the picture can really get. If 800 is asked in a 1000 px layout but the box took
// 500, the limit becomes 500, so later drags start from the visible edge instead of working off
// 300 px unseen. Loading and failure boxes fill the width they are given and so set no limit.
void FixedResizableImage::_updateRenderedImageLimit(std::optional<double> asked)
{
    if (!asked)
        return;
    const double rendered = m_box->renderedWidth();
    if (rendered <= 0)
        return;
    const double requested = std::min(*asked, m_layoutWidth);
    if (requested - rendered <= 0.5)
        return;
    const double current = m_renderedLimit.value_or(std::numeric_limits<double>::infinity());
    // The limit only ever falls here, by more than half a pixel each time, so the layouts it asks
    // for come to an end.
    if (current - rendered > 0.5) {
        m_renderedLimit = rendered;
        needsLayout();
    }
}

void FixedResizableImage::dragStart(double globalX)
{
    if (!m_settings.editable)
        return;
    m_dragStartX = globalX;
    // A picture at its natural width has no stored width, so the drag starts from the width on
    // screen.
    if (!m_storedWidth)
        m_storedWidth = m_box->renderedWidth();
}

void FixedResizableImage::dragUpdate(bool leftEdge, double globalX)
{
    if (!m_settings.editable)
        return;
    double offset = globalX - m_dragStartX;
    // A centred picture grows on both sides, so the width must change by twice the pointer's move
    // for the edge to stay under it.
    if (m_settings.alignment == scrivlet::ImageAlignment::center)
        offset *= 2;
    const double base = _effectiveBaseWidth();
    const double allowed = allowedMaximum();
    // Moving right narrows from the left edge and widens from the right one. With base 400 and 600
    // allowed, the distance stays within -200 to 370, which keeps the width between 30 and 600.
    m_dragDistance = std::clamp(leftEdge ? offset : -offset, base - allowed, base - minimumWidth);
    needsLayout();
}

void FixedResizableImage::dragEnd()
{
    if (!m_settings.editable)
        return;
    // Computed before the distance is cleared. The drag state is reset before the two callbacks,
    // so a layout or settings update they cause sees the committed width and no leftover distance.
    const double committed =
        std::clamp(_effectiveBaseWidth() - m_dragDistance, minimumWidth, allowedMaximum());
    m_storedWidth = committed;
    m_dragStartX = 0;
    m_dragDistance = 0;
    needsLayout();
    if (m_onResize)
        m_onResize(committed);
}

void FixedResizableImage::setHovered(bool hovered)
{
    if (m_hover == hovered)
        return;
    m_hover = hovered;
    m_box->syncEdges();
}

void FixedResizableImage::needsLayout()
{
    if (onNeedsLayout)
        onNeedsLayout();
}

// The common end of a load; a null image stands for failure, whichever step failed.
void FixedResizableImage::setPicture(const QImage& image)
{
    m_picture = image;
    m_loadState = image.isNull() ? LoadState::failed : LoadState::loaded;
    QWidget::update();
    m_box->update();
    needsLayout();
}

scrivlet::ImageSourceCallbacks FixedResizableImage::pictureCallbacks(int generation)
{
    // A load that a newer source replaced is dropped.
    scrivlet::ImageSourceCallbacks callbacks;
    callbacks.loaded = [self = QPointer(this), generation](const QImage& image) {
        if (self && self->m_generation == generation)
            self->setPicture(image);
    };
    // Failure takes the same path as success, with a null image.
    callbacks.failed = [self = QPointer(this), generation](scrivlet::ImageSourceFailure) {
        if (self && self->m_generation == generation)
            self->setPicture({});
    };
    return callbacks;
}

void FixedResizableImage::startLoad()
{
    // Raised before anything else, so a pending result of an earlier load no longer matches, even
    // when the new source settles at once.
    const int generation = ++m_generation;
    ++m_loadCount;
    m_picture = {};
    m_loadState = LoadState::loading;
    auto& reader = scrivlet::ImageSourceReader::current();
    switch (m_source.kind) {
    case ImageSourceText::Kind::vault:
        if (!m_loader) {
            qCDebug(lcImageBlock) << "No image repository";
            setPicture({});
            return;
        }
        runDetached(loadVaultPicture(this, m_loader, m_source.imageId, generation),
                    QStringLiteral("image block vault load"));
        return;
    case ImageSourceText::Kind::base64:
        setPicture(scrivlet::decodeImageBytes(m_source.bytes));
        return;
    case ImageSourceText::Kind::web:
        reader.fetch(m_source.url, this, pictureCallbacks(generation));
        return;
    case ImageSourceText::Kind::file:
        reader.readFile(m_source.path, this, pictureCallbacks(generation));
        return;
    }
}

// Static, with its arguments taken by value, because the coroutine may outlive the image: `self`
// turns null when the widget is deleted, while a captured `this` would dangle.
QCoro::Task<void> FixedResizableImage::loadVaultPicture(QPointer<FixedResizableImage> self,
                                                        VaultImageLoader loader, QString id,
                                                        int generation)
{
    QByteArray bytes;
    try {
        QByteArray loaded = co_await loader(id);
        bytes = std::move(loaded);
    } catch (const std::exception&) {
        // Any failure ("Image not found", a failed decryption) shows the failure box; the
        // error itself is not shown.
        qCDebug(lcImageBlock) << "vault picture not loaded";
    }
    // Must come after the await, during which the image may have been deleted or given another
    // source.
    if (!self || self->m_generation != generation)
        co_return;
    // Reached both after a caught exception and when the loader gives no bytes.
    if (bytes.isEmpty()) {
        self->setPicture({});
        co_return;
    }
    scrivlet::ImageSourceReader::current().decode(std::move(bytes), self.data(),
                                                  self->pictureCallbacks(generation));
}

} // namespace varnel
