#pragma once

#include "core/widgets/context_menu/menu_entries.h"
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace varnel {

class EmojiCategoryBar;
class EmojiGrid;

/// One emoji: focusable, focused under the pointer, picked by a tap or by Enter or Space.
class CustomEmojiCell : public QWidget
{
    Q_OBJECT
public:
    using OnSelected = std::function<void(std::optional<EmojiCategory>, const Emoji&)>;

    CustomEmojiCell(Emoji emoji, double emojiSize, double cellSide,
                    std::optional<EmojiCategory> category, OnSelected onSelected,
                    QWidget* parent = nullptr);

    [[nodiscard]] const Emoji& emoji() const { return m_emoji; }
    /// The emoji's font: the colour emoji families in order, never scaled by the system.
    [[nodiscard]] static QFont emojiFont(double size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _onPressed();

    Emoji m_emoji;
    double m_emojiSize;
    std::optional<EmojiCategory> m_category;
    OnSelected m_onSelected;
};

/// The grid view: category tabs, one page of emoji per category, the picker's bottom bar. A
/// typed character opens the search view with it.
class CustomEmojiPickerView : public QWidget
{
    Q_OBJECT
public:
    using OnTyped = std::function<void(const QString&)>;

    CustomEmojiPickerView(EmojiPicker& picker, EmojiViewState state, OnTyped onTyped,
                          QWidget* parent = nullptr);

    [[nodiscard]] int currentPage() const { return m_page; }
    [[nodiscard]] const EmojiViewState& state() const { return m_state; }
    [[nodiscard]] EmojiCategoryBar* categoryBar() const { return m_categoryBar; }
    /// The page of category `index`, built when first shown.
    [[nodiscard]] QWidget* page(int index) const;
    /// Shows the page of category `index` at once; the tab indicator moves to it.
    void setPage(int index);

    /// Keys that never open the search view, so that focus traversal keeps them.
    [[nodiscard]] static bool _isControlKey(int key);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _buildPage(int index);

    EmojiPicker& m_picker;
    EmojiViewState m_state;
    OnTyped m_onTyped;
    EmojiCategoryBar* m_categoryBar;
    QStackedWidget* m_pages;
    std::vector<QWidget*> m_builtPages;
    int m_page = 0;
    bool m_focusRequested = false;
};

/// The search view: the results, then the search field. Backspace on an empty field returns to
/// the grid; Arrow Up moves into the results.
class CustomSearchView : public QWidget
{
    Q_OBJECT
public:
    CustomSearchView(EmojiPicker& picker, EmojiViewState state, std::optional<QString> initialText,
                     QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] const std::vector<Emoji>& results() const { return m_results; }
    [[nodiscard]] EmojiGrid* resultsGrid() const { return m_grid; }
    /// The close icon after the text (shown only while there is text).
    [[nodiscard]] QWidget* clearButton() const { return m_clear; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _onTextInputChanged(const QString& text);
    void _updateResults(std::vector<Emoji> results);
    bool _onKeyEvent(QKeyEvent* event);

    EmojiPicker& m_picker;
    EmojiViewState m_state;
    std::vector<Emoji> m_results;
    EmojiGrid* m_grid;
    QScrollArea* m_scroll;
    QLineEdit* m_field;
    QWidget* m_clear;
    bool m_focusRequested = false;
};

/// The emoji popup: a ready-made entry of the application's menu, 300 × 320, running the
/// picker with this application's views. A pick goes to `onSelected`; closing the menu is the
/// caller's business.
class EmojiPickerMenuItem : public QWidget
{
    Q_OBJECT
public:
    using OnSelected = std::function<void(const Emoji&)>;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 320;

    /// `recentsFile` empty: the recent store's default file.
    explicit EmojiPickerMenuItem(OnSelected onSelected, QWidget* parent = nullptr,
                                 std::shared_ptr<const EmojiSet> emojiSet = {},
                                 QString recentsFile = {});

    /// The builder to hand to `showContextMenu` as its one item.
    [[nodiscard]] static MenuItemBuilder builder(OnSelected onSelected);

    [[nodiscard]] EmojiPicker* picker() const { return m_picker; }
    [[nodiscard]] const std::optional<QString>& pendingSearchText() const
    {
        return m_pendingSearchText;
    }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

private:
    OnSelected m_onSelected;
    std::optional<QString> m_pendingSearchText;
    EmojiPicker* m_picker;
};

} // namespace varnel
