#pragma once

#include "editor/block_component/image/resizable_image.h"
#include "features/notes/presentation/widgets/editor/image/image_source_text.h"
#include "infra/qt/image_source_reader.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <limits>
#include <optional>

class QVariantAnimation;

namespace varnel {

// Gives the decrypted bytes of a vault picture by id (ImageRepository::loadImageBytes).
using VaultImageLoader = std::function<QCoro::Task<QByteArray>(QString imageId)>;

class PictureBox;

// Lays its one child out no wider than `desiredWidth` (when set) and takes the child's size; it
// answers heights for a width as the child would at that narrower width.
class ConstrainedImageWrapper : public QWidget
{
    Q_OBJECT

public:
    explicit ConstrainedImageWrapper(QWidget* parent = nullptr);

    [[nodiscard]] std::optional<double> desiredWidth() const { return m_desiredWidth; }
    // A different value asks for a new layout; the same value does nothing.
    void setDesiredWidth(std::optional<double> width);
    [[nodiscard]] PictureBox* child() const { return m_child; }
    void setChild(PictureBox* child);

    // Lays the child out within `maxWidth`, takes its size and returns it.
    QSizeF layoutWithin(double maxWidth);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    // Called when a new desired width wants a new layout.
    std::function<void()> onNeedsLayout;

private:
    std::optional<double> m_desiredWidth;
    PictureBox* m_child = nullptr;
};

// The application's picture view of an image block: it loads the source (vault, Base64, web or
// file; the last two through the bounded ImageSourceReader), places the picture by the
// alignment within the width it is given, and, while editable, resizes it by the two edge
// strips. Nothing is written before a drag ends; the end reports the new width once.
class FixedResizableImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumWidth = 30;
    static constexpr int edgeWidth = 5;
    static constexpr int loadingHeight = 150;
    static constexpr int errorHeight = 100;

    enum class LoadState { loading, loaded, failed };

    // What the block reads from its node at every build.
    struct Settings {
        QString src;
        std::optional<double> width;
        std::optional<double> height;
        scrivlet::ImageAlignment alignment = scrivlet::ImageAlignment::center;
        bool editable = true;
        bool operator==(const Settings&) const = default;
    };

    FixedResizableImage(Settings settings, std::function<void(double)> onResize,
                        VaultImageLoader loader, QWidget* parent = nullptr);
    ~FixedResizableImage() override;

    // The node changed: a new source loads again; a new width or height does not.
    void update(Settings settings);
    using QWidget::update;

    // Places the picture within `maxWidth` (an infinite one keeps the last finite width) and
    // returns the height it takes.
    int layoutForWidth(double maxWidth);

    [[nodiscard]] const Settings& settings() const { return m_settings; }
    [[nodiscard]] std::optional<double> storedWidth() const { return m_storedWidth; }
    [[nodiscard]] double dragDistance() const { return m_dragDistance; }
    [[nodiscard]] double layoutWidth() const { return m_layoutWidth; }
    [[nodiscard]] std::optional<double> renderedWidthLimit() const { return m_renderedLimit; }
    [[nodiscard]] bool hovered() const { return m_hover; }
    [[nodiscard]] LoadState loadState() const { return m_loadState; }
    [[nodiscard]] ImageSourceText::Kind sourceKind() const { return m_source.kind; }
    [[nodiscard]] const QImage& picture() const { return m_picture; }
    // How many loads the view started (a width or alignment change starts none).
    [[nodiscard]] int loadCount() const { return m_loadCount; }
    // The width asked of the picture: none for its natural width.
    [[nodiscard]] std::optional<double> askedWidth() const;
    [[nodiscard]] double allowedMaximum() const;
    [[nodiscard]] ConstrainedImageWrapper* wrapper() const { return m_wrapper; }
    // The picture box: the picture (or the loading or failure box) with the edge strips.
    [[nodiscard]] PictureBox* pictureBox() const { return m_box; }
    [[nodiscard]] QWidget* leftEdge() const;
    [[nodiscard]] QWidget* rightEdge() const;

    // Asked for a new layout of the block (a drag step, a load, a new limit).
    std::function<void()> onNeedsLayout;
    // Runs a callback after the frame being laid out (the editor's after-frame queue).
    std::function<void(std::function<void()>)> afterFrame;

    // Drag steps of the strips, in global x.
    void dragStart(double globalX);
    void dragUpdate(bool leftEdge, double globalX);
    void dragEnd();
    void setHovered(bool hovered);

private:
    [[nodiscard]] double _effectiveBaseWidth() const;
    void _maybeStartDecrypt(const std::optional<QString>& previousSource);
    void _updateRenderedImageLimit(std::optional<double> asked);
    void startLoad();
    [[nodiscard]] scrivlet::ImageSourceCallbacks pictureCallbacks(int generation);
    void setPicture(const QImage& image);
    void needsLayout();
    static QCoro::Task<void> loadVaultPicture(QPointer<FixedResizableImage> self,
                                              VaultImageLoader loader, QString id, int generation);

    Settings m_settings;
    std::function<void(double)> m_onResize;
    VaultImageLoader m_loader;
    ImageSourceText m_source;

    std::optional<double> m_storedWidth;
    double m_dragStartX = 0;
    double m_dragDistance = 0;
    double m_layoutWidth = std::numeric_limits<double>::infinity();
    std::optional<double> m_renderedLimit;
    bool m_hover = false;

    LoadState m_loadState = LoadState::loading;
    QImage m_picture;
    int m_generation = 0;
    int m_loadCount = 0;
    ConstrainedImageWrapper* m_wrapper = nullptr;
    PictureBox* m_box = nullptr;
};

// The picture (fitted whole into its box) or the loading or failure box, with the two edge
// strips while editable. Its size follows the picture: never wider than its natural width or
// than allowed, and, with a fixed height, that height.
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    explicit PictureBox(FixedResizableImage* image);

    // The size the box takes within `maxWidth`.
    [[nodiscard]] QSizeF sizeWithin(double maxWidth) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // The width it really took at its last layout.
    [[nodiscard]] double renderedWidth() const { return m_rendered; }
    void place(const QSizeF& size);
    void syncEdges();

    [[nodiscard]] QWidget* leftEdge() const { return m_left; }
    [[nodiscard]] QWidget* rightEdge() const { return m_right; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintLoading(QPainter& painter);
    void paintFailure(QPainter& painter);

    FixedResizableImage* m_image;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QVariantAnimation* m_spin = nullptr;
    double m_rendered = 0;
};

} // namespace varnel
