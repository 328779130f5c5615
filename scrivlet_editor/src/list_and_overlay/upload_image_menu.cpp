/*
 * Builds the popup that inserts an image into the document, either from a local file or from a web
 * address, and opens it over the editor's window. The menu's two tab buttons and its two stacked
 * pages share the indices 0 and 1, and selectTab keeps the two in step. A pick or a typed address
 * is checked in the menu and leaves it through one of two callbacks, so the widget itself never
 * touches the document. The showImageMenu functions supply those callbacks, choose the popup's
 * place and close it before the image is inserted. The hook set at the end connects the slash
 * menu's image item to them.
 */
#include "list_and_overlay/upload_image_menu.h"

#include "editor/block_component/image/insert_image.h"
#include "editor_state/editor_state.h"
#include "extensions/services/selectable_mixin.h"
#include "extensions/slash/selection_menu_item.h"
#include "infra/pure/file_picker.h"
#include "infra/pure/url_utils.h"
#include "infra/qt/editor_svg.h"
#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/selection_menu.h"
#include "service/editor_service.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace scrivlet {

namespace {

// fromRgba reads alpha, red, green, blue from the top byte down, so 0xFF00BCF0 is opaque with red
// 0, green 188 and blue 240. The style sheets below repeat both colours as text, so a change of
// either constant has to be made there too.
const QColor kAccent = QColor::fromRgba(UploadImageMenu::accentColor);
const QColor kText = QColor::fromRgba(UploadImageMenu::textColor);

// Sets the size in pixels, not points, so the text keeps its proportion to the fixed pixel sizes
// of the boxes around it.
QFont pixelFont(const QWidget* widget, int size)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    return font;
}

// One tab of the bar: its label, with the accent indicator under it while selected.
class TabButton : public QAbstractButton
{
public:
    TabButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // Exclusive among the checkable buttons of one parent: since both tabs sit in the same
        // bar, checking one unchecks the other without further code.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(130, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(pixelFont(this, 14));
        painter.setPen(kText);
        // The two pixels taken off the bottom are the rows of the indicator, so the label stays
        // centred in the same place whether or not the tab is selected.
        painter.drawText(rect().adjusted(0, 0, 0, -2), Qt::AlignCenter, text());
        // The divider across the bar, and the indicator under the selected tab.
        painter.fillRect(QRect(0, height() - 1, width(), 1), kAccent);
        if (isChecked())
            painter.fillRect(QRect(0, height() - 2, width(), 2), kAccent);
    }
};

// The pick area: the prompt with the upload icon, or the picked picture covering the box.
class FileUploadContainer : public QAbstractButton
{
public:
    explicit FileUploadContainer(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(ScrivletEditorL10n::current().chooseImage());
    }
    // A file that can't be read leaves a null image, and paintEvent then draws the prompt again.
    // The auto transform applies the orientation stored in the file, so a photo taken sideways
    // shows upright.
    void setPicture(const QString& path)
    {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        m_picture = reader.read();
        update();
    }
    [[nodiscard]] bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1-pixel outline in the middle of the edge
        // pixels; without it half of the line would fall outside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        if (!m_picture.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            // Scales by the larger of the two ratios, so the box is fully covered and the excess
            // is cut off evenly. A 400 by 200 picture in a 300 by 200 box has the ratios 0.75 and
            // 1, stays 400 by 200 and is drawn at x = -50.
            const QSizeF size = QSizeF(m_picture.size())
                                    .scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                m_picture);
            // Drops the clip before the outline is drawn; the clip follows the same path and would
            // cut away the outer half of the line.
            painter.restore();
        } else {
            const QString text = ScrivletEditorL10n::current().chooseImage();
            const QFont font = pixelFont(this, 14);
            const int textWidth = QFontMetrics(font).horizontalAdvance(text);
            // Icon, gap and text are centred as one group. With a text 80 wide in a box 300 wide
            // the total is 120, the icon starts at 90 and the text at 130, which is the x + 40
            // below.
            const int total = 32 + 8 + textWidth;
            const int x = (width() - total) / 2;
            const EditorSvg icon(QStringLiteral("upload_image"), 32, 32, kText);
            painter.drawPixmap(x, (height() - 32) / 2, icon.pixmap(devicePixelRatioF()));
            painter.setFont(font);
            painter.setPen(kText);
            painter.drawText(QRect(x + 40, 0, textWidth + 2, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        painter.setPen(QPen(kAccent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(clip);
    }

private:
    QImage m_picture;
};

// The "clear" icon button at the end of the URL field.
class IconButton : public QAbstractButton
{
public:
    IconButton(const QString& icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
        // Takes no focus, so a click on the button leaves the caret in the URL field and typing
        // can go on at once.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const EditorSvg icon(m_icon, 24, 24, kText);
        // The pixmap is rendered for the screen's pixel ratio, which keeps the icon sharp on
        // high-density displays.
        painter.drawPixmap(0, 0, icon.pixmap(devicePixelRatioF()));
    }

private:
    QString m_icon;
};

// Runs `place` whenever the watched widget is resized or shown.
class Placer : public QObject
{
public:
    Placer(QObject* parent, std::function<void()> place)
        : QObject(parent), m_place(std::move(place))
    {}
    // Returns false in every case, so the watched widget still handles the event itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_place();
        return false;
    }

private:
    std::function<void()> m_place;
};

} // namespace

// Either callback may be empty; it is tested before each call. The pages must be added in the
// order of the tabs, because the click handlers pass one index for both. The first page added
// becomes the current one, which matches the tab checked here.
UploadImageMenu::UploadImageMenu(int width, std::function<void(const QString&)> onSubmitted,
                                 std::function<void(const QString&)> onUpload, QWidget* parent)
    : QWidget(parent), m_onSubmitted(std::move(onSubmitted)), m_onUpload(std::move(onUpload))
{
    setFixedSize(width, menuHeight);
    setFocusPolicy(Qt::StrongFocus);
    const auto& l10n = ScrivletEditorL10n::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedSize(260, 36);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    m_tabs[0] = new TabButton(l10n.uploadImage(), bar);
    m_tabs[1] = new TabButton(l10n.urlHint(), bar);
    m_tabs[0]->setChecked(true);
    barRow->addWidget(m_tabs[0]);
    barRow->addWidget(m_tabs[1]);
    column->addWidget(bar, 0, Qt::AlignLeft);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(_buildFileTab());
    m_pages->addWidget(_buildUrlTab());
    column->addWidget(m_pages, 1);
    for (int i = 0; i < 2; ++i)
        connect(m_tabs[i], &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
}

int UploadImageMenu::currentTab() const
{
    return m_pages->currentIndex();
}

// The index must be 0 or 1, as it goes into the tab array unchecked. Checking a tab from code
// doesn't emit clicked, so the handler that calls this method isn't started again. Leaving the URL
// tab moves the focus to the menu itself, so keys no longer reach the hidden field.
void UploadImageMenu::selectTab(int index)
{
    m_tabs[index]->setChecked(true);
    m_pages->setCurrentIndex(index);
    if (index == 1) {
        m_urlField->setFocus(Qt::TabFocusReason);
    } else {
        m_urlField->clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* UploadImageMenu::_buildFileTab()
{
    // Created without a parent; the stacked widget takes ownership when the constructor adds the
    // page. Children made with the menu as parent move under the page when its layout takes them.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    m_pickArea = _buildFileUploadContainer();
    column->addWidget(m_pickArea, 1);
    column->addSpacing(18);
    m_uploadButtons[0] = _buildUploadButton();
    column->addWidget(m_uploadButtons[0], 0, Qt::AlignRight);
    return page;
}

QAbstractButton* UploadImageMenu::_buildFileUploadContainer()
{
    auto* area = new FileUploadContainer(this);
    connect(area, &QAbstractButton::clicked, this, [this] { pickFile(); });
    return area;
}

// The picker answers later, when the menu may already be gone, hence the guarded pointer. A
// cancelled pick returns early and keeps the file and picture of an earlier one.
void UploadImageMenu::pickFile()
{
    QPointer<UploadImageMenu> self(this);
    FilePicker::current().pickFiles().then(this, [self](const FilePickerResult& result) {
        if (!self || result.paths.isEmpty() || result.paths.first().isEmpty())
            return; // cancelled
        self->m_localImagePath = result.paths.first();
        // The cast holds only while m_pickArea comes from _buildFileUploadContainer, which creates
        // exactly this type.
        static_cast<FileUploadContainer*>(self->m_pickArea)->setPicture(*self->m_localImagePath);
    });
}

QWidget* UploadImageMenu::_buildUrlTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildInput());
    column->addSpacing(18);
    m_invalidLink = _buildInvalidLinkText();
    column->addWidget(m_invalidLink);
    m_uploadButtons[1] = _buildUploadButton();
    column->addWidget(m_uploadButtons[1], 0, Qt::AlignRight);
    column->addStretch(1);
    // The box carries the 18-pixel gap below the message as its own margin, so hiding it removes
    // the gap as well and the button moves up.
    m_invalidLink->setVisible(false);
    return page;
}

QWidget* UploadImageMenu::_buildInput()
{
    m_urlField = new QLineEdit(this);
    m_urlField->setPlaceholderText(ScrivletEditorL10n::current().urlHint());
    m_urlField->setAccessibleName(ScrivletEditorL10n::current().urlHint());
    m_urlField->setFixedHeight(40);
    m_urlField->setStyleSheet(QStringLiteral("QLineEdit { font-size: 14px; color: #333333; "
                                             "background: white; border: 1px solid #00BCF0; "
                                             "border-radius: 12px; padding: 0 34px 0 12px; }"));
    m_clearButton = new IconButton(QStringLiteral("clear"), m_urlField);
    auto placeClear = [this] {
        // Puts the 24-pixel button 8 pixels from the right edge, centred vertically: in a field
        // 300 by 40 it lands at (268, 8). The field's right padding of 34 covers these 32 pixels
        // and 2 more, so typed text doesn't run under the button.
        m_clearButton->move(m_urlField->width() - 8 - 24, (m_urlField->height() - 24) / 2);
    };
    connect(m_clearButton, &QAbstractButton::clicked, m_urlField, &QLineEdit::clear);
    connect(m_urlField, &QLineEdit::returnPressed, this, [this] { onUrlSubmitted(); });
    // Keeps the clear button at the field's right end.
    m_urlField->installEventFilter(new Placer(m_urlField, placeClear));
    return m_urlField;
}

QWidget* UploadImageMenu::_buildInvalidLinkText()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 18);
    column->setSpacing(0);
    auto* label = new QLabel(ScrivletEditorL10n::current().incorrectLink(), box);
    label->setFont(pixelFont(label, 12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
    label->setPalette(palette);
    column->addWidget(label);
    return box;
}

// Called once for each page; both buttons lead to onUploadPressed, so they act alike whichever tab
// is open.
QPushButton* UploadImageMenu::_buildUploadButton()
{
    auto* button = new QPushButton(ScrivletEditorL10n::current().uploadImage(), this);
    button->setFixedSize(170, 36);
    button->setCursor(Qt::PointingHandCursor);
    const QColor onPrimary = palette().color(QPalette::HighlightedText);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #00BCF0; border: none; "
                                         "border-radius: 12px; font-size: 14px; color: %1; }")
                              .arg(onPrimary.name()));
    connect(button, &QPushButton::clicked, this, [this] { onUploadPressed(); });
    return button;
}

bool UploadImageMenu::_validateUrl(const QString& text)
{
    return !text.isEmpty() && isWebUrl(text);
}

bool UploadImageMenu::showsInvalidLink() const
{
    // Asks for the message's own hidden flag. isVisible would also be false while the file tab is
    // in front or the menu isn't on screen.
    return !m_invalidLink->isHidden();
}

void UploadImageMenu::markUrlInvalid()
{
    m_isUrlValid = false;
    m_invalidLink->setVisible(true);
}

// A picked file takes precedence, and the URL field is then not read at all. Without one the
// address is validated as on Enter, but goes to m_onUpload.
void UploadImageMenu::onUploadPressed()
{
    if (m_localImagePath) {
        if (m_onUpload)
            m_onUpload(*m_localImagePath);
        return;
    }
    const QString url = m_urlField->text();
    if (_validateUrl(url)) {
        if (m_onUpload)
            m_onUpload(url);
        return;
    }
    markUrlInvalid();
}

// Looks only at the field, even when a file has been picked.
void UploadImageMenu::onUrlSubmitted()
{
    const QString url = m_urlField->text();
    if (_validateUrl(url)) {
        if (m_onSubmitted)
            m_onSubmitted(url);
        return;
    }
    markUrlInvalid();
}

void UploadImageMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

// Takes the focus on the first show only, so hiding and showing the menu again doesn't move it.
void UploadImageMenu::showEvent(QShowEvent*)
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The field asks for the focus at once; on the hidden URL page Qt gives it when shown.
    setFocus(Qt::PopupFocusReason);
    m_urlField->setFocus(Qt::PopupFocusReason);
}

// ---- opener ----

FullScreenOverlayEntry showImageMenu(QWidget* anchor, const OverlayPosition& position,
                                     EditorState& editorState, SelectionMenuService* menuService)
{
    if (menuService)
        menuService->dismiss();
    if (!anchor)
        return FullScreenOverlayEntry(position, [] { return nullptr; });
    // The menu takes 30 percent of the window's width, rounded down: 1285 gives 385.
    const int width = int(anchor->window()->width() * 0.3);
    // The slash menu may be gone by the time of a pick: hold it only through its editor.
    std::shared_ptr<SelectionMenuService> slashMenu;
    if (const auto& latest = EditorService::of(editorState).slashMenu();
        menuService && latest.get() == menuService)
        slashMenu = latest;
    // The entry keeps the builder; the pick closes the popup through a remover, which holds
    // nothing of it.
    auto close = std::make_shared<std::function<void()>>();
    // The builder and callbacks can outlive the editor state, so they hold it through a QPointer
    // and skip the insertion once it is gone. `close` is shared because the remover it will carry
    // exists only after the entry made from this builder.
    auto builder = [width, state = QPointer<EditorState>(&editorState), slashMenu,
                    close]() -> QWidget* {
        auto insert = [state, slashMenu, close](const QString& url) {
            // The popup goes first: one lowering of the counter for this way out.
            (*close)();
            if (state)
                insertImageNode(*state, url);
            if (slashMenu)
                slashMenu->dismiss();
        };
        return new UploadImageMenu(width, insert, insert);
    };
    FullScreenOverlayEntry entry(position, std::move(builder), true);
    entry.belongTo(editorState, true);
    *close = entry.remover();
    // Builds only after `close` is filled, since calling an empty std::function throws.
    entry.build(anchor);
    return entry;
}

// The slash menu's position is read here because the other overload dismisses that menu first. If
// neither a slash menu nor a caret gives a place, the default position stays.
void showImageMenu(EditorState& editorState, SelectionMenuService* menuService)
{
    QWidget* editor = editorWidgetOf(editorState);
    OverlayPosition position;
    if (auto* slash = dynamic_cast<SelectionMenu*>(menuService); slash && editor) {
        // The slash menu's last place counts in an editor-sized stack; the overlay covers the
        // window.
        position = editorToWindowPosition(slash->getPosition(), boxInWindow(editor),
                                          editor->window()->size());
    } else if (const auto selection = editorState.selection(); editor && selection) {
        // Without a slash menu: next to the caret, as the slash menu would be.
        const NodePtr node = editorState.getNodeAtPath(selection->end.path);
        SelectableMixin* selectable =
            node ? EditorService::of(editorState).selectableOf(node.get()) : nullptr;
        const auto caret =
            selectable ? selectable->getCursorRectInPosition(selection->end) : std::nullopt;
        // A missing node, selectable or cursor rectangle leaves the caret empty; a caret implies a
        // selectable, so the pointer is valid here.
        if (caret)
            position = positionFromRect(selectable->transformRectToGlobal(*caret), editorState);
    }
    showImageMenu(editor, position, editorState, menuService);
}

void installImageMenu()
{
    // The hook captures nothing; the editor and the menu arrive with each call.
    setImageMenuItemHook([](EditorState& editorState, SelectionMenuService* menuService) {
        showImageMenu(editorState, menuService);
    });
}

} // namespace scrivlet
