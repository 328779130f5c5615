/*
 * Paints the phrase as rounded cells, filled row by row. The words and the revealed flag are
 * fetched through the two callbacks whenever they are needed, and no copy is kept in a member.
 * Nothing here watches for changes, so whoever changes the words or the flag has to ask for a new
 * layout or repaint.
 */
#include "features/auth/presentation/widgets/phrase_grid.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

constexpr int kCellHeight = 40;
constexpr int kCellGap = 8;
// Six bullets whatever the word, so a hidden cell does not give away the word's length.
const QString kBullets = QStringLiteral("••••••");

} // namespace

PhraseGrid::PhraseGrid(std::function<QStringList()> words, std::function<bool()> revealed,
                       QWidget* parent)
    : QWidget(parent), m_words(std::move(words)), m_revealed(std::move(revealed))
{
    setObjectName(QStringLiteral("wordGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Each limit belongs to the wider layout: 449 gives 2 columns, 450 gives 3 and 500 gives 4.
int PhraseGrid::columnsForWidth(double width)
{
    if (width < 250) {
        return 1;
    }
    if (width < 450) {
        return 2;
    }
    if (width < 500) {
        return 3;
    }
    return 4;
}

int PhraseGrid::columnCount() const
{
    // Measures the top-level window and not the grid, so sizeHint does not depend on the width the
    // grid is given.
    return columnsForWidth(window()->width());
}

QString PhraseGrid::cellText(const QStringList& words, int index, bool revealed)
{
    if (index < 0 || index >= words.size()) {
        return {};
    }
    // paintEvent composes the same text itself in two fonts, so a change of format has to be made
    // in both places.
    return QString::number(index + 1) + QStringLiteral(". ") +
           (revealed ? words.at(index) : kBullets);
}

QSize PhraseGrid::sizeHint() const
{
    const int cols = columnCount();
    const int n = static_cast<int>(m_words().size());
    // Rounds up to whole rows: 12 words in 4 columns give (12 + 3) / 4 = 3 rows and a height of 3
    // × 40 + 2 × 8 = 136. No words give 0 rows and height 0.
    const int rows = (n + cols - 1) / cols;
    return {200, rows > 0 ? rows * kCellHeight + (rows - 1) * kCellGap : 0};
}

void PhraseGrid::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    const QStringList words = m_words();
    const bool revealed = m_revealed();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cols = columnCount();
    // Only the gaps between columns are subtracted: 500 px with 4 columns give (500 − 24) / 4 =
    // 119 px a cell.
    const double cellWidth = (width() - (cols - 1) * kCellGap) / double(cols);
    const QFont numberFont = AppFonts::font(AppFonts::body(), 13);
    const QFont wordFont = AppFonts::font(AppFonts::body(), 15, 600);
    const QFont& secondFont = revealed ? wordFont : numberFont;
    const QFontMetrics nfm(numberFont);
    const QFontMetrics sfm(secondFont);
    for (int i = 0; i < words.size(); ++i) {
        // With 4 columns, index 5 lands in column 1 of row 1, 48 px from the top.
        const QRectF cell((i % cols) * (cellWidth + kCellGap),
                          (i / cols) * (kCellHeight + kCellGap), cellWidth, kCellHeight);
        QPainterPath path;
        // The half-pixel inset keeps the 1 px outline inside the cell.
        path.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, c.surfaceLight);
        p.setPen(QPen(c.textMutedOverlay20(), 1));
        p.drawPath(path);

        const QString number = QString::number(i + 1) + QStringLiteral(". ");
        const QString word = revealed ? words.at(i) : kBullets;
        // Number and word can differ in font, so each is measured with its own metrics and the
        // pair is then centred as one run.
        const double total = nfm.horizontalAdvance(number) + sfm.horizontalAdvance(word);
        double x = cell.center().x() - total / 2;
        p.setFont(numberFont);
        p.setPen(c.textMuted);
        p.drawText(QRectF(x, cell.top(), nfm.horizontalAdvance(number) + 1, cell.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, number);
        x += nfm.horizontalAdvance(number);
        p.setFont(secondFont);
        p.setPen(revealed ? c.textPrimary : c.textMuted);
        p.drawText(QRectF(x, cell.top(), sfm.horizontalAdvance(word) + 1, cell.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, word);
    }
}

} // namespace varnel
