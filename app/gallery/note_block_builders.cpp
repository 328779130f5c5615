/*
 * Supplies the gallery's editors with the application's image and code blocks. The image builder
 * gets a loader backed by a small fake vault, whose picture is drawn in code, so the loaded,
 * loading and failed looks can be shown without stored notes.
 */
#include "gallery/note_block_builders.h"

#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace varnel {

namespace {

/// The gallery's vault: "sample" is the picture, "pending" never arrives, anything else fails.
QCoro::Task<QByteArray> galleryVaultPicture(QString imageId)
{
    if (imageId == QLatin1String("pending")) {
        // Never finished, never destroyed: the picture stays loading.
        static auto* never = [] {
            // Left allocated on purpose: destroying an unfinished QPromise cancels and finishes
            // its future, which would resume the waiting coroutine. Being static, one promise
            // serves every pending picture.
            auto* promise = new QPromise<QByteArray>;
            promise->start();
            return promise;
        }();
        const QByteArray bytes = co_await never->future();
        co_return bytes;
    }
    if (imageId != QLatin1String("sample"))
        throw std::runtime_error("Image not found");
    co_return gallerySamplePicture();
}

} // namespace

QByteArray gallerySamplePicture()
{
    QImage image(480, 270, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 270);
    sky.setColorAt(0, QColor(0x2f, 0x80, 0xed));
    sky.setColorAt(1, QColor(0xa8, 0xd8, 0xff));
    // QImage leaves new pixels uninitialised, so this fill of the whole area has to come before
    // the shapes.
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(370, 80), 38, 38);
    p.setBrush(QColor(0x43, 0xa0, 0x47));
    p.drawEllipse(QPointF(120, 330), 260, 150);
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    p.drawEllipse(QPointF(400, 350), 240, 140);
    // Painting must end before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void registerImageBlock(scrivlet::BlockComponentBuilderMap& map)
{
    NoteEditorAssembly::putBlockComponentBuilder(
        map, QStringLiteral("image"),
        std::make_shared<VarnelImageBlockComponentBuilder>(VaultImageLoader(galleryVaultPicture)));
}

void registerCodeBlock(scrivlet::BlockComponentBuilderMap& map)
{
    NoteEditorAssembly::putBlockComponentBuilder(map, QStringLiteral("code"),
                                                 std::make_shared<CodeBlockComponentBuilder>());
}

} // namespace varnel
