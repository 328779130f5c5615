/*
 * Reads HTML and pictures through the editor's clipboard and brings what it reads into a form the
 * paste can parse. The HTML reader first cuts out the copied fragment and then completes a table
 * around loose rows; the picture is passed on unchanged. The bitmap conversion is a function of
 * its own that the two readers do not call.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/windows_clipboard.h"

#include "infra/pure/scrivlet_clipboard.h"

#include <QtEndian>

#include <qcoro/qcorofuture.h>

namespace varnel {

// The rows are checked after the cut, because a table tag outside the fragment is lost with the
// rest.
QCoro::Task<std::optional<QString>> getWindowsClipboardHtml()
{
    const auto html = co_await scrivlet::ScrivletClipboard::getHtml();
    if (!html) {
        co_return std::nullopt;
    }
    auto fragment = extractHtmlFragment(*html);
    if (!fragment) {
        co_return std::nullopt;
    }
    co_return rewrapOrphanTableRows(*fragment);
}

QCoro::Task<std::optional<QByteArray>> getWindowsClipboardImage()
{
    auto image = co_await scrivlet::ScrivletClipboard::getImage();
    co_return image;
}

// With the start marker at 10, its 20 characters and the end marker at 50, the result is the 20
// characters from 30. Missing or reversed markers lead to the search for the first tag, which
// drops any text header in front.
std::optional<QString> extractHtmlFragment(const QString& html)
{
    static const QString startMarker = QStringLiteral("<!--StartFragment-->");
    static const QString endMarker = QStringLiteral("<!--EndFragment-->");
    const auto start = html.indexOf(startMarker);
    const auto end = html.indexOf(endMarker);
    if (start >= 0 && start < end) {
        const auto from = start + startMarker.size();
        return html.mid(from, std::max<qsizetype>(0, end - from));
    }
    const auto tag = html.indexOf(QLatin1Char('<'));
    if (tag < 0) {
        return std::nullopt;
    }
    return html.mid(tag);
}

// The lower-case copy serves the tests; the text itself keeps its case. Each side is tested alone,
// so a fragment that lost just its opening tag gets no second closing one.
QString rewrapOrphanTableRows(const QString& html)
{
    const QString lower = html.toLower();
    if (!lower.contains(QLatin1String("<tr"))) {
        return html;
    }
    QString wrapped = html;
    if (!lower.contains(QLatin1String("<table"))) {
        wrapped.prepend(QLatin1String("<table>"));
    }
    if (!lower.contains(QLatin1String("</table"))) {
        wrapped.append(QLatin1String("</table>"));
    }
    return wrapped;
}

// The file header must say where the pixels start: 14 bytes, the bitmap header and the colour
// table. With a 40-byte header, 8 bits a pixel and no colour count that is 14 + 40 + 4 × 256 =
// 1078; with 24 bits it is 54.
std::optional<QByteArray> dibToBmp(const QByteArray& dib)
{
    if (dib.size() < 40) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const uchar*>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(data);
    const quint16 bitsPerPixel = qFromLittleEndian<quint16>(data + 14);
    const quint32 compression = qFromLittleEndian<quint32>(data + 16);
    const quint32 coloursUsed = qFromLittleEndian<quint32>(data + 32);
    quint64 colourTable = 0;
    if (bitsPerPixel <= 8) {
        colourTable = 4ull * (coloursUsed != 0 ? coloursUsed : (1ull << bitsPerPixel));
    } else if (compression == 3 && headerSize == 40) {
        colourTable = 12; // the three bit-field masks
    }
    QByteArray bmp(14, '\0');
    auto* header = reinterpret_cast<uchar*>(bmp.data());
    header[0] = 'B';
    header[1] = 'M';
    // BMP fields are little-endian on every machine, hence the explicit conversion instead of a
    // plain store.
    qToLittleEndian<quint32>(quint32(dib.size() + 14), header + 2);
    qToLittleEndian<quint32>(quint32(14 + headerSize + colourTable), header + 10);
    bmp.append(dib);
    return bmp;
}

} // namespace varnel
