/*
 * Shows the current language as a small clickable chip and lets the user pick another from a menu.
 * A left press and release on the chip starts a detached coroutine that places the menu under it,
 * waits for the choice and hands the key to the callback. The chip does not change its own label
 * on a choice: the owner stores the key and then calls setLanguage. Size and painting derive from
 * the same label, font and paddings, so they must change together.
 */
#include "features/notes/presentation/widgets/editor/code/language_selector.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr QMargins kPadding(8, 4, 8, 4);

// The chip and the callback are taken by value, so the coroutine keeps its own copies across the
// wait, and the guarded pointer turns null if the chip is deleted meanwhile.
QCoro::Task<void> openLanguageMenu(QPointer<LanguageSelector> chip,
                                   std::function<void(const QString&)> onChosen)
{
    if (!chip)
        co_return;
    auto* host = scrivlet::OverlayHost::of(chip);
    // The host covers the window but is no ancestor of the chip.
    const QRect box(host->mapFromGlobal(chip->mapToGlobal(QPoint(0, 0))), chip->size());
    // The position is given as distances to the host's four edges. QRect's right and bottom name
    // the last pixel inside, hence the ones: a chip at 100 with a width of 120 has right 219, and
    // in a host 800 wide 800 - 219 - 1 = 580 remain. The top is the first row below the chip.
    const scrivlet::RelativeRect position{double(box.left()), double(box.bottom() + 1),
                                          double(host->width() - box.right() - 1),
                                          double(host->height() - box.bottom() - 1)};
    const auto& colors = AppColorsContext::colors(chip);
    ContextMenuOptions<QString> options;
    for (const QString& key : LanguageSelector::languages()) {
        // A language outside the list, such as an alias stored in the node, leaves every entry
        // unmarked.
        const bool current = key == chip->language();
        options.entries.push_back(MenuAction<QString>{
            .value = key,
            .icon = current ? AppIcons::check : AppIcons::code,
            .label = LanguageSelector::displayLanguage(key),
            .color = current ? colors.primaryLight : colors.textPrimary,
        });
    }
    // The chip is checked again after the wait, because its block may have been removed while the
    // menu was open. Without a choice nothing is called.
    const auto chosen = co_await showContextMenu<QString>(host, position, std::move(options));
    if (chip && chosen && onChosen)
        onChosen(*chosen);
}

} // namespace

const QStringList& LanguageSelector::languages()
{
    // Each key but "text" has a row in the highlighter's table of language files; a new key
    // without one would be offered in the menu but stay uncoloured.
    static const QStringList keys = {
        QStringLiteral("text"),   QStringLiteral("bash"),       QStringLiteral("c"),
        QStringLiteral("cpp"),    QStringLiteral("csharp"),     QStringLiteral("css"),
        QStringLiteral("dart"),   QStringLiteral("go"),         QStringLiteral("html"),
        QStringLiteral("java"),   QStringLiteral("javascript"), QStringLiteral("json"),
        QStringLiteral("kotlin"), QStringLiteral("markdown"),   QStringLiteral("php"),
        QStringLiteral("python"), QStringLiteral("ruby"),       QStringLiteral("rust"),
        QStringLiteral("sql"),    QStringLiteral("swift"),      QStringLiteral("typescript"),
        QStringLiteral("xml"),    QStringLiteral("yaml"),
    };
    return keys;
}

QString LanguageSelector::displayLanguage(const QString& key)
{
    // An empty key is labelled like "text".
    if (key == QLatin1String("text") || key.isEmpty())
        return QStringLiteral("Plain Text");
    if (key == QLatin1String("cpp"))
        return QStringLiteral("C++");
    if (key == QLatin1String("csharp"))
        return QStringLiteral("C#");
    static const QStringList capitals = {QStringLiteral("css"),  QStringLiteral("html"),
                                         QStringLiteral("json"), QStringLiteral("sql"),
                                         QStringLiteral("xml"),  QStringLiteral("yaml"),
                                         QStringLiteral("php")};
    if (capitals.contains(key))
        return key.toUpper();
    // Only the first character changes: "kotlin" becomes "Kotlin" and "javascript" becomes
    // "Javascript". An unknown key still gets a label this way.
    return key.left(1).toUpper() + key.mid(1);
}

LanguageSelector::LanguageSelector(QString language,
                                   std::function<void(const QString&)> onLanguageChanged,
                                   QWidget* parent)
    : QWidget(parent), m_language(std::move(language)),
      m_onLanguageChanged(std::move(onLanguageChanged))
{
    setObjectName(QStringLiteral("languageSelector"));
    // The editor keeps the keyboard; a tap only opens the menu.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void LanguageSelector::setLanguage(const QString& language)
{
    // The callback is not called from here, so the owner can set the language on each rebuild
    // without causing another write.
    if (language == m_language)
        return;
    m_language = language;
    // The size hint depends on the label, so a layout has to ask for it again.
    updateGeometry();
    update();
}

QFont LanguageSelector::labelFont() const
{
    return AppFonts::font(AppFonts::body(), 14, 600);
}

QSize LanguageSelector::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 50 wide gives 50 + 4 + 16 + 8 + 8 = 86. Changing the drawing order or gaps in
    // paintEvent needs the same change here, or the arrow no longer fits.
    const int width = metrics.horizontalAdvance(displayLanguage(m_language)) + kIconGap +
                      kIconSize + kPadding.left() + kPadding.right();
    const int height = std::max(metrics.height(), kIconSize) + kPadding.top() + kPadding.bottom();
    return {width, height};
}

void LanguageSelector::showLanguageMenu()
{
    // The pointer to this chip becomes a guarded one as the coroutine starts.
    runDetached(openLanguageMenu(this, m_onLanguageChanged), QStringLiteral("language menu"));
}

void LanguageSelector::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered || m_pressed) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), AppSpacing::borderRadiusXs,
                             AppSpacing::borderRadiusXs);
        // The pressed shade wins while both flags are set.
        painter.fillPath(shape, m_pressed ? colors.pressedOverlay() : colors.hoverOverlay());
    }
    const QRect content = rect().marginsRemoved(kPadding);
    const QString label = displayLanguage(m_language);
    painter.setFont(labelFont());
    painter.setPen(colors.textSecondary);
    // Measured with the same font as the size hint, so that the arrow lands right after the text.
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(label);
    painter.drawText(QRect(content.left(), content.top(), labelWidth, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    const QRectF icon(content.left() + labelWidth + kIconGap,
                      content.top() + (content.height() - kIconSize) / 2.0, kIconSize, kIconSize);
    AppIcons::arrowDropDown.paint(painter, icon, kIconSize, colors.textSecondary);
}

void LanguageSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
    event->accept();
}

void LanguageSelector::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a press that began on the chip.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before the menu opens, so the chip does not stay shaded beneath it.
    m_pressed = false;
    update();
    event->accept();
    // Dragging off the chip before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()))
        showLanguageMenu();
}

void LanguageSelector::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void LanguageSelector::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

} // namespace varnel
