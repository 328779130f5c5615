#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace scrivlet {

// An icon from the editor's own SVG bundle, stretched to its box (20 by 20 unless given) and,
// with a colour, tinted by it (source-in).
class EditorSvg : public QWidget
{
    Q_OBJECT

public:
    explicit EditorSvg(const QString& name, std::optional<int> width = std::nullopt,
                       std::optional<int> height = std::nullopt,
                       std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return m_size; }
    // The picture as drawn, for painters that place icons themselves.
    [[nodiscard]] QPixmap pixmap(qreal devicePixelRatio = 1.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QSize m_size;
    std::optional<QColor> m_color;
};

} // namespace scrivlet
