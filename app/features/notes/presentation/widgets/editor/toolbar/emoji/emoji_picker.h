#pragma once

#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class EmojiPicker;

/// The recently picked emoji, most recent first, kept in a settings file of their own.
class EmojiRecentStore
{
public:
    static constexpr int kLimit = 28;

    /// `filePath` empty: "emoji_picker.ini" in the application's configuration folder.
    explicit EmojiRecentStore(QString filePath = {});

    [[nodiscard]] QStringList load() const;
    /// Puts `emoji` first, dropping an earlier place of it and what goes past the limit.
    void add(const QString& emoji);

private:
    QString m_filePath;
};

/// What the picker hands the views it shows.
struct EmojiViewState {
    /// The recent category first, then the set's categories in order.
    std::vector<CategoryEmoji> categories;
    /// Records the emoji as the most recent and hands it on; the category is none in search
    /// results.
    std::function<void(std::optional<EmojiCategory>, const Emoji&)> onEmojiSelected;
    std::function<void()> onShowSearchView;
    std::function<void()> onBackToGrid;
};

struct EmojiPickerConfig {
    using ViewBuilder = std::function<QWidget*(EmojiPicker& picker, const EmojiViewState& state)>;

    int height = 320;
    int columns = 7;
    double emojiSizeMax = 28;
    QString noRecentsText = QStringLiteral("No Recents");
    int categoryBarHeight = 46;
    int indicatorAnimationMs = 300;
    /// The grid and the search view; both must be given.
    ViewBuilder gridView;
    ViewBuilder searchView;
    /// None: the standard set.
    std::shared_ptr<const EmojiSet> emojiSet;
    /// Empty: the recent store's default file.
    QString recentsFile;
};

/// The emoji picker: its emoji set, the recent list, the keyword search and the switch between
/// the grid and the search view, which its configuration builds. A view is built when it is
/// shown and released when the other one replaces it.
class EmojiPicker : public QWidget
{
    Q_OBJECT
public:
    using OnEmojiSelected = std::function<void(std::optional<EmojiCategory>, const Emoji&)>;

    EmojiPicker(EmojiPickerConfig config, OnEmojiSelected onEmojiSelected,
                QWidget* parent = nullptr);

    [[nodiscard]] const EmojiPickerConfig& config() const { return m_config; }
    [[nodiscard]] const EmojiSet& emojiSet() const { return *m_config.emojiSet; }
    /// The recent emoji from the store, most recent first (those the set lacks left out).
    [[nodiscard]] std::vector<Emoji> recentEmoji() const;
    [[nodiscard]] std::vector<Emoji> searchEmoji(const QString& text) const;
    [[nodiscard]] EmojiViewState viewState() const;

    void showSearchView();
    void showGridView();
    [[nodiscard]] bool isSearchViewShown() const { return m_searchShown; }
    [[nodiscard]] QWidget* currentView() const { return m_view; }

    /// The default bottom bar: a search button that opens the search view.
    [[nodiscard]] QWidget* buildBottomSearchBar(QWidget* parent);

    QSize sizeHint() const override;

private:
    void select(std::optional<EmojiCategory> category, const Emoji& emoji);
    void show(const EmojiPickerConfig::ViewBuilder& builder, bool search);

    EmojiPickerConfig m_config;
    OnEmojiSelected m_onEmojiSelected;
    EmojiRecentStore m_recents;
    QPointer<QWidget> m_view;
    bool m_searchShown = false;
};

} // namespace varnel
