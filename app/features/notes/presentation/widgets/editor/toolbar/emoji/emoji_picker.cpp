/*
 * Runs the emoji picker: it keeps the list of recent emoji in a settings file and switches between
 * a grid and a search view made by the configured builders. Each switch hands the new view a fresh
 * state holding the categories and the callbacks. A pick in a view comes back through these
 * callbacks, is stored as the most recent one and is then passed to the picker's owner. The
 * callbacks hold guarded pointers, so they do nothing once the picker is gone.
 */
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_icon.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace varnel {

namespace {

constexpr auto kRecentKey = "recent";
constexpr int kBottomBarHeight = 36;
constexpr int kSearchButtonSize = 32;

/// The bottom bar's search button.
class SearchButton : public QWidget
{
public:
    SearchButton(std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent), m_onPressed(std::move(onPressed))
    {
        setObjectName(QStringLiteral("emojiSearchButton"));
        setFixedSize(kSearchButtonSize, kSearchButtonSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Search emoji"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.fillRect(rect(), c.surface);
        AppIcons::search.paint(p, rect(), 20, c.textMuted);
    }
    // Accepting the press makes this widget the one that gets the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Releasing outside the button cancels the click.
        if (rect().contains(event->position().toPoint()) && m_onPressed) {
            m_onPressed();
        }
    }

private:
    std::function<void()> m_onPressed;
};

class BottomBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).surface);
    }
};

} // namespace

EmojiRecentStore::EmojiRecentStore(QString filePath) : m_filePath(std::move(filePath))
{
    if (m_filePath.isEmpty()) {
        m_filePath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                         .filePath(QStringLiteral("emoji_picker.ini"));
    }
}

QStringList EmojiRecentStore::load() const
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
    // Empty entries are dropped before the limit is applied, so they take no place from real ones.
    recent.removeAll(QString());
    if (recent.size() > kLimit) {
        recent.resize(kLimit);
    }
    return recent;
}

void EmojiRecentStore::add(const QString& emoji)
{
    // Reads the stored list afresh, so what another picker has saved in the meantime is kept. With
    // a, b, c stored, adding c gives c, a, b.
    QStringList recent = load();
    recent.removeAll(emoji);
    recent.prepend(emoji);
    if (recent.size() > kLimit) {
        recent.resize(kLimit);
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(QLatin1String(kRecentKey), recent);
    // Writes now instead of at some later time, so that status() can report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning() << "Could not store the recent emoji in" << m_filePath;
    }
}

EmojiPicker::EmojiPicker(EmojiPickerConfig config, OnEmojiSelected onEmojiSelected, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), m_onEmojiSelected(std::move(onEmojiSelected)),
      m_recents(m_config.recentsFile)
{
    setObjectName(QStringLiteral("emojiPicker"));
    // Has to happen before showGridView(), whose view state reads the set.
    if (!m_config.emojiSet) {
        m_config.emojiSet = EmojiSet::standard();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    showGridView();
}

std::vector<Emoji> EmojiPicker::recentEmoji() const
{
    std::vector<Emoji> recent;
    for (const QString& text : m_recents.load()) {
        // Stored emoji that the set lacks are left out of the result but stay in the file, so they
        // still count towards its limit.
        if (const Emoji* emoji = emojiSet().find(text)) {
            recent.push_back(*emoji);
        }
    }
    return recent;
}

std::vector<Emoji> EmojiPicker::searchEmoji(const QString& text) const
{
    return emojiSet().search(text);
}

EmojiViewState EmojiPicker::viewState() const
{
    EmojiViewState state;
    // Added even when there are no recent emoji, so the recent category is always at index 0.
    state.categories.push_back({EmojiCategory::recent, recentEmoji()});
    for (const auto& category : emojiSet().categories()) {
        state.categories.push_back(category);
    }
    // The views may outlive a switch by a turn of the event loop (they go with deleteLater).
    QPointer<EmojiPicker> self(const_cast<EmojiPicker*>(this));
    state.onEmojiSelected = [self](std::optional<EmojiCategory> category, const Emoji& emoji) {
        if (self) {
            self->select(category, emoji);
        }
    };
    state.onShowSearchView = [self] {
        if (self) {
            self->showSearchView();
        }
    };
    state.onBackToGrid = [self] {
        if (self) {
            self->showGridView();
        }
    };
    return state;
}

void EmojiPicker::select(std::optional<EmojiCategory> category, const Emoji& emoji)
{
    // Stored before the callback runs, because the callback may close the popup around this
    // picker. Nothing of the picker is used after it.
    m_recents.add(emoji.emoji);
    if (m_onEmojiSelected) {
        m_onEmojiSelected(category, emoji);
    }
}

void EmojiPicker::showSearchView()
{
    show(m_config.searchView, true);
}

void EmojiPicker::showGridView()
{
    show(m_config.gridView, false);
}

void EmojiPicker::show(const EmojiPickerConfig::ViewBuilder& builder, bool search)
{
    // Without a builder the current view stays as it is.
    if (!builder) {
        return;
    }
    // The switch is asked for from inside the old view's own event handlers.
    if (m_view) {
        // Hidden at once and deleted on a later turn of the event loop, so the handler that asked
        // for the switch can still return into a living widget.
        m_view->hide();
        m_view->deleteLater();
    }
    m_searchShown = search;
    // The state is built anew for each switch, so the grid shows an emoji picked a moment ago in
    // the search. The layout below then takes the view in, and the picker owns it as its parent.
    m_view = builder(*this, viewState());
    m_view->setParent(this);
    layout()->addWidget(m_view);
    // setParent() hides a widget, so it has to be shown again when the picker is already on
    // screen.
    m_view->show();
}

QWidget* EmojiPicker::buildBottomSearchBar(QWidget* parent)
{
    auto* bar = new BottomBar(parent);
    bar->setObjectName(QStringLiteral("emojiBottomBar"));
    bar->setFixedHeight(kBottomBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);
    QPointer<EmojiPicker> self(this);
    // The stretch before it pushes the button to the right end of the bar.
    row->addWidget(new SearchButton(
        [self] {
            if (self) {
                self->showSearchView();
            }
        },
        bar));
    return bar;
}

QSize EmojiPicker::sizeHint() const
{
    return {300, m_config.height};
}

} // namespace varnel
