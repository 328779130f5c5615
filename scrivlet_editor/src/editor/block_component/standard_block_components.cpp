#include "editor/block_component/standard_block_components.h"

#include "editor/block_component/bulleted_list_block_component.h"
#include "editor/block_component/divider_block_component.h"
#include "editor/block_component/heading_block_component.h"
#include "editor/block_component/numbered_list_block_component.h"
#include "editor/block_component/paragraph_block_component.h"
#include "editor/block_component/quote_block_component.h"
#include "editor/block_component/todo_list_block_component.h"
#include "editor/editor_component/page_block_component.h"
#include "l10n/scrivlet_editor_localizations.h"

namespace scrivlet {

namespace {

BlockComponentConfiguration withPlaceholder(std::function<QString(const Node&)> placeholder)
{
    return BlockComponentConfiguration::standard().copyWith(std::nullopt, std::move(placeholder));
}

BlockComponentConfiguration withFixedPlaceholder(QString text)
{
    return withPlaceholder([text](const Node&) { return text; });
}

} // namespace

BlockComponentBuilderMap standardBlockComponentBuilderMap()
{
    const auto& l10n = ScrivletEditorL10n::current();
    BlockComponentBuilderMap map;
    map.emplace_back(QStringLiteral("page"), std::make_shared<PageBlockComponentBuilder>());
    map.emplace_back(QStringLiteral("paragraph"),
                     std::make_shared<ParagraphBlockComponentBuilder>(
                         withFixedPlaceholder(l10n.slashPlaceHolder())));
    map.emplace_back(
        QStringLiteral("heading"),
        std::make_shared<HeadingBlockComponentBuilder>(withPlaceholder([](const Node& node) {
            // A heading without "level" is level 1.
            const Json* level = node.attributesRef().find("level");
            const qint64 value = level && level->is_number_integer() ? level->get<qint64>() : 1;
            return QStringLiteral("Heading ") + QString::number(value);
        })));
    map.emplace_back(QStringLiteral("quote"), std::make_shared<QuoteBlockComponentBuilder>(
                                                  withFixedPlaceholder(l10n.quote())));
    map.emplace_back(QStringLiteral("bulleted_list"),
                     std::make_shared<BulletedListBlockComponentBuilder>(
                         withFixedPlaceholder(l10n.listItemPlaceholder())));
    map.emplace_back(QStringLiteral("numbered_list"),
                     std::make_shared<NumberedListBlockComponentBuilder>(
                         withFixedPlaceholder(l10n.listItemPlaceholder())));
    map.emplace_back(QStringLiteral("todo_list"),
                     std::make_shared<TodoListBlockComponentBuilder>(
                         withFixedPlaceholder(l10n.toDoPlaceholder()), TodoIconBuilder{},
                         std::vector<Qt::Key>{Qt::Key_Shift}));
    map.emplace_back(QStringLiteral("divider"),
                     std::make_shared<DividerBlockComponentBuilder>(
                         BlockComponentConfiguration::standard().copyWith(
                             [](const Node&) { return QMargins(0, 8, 0, 8); }),
                         QColor(Qt::gray), 10));
    return map;
}

} // namespace scrivlet
