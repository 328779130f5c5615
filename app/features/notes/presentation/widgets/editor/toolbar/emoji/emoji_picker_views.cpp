/*
 * Builds the widgets of the emoji picker: a grid view with one page per category, a search view
 * with live results, and the menu item that holds the picker. A picked cell calls the callback
 * from the view state, which leads through the picker to the menu item's own callback. A key that
 * a cell does not use travels up its parents, first to the grid for the arrows and then to the
 * view. Text typed over the grid is kept by the menu item until the search view is built, which
 * starts with it.
 */
#include "features/notes/presentation/widgets/editor/toolbar/emoji/emoji_picker_views.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/widgets/context_menu/context_menu_panel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace varnel {

namespace {

// The columns share the width evenly, so the configured number of columns must not be zero.
double cellSideFor(const EmojiPickerConfig& config, double width)
{
    return width / config.columns;
}

// An emoji fills its cell until the configured maximum is reached. With 7 columns and a maximum of
// 28, a width of 140 gives 20 and a width of 280 gives 28 in a cell of 40.
double emojiSizeFor(const EmojiPickerConfig& config, double width)
{
    return std::min(width / config.columns, config.emojiSizeMax);
}

AppIcon categoryIcon(EmojiCategory category)
{
    switch (category) {
    case EmojiCategory::recent:
        return AppIcons::accessTime;
    case EmojiCategory::smileys:
        return AppIcons::tagFaces;
    case EmojiCategory::animals:
        return AppIcons::pets;
    case EmojiCategory::foods:
        return AppIcons::fastfood;
    case EmojiCategory::activities:
        return AppIcons::directionsRun;
    case EmojiCategory::travel:
        return AppIcons::locationCity;
    case EmojiCategory::objects:
        return AppIcons::lightbulbOutline;
    case EmojiCategory::symbols:
        return AppIcons::emojiSymbols;
    // Flags leave through the return after the switch, so every path returns an icon. Without a
    // default label, a compiler that checks enum switches can point out a category added later.
    case EmojiCategory::flags:
        break;
    }
    return AppIcons::flag;
}

QScrollArea* flatScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // Arrow keys move between the cells, not the view.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

/// The text of an empty recent page, centred.
class NoRecentText : public QWidget
{
public:
    NoRecentText(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("emojiNoRecent"));
        // The text is only painted, so assistive tools learn it from this name.
        setAccessibleName(m_text);
    }
    [[nodiscard]] const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(AppFonts::font(AppFonts::body(), 14));
        p.setPen(AppColorsContext::colors(this).textMuted);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

/// The grid goes in on a transparent background: the scroll area would fill it with the
/// window colour.
void setTransparentContent(QScrollArea* scroll, QWidget* content)
{
    scroll->setWidget(content);
    // setWidget() turns the background fill on for the widget it takes, so this has to come after
    // it.
    content->setAutoFillBackground(false);
}

} // namespace

// ---- the grid of cells, shared by the pages and the search results ----

/// Cells in rows of the configured columns, without space around them; the arrow keys move the
/// focus between the cells.
class EmojiGrid : public QWidget
{
public:
    // Cell and emoji sizes come from the menu item's fixed width, not from the grid's own, which
    // is not settled yet at this point. They stay the same for the grid's whole life.
    EmojiGrid(const EmojiPickerConfig& config, QWidget* parent)
        : QWidget(parent), m_columns(config.columns),
          m_cellSide(cellSideFor(config, EmojiPickerMenuItem::kWidth)),
          m_emojiSize(emojiSizeFor(config, EmojiPickerMenuItem::kWidth))
    {
        m_layout = new QGridLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        // Keeps a few results together in the top left corner instead of spreading them over the
        // free space.
        m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }

    // Replaces all cells. The category is passed on to each cell, which reports it with a pick;
    // search results pass none.
    void setEmoji(const std::vector<Emoji>& emoji, std::optional<EmojiCategory> category,
                  const CustomEmojiCell::OnSelected& onSelected)
    {
        for (auto* cell : m_cells) {
            // Old cells disappear at once but are deleted on a later turn of the event loop.
            // Clearing the list right away keeps the arrow keys from reaching a cell that is about
            // to go.
            cell->hide();
            cell->deleteLater();
        }
        m_cells.clear();
        m_cells.reserve(emoji.size());
        for (std::size_t i = 0; i < emoji.size(); ++i) {
            auto* cell =
                new CustomEmojiCell(emoji[i], m_emojiSize, m_cellSide, category, onSelected, this);
            // Cells fill the rows from left to right: with 7 columns, index 9 lands in row 1,
            // column 2, both counted from 0.
            m_layout->addWidget(cell, int(i) / m_columns, int(i) % m_columns);
            // Shown now, not on the layout's queued show, so a search shows its cells at once.
            cell->show();
            m_cells.push_back(cell);
        }
    }

    [[nodiscard]] const std::vector<CustomEmojiCell*>& cells() const { return m_cells; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key events arrive here from a cell that ignored them, and that cell is the grid's focus
        // widget. Without one the search gives end() and the key is passed on.
        const auto focused = std::find(m_cells.begin(), m_cells.end(), focusWidget());
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            // The cells lie in one flat list, so a row up or down is a step of one row's length,
            // and left or right runs on into the neighbouring row.
            step = -m_columns;
            break;
        case Qt::Key_Down:
            step = m_columns;
            break;
        default:
            break;
        }
        if (step == 0 || focused == m_cells.end()) {
            event->ignore();
            return;
        }
        const auto index = (focused - m_cells.begin()) + step;
        // A step past either end leaves the focus where it is. With 7 columns and 10 cells, Down
        // moves from 2 to 9 but does nothing on 5, as 12 does not exist.
        if (index >= 0 && index < std::ptrdiff_t(m_cells.size())) {
            m_cells[std::size_t(index)]->setFocus(Qt::OtherFocusReason);
        }
        // Accepted even without a move, so an arrow key at the edge does not go on to the widgets
        // around the grid.
        event->accept();
    }

private:
    int m_columns;
    double m_cellSide;
    double m_emojiSize;
    QGridLayout* m_layout;
    std::vector<CustomEmojiCell*> m_cells;
};

// ---- the category bar ----

/// One icon tab per category over an indicator line that slides to the selected tab.
class EmojiCategoryBar : public QWidget
{
public:
    EmojiCategoryBar(std::vector<EmojiCategory> categories, const EmojiPickerConfig& config,
                     std::function<void(int)> onTab, QWidget* parent)
        : QWidget(parent), m_categories(std::move(categories)), m_onTab(std::move(onTab))
    {
        setObjectName(QStringLiteral("emojiCategoryBar"));
        setFixedHeight(config.categoryBarHeight);
        // Without tracking, move events would come only while a button is held, and the hover
        // colour would not follow the pointer.
        setMouseTracking(true);
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(config.indicatorAnimationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_indicator = v.toDouble();
            update();
        });
        // A click on a tab leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] int count() const { return int(m_categories.size()); }
    [[nodiscard]] QRectF tabRect(int index) const
    {
        // The lower limit of one avoids a division by zero when there are no categories.
        const double w = double(width()) / std::max(1, count());
        return {index * w, 0, w, double(height())};
    }

    /// Moves the indicator to `index`, sliding unless `animated` is false.
    void setCurrent(int index, bool animated)
    {
        m_current = index;
        // A slide still running would go on overwriting the indicator's position, so it is stopped
        // first.
        m_animation->stop();
        if (animated && isVisible()) {
            // Starts from where the line is drawn now, so a second click in the middle of a slide
            // causes no jump.
            m_animation->setStartValue(m_indicator);
            m_animation->setEndValue(double(index));
            m_animation->start();
        } else {
            // Taken while the bar is not on screen too, as when the view's constructor picks the
            // first page.
            m_indicator = index;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), c.surface);
        for (int i = 0; i < count(); ++i) {
            const QRectF tab = tabRect(i);
            if (i == m_pressed) {
                p.fillRect(tab, c.pressedOverlay());
            } else if (i == m_hovered) {
                p.fillRect(tab, c.hoverOverlayLight());
            }
            categoryIcon(m_categories[std::size_t(i)])
                .paint(p, tab, 20, i == m_current ? c.textPrimary : c.textMuted);
        }
        // The position is counted in tabs, so a value of 1.5 with tabs 40 wide puts the line's
        // left end at 60.
        const QRectF under = tabRect(0).translated(m_indicator * tabRect(0).width(), 0);
        p.fillRect(QRectF(under.left(), height() - 2, under.width(), 2), c.primary);
    }
    void mouseMoveEvent(QMouseEvent* event) override { setHovered(tabAt(event->position())); }
    void leaveEvent(QEvent*) override { setHovered(-1); }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = tabAt(event->position());
        update();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int tab = tabAt(event->position());
        // A tap counts only if press and release hit the same tab. A press beside the tabs gives
        // -1, which the first condition rules out.
        const bool tapped = tab >= 0 && tab == m_pressed;
        m_pressed = -1;
        update();
        event->accept();
        if (tapped && m_onTab) {
            m_onTab(tab);
        }
    }

private:
    int tabAt(const QPointF& pos) const
    {
        for (int i = 0; i < count(); ++i) {
            // The edges count as inside, so a point exactly on the border between two tabs belongs
            // to the left one, which is tested first.
            if (tabRect(i).contains(pos)) {
                return i;
            }
        }
        return -1;
    }
    void setHovered(int tab)
    {
        // Repaints only when the pointer has reached another tab, not on each move within one.
        if (tab != m_hovered) {
            m_hovered = tab;
            update();
        }
    }

    std::vector<EmojiCategory> m_categories;
    std::function<void(int)> m_onTab;
    QVariantAnimation* m_animation;
    int m_current = 0;
    // Measured in tabs, with fractions during a slide, so it stays right when the bar's width
    // changes.
    double m_indicator = 0;
    // For this and the pressed tab, -1 means none.
    int m_hovered = -1;
    int m_pressed = -1;
};

// ---- CustomEmojiCell ----

CustomEmojiCell::CustomEmojiCell(Emoji emoji, double emojiSize, double cellSide,
                                 std::optional<EmojiCategory> category, OnSelected onSelected,
                                 QWidget* parent)
    : QWidget(parent), m_emoji(std::move(emoji)), m_emojiSize(emojiSize), m_category(category),
      m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("emojiCell"));
    // Rounded down, so a row of cells never gets wider than the width that was divided: a side of
    // 42.9 becomes 42.
    setFixedSize(int(cellSide), int(cellSide));
    setFocusPolicy(Qt::StrongFocus);
    // Needed for the focus to follow a pointer that moves without a button held.
    setMouseTracking(true);
    setToolTip(m_emoji.name);
}

QFont CustomEmojiCell::emojiFont(double size)
{
    QFont font;
    // The families are tried in this order, so each platform uses the emoji font it has.
    font.setFamilies({QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"),
                      QStringLiteral("Segoe UI Emoji")});
    // Pixels, not points: the system's text scale does not apply.
    font.setPixelSize(std::max(1, int(size)));
    return font;
}

void CustomEmojiCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        const auto& c = AppColorsContext::colors(this);
        p.setPen(Qt::NoPen);
        p.setBrush(c.hoverOverlayLight());
        p.drawRoundedRect(QRectF(rect()), AppSpacing::borderRadiusXs, AppSpacing::borderRadiusXs);
    }
    // The selector would be drawn by a fall-back font as a blank beside the emoji.
    const QString shown = withoutVariationSelector(m_emoji.emoji);
    QFont font = emojiFont(m_emojiSize);
    const double advance = QFontMetricsF(font).horizontalAdvance(shown);
    // Some sequences are drawn wider than one emoji and are scaled to fit. At size 28, an advance
    // of 35 in a cell 30 wide gives 28 * 30 / 35 = 24.
    if (advance > width()) {
        font.setPixelSize(std::max(1, int(m_emojiSize * width() / advance)));
    }
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, shown);
}

void CustomEmojiCell::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // The pointer moving in takes the focus; a cell that merely appears under a resting pointer
    // (new search results) does not, or it would take the keys typed into the search field.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    }
}

void CustomEmojiCell::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Brought into view when the keyboard moves onto a cell out of sight.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // The way up leads over the grid and the viewport to the nearest scroll area. The walk
        // stops there, so scroll areas further out do not move.
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(this, 0, 0);
            break;
        }
    }
    update();
}

void CustomEmojiCell::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CustomEmojiCell::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CustomEmojiCell::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Dragging out of the cell before letting go picks nothing.
    if (rect().contains(event->position().toPoint())) {
        _onPressed();
    }
}

void CustomEmojiCell::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        _onPressed();
        return;
    default:
        // An ignored key goes to the parent: the grid takes the arrows, and the grid view takes
        // printable text to open the search.
        event->ignore();
    }
}

void CustomEmojiCell::_onPressed()
{
    if (m_onSelected) {
        // The callback may close the popup and this cell with it.
        const auto onSelected = m_onSelected;
        // The call uses copies of the callback and the emoji, as both members would go with the
        // cell while the callback is still running.
        const Emoji emoji = m_emoji;
        onSelected(m_category, emoji);
    }
}

// ---- CustomEmojiPickerView ----

CustomEmojiPickerView::CustomEmojiPickerView(EmojiPicker& picker, EmojiViewState state,
                                             OnTyped onTyped, QWidget* parent)
    : QWidget(parent), m_picker(picker), m_state(std::move(state)), m_onTyped(std::move(onTyped))
{
    setObjectName(QStringLiteral("emojiGridView"));
    setFocusPolicy(Qt::StrongFocus);
    const auto& config = picker.config();
    // Tabs, pages and categories share one order, so a single index is valid for the bar, the
    // stack and the state.
    std::vector<EmojiCategory> categories;
    for (const auto& category : m_state.categories) {
        categories.push_back(category.category);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_categoryBar = new EmojiCategoryBar(
        categories, config, [this](int index) { setPage(index); }, this);
    m_pages = new QStackedWidget(this);
    // Null marks a page that has not been built yet; setPage() fills the entry on the first visit.
    m_builtPages.assign(m_state.categories.size(), nullptr);
    for (std::size_t i = 0; i < m_state.categories.size(); ++i) {
        // Empty holders give the stack its full number of pages from the start. Only the cells of
        // visited categories are ever created, which keeps opening the picker quick.
        auto* holder = new QWidget(m_pages);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(holder);
    }
    layout->addWidget(m_categoryBar);
    layout->addWidget(m_pages, 1);
    layout->addWidget(picker.buildBottomSearchBar(this));

    const auto recent =
        std::find_if(m_state.categories.begin(), m_state.categories.end(),
                     [](const CategoryEmoji& c) { return c.category == EmojiCategory::recent; });
    // Comes last, because setPage() needs the bar, the stack and the page list. Without any
    // category its range check makes it return at once.
    setPage(recent == m_state.categories.end() ? 0 : int(recent - m_state.categories.begin()));
}

QWidget* CustomEmojiPickerView::page(int index) const
{
    // Also null for a valid index whose page has not been visited yet.
    return index >= 0 && index < int(m_builtPages.size()) ? m_builtPages[std::size_t(index)]
                                                          : nullptr;
}

void CustomEmojiPickerView::setPage(int index)
{
    if (index < 0 || index >= int(m_builtPages.size())) {
        return;
    }
    // A page is built once and then kept, so its cells, the recent ones included, do not change
    // while this view lives.
    if (!m_builtPages[std::size_t(index)]) {
        auto* holder = m_pages->widget(index);
        m_builtPages[std::size_t(index)] = _buildPage(index);
        holder->layout()->addWidget(m_builtPages[std::size_t(index)]);
    }
    // Slides only when the page really changes; the comparison has to be made before m_page takes
    // the new index.
    m_categoryBar->setCurrent(index, m_page != index);
    m_page = index;
    m_pages->setCurrentIndex(index);
}

QWidget* CustomEmojiPickerView::_buildPage(int index)
{
    const auto& config = m_picker.config();
    const auto& category = m_state.categories[std::size_t(index)];
    // The text stands in for the recent page alone; another category without emoji would get an
    // empty grid.
    if (category.category == EmojiCategory::recent && category.emoji.empty()) {
        return new NoRecentText(config.noRecentsText, this);
    }
    auto* scroll = flatScrollArea(this);
    scroll->setObjectName(QStringLiteral("emojiScrollView"));
    auto* grid = new EmojiGrid(config, scroll);
    grid->setEmoji(category.emoji, category.category, m_state.onEmojiSelected);
    setTransparentContent(scroll, grid);
    return scroll;
}

// Tells keys for moving, choosing and closing from typed text. Space has to be listed because it
// is printable and would otherwise open the search.
bool CustomEmojiPickerView::_isControlKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

void CustomEmojiPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, and only the first one may move the
    // focus.
    if (!m_focusRequested) {
        m_focusRequested = true;
        // Once the popup is laid out and shown, the grid takes the keys.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

void CustomEmojiPickerView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Control characters (Backspace, Delete and the like) carry text but type nothing.
    const bool typed = !text.isEmpty() && text.at(0).isPrint();
    if (!typed || _isControlKey(event->key())) {
        event->ignore();
        return;
    }
    event->accept();
    // The text has to be handed over first, because the switch below builds the search view, and
    // its builder reads the text. After the switch this view is hidden and waits for its deletion.
    if (m_onTyped) {
        m_onTyped(text);
    }
    if (m_state.onShowSearchView) {
        m_state.onShowSearchView();
    }
}

// ---- CustomSearchView ----

namespace {

constexpr int kFieldHeight = 32;
constexpr int kFieldRadius = 17;
constexpr int kFieldPadding = 10;

/// The rounded box of the search field, drawing its fill, its focus line and its icons.
class SearchFieldBox : public QWidget
{
public:
    // Takes both widgets over as children and lays them out between the search icon and the right
    // edge. It filters the field's events to learn of focus changes.
    SearchFieldBox(QLineEdit* field, QWidget* clear, QWidget* parent)
        : QWidget(parent), m_field(field)
    {
        setFixedHeight(kFieldHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kFieldPadding, 0, kFieldPadding, 0);
        row->setSpacing(6);
        auto* icon = new QWidget(this);
        icon->setFixedSize(18, 18);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The icon is a plain widget that this box paints through the filter, so it needs no class
        // of its own.
        icon->installEventFilter(this);
        m_icon = icon;
        row->addWidget(icon);
        field->setParent(this);
        row->addWidget(field, 1);
        clear->setParent(this);
        row->addWidget(clear);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_icon && event->type() == QEvent::Paint) {
            QPainter p(m_icon);
            AppIcons::search.paint(p, m_icon->rect(), 18, AppColorsContext::colors(this).textMuted);
            // Stops the event here, as the icon's painting is done.
            return true;
        }
        if (watched == m_field &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // The focus line belongs to the box and not to the field, so the box has to repaint.
            // The event still goes on to the field.
            update();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c.inputFill);
        if (m_field->hasFocus()) {
            p.setPen(QPen(c.primary, 1.5));
        } else {
            p.setPen(Qt::NoPen);
        }
        // Limited to half the height: a box 32 high gets 16 instead of 17, which makes its ends
        // half circles.
        const qreal radius = std::min<qreal>(kFieldRadius, height() / 2.0);
        // The inset is half of the 1.5 wide pen, so the line lies wholly inside the widget and is
        // not cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }

private:
    QLineEdit* m_field;
    QWidget* m_icon = nullptr;
};

/// The close icon after the text: empties the field.
class ClearIcon : public QWidget
{
public:
    ClearIcon(std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent), m_onPressed(std::move(onPressed))
    {
        setObjectName(QStringLiteral("emojiSearchClear"));
        setFixedSize(14, 14);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppIcons::close.paint(p, rect(), 14, AppColorsContext::colors(this).textMuted);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (rect().contains(event->position().toPoint()) && m_onPressed) {
            m_onPressed();
        }
    }

private:
    std::function<void()> m_onPressed;
};

} // namespace

CustomSearchView::CustomSearchView(EmojiPicker& picker, EmojiViewState state,
                                   std::optional<QString> initialText, QWidget* parent)
    : QWidget(parent), m_picker(picker), m_state(std::move(state))
{
    setObjectName(QStringLiteral("emojiSearchView"));
    const auto& config = picker.config();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = flatScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("emojiSearchResults"));
    m_grid = new EmojiGrid(config, m_scroll);
    setTransparentContent(m_scroll, m_grid);
    layout->addWidget(m_scroll, 1);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("emojiSearchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search emoji..."));
    QFont font = AppTextStyles::body().font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    m_field->setFont(font);
    // The menu item builds this view without a parent, so the colours are then looked up from the
    // picker, which is already in place.
    const auto& c = AppColorsContext::colors(parent ? parent : &picker);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, c.textPrimary);
    palette.setColor(QPalette::PlaceholderText, c.textMuted);
    m_field->setPalette(palette);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The filter sees keys before the field does, which lets _onKeyEvent() take Backspace and Up
    // from it.
    m_field->installEventFilter(this);
    QPointer<QLineEdit> field(m_field);
    m_clear = new ClearIcon(
        [field] {
            if (field) {
                field->clear();
            }
        },
        this);
    m_clear->hide();

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    rowLayout->addWidget(new SearchFieldBox(m_field, m_clear, row));
    layout->addWidget(row);

    // Connected before the first text is set, since that change is what fills the grid and shows
    // the clear icon.
    connect(m_field, &QLineEdit::textChanged, this, &CustomSearchView::_onTextInputChanged);
    if (initialText && !initialText->isEmpty()) {
        // setText leaves the caret after the text and runs the search.
        m_field->setText(*initialText);
    } else {
        // With no text to start from, the grid offers the recent emoji.
        _updateResults(picker.recentEmoji());
    }
}

void CustomSearchView::_onTextInputChanged(const QString& text)
{
    m_clear->setVisible(!text.isEmpty());
    // Runs on each change of the text. Blank text finds nothing, so the grid is empty after the
    // field has been cleared.
    _updateResults(m_picker.searchEmoji(text));
}

void CustomSearchView::_updateResults(std::vector<Emoji> results)
{
    m_results = std::move(results);
    // A focused cell that goes would pass the focus on as a Tab does, and the field would
    // select its text for the next key to replace.
    if (m_grid->isAncestorOf(QApplication::focusWidget())) {
        m_field->setFocus(Qt::OtherFocusReason);
    }
    // Results are not tied to a category, so their cells report none.
    m_grid->setEmoji(m_results, std::nullopt, m_state.onEmojiSelected);
    // A new search starts at the top, even if the earlier results were scrolled down.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Returns true for keys the field must not see. Backspace leaves the search only when there is
// nothing left to delete; otherwise the field handles it as usual.
bool CustomSearchView::_onKeyEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && m_field->text().isEmpty()) {
        if (m_state.onBackToGrid) {
            m_state.onBackToGrid();
        }
        return true;
    }
    // The results lie above the field, so Up leads into them, to the first cell. With no results
    // the key stays with the field.
    if (event->key() == Qt::Key_Up && !m_grid->cells().empty()) {
        m_grid->cells().front()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool CustomSearchView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        return _onKeyEvent(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void CustomSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusRequested) {
        m_focusRequested = true;
        QPointer<QLineEdit> field(m_field);
        QTimer::singleShot(0, this, [field] {
            if (field) {
                field->setFocus(Qt::OtherFocusReason);
                // Puts the caret behind the text without selecting it, so the next key adds to
                // what was typed over the grid.
                field->end(false);
            }
        });
    }
}

void CustomSearchView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColorsContext::colors(this).surface);
}

// ---- EmojiPickerMenuItem ----

EmojiPickerMenuItem::EmojiPickerMenuItem(OnSelected onSelected, QWidget* parent,
                                         std::shared_ptr<const EmojiSet> emojiSet,
                                         QString recentsFile)
    : QWidget(parent), m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("emojiPickerMenuItem"));
    // The grid divides this same fixed width into its columns, so the cells fit the item.
    setFixedSize(kWidth, kHeight);
    EmojiPickerConfig config;
    config.height = kHeight;
    config.emojiSet = std::move(emojiSet);
    config.recentsFile = std::move(recentsFile);
    // Both builders return a view without a parent; the picker adopts it when it shows it.
    config.gridView = [this](EmojiPicker& picker, const EmojiViewState& state) -> QWidget* {
        // Text typed over the grid waits in the menu item, because the grid view is on its way out
        // when the search view is created.
        return new CustomEmojiPickerView(
            picker, state, [this](const QString& typed) { m_pendingSearchText = typed; });
    };
    config.searchView = [this](EmojiPicker& picker, const EmojiViewState& state) -> QWidget* {
        return new CustomSearchView(picker, state, m_pendingSearchText);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The picker builds its grid view in its constructor, so the configuration has to be complete
    // by now.
    m_picker = new EmojiPicker(
        std::move(config),
        [this](std::optional<EmojiCategory>, const Emoji& emoji) {
            if (m_onSelected) {
                // The category is dropped here; the menu's owner learns only which emoji was
                // picked.
                m_onSelected(emoji);
            }
        },
        this);
    layout->addWidget(m_picker);
}

MenuItemBuilder EmojiPickerMenuItem::builder(OnSelected onSelected)
{
    // The builder keeps its own copy of the callback and gives each item another, so it can be
    // called more than once. The menu is the new item's parent and deletes it.
    return [onSelected = std::move(onSelected)](ContextMenuPanel* menu) -> QWidget* {
        return new EmojiPickerMenuItem(onSelected, menu);
    };
}

} // namespace varnel
