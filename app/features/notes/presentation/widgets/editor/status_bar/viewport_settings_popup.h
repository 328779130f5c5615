#pragma once

#include "core/providers/editor_settings.h"
#include "core/providers/provider_container.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_popup.h"

#include <QAbstractButton>
#include <QSlider>

namespace varnel {

/// A slider that moves in whole steps, drawn with a thin track and a round thumb.
class StepSlider : public QSlider
{
    Q_OBJECT
public:
    StepSlider(double minimum, double step, int steps, QWidget* parent = nullptr);
    double valueAt(int position) const { return m_minimum + m_step * position; }
    int positionOf(double value) const;
    /// The slider set to the step nearest `value`, without reporting a move.
    void showValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_minimum;
    double m_step;
};

/// An on/off switch drawn 30×18.
class SettingSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The zoom, margins and block indicator settings, changed on the spot: every step and every
/// toggle is one settings write. It shows `editorSettingsProvider` as it is at each change.
class ViewportSettingsPopup : public StatusPopupCard
{
    Q_OBJECT
public:
    explicit ViewportSettingsPopup(ProviderContainer& container, QWidget* parent = nullptr);

    /// The stored values, kept within the sliders' ranges.
    double zoomValue() const;
    double marginValue() const;
    bool showBlockIndicator() const;
    bool showHoverIndicator() const;

    StepSlider* zoomSlider() const { return m_zoom.slider; }
    StepSlider* marginSlider() const { return m_margin.slider; }
    QAbstractButton* zoomReset() const { return m_zoom.reset; }
    QAbstractButton* marginReset() const { return m_margin.reset; }
    QLabel* zoomLabel() const { return m_zoom.label; }
    QLabel* marginLabel() const { return m_margin.label; }
    /// The whole row of a switch (a tap on it toggles) and the switch itself.
    QAbstractButton* blockIndicatorRow() const { return m_blockRow; }
    QAbstractButton* hoverIndicatorRow() const { return m_hoverRow; }
    SettingSwitch* blockIndicatorSwitch() const { return m_blockSwitch; }
    SettingSwitch* hoverIndicatorSwitch() const { return m_hoverSwitch; }

    static constexpr int kWidth = 280;

private:
    struct Section {
        StepSlider* slider = nullptr;
        QAbstractButton* reset = nullptr;
        ThemedLabel* label = nullptr;
        double defaultValue = 0;
    };
    Section _sliderSection(const QString& title, double minimum, double maximum, int divisions,
                           double defaultValue, double value, const QString& name,
                           std::function<void(double)> change);
    QAbstractButton* _toggleRow(const QString& label, SettingSwitch*& toggle, bool value,
                                std::function<void(bool)> change);
    void refreshSection(Section& section, double value);
    void refreshToggles();
    /// Shows the stored values on every slider, label and switch.
    void refresh();

    ProviderContainer& m_container;
    ProviderSubscription m_settings;
    Section m_zoom;
    Section m_margin;
    QAbstractButton* m_blockRow = nullptr;
    QAbstractButton* m_hoverRow = nullptr;
    SettingSwitch* m_blockSwitch = nullptr;
    SettingSwitch* m_hoverSwitch = nullptr;
};

/// Opens the popup with its right edge on `button`'s right edge (at least 3 from the window's)
/// and its bottom 3 above `statusBar`.
ViewportSettingsPopup* showViewportSettingsPopup(ProviderContainer& container, QWidget* button,
                                                 QWidget* statusBar);

} // namespace varnel
