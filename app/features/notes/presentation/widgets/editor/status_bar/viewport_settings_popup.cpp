/*
 * Shows zoom, margin and block indicator settings in a popup and writes changes back at once. A
 * user's action calls the `change` callback of its control, which goes through
 * `EditorSettingsNotifier`. The popup also listens to `editorSettingsProvider`, and `refresh` then
 * copies the stored values into the controls without setting off those callbacks, so the two
 * directions do not feed each other. The sliders work in whole steps, while the settings hold
 * fractional values.
 */
#include "features/notes/presentation/widgets/editor/status_bar/viewport_settings_popup.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/themed_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {

namespace {

// Both defaults are percentages and must lie within the ranges given to the sliders, 75 to 150 and
// 1 to 20, or Reset would show a clamped position.
constexpr double kZoomDefault = 100;
constexpr double kMarginDefault = 5;

/// "Reset": a text button in the primary colour.
class TextLink : public QAbstractButton
{
public:
    TextLink(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(AppFonts::body(), 12, 500));
    }
    // The width is exactly that of the text, so the link takes no padding in the header row.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()), 18}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(AppColorsContext::colors(this).primary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

/// A row that is one tap target; its children draw it.
class TapRow : public QAbstractButton
{
public:
    explicit TapRow(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // `QAbstractButton` leaves `paintEvent` pure virtual, so an empty body is needed for a button
    // that draws nothing itself.
    void paintEvent(QPaintEvent*) override {}
};

class RuleLine : public QWidget
{
public:
    explicit RuleLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).surfaceLight);
    }
};

/// Halves away from zero, as the value labels round.
long roundedWhole(double value)
{
    return std::lround(value);
}

} // namespace

// ---- slider and switch ----

StepSlider::StepSlider(double minimum, double step, int steps, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_step(step)
{
    // `QSlider` counts in whole numbers, so it holds a step index from 0 to `steps`. `m_minimum`
    // is the lowest setting value, while `minimum()` is the lowest index, 0.
    setRange(0, steps);
    setPageStep(1);
    setSingleStep(1);
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
}

int StepSlider::positionOf(double value) const
{
    // Picks the nearest step and holds it in range. For zoom, with minimum 75 and step 5, a value
    // of 112 gives 7.4 and so index 7, and 60 gives -3 and so index 0.
    return std::clamp(int(std::lround((value - m_minimum) / m_step)), minimum(), maximum());
}

void StepSlider::showValue(double value)
{
    // Without the blocker, `valueChanged` would write the rounded step back over the stored value:
    // a zoom of 112 would turn into 110 just by being shown. The slider still repaints, as that
    // does not depend on the signal.
    const QSignalBlocker blocker(this);
    setValue(positionOf(value));
}

void StepSlider::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 12 equals the radius of the pressed halo, so the halo is not cut off at either
    // end of the track.
    const double left = 12;
    const double right = width() - 12;
    const double y = height() / 2.0;
    // The check avoids dividing by zero when the slider has no steps. A zoom of 100 is index 5 of
    // 15, so the thumb stands a third of the way along.
    const double share =
        maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    const double x = left + (right - left) * share;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceLight);
    painter.drawRoundedRect(QRectF(left, y - 1.5, right - left, 3), 1.5, 1.5);
    painter.setBrush(colors.primary);
    painter.drawRoundedRect(QRectF(left, y - 1.5, x - left, 3), 1.5, 1.5);
    // The halo is drawn before the thumb so that the thumb lies on top of it.
    if (isSliderDown()) {
        painter.setBrush(AppColors::withOpacity(colors.primary, 0.15));
        painter.drawEllipse(QPointF(x, y), 12, 12);
    }
    painter.setBrush(colors.primary);
    painter.drawEllipse(QPointF(x, y), 6, 6);
}

SettingSwitch::SettingSwitch(QWidget* parent) : QAbstractButton(parent)
{
    // A checkable button flips its state before it emits `clicked`, so handlers receive the new
    // value.
    setCheckable(true);
    setFixedSize(30, 18);
    setCursor(Qt::PointingHandCursor);
}

void SettingSwitch::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? AppColors::withOpacity(colors.primary, 0.4) : colors.surfaceLight);
    painter.drawRoundedRect(QRectF(2, 4, 26, 10), 5, 5);
    painter.setBrush(on ? colors.primary : colors.textMuted);
    // With a radius of 7, the knob covers x = 2 to 16 when off and 14 to 28 when on, flush with
    // the ends of the track.
    painter.drawEllipse(QPointF(on ? 21 : 9, 9), 7, 7);
}

// ---- the popup ----

ViewportSettingsPopup::ViewportSettingsPopup(ProviderContainer& container, QWidget* parent)
    : StatusPopupCard(kWidth, QMargins(14, 10, 14, 10), parent), m_container(container)
{
    // The helpers append to `column()`, so the order of the calls below is the order on screen.
    setObjectName(QStringLiteral("viewportSettingsPopup"));
    auto* layout = column();
    m_zoom = _sliderSection(
        QStringLiteral("Zoom"), 75, 150, 15, kZoomDefault, zoomValue(), QStringLiteral("zoom"),
        [this](double value) { EditorSettingsNotifier(m_container).setFontZoom(value); });
    layout->addSpacing(8);
    layout->addWidget(new RuleLine(this));
    layout->addSpacing(8);
    m_margin = _sliderSection(QStringLiteral("Margins"), 1, 20, 19, kMarginDefault, marginValue(),
                              QStringLiteral("margins"), [this](double value) {
                                  EditorSettingsNotifier(m_container).setMarginPercent(value);
                              });
    layout->addSpacing(8);
    layout->addWidget(new RuleLine(this));
    layout->addSpacing(8);
    layout->addWidget(new ThemedLabel(QStringLiteral("Block Visuals"), 12, 600,
                                      ColorRoles::textSecondary(), this));
    layout->addSpacing(6);
    // `m_blockSwitch` is passed by reference and is set by the call.
    m_blockRow = _toggleRow(
        QStringLiteral("Active block indicator"), m_blockSwitch, showBlockIndicator(),
        [this](bool show) { EditorSettingsNotifier(m_container).setShowBlockIndicator(show); });
    layout->addSpacing(4);
    m_hoverRow = _toggleRow(
        QStringLiteral("Hovered block indicator"), m_hoverSwitch, showHoverIndicator(),
        [this](bool show) { EditorSettingsNotifier(m_container).setShowHoverIndicator(show); });
    // The rows are created with muted labels; this gives the labels of switched-on rows their
    // stronger colour.
    refreshToggles();
    // Listening starts last because `refresh` uses the sliders, labels and switches built above.
    m_settings = listen(m_container, editorSettingsProvider, this, [this] { refresh(); });
}

double ViewportSettingsPopup::zoomValue() const
{
    // A stored zoom outside the slider's range is shown as the nearest end, for example 200 as
    // 150. Reading it this way leaves the setting itself as it is.
    return std::clamp(m_container.read(editorSettingsProvider).fontZoom, 75.0, 150.0);
}

double ViewportSettingsPopup::marginValue() const
{
    return std::clamp(m_container.read(editorSettingsProvider).marginPercent, 1.0, 20.0);
}

bool ViewportSettingsPopup::showBlockIndicator() const
{
    return m_container.read(editorSettingsProvider).showBlockIndicator;
}

bool ViewportSettingsPopup::showHoverIndicator() const
{
    return m_container.read(editorSettingsProvider).showHoverIndicator;
}

// Also runs after changes made in this popup. `showValue` blocks the slider's signals, and
// `setChecked` emits `toggled` but not `clicked`, which the switches are connected to, so nothing
// is written back from here.
void ViewportSettingsPopup::refresh()
{
    m_zoom.slider->showValue(zoomValue());
    refreshSection(m_zoom, zoomValue());
    m_margin.slider->showValue(marginValue());
    refreshSection(m_margin, marginValue());
    m_blockSwitch->setChecked(showBlockIndicator());
    m_hoverSwitch->setChecked(showHoverIndicator());
    refreshToggles();
}

ViewportSettingsPopup::Section
ViewportSettingsPopup::_sliderSection(const QString& title, double minimum, double maximum,
                                      int divisions, double defaultValue, double value,
                                      const QString& name, std::function<void(double)> change)
{
    Section section;
    section.defaultValue = defaultValue;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ThemedLabel(title, 12, 600, ColorRoles::textSecondary(), header));
    row->addStretch(1);
    auto* reset = new TextLink(QStringLiteral("Reset"), header);
    reset->setObjectName(name + QStringLiteral("Reset"));
    row->addWidget(reset);
    row->addSpacing(6);
    auto* label = new ThemedLabel(QString(), 12, 400, ColorRoles::textMuted(), header);
    label->setObjectName(name + QStringLiteral("Value"));
    // The fixed width keeps Reset from moving as the text goes from 95% to 105%.
    label->setFixedWidth(38);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    column()->addWidget(header);
    // The step follows from the range: (150 - 75) / 15 = 5 for zoom and (20 - 1) / 19 = 1 for
    // margins.
    auto* slider = new StepSlider(minimum, (maximum - minimum) / divisions, divisions, this);
    slider->setObjectName(name + QStringLiteral("Slider"));
    slider->showValue(value);
    column()->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this,
            [slider, change](int position) { change(slider->valueAt(position)); });
    connect(reset, &QAbstractButton::clicked, this, [slider, change, defaultValue] {
        // `showValue` emits nothing, so the setting is written explicitly. That also covers a
        // value between steps: a zoom of 102 already stands at the index of 100, and the slider
        // alone would report no change.
        slider->showValue(defaultValue);
        change(defaultValue);
    });
    section.slider = slider;
    section.reset = reset;
    section.label = label;
    refreshSection(section, value);
    return section;
}

void ViewportSettingsPopup::refreshSection(Section& section, double value)
{
    section.label->setText(QString::number(roundedWhole(value)) + QLatin1Char('%'));
    // Both sides are rounded as in the label, so Reset is hidden whenever the label reads as the
    // default: 100.3 shows 100% and offers no reset.
    section.reset->setVisible(roundedWhole(value) != roundedWhole(section.defaultValue));
}

// Builds a row in which the text and the switch are both tap targets. `toggle` receives the new
// switch, which the row owns as its parent.
QAbstractButton* ViewportSettingsPopup::_toggleRow(const QString& label, SettingSwitch*& toggle,
                                                   bool value, std::function<void(bool)> change)
{
    auto* row = new TapRow(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toggle = new SettingSwitch(row);
    toggle->setChecked(value);
    layout->addWidget(toggle);
    layout->addSpacing(8);
    auto* text = new ThemedLabel(label, 12, 400, ColorRoles::textMuted(), row);
    text->setObjectName(QStringLiteral("toggleLabel"));
    layout->addWidget(text, 1);
    column()->addWidget(row);
    SettingSwitch* control = toggle;
    connect(row, &QAbstractButton::clicked, this, [control, change] {
        // The row's tap negates the current value, as the switch's own tap does.
        const bool next = !control->isChecked();
        // `setChecked` does not emit `clicked`, so the handler below stays quiet and `change` runs
        // once per tap.
        control->setChecked(next);
        change(next);
    });
    // A click on the switch is handled by the switch and does not reach the row, so it needs its
    // own connection.
    connect(control, &QAbstractButton::clicked, this, [change](bool checked) { change(checked); });
    return row;
}

void ViewportSettingsPopup::refreshToggles()
{
    for (auto [row, on] : {std::pair{m_blockRow, showBlockIndicator()},
                           std::pair{m_hoverRow, showHoverIndicator()}}) {
        // A row that has not been created is skipped.
        if (!row) {
            continue;
        }
        if (auto* label = row->findChild<ThemedLabel*>(QStringLiteral("toggleLabel"))) {
            label->setColorRole(on ? ColorRoles::textSecondary() : ColorRoles::textMuted());
        }
    }
}

// Opens the popup with its right edge in line with the button's and its bottom 3 px above the bar.
// Both rectangles are measured once, on opening, in window coordinates.
ViewportSettingsPopup* showViewportSettingsPopup(ProviderContainer& container, QWidget* button,
                                                 QWidget* statusBar)
{
    const QRect anchor = rectInWindow(button);
    const int barTop = rectInWindow(statusBar).top();
    auto* popup = new ViewportSettingsPopup(container);
    showStatusPopup(statusBar, popup, [anchor, barTop](const QSize& window, const QSize& size) {
        // Keeps at least 3 px free at the right. The inner `max` keeps the upper bound from
        // falling below the lower one, which `std::clamp` requires.
        const int right = std::clamp(window.width() - anchor.left() - anchor.width(), 3,
                                     std::max(3, window.width()));
        const int bottom = window.height() - barTop + 3;
        // In a 1000 x 700 window with the button at x = 900, 24 wide, and the bar's top at 668,
        // `right` is 76 and `bottom` is 35. A 240 x 200 card then lands at (684, 465), ending at x
        // = 924 and y = 665.
        return QRect(window.width() - right - size.width(),
                     window.height() - bottom - size.height(), size.width(), size.height());
    });
    return popup;
}

} // namespace varnel
