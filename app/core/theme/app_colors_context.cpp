#include "core/theme/app_colors_context.h"

#include "core/utils/exceptions.h"

#include <QHash>
#include <QWidget>

namespace varnel {

namespace {

class ThemeHolder;

/// Each scope's holder by the scope's widget. Every paint asks for its colours, walking up
/// its parents: one look-up per parent instead of a type test of each of their children.
QHash<const QWidget*, ThemeHolder*>& holders()
{
    static QHash<const QWidget*, ThemeHolder*> byOwner;
    return byOwner;
}

/// Holds the theme of one scope, as a direct child object of the scope's widget.
class ThemeHolder : public QObject
{
public:
    explicit ThemeHolder(QWidget* owner) : QObject(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("varnelThemeHolder"));
        holders().insert(owner, this);
    }
    ~ThemeHolder() override { holders().remove(m_owner); }
    AppThemeData theme;

private:
    const QWidget* m_owner;
};

ThemeHolder* holderOf(const QWidget* w)
{
    return holders().value(w, nullptr);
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
