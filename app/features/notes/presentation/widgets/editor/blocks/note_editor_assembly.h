#pragma once

#include "core/theme/app_colors.h"
#include "render/editor_style.h"
#include "service/block_component_renderer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {
class EditorState;
class Node;
} // namespace scrivlet

namespace varnel {

class ImageRepository;

/// What the note editor pane hands its editor view, scaled by one zoom number (the font zoom of
/// the editor settings over 100): block builders, style and the view's key (the shortcut lists come
/// from note_editor_shortcut_lists.h).
namespace NoteEditorAssembly {

/// Puts `builder` under `type` where that type stands in the map, or appends it.
void putBlockComponentBuilder(scrivlet::BlockComponentBuilderMap& map, const QString& type,
                              std::shared_ptr<scrivlet::BlockComponentBuilder> builder);

/// The editor's default configuration with `top` and `bottom` padding and a block-selection
/// margin of 1.
[[nodiscard]] scrivlet::BlockComponentConfiguration paddedConfiguration(int top, int bottom);

/// The builder map for a zoom scale: a new map each call. The library's views of the types the
/// block table (note_block_types.h) gives no builder ("page", "paragraph", "numbered_list",
/// "quote", "divider") come from one base map kept for the whole run; the table's builders are
/// made for the call (the image builder reads vault pictures from `images`, which may be null).
[[nodiscard]] scrivlet::BlockComponentBuilderMap
getBlockComponentBuilders(scrivlet::EditorState& editorState, double scale,
                          std::shared_ptr<ImageRepository> images);

/// Text styles, caret and selection colours, and the horizontal margin as padding.
[[nodiscard]] scrivlet::EditorStyle buildEditorStyle(double scale, double margin,
                                                     const AppColors& colors);

/// Heading font size at zoom 1 by level: 0 → 40, 1 → 36, … 6 → 14, any other level 18.
[[nodiscard]] double headingFontSize(int level);

/// "editor_" and the scale as the shortest decimal that reads back the same, with ".0" added
/// when it has no point: a new scale gives a new editor view.
[[nodiscard]] QString editorKey(double scale);

/// Whether an ancestor of the node (not the node) is a table cell.
[[nodiscard]] bool isInsideTableCell(const scrivlet::Node& node);

} // namespace NoteEditorAssembly

/// The bullet of a "bulleted_list" item: "●", "○", "□" by its depth among bulleted items, at
/// 0.75, 0.5 and 0.75 of the text size, centred in the marker box.
class BulletedListIcon : public QWidget
{
    Q_OBJECT
public:
    BulletedListIcon(const scrivlet::Node& node, double scale, QWidget* parent = nullptr);

    /// Ancestors of type "bulleted_list".
    [[nodiscard]] static int level(const scrivlet::Node& node);
    [[nodiscard]] static QString symbol(int level);
    [[nodiscard]] static double textScale(int level);

    QString symbol() const { return m_symbol; }
    /// The bullet's size before rounding to whole pixels.
    double fontSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    QFont m_font;
};

/// The to-do box: a square of 16 × scale, filled in the primary colour with a check mark when
/// the item is checked, else outlined in the muted text colour; a tap toggles the item.
class TodoCheckBox : public QWidget
{
    Q_OBJECT
public:
    TodoCheckBox(const scrivlet::Node& node, double scale, std::function<void()> toggle,
                 QWidget* parent = nullptr);

    bool isChecked() const;
    double boxSide() const { return 16 * m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<const scrivlet::Node> m_node;
    double m_scale;
    std::function<void()> m_toggle;
};

} // namespace varnel
