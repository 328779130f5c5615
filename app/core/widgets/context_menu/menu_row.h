#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace varnel {

class ContextMenuPanel;
struct AppColors;

/// Base of the rows the menu builds from its entries.
class MenuRow : public QWidget
{
    Q_OBJECT
public:
    explicit MenuRow(ContextMenuPanel* menu, QWidget* parent = nullptr);

    ContextMenuPanel* menu() const { return m_menu; }
    /// Runs once after the row was first shown.
    virtual void afterFirstFrame() {}
    /// The row leaves the menu (level change, filter, close). Called at most once.
    virtual void discard() {}
    /// The label the rows are found by (tests, going back to a submenu row).
    virtual QString label() const { return {}; }
    /// Whether the row draws its label cut with an ellipsis at its present width.
    virtual bool labelCut() const { return false; }

protected:
    const AppColors& colors() const;

private:
    ContextMenuPanel* m_menu; // the panel owns its rows
};

/// The key press of a menu control: a key that presses it (an activation key or `alsoKey`, never
/// a held key's repeat) runs `activate` and is accepted; any other key is ignored, so that it
/// reaches the menu.
void activateOnKey(QKeyEvent* event, const std::function<void()>& activate,
                   std::optional<int> alsoKey = std::nullopt);

/// The whole pixels `text` needs in `font` without being cut (fractional advances rounded up,
/// where QFontMetrics::horizontalAdvance may round down and so elide the last letters).
int textWidth(const QFont& font, const QString& text);

/// Whether `text` in `font` is cut when drawn in `width` pixels.
bool isCut(const QFont& font, const QString& text, int width);

/// Draws `text` on one line in `rect`, cut with an ellipsis, vertically centred.
void drawElidedLine(QPainter& painter, const QRect& rect, const QFont& font, const QColor& color,
                    const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace varnel
