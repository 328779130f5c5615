/*
 * Turns a set of colours into a complete theme value: palette, default font and style sheet text.
 * The public factories all end in buildTheme(), which registers the fonts and then fills the value
 * without changing any widget. applyToApplication() is the separate step that installs what
 * belongs to the whole application: the style, the tooltip look and the default font. It needs a
 * running QApplication, and it leaves the theme's palette and style sheet alone.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace varnel {

namespace {

// Writes a colour in style sheet syntax, alpha as a fraction with three decimals: red 255 with
// alpha 128 becomes "rgba(255,0,0,0.502)". QString::number() ignores the locale, so a decimal
// comma can never split the list.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

/// Standard controls without pressed-state effects; tooltips after 500 ms of rest.
class AppStyle : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style it wraps.
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // The one hint answered here; the rest go on to Fusion.
        if (hint == SH_ToolTip_WakeUpDelay) {
            return 500;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Each block is a literal with its own arg() chain, so the markers start again at %1 and must
// match the order of that chain. The colours end up as fixed text, so a change of colours needs a
// newly built sheet.
QString buildStyleSheet(const AppColors& c)
{
    QString s;
    // Text fields: filled, outlined with radius 8, primary outline when focused.
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { background: %1; color: %2;"
                        " border: 1px solid %3; border-radius: 8px; padding: 6px 8px;"
                        " selection-background-color: %4; }")
             .arg(css(c.inputFill), css(c.textPrimary), css(c.border()), css(c.primaryOverlay30()));
    // Keeps the 1 px width of the unfocused border, so the text does not shift when focus arrives.
    // Radius and padding still come from the rule above.
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus"
                        " { border: 1px solid %1; }")
             .arg(css(c.primary));
    // Scrollbars: 10 px, thumb radius 5.
    s +=
        QStringLiteral("QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
                       "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"
                       "QScrollBar::handle { background: %1; border-radius: 5px; min-height: 20px;"
                       " min-width: 20px; }"
                       "QScrollBar::handle:hover { background: %2; }"
                       "QScrollBar::handle:pressed { background: %3; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(css(c.surfaceLight), css(c.textMuted), css(c.primaryDark));
    // Sliders: 2 px track, small primaryLight thumb.
    s += QStringLiteral("QSlider::groove:horizontal { height: 2px; background: %1; }"
                        "QSlider::sub-page:horizontal { background: %2; }"
                        "QSlider::handle:horizontal { background: %3; width: 6px; height: 6px;"
                        " margin: -2px 0; border-radius: 3px; }")
             .arg(css(c.surfaceLight), css(c.primary), css(c.primaryLight));
    s += QStringLiteral("QScrollArea { background: transparent; border: none; }");
    // Tooltips follow the widget's style sheet, not the tooltip palette: without a rule of their
    // own they are drawn as the platform's light box in either theme.
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3;"
                        " padding: 4px 6px; }")
             .arg(css(c.surfaceLight), css(c.textPrimary), css(c.border()));
    // Style sheets stop palette inheritance: give plain labels the theme's text colour here.
    s += QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(c.textPrimary));
    return s;
}

} // namespace

// Builds a new theme on each call, style sheet included, so keep the result rather than calling
// this repeatedly.
AppThemeData AppTheme::darkTheme()
{
    return buildTheme(AppColors::dark(), Brightness::dark);
}
AppThemeData AppTheme::lightTheme()
{
    return buildTheme(AppColors::light(), Brightness::light);
}
// Any value other than dark gives the light theme.
AppThemeData AppTheme::forBrightness(Brightness b)
{
    return b == Brightness::dark ? darkTheme() : lightTheme();
}

// The brightness must fit the colours: it is stored in the theme and decides the text colour on
// primary, and nothing here derives it from `c`.
AppThemeData AppTheme::buildTheme(const AppColors& c, Brightness brightness)
{
    // The family lookup skips loading when a font of that name is already installed, so the
    // bundled files are registered explicitly first.
    AppFonts::load();
    AppThemeData t;
    t.brightness = brightness;
    t.colors = c;

    // Text on a primary-coloured ground, such as selected text: the background colour in the dark
    // theme, white in the light one.
    const QColor onPrimary = brightness == Brightness::dark ? c.background : QColor(Qt::white);
    QPalette p;
    // Active and inactive get the same colours, so a window looks the same when it loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.textPrimary);
        p.setColor(group, QPalette::Base, c.inputFill);
        p.setColor(group, QPalette::AlternateBase, c.surface);
        p.setColor(group, QPalette::Text, c.textPrimary);
        p.setColor(group, QPalette::PlaceholderText, c.textMuted);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.textPrimary);
        p.setColor(group, QPalette::BrightText, c.error);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::ToolTipBase, c.surfaceLight);
        p.setColor(group, QPalette::ToolTipText, c.textPrimary);
        p.setColor(group, QPalette::Link, c.urlLink);
        p.setColor(group, QPalette::Light, c.surfaceLighter);
        p.setColor(group, QPalette::Midlight, c.surfaceLight);
        p.setColor(group, QPalette::Mid, c.surfaceLight);
        p.setColor(group, QPalette::Dark, c.background);
        p.setColor(group, QPalette::Shadow, c.shadowDark);
    }
    // Must follow the loop, which has just given the disabled group the normal text colour.
    p.setColor(QPalette::Disabled, QPalette::Text, c.textMuted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.textMuted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.textMuted);
    t.palette = p;

    t.font = AppFonts::font(AppFonts::body(), 14);
    t.styleSheet = buildStyleSheet(c);
    return t;
}

// Can be called again at each theme change: the style is installed once, while the tooltip colours
// are set every time.
void AppTheme::applyToApplication(const AppThemeData& theme)
{
    AppFonts::load();
    if (!dynamic_cast<AppStyle*>(QApplication::style())) {
        // QApplication takes ownership. Setting a style restyles every widget, which the test
        // above avoids on later calls.
        QApplication::setStyle(new AppStyle);
    }
    // Starts from the current tooltip palette, so roles other than these two keep their colours.
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, theme.colors.surfaceLight);
    tip.setColor(QPalette::ToolTipText, theme.colors.textPrimary);
    QToolTip::setPalette(tip);
    QToolTip::setFont(AppFonts::font(AppFonts::mono(), 12, 500));
    // The default of every widget that sets no font of its own, also outside a theme scope.
    if (QApplication::font() != theme.font) {
        // Skipped when nothing changed, because setting the font makes widgets update their fonts
        // and lay out again.
        QApplication::setFont(theme.font);
    }
}

} // namespace varnel
