#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_icon.h"
#include "core/widgets/themed_page.h"

#include <QAbstractButton>
#include <QPointer>

class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace varnel {

class AppTopBar;

/// The sections of the settings screen, in the order every list shows them.
enum class SettingsSection { general, importExport, sync, security, about };

inline constexpr SettingsSection kSettingsSections[] = {
    SettingsSection::general, SettingsSection::importExport, SettingsSection::sync,
    SettingsSection::security, SettingsSection::about};

QString settingsSectionLabel(SettingsSection section);
AppIcon settingsSectionIcon(SettingsSection section);

/// One entry of the wide layout's section list: icon and label, a primary tint when selected,
/// a fainter one under the pointer, the change animated over 120 ms.
class SettingsNavItem : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kTintMs = 120;

    SettingsNavItem(SettingsSection section, bool selected, QWidget* parent = nullptr);
    SettingsSection section() const { return m_section; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {220, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateTo(double tint);

    SettingsSection m_section;
    bool m_selected;
    double m_tint = 0; // 0 none, 0.5 hovered, 1 selected
    QVariantAnimation* m_animation;
};

/// The page of one section in the narrow layout.
class SettingsSectionPage : public ThemedPage
{
    Q_OBJECT
public:
    SettingsSectionPage(ProviderContainer& container, SettingsSection section,
                        QWidget* parent = nullptr);
    SettingsSection section() const { return m_section; }
    AppTopBar* topBar() const { return m_topBar; }

private:
    SettingsSection m_section;
    AppTopBar* m_topBar;
};

/// The one settings page: from 640 px wide a section list beside the selected section's panel,
/// narrower a list of the sections, each pushing its own page. The selected section survives
/// switches between the two.
class SettingsScreen : public ThemedPage
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 640;
    static constexpr int kNavWidth = 220;

    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    SettingsSection selectedSection() const { return m_selected; }
    /// Shows a section (the wide layout's click).
    void selectSection(SettingsSection section);
    AppTopBar* topBar() const { return m_topBar; }
    /// The panel of the wide layout, or null in the narrow one.
    QWidget* currentPanel() const { return m_panel; }
    /// The wide layout's item, or the narrow list's row, of a section.
    QAbstractButton* sectionButton(SettingsSection section) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(bool wide);

    ProviderContainer& m_container;
    AppTopBar* m_topBar;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_panel;
    bool m_wide = false;
    bool m_built = false;
    SettingsSection m_selected = SettingsSection::general;
};

/// The scrolling panel of a section.
QWidget* createSettingsPanel(ProviderContainer& container, SettingsSection section,
                             QWidget* parent = nullptr);

} // namespace varnel
