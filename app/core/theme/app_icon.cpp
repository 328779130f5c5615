#include "core/theme/app_icon.h"

#include "core/theme/app_fonts.h"

#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>

#include <cmath>
#include <memory>

namespace varnel {

QString AppIcon::text() const
{
    const char32_t cp[] = {codePoint};
    return QString::fromUcs4(cp, 1);
}

QString AppIcon::family() const
{
    switch (set) {
    case Set::lucide:
        return AppFonts::lucide();
    case Set::materialOutlined:
        return AppFonts::materialIconsOutlined();
    case Set::material:
        break;
    }
    return AppFonts::materialIcons();
}

namespace {

void drawGlyph(QPainter& painter, const AppIcon& icon, const QRectF& rect, double size,
               const QColor& color)
{
    QFont font = AppFonts::font(icon.family(), size);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, icon.text());
}

/// A glyph drawn into a rectangle of one size at one offset within a device pixel, in one colour
/// and at one pixel ratio: the same picture wherever such a rectangle lies.
struct GlyphKey {
    AppIcon icon;
    double size = 0;
    quint64 color = 0;
    double width = 0;
    double height = 0;
    /// The rectangle's offset within its device pixel, in 64ths of a pixel.
    int fractionX = 0;
    int fractionY = 0;
    double pixelRatio = 1;
    bool antialiased = true;
    bool operator==(const GlyphKey&) const = default;
};

size_t qHash(const GlyphKey& key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.icon.set), uint(key.icon.codePoint), key.size, key.color,
                      key.width, key.height, key.fractionX, key.fractionY, key.pixelRatio,
                      key.antialiased);
}

/// The glyph pictures drawn so far, by cost in bytes: a window shows icons in a few sizes and
/// theme colours, which this holds many times over.
QCache<GlyphKey, QImage>& glyphCache()
{
    static QCache<GlyphKey, QImage> cache(8 * 1024 * 1024);
    return cache;
}

} // namespace

void AppIcon::paint(QPainter& painter, const QRectF& rect, double size, const QColor& color) const
{
    if (isNull()) {
        return;
    }
    // Resolving the font and shaping the glyph on every paint is most of what a long list of rows
    // spends its frames on: each glyph is drawn once into a picture, which later paints copy.
    // Only where a copy lands on the very pixels the glyph would: a raster target, on the
    // interface thread, moved without scaling or turning.
    const QPaintDevice* device = painter.device();
    const QTransform world = painter.worldTransform();
    if (!device || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster ||
        world.type() > QTransform::TxTranslate || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        painter.save();
        drawGlyph(painter, *this, rect, size, color);
        painter.restore();
        return;
    }
    const double ratio = device->devicePixelRatioF();
    const QPointF origin = world.map(rect.topLeft()) * ratio;
    QPoint whole(int(std::floor(origin.x())), int(std::floor(origin.y())));
    int fractionX = qRound((origin.x() - whole.x()) * 64);
    int fractionY = qRound((origin.y() - whole.y()) * 64);
    if (fractionX == 64) {
        whole.rx() += 1;
        fractionX = 0;
    }
    if (fractionY == 64) {
        whole.ry() += 1;
        fractionY = 0;
    }
    const bool antialiased = painter.testRenderHint(QPainter::TextAntialiasing);
    const GlyphKey key{.icon = *this,
                       .size = size,
                       .color = quint64(color.rgba64()),
                       .width = rect.width(),
                       .height = rect.height(),
                       .fractionX = fractionX,
                       .fractionY = fractionY,
                       .pixelRatio = ratio,
                       .antialiased = antialiased};
    const QImage* picture = glyphCache().object(key);
    if (!picture) {
        // The glyph is drawn clipped to its rectangle: the picture is that rectangle, a pixel
        // wider and higher for the offset within the first pixel.
        auto drawn = std::make_unique<QImage>(int(std::ceil(rect.width() * ratio)) + 1,
                                              int(std::ceil(rect.height() * ratio)) + 1,
                                              QImage::Format_ARGB32_Premultiplied);
        drawn->fill(Qt::transparent);
        {
            QPainter glyph(drawn.get());
            glyph.setRenderHint(QPainter::TextAntialiasing, antialiased);
            glyph.translate(fractionX / 64.0, fractionY / 64.0);
            glyph.scale(ratio, ratio);
            drawGlyph(glyph, *this, QRectF(QPointF(0, 0), rect.size()), size, color);
        }
        drawn->setDevicePixelRatio(ratio);
        const qsizetype cost = drawn->sizeInBytes();
        QImage* kept = drawn.release();
        if (!glyphCache().insert(key, kept, cost)) {
            // Larger than the whole cache (the cache has deleted it): drawn directly.
            painter.save();
            drawGlyph(painter, *this, rect, size, color);
            painter.restore();
            return;
        }
        picture = kept;
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(whole.x() / ratio, whole.y() / ratio), *picture);
    painter.restore();
}

const MaterialIconName* materialIconNames(int* count)
{
    using namespace AppIcons;
    static const MaterialIconName names[] = {
        {"arrow_back", arrowBack},
        {"arrow_forward", arrowForward},
        {"arrow_upward", arrowUpward},
        {"arrow_downward", arrowDownward},
        {"format_paint", formatPaint},
        {"format_clear", formatClear},
        {"check", check},
        {"chevron_right", chevronRight},
        {"unfold_more", unfoldMore},
        {"search", search},
        {"warning_amber", warningAmber},
        {"visibility", visibility},
        {"visibility_off", visibilityOff},
        {"delete_outline", deleteOutline},
        {"edit", edit},
        {"error_outline", errorOutline},
        {"link", link},
        {"open_in_new", openInNew},
        {"content_copy", contentCopy},
        {"share", share},
        {"folder", folder},
        {"description", description},
        {"add", add},
        {"close", close},
        {"palette", palette},
        {"push_pin", pushPin},
        {"lock_outline", lockOutline},
        {"shield", shield},
        {"restore", restore},
        {"key", key},
        {"lock", lock},
        {"wifi", wifi},
        {"sync", sync},
        {"verified_user", verifiedUser},
        {"tag", tag},
        {"check_circle", checkCircle},
        {"cancel", cancel},
        {"timer", timer},
        {"info_outline", infoOutline},
        {"help_outline", helpOutline},
        {"dialpad", dialpad},
        {"backspace", backspace},
        {"devices", devices},
        {"logout", logout},
        {"123", numerals},
        {"check_box", checkBox},
        {"calendar_today", calendarToday},
        {"text_fields", textFields},
        {"more_vert", moreVert},
        {"more_horiz", moreHoriz},
        {"notes", notes},
        {"looks_one", looksOne},
        {"looks_two", looksTwo},
        {"looks_3", looks3},
        {"format_bold", formatBold},
        {"format_italic", formatItalic},
        {"format_underlined", formatUnderlined},
        {"strikethrough_s", strikethroughS},
        {"code", code},
        {"format_color_text", formatColorText},
        {"format_color_fill", formatColorFill},
        {"format_align_left", formatAlignLeft},
        {"format_align_center", formatAlignCenter},
        {"format_align_right", formatAlignRight},
        {"format_align_justify", formatAlignJustify},
        {"format_color_reset", formatColorReset},
        {"arrow_drop_up", arrowDropUp},
        {"arrow_drop_down", arrowDropDown},
        {"table_chart", tableChart},
        {"undo", undo},
        {"redo", redo},
        {"format_list_bulleted", formatListBulleted},
        {"format_list_numbered", formatListNumbered},
        {"format_quote", formatQuote},
        {"format_indent_decrease", formatIndentDecrease},
        {"format_indent_increase", formatIndentIncrease},
        {"play_arrow", playArrow},
        {"emoji_emotions", emojiEmotionsOutlined},
        {"image", imageOutlined},
        {"check_box", checkBoxOutlined},
        {"data_object", dataObjectOutlined},
        {"window", windowOutlined},
        {"warning", warning},
        {"data_object", dataObject},
        {"expand_more", expandMore},
        {"chevron_left", chevronLeft},
        {"filter_list", filterList},
        {"settings", settings},
        {"note_add", noteAdd},
        {"create_new_folder", createNewFolder},
        {"sync_problem", syncProblem},
        {"keyboard_tab", keyboardTab},
        {"delete", deleteForever},
        {"refresh", refresh},
        {"folder_delete", folderDelete},
        {"note", note},
        {"access_time", accessTime},
        {"tag_faces", tagFaces},
        {"pets", pets},
        {"fastfood", fastfood},
        {"directions_run", directionsRun},
        {"location_city", locationCity},
        {"lightbulb_outline", lightbulbOutline},
        {"emoji_symbols", emojiSymbols},
        {"flag", flag},
    };
    *count = static_cast<int>(std::size(names));
    return names;
}

} // namespace varnel
