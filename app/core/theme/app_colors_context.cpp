#include "core/theme/app_colors_context.h"

#include "core/utils/exceptions.h"

#include <QWidget>

namespace varnel {

namespace {

/// Holds the theme of one scope, as a direct child object of the scope's widget.
class ThemeHolder : public QObject
{
public:
    explicit ThemeHolder(QWidget* owner) : QObject(owner)
    {
        setObjectName(QStringLiteral("varnelThemeHolder"));
    }
    AppThemeData theme;
};

ThemeHolder* holderOf(const QWidget* w)
{
    for (QObject* child : w->children()) {
        if (auto* h = dynamic_cast<ThemeHolder*>(child)) {
            return h;
        }
    }
    return nullptr;
}

const ThemeHolder* findHolder(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* h = holderOf(w)) {
            return h;
        }
    }
    return nullptr;
}

} // namespace

const AppColors& AppColorsContext::colors(const QWidget* widget)
{
    return theme(widget).colors;
}

const AppThemeData& AppColorsContext::theme(const QWidget* widget)
{
    const auto* h = widget ? findHolder(widget) : nullptr;
    if (!h) {
        throw StateError(QStringLiteral("No AppColors in the enclosing theme"));
    }
    return h->theme;
}

bool AppColorsContext::hasTheme(const QWidget* widget)
{
    return widget && findHolder(widget) != nullptr;
}

void AppColorsContext::attach(QWidget* root, const AppThemeData& theme, bool withStyleSheet)
{
    auto* h = holderOf(root);
    if (!h) {
        h = new ThemeHolder(root);
    }
    const bool sheetChanged = withStyleSheet && root->styleSheet() != theme.styleSheet;
    h->theme = theme;
    root->setPalette(theme.palette);
    root->setFont(theme.font);
    root->setAutoFillBackground(true);
    if (sheetChanged) {
        root->setStyleSheet(theme.styleSheet);
    }
    root->update();
    for (auto* child : root->findChildren<QWidget*>()) {
        child->update();
    }
}

} // namespace varnel
