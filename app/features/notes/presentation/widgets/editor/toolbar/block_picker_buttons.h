#pragma once

#include "core/theme/app_icon.h"
#include "core/widgets/context_menu/menu_entries.h"

#include "scrivlet/core/selection.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace scrivlet {
class EditorState;
}

namespace varnel {

class ContextMenuPanel;

/// A ready-made row of the style and alignment menus: a marker when current, the icon and the
/// label; a tap closes the menu with `value`.
class StyleMenuItem : public QWidget
{
    Q_OBJECT
public:
    StyleMenuItem(QString label, QString value, AppIcon icon, bool isCurrent,
                  ContextMenuPanel* menu);

    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] const QString& value() const { return m_value; }
    [[nodiscard]] bool isCurrent() const { return m_isCurrent; }
    [[nodiscard]] static MenuItemBuilder builder(QString label, QString value, AppIcon icon,
                                                 bool isCurrent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QString m_value;
    AppIcon m_icon;
    bool m_isCurrent;
    ContextMenuPanel* m_menu;
};

/// The bordered drop-down of the toolbar's two pickers; while its menu is open it follows the
/// selection the menu was opened on.
class BlockPickerButton : public QWidget
{
    Q_OBJECT
public:
    explicit BlockPickerButton(scrivlet::EditorState& editorState, QWidget* parent = nullptr);

    /// Updates the label or icon from the selection.
    void refresh();
    QCoro::Task<void> _showMenu();

    QSize sizeHint() const override;

protected:
    struct Entry {
        QString label;
        QString value;
        AppIcon icon;
    };
    [[nodiscard]] const std::optional<scrivlet::Selection>& effectiveSelection() const;
    [[nodiscard]] virtual const std::vector<Entry>& entries() const = 0;
    [[nodiscard]] virtual QString currentValue() const = 0;
    /// Applies a chosen value; waited for before the selection is restored.
    virtual QCoro::Task<void> apply(QString value) = 0;
    /// What the box shows before its arrow.
    virtual void paintContent(QPainter& painter, const QRectF& area) const = 0;
    [[nodiscard]] virtual qreal contentWidth() const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    scrivlet::EditorState& m_editorState;
    std::optional<scrivlet::Selection> _savedSelection;

private:
    /// What the box last showed; none before the first refresh.
    std::optional<QString> m_shownValue;
};

/// Shows the type of the block where the selection starts; offers paragraph and headings 1–3
/// for every selected block with text.
class StylePickerButton : public BlockPickerButton
{
    Q_OBJECT
public:
    explicit StylePickerButton(scrivlet::EditorState& editorState, QWidget* parent = nullptr);

    [[nodiscard]] QString _currentBlockTypeLabel() const;
    [[nodiscard]] QString _currentBlockTypeKey() const;
    QCoro::Task<void> _applyStyle(QString value);

protected:
    const std::vector<Entry>& entries() const override;
    QString currentValue() const override { return _currentBlockTypeKey(); }
    QCoro::Task<void> apply(QString value) override;
    void paintContent(QPainter& painter, const QRectF& area) const override;
    qreal contentWidth() const override;
};

/// Shows and sets the "align" attribute of the selected blocks.
class AlignmentPickerButton : public BlockPickerButton
{
    Q_OBJECT
public:
    explicit AlignmentPickerButton(scrivlet::EditorState& editorState, QWidget* parent = nullptr);

    [[nodiscard]] QString _currentAlign() const;
    void _applyAlign(const QString& value);

protected:
    const std::vector<Entry>& entries() const override;
    QString currentValue() const override { return _currentAlign(); }
    QCoro::Task<void> apply(QString value) override;
    void paintContent(QPainter& painter, const QRectF& area) const override;
    qreal contentWidth() const override { return 16; }
};

} // namespace varnel
