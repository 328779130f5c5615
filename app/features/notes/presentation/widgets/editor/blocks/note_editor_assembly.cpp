/*
 * Prepares what the editor view needs at a given zoom (block builders, text style, view key) and
 * draws the bullet and the to-do box. A builder map starts as a copy of a base map made once from
 * the library's builders; the block table's own builders are then made for the scale and put in.
 * The maps share the base builders, so nothing that depends on the zoom or the pictures may go
 * into them. The two markers take their size from the scale at construction and their colours from
 * the theme at each paint.
 */
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"

#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "editor/block_component/standard_block_components.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace varnel {

using scrivlet::BlockComponentBuilder;
using scrivlet::BlockComponentBuilderMap;
using scrivlet::BlockComponentConfiguration;
using scrivlet::BlockTypes;
using scrivlet::Node;

namespace {

QMargins vertical(int top, int bottom)
{
    return QMargins(0, top, 0, bottom);
}

// Wraps constant margins as a function of the node, the form in which the configuration takes
// padding and margin.
std::function<QMargins(const Node&)> fixed(QMargins margins)
{
    return [margins](const Node&) { return margins; };
}

bool isListType(const QString& type)
{
    // A paragraph directly inside one of these gets the smaller padding in baseMap.
    return type == BlockTypes::bulletedList || type == BlockTypes::numberedList ||
           type == BlockTypes::todoList;
}

// The note's own builders that follow the shared base, in the order the map has always listed
// them; any other row's own builder takes the library's slot, or follows these in table order.
// The order decides nothing: the editor looks builders up by type.
constexpr std::array<QLatin1String, 6> appendedOrder{BlockTypes::todoList, BlockTypes::bulletedList,
                                                     BlockTypes::heading,  NoteBlockTypes::code,
                                                     BlockTypes::table,    BlockTypes::tableCell};

bool isAppended(const QString& type)
{
    return std::find(appendedOrder.begin(), appendedOrder.end(), type) != appendedOrder.end();
}

bool hasOwnBuilder(const QString& type)
{
    // An unknown type and a row without a builder both count as no, which leaves the library's
    // view in place.
    const NoteBlockType* row = noteBlockType(type);
    return row && row->builder;
}

struct BaseMap {
    BlockComponentBuilderMap builders;
};

// The library's views of the types the note builds no view of, with the note's block padding;
// the paragraph's depends on where it stands.
const BaseMap& baseMap()
{
    // Runs once, on the first call. Copies of this map copy the shared pointers, not the builders,
    // so changing a builder's configuration later would change it in every editor.
    static const BaseMap base = [] {
        BaseMap result;
        for (auto& [type, builder] : scrivlet::standardBlockComponentBuilderMap()) {
            // Both tests are needed. A type with its own builder that is not in appendedOrder
            // keeps its library entry here, so that getBlockComponentBuilders can replace it in
            // its slot.
            if (hasOwnBuilder(type) && isAppended(type)) {
                continue;
            }
            // The arguments are padding, placeholder text and block-selection margin; nullopt
            // keeps the placeholder as it was.
            builder->configuration = builder->configuration.copyWith(
                fixed(vertical(4, 4)), std::nullopt, fixed(vertical(1, 1)));
            if (type == BlockTypes::paragraph) {
                // Copied out before the configuration is replaced: the new placeholder function
                // falls back on it, and reading it from the builder then would make the function
                // call itself.
                auto standardPlaceholder = builder->configuration.placeholderText;
                builder->configuration = builder->configuration.copyWith(
                    [](const Node& node) {
                        // Only the direct parent counts, and a node without a parent takes the
                        // wider padding.
                        const Node* parent = node.parent();
                        return parent && isListType(parent->type()) ? vertical(4, 4)
                                                                    : vertical(8, 8);
                    },
                    [standardPlaceholder](const Node& node) {
                        // A single space stands in for the hint, so an empty cell shows no hint
                        // text.
                        return NoteEditorAssembly::isInsideTableCell(node)
                                   ? QStringLiteral(" ")
                                   : standardPlaceholder(node);
                    });
            }
            result.builders.emplace_back(type, builder);
        }
        return result;
    }();
    return base;
}

QColor lightBlue()
{
    return QColor(0x03, 0xA9, 0xF4);
}

} // namespace

namespace NoteEditorAssembly {

double headingFontSize(int level)
{
    static constexpr std::array<double, 7> sizes{40, 36, 28, 20, 18, 16, 14};
    // The range is checked before the cast, since a negative level would become a huge index.
    return level >= 0 && level < int(sizes.size()) ? sizes[std::size_t(level)] : 18;
}

QString editorKey(double scale)
{
    std::array<char, 32> buffer{};
    // Given no precision, to_chars writes the shortest text that reads back as the same double, in
    // at most 24 characters. It adds no terminating zero, so the length is taken from `end`.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale);
    QString text = error == std::errc() ? QString::fromLatin1(buffer.data(), end - buffer.data())
                                        : QString::number(scale);
    // Scale 1 is written "1" and becomes "editor_1.0", while 1.25 stays as it is. Exponent forms,
    // infinity and NaN get no ".0".
    if (std::isfinite(scale) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return QStringLiteral("editor_") + text;
}

bool isInsideTableCell(const Node& node)
{
    for (const Node* p = node.parent(); p; p = p->parent()) {
        if (p->type() == BlockTypes::tableCell) {
            return true;
        }
    }
    return false;
}

void putBlockComponentBuilder(BlockComponentBuilderMap& map, const QString& type,
                              std::shared_ptr<BlockComponentBuilder> builder)
{
    // Replacing in place keeps one entry per type. It changes this map alone, so a base map it was
    // copied from still holds the old builder.
    for (auto& entry : map) {
        if (entry.first == type) {
            entry.second = std::move(builder);
            return;
        }
    }
    map.emplace_back(type, std::move(builder));
}

BlockComponentConfiguration paddedConfiguration(int top, int bottom)
{
    return BlockComponentConfiguration::standard().copyWith(fixed(vertical(top, bottom)),
                                                            std::nullopt, fixed(vertical(1, 1)));
}

BlockComponentBuilderMap getBlockComponentBuilders(scrivlet::EditorState& editorState, double scale,
                                                   std::shared_ptr<ImageRepository> images)
{
    // The application's code and image builders take no editor state: they reach it through
    // the block's context when they build.
    Q_UNUSED(editorState);
    // `images` is moved from here on; builders must take the pictures from the context.
    const NoteBlockBuildContext context{scale, std::move(images)};
    BlockComponentBuilderMap map = baseMap().builders;
    for (const QLatin1String type : appendedOrder) {
        if (hasOwnBuilder(type)) {
            // hasOwnBuilder has just found this row and its builder, so the pointer is not null.
            putBlockComponentBuilder(map, type, noteBlockType(type)->builder(context));
        }
    }
    // Picks up the rows with a builder that appendedOrder does not name, at present the image. A
    // new row with a builder works without being added to that list.
    for (const auto& row : noteBlockTypes()) {
        if (row.builder && !isAppended(row.type)) {
            putBlockComponentBuilder(map, row.type, row.builder(context));
        }
    }
    return map;
}

scrivlet::EditorStyle buildEditorStyle(double scale, double margin, const AppColors& colors)
{
    scrivlet::EditorStyle style;
    const int side = int(std::lround(margin));
    style.padding = QMargins(side, 0, side, 0);
    style.cursorColor = colors.primary;
    style.cursorWidth = 2;
    style.selectionColor = colors.editorSelection;
    style.backgroundColor = Qt::transparent;
    // Stays 1 because the font sizes below already include the scale; setting it here too would
    // zoom twice, making 16 at 1.5 come out as 36 instead of 24.
    style.textScaleFactor = 1;
    // Note links are decorated here once the pane's link decorator exists.
    auto& c = style.textStyleConfiguration;
    c.text.fontFamily = AppFonts::body();
    c.text.color = colors.textPrimary;
    c.text.fontSize = 16 * scale;
    c.text.height = 1.4;
    c.bold.fontWeight = 700;
    c.italic.italic = true;
    c.underline.underline = true;
    c.strikethrough.lineThrough = true;
    c.href.color = lightBlue();
    c.href.underline = true;
    c.code.fontFamily = AppFonts::mono();
    c.code.fontSize = 14 * scale;
    c.code.height = 1.4;
    c.code.backgroundColor = colors.surfaceLight;
    c.code.color = colors.primaryLight;
    c.autoComplete.color = QColor(Qt::gray);
    c.lineHeight = 1.5;
    c.leadingDistribution = scrivlet::TextStyleConfiguration::LeadingDistribution::even;
    c.applyHeightToFirstAscent = false;
    c.applyHeightToLastDescent = false;
    return style;
}

} // namespace NoteEditorAssembly

BulletedListIcon::BulletedListIcon(const Node& node, double scale, QWidget* parent)
    : QWidget(parent)
{
    // Symbol, size and font are fixed here, so an item that changes depth needs a new widget. At
    // depth 1 and scale 1 the size is 16 * 0.5 = 8.
    const int depth = level(node);
    m_symbol = symbol(depth);
    m_size = 16 * scale * textScale(depth);
    m_font = AppFonts::font(AppFonts::body(), m_size);
    // Presses on the bullet go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int BulletedListIcon::level(const Node& node)
{
    int depth = 0;
    // Ancestors of other types are passed over without ending the count: a bullet in a numbered
    // item in a bullet has depth 1.
    for (const Node* p = node.parent(); p; p = p->parent()) {
        if (p->type() == BlockTypes::bulletedList) {
            ++depth;
        }
    }
    return depth;
}

QString BulletedListIcon::symbol(int level)
{
    static const std::array<QString, 3> symbols{QStringLiteral("\u25CF"), QStringLiteral("\u25CB"),
                                                QStringLiteral("\u25A1")};
    // The three symbols repeat, so depth 3 shows the first again. The level must not be negative,
    // and level() never gives such a value.
    return symbols[std::size_t(level % 3)];
}

double BulletedListIcon::textScale(int level)
{
    return level % 3 == 1 ? 0.5 : 0.75;
}

QSize BulletedListIcon::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // The box is at least 26 by 22, so small bullets share one width; larger glyphs widen it.
    return QSize(std::max(26, int(std::ceil(metrics.horizontalAdvance(m_symbol)))),
                 std::max(22, int(std::ceil(metrics.height()))));
}

void BulletedListIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(AppColorsContext::colors(this).textPrimary);
    painter.drawText(rect(), Qt::AlignCenter, m_symbol);
}

// The node is held weakly, so the box does not keep a removed item alive. The node must already be
// owned by a shared pointer, or the box has nothing to read.
TodoCheckBox::TodoCheckBox(const Node& node, double scale, std::function<void()> toggle,
                           QWidget* parent)
    : QWidget(parent), m_node(node.weak_from_this()), m_scale(scale), m_toggle(std::move(toggle))
{
    setCursor(Qt::PointingHandCursor);
}

bool TodoCheckBox::isChecked() const
{
    // A node that is gone, a missing attribute and a value that is no boolean all count as
    // unchecked.
    const auto node = m_node.lock();
    const scrivlet::Json* value =
        node ? node->attributesRef().find(scrivlet::TodoListBlockKeys::checked) : nullptr;
    return value && value->is_boolean() && value->get<bool>();
}

QSize TodoCheckBox::sizeHint() const
{
    // Leaves 6 pixels on the right at any zoom and a scaled gap above the box: 22 by 19 at scale
    // 1, 30 by 29 at 1.5.
    return QSize(int(std::ceil(boxSide() + 6)), int(std::ceil(boxSide() + 3 * m_scale)));
}

void TodoCheckBox::paintEvent(QPaintEvent*)
{
    const auto& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 3 * m_scale, boxSide(), boxSide());
    const double radius = 3 * m_scale;
    QPainterPath path;
    if (isChecked()) {
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, colors.primary);
        AppIcons::check.paint(painter, box, boxSide(), colors.background);
    } else {
        // The pen is 1.5 wide and centred on the path, so moving the path in by half of that keeps
        // the outline within the box.
        path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        painter.setPen(QPen(colors.textMuted, 1.5));
        painter.drawPath(path);
    }
}

void TodoCheckBox::mousePressEvent(QMouseEvent* event)
{
    // The item toggles on the press, not the release. Other buttons, or a box without a callback,
    // get the default handling.
    if (event->button() == Qt::LeftButton && m_toggle) {
        event->accept();
        m_toggle();
        // A repaint is enough, as isChecked reads the node afresh each time.
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace varnel
