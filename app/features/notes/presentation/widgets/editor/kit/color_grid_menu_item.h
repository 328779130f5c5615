#pragma once

#include "core/widgets/context_menu/menu_entries.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace varnel {

/// The colour grid, a ready-made entry of the application's popup menu: the no-colour entry and
/// the editor's eight base colours as 32 px circles in a 128 px box, three rows of three. The
/// grid never closes the menu itself; `onColorSelected` decides what to apply and closes it.
class ColorGridMenuItem : public QWidget
{
    Q_OBJECT
public:
    using OnColorSelected = std::function<void(const std::optional<QColor>&)>;

    /// `menu`, when given, is the panel the grid sits in: once the panel takes the keyboard
    /// focus, the current entry takes it over.
    ColorGridMenuItem(OnColorSelected onColorSelected, std::optional<QColor> currentColor,
                      bool isTextColor, QWidget* menu = nullptr, QWidget* parent = nullptr);

    /// The builder to hand to `showContextMenu` as its one item.
    [[nodiscard]] static MenuItemBuilder
    builder(OnColorSelected onColorSelected, std::optional<QColor> currentColor, bool isTextColor);

    /// None, then the base colours at full opacity (text) or at exactly 0.75 (highlight).
    [[nodiscard]] const std::vector<std::optional<QColor>>& colors() const { return m_colors; }
    [[nodiscard]] const std::optional<QColor>& currentColor() const { return m_currentColor; }
    [[nodiscard]] const std::optional<QColor>& highlightedColor() const
    {
        return m_highlightedColor;
    }
    /// The view of entry `index` (0 is the no-colour entry).
    [[nodiscard]] QWidget* entry(int index) const;

    void setHighlightedColor(const std::optional<QColor>& color);
    void select(const std::optional<QColor>& color);

    QSize sizeHint() const override { return {128, 128}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnColorSelected m_onColorSelected;
    std::optional<QColor> m_currentColor;
    std::vector<std::optional<QColor>> m_colors;
    std::optional<QColor> m_highlightedColor;
    std::vector<QWidget*> m_entries;
    QPointer<QWidget> m_menu;
};

} // namespace varnel
