#include "editor/block_component/table/table_color_menu.h"

#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/overlay_host.h"

#include <QPainter>
#include <QPointer>

namespace scrivlet {

namespace {

// A square swatch with a check mark on the current colour.
class Swatch : public QWidget
{
public:
    Swatch(QColor color, bool selected) : m_color(color), m_selected(selected)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 0, 40));
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (m_selected) {
            painter.setPen(QPen(palette().color(QPalette::Text), 2));
            painter.drawPolyline(QPolygonF{{5, 10}, {9, 14}, {15, 6}});
        }
    }

private:
    QColor m_color;
    bool m_selected;
};

struct Option {
    const char* digits;
    QString (ScrivletEditorLocalizations::*name)() const;
};

} // namespace

FullScreenOverlayEntry showTableColorMenu(QWidget* anchor, const OverlayPosition& position,
                                          const std::optional<QString>& current,
                                          std::function<void(const QString&)> onSubmit)
{
    using L = ScrivletEditorLocalizations;
    static const Option options[] = {
        {"4c9e9e9e", &L::backgroundColorGray},   {"4c795548", &L::backgroundColorBrown},
        {"4cffeb3b", &L::backgroundColorYellow}, {"4c4caf50", &L::backgroundColorGreen},
        {"4c2196f3", &L::backgroundColorBlue},   {"4c9c27b0", &L::backgroundColorPurple},
        {"4ce91e63", &L::backgroundColorPink},   {"4cf44336", &L::backgroundColorRed},
    };
    auto panelRef = std::make_shared<QPointer<QWidget>>();
    QPointer<QWidget> context(anchor->window());
    FullScreenOverlayEntry entry(position, [=]() -> QWidget* {
        const auto& l10n = ScrivletEditorL10n::current();
        QList<QWidget*> rows;
        rows << new EditorOverlayTitle(l10n.highlightColor());
        for (const auto& option : options) {
            const QString text = QStringLiteral("0x") + QLatin1String(option.digits);
            auto* row = new OverlayButton(
                new Swatch(QColor::fromRgba(text.mid(2).toUInt(nullptr, 16)), current == text),
                (l10n.*option.name)(), buildOverlayButtonStyle(context));
            row->setFixedHeight(36);
            QObject::connect(row, &QAbstractButton::clicked, row, [=] {
                onSubmit(text);
                if (QWidget* panel = panelRef->data()) {
                    if (OverlayHost* host = OverlayHost::find(panel))
                        host->remove(panel);
                }
            });
            rows << row;
        }
        QWidget* panel = basicOverlay(context, rows, 340, 220);
        *panelRef = panel;
        return panel;
    });
    entry.build(anchor);
    return entry;
}

} // namespace scrivlet
