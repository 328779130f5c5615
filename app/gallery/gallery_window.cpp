/*
 * Builds a fresh page for the requested scene, puts it first in a page stack and, for the menu and
 * dialog scenes, opens an overlay on it through a detached coroutine. The scene list also supplies
 * the button bar, and one theme controller sets the window's brightness. showScene merely starts
 * things: the step into the submenu and running animations still need the event loop. For a still
 * picture, call showScene, then settle, then grab.
 */
#include "gallery/gallery_window.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_controller.h"
#include "core/utils/detached_task.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/page_stack.h"
#include "features/auth/presentation/reveal_seed_screen.h"
#include "gallery/note_editor_page.h"
#include "gallery/note_block_samples_page.h"

#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace varnel {

namespace {

const QStringList kSampleWords = {
    QStringLiteral("abandon"), QStringLiteral("ability"), QStringLiteral("able"),
    QStringLiteral("about"),   QStringLiteral("above"),   QStringLiteral("absent"),
    QStringLiteral("absorb"),  QStringLiteral("abstract"), QStringLiteral("absurd"),
    QStringLiteral("abuse"),   QStringLiteral("access"),  QStringLiteral("accident"),
};

/// One colour with its name.
class Swatch : public QWidget
{
public:
    // Takes a function instead of a colour, so the swatch holds no palette value of its own and
    // can ask for the right one at each paint.
    Swatch(QString name, std::function<QColor(const AppColors&)> pick, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_pick(std::move(pick))
    {
        // paintEvent uses fixed coordinates that fit this size: two text rows at 4 to 22 and 22 to
        // 40 within the height of 44, and 150 - 40 = 110 pixels of text width. Change them
        // together.
        setFixedSize(150, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Looked up on each paint and not cached, so a repaint after a theme switch shows the new
        // palette in both the square and the hex text.
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border(), 1));
        p.setBrush(m_pick(c));
        p.drawRoundedRect(QRectF(2, 6, 32, 32), 6, 6);
        p.setFont(AppTextStyles::bodySmall().font);
        p.setPen(c.textPrimary);
        p.drawText(QRect(40, 4, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        p.setFont(AppTextStyles::codeSmall().font);
        p.setPen(c.textMuted);
        // HexArgb puts the alpha first, as #aarrggbb, so a translucent overlay colour can be told
        // from an opaque one with the same red, green and blue.
        p.drawText(QRect(40, 22, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   m_pick(c).name(QColor::HexArgb));
    }

private:
    QString m_name;
    std::function<QColor(const AppColors&)> m_pick;
};

// The backdrop for four scenes: a palette grid, text samples in the application's fonts, and a row
// of buttons with a text field. The widgets are wired to nothing; they are there for their looks.
class ThemePage : public QWidget
{
public:
    explicit ThemePage(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 16, 24, 16);
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        // List order is grid order, six to a row. The 24 entries fill rows 0 to 3 exactly, and the
        // editor colours below start at the fixed row 4, so a 25th entry would share cell (4, 0)
        // with "editor 1" unless that offset moves too.
        const QList<std::pair<QString, std::function<QColor(const AppColors&)>>> colours = {
            {"primary", [](const AppColors& c) { return c.primary; }},
            {"primaryLight", [](const AppColors& c) { return c.primaryLight; }},
            {"primaryDark", [](const AppColors& c) { return c.primaryDark; }},
            {"background", [](const AppColors& c) { return c.background; }},
            {"surface", [](const AppColors& c) { return c.surface; }},
            {"surfaceLight", [](const AppColors& c) { return c.surfaceLight; }},
            {"surfaceLighter", [](const AppColors& c) { return c.surfaceLighter; }},
            {"textPrimary", [](const AppColors& c) { return c.textPrimary; }},
            {"textSecondary", [](const AppColors& c) { return c.textSecondary; }},
            {"textMuted", [](const AppColors& c) { return c.textMuted; }},
            {"success", [](const AppColors& c) { return c.success; }},
            {"warning", [](const AppColors& c) { return c.warning; }},
            {"error", [](const AppColors& c) { return c.error; }},
            {"urlLink", [](const AppColors& c) { return c.urlLink; }},
            {"editorBackground", [](const AppColors& c) { return c.editorBackground; }},
            {"editorSelection", [](const AppColors& c) { return c.editorSelection; }},
            {"editorCodeText", [](const AppColors& c) { return c.editorCodeText; }},
            {"shadowLight", [](const AppColors& c) { return c.shadowLight; }},
            {"shadowDark", [](const AppColors& c) { return c.shadowDark; }},
            {"overlayBase", [](const AppColors& c) { return c.overlayBase; }},
            {"inputFill", [](const AppColors& c) { return c.inputFill; }},
            {"hoverOverlay", [](const AppColors& c) { return c.hoverOverlay(); }},
            {"primaryOverlay20", [](const AppColors& c) { return c.primaryOverlay20(); }},
            {"border", [](const AppColors& c) { return c.border(); }},
        };
        for (int i = 0; i < colours.size(); ++i) {
            grid->addWidget(new Swatch(colours[i].first, colours[i].second, this), i / 6, i % 6);
        }
        for (int i = 0; i < 8; ++i) {
            // The loop needs at least eight base colours. The swatch captures its colour by value
            // and ignores the palette passed in, so it looks the same in both themes. For i = 6
            // the cell is row 4 + 6 / 6 = 5, column 0, labelled "editor 7".
            const QColor base = AppColors::editorBaseColors()[static_cast<size_t>(i)];
            grid->addWidget(new Swatch(QStringLiteral("editor %1").arg(i + 1),
                                       [base](const AppColors&) { return base; }, this),
                            4 + i / 6, i % 6);
        }
        layout->addLayout(grid);

        // Captures this constructor's locals by reference, which holds because it is called here
        // and never stored.
        auto addText = [&](const QString& text, const QFont& font) {
            auto* label = new QLabel(text, this);
            label->setFont(font);
            layout->addWidget(label);
        };
        addText(QStringLiteral("Body: The quick brown fox jumps over the lazy dog"), AppTextStyles::body().font);
        addText(QStringLiteral("Body small: The quick brown fox jumps over the lazy dog"),
                AppTextStyles::bodySmall().font);
        addText(QStringLiteral("Code: const key = deriveKey(password, salt);"), AppTextStyles::code().font);
        addText(QStringLiteral("VARNEL"), AppFonts::font(AppFonts::brand(), 28, 700));
        addText(QStringLiteral("0 1 2 3 4 5 6 7 8 9"), AppFonts::font(AppFonts::keypad(), 24, 400));

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new AppButton(AppButton::Variant::primary, QStringLiteral("Primary"), this));
        buttons->addWidget(new AppButton(AppButton::Variant::danger, QStringLiteral("Delete"), this));
        buttons->addWidget(new AppButton(AppButton::Variant::outlined, QStringLiteral("Cancel"), this));
        buttons->addWidget(new AppButton(AppButton::Variant::text, QStringLiteral("Text button"), this));
        auto* field = new QLineEdit(this);
        field->setPlaceholderText(QStringLiteral("Text field hint"));
        buttons->addWidget(field, 1);
        layout->addLayout(buttons);
        layout->addStretch(1);
    }
};

// Puts the different kinds of menu entry into one menu: header, plain, selected, disabled and
// coloured actions, submenu, text field, button row and dividers. The empty braces in the trailing
// actions leave their last member at its default, as no gallery action is needed.
ContextMenuOptions<QString> sampleMenu()
{
    ContextMenuOptions<QString> o;
    o.entries = {
        MenuHeader{QStringLiteral("Note"), AppIcons::description},
        MenuAction<QString>{.value = QStringLiteral("rename"), .icon = AppIcons::edit,
                            .label = QStringLiteral("Rename")},
        MenuAction<QString>{.value = QStringLiteral("pin"), .icon = AppIcons::pushPin,
                            .label = QStringLiteral("Pinned"), .selected = true},
        MenuSubmenu<QString>{AppIcons::share, QStringLiteral("Share note"),
                             {MenuAction<QString>{.value = QStringLiteral("link"),
                                                  .icon = AppIcons::link,
                                                  .label = QStringLiteral("Copy link")},
                              MenuAction<QString>{.value = QStringLiteral("public"),
                                                  .icon = AppIcons::openInNew,
                                                  .label = QStringLiteral("Open public page")}}},
        MenuAction<QString>{.icon = AppIcons::contentCopy, .label = QStringLiteral("Duplicate"),
                            .enabled = false},
        MenuDivider{},
        MenuTextField{.text = QStringLiteral("https://example.org"),
                      .hint = QStringLiteral("Paste a link"),
                      .icon = AppIcons::link,
                      .trailingActions = {MenuTextFieldAction{AppIcons::openInNew,
                                                              QStringLiteral("Open Link"), {}}}},
        MenuButtonRow<QString>{QStringLiteral("Link to a note"),
                               {MenuAction<QString>{.value = QStringLiteral("n1"),
                                                    .icon = AppIcons::description,
                                                    .label = QStringLiteral("Groceries")}},
                               {},
                               {MenuTextFieldAction{AppIcons::openInNew, QStringLiteral("Open Note"), {}}}},
        MenuDivider{},
        MenuAction<QString>{.value = QStringLiteral("delete"), .icon = AppIcons::deleteOutline,
                            .label = QStringLiteral("Delete"), .color = AppColors::dark().error},
    };
    return o;
}

// The anchor is a QPointer taken by value: the coroutine frame keeps its own copy, and the pointer
// turns null if the page is destroyed. With intoSubmenu the menu opens as usual and is then moved
// one level down, without a click.
QCoro::Task<void> openSampleMenu(QPointer<QWidget> anchor, bool intoSubmenu)
{
    if (!anchor) {
        co_return;
    }
    auto options = sampleMenu();
    auto* page = anchor.data();
    if (intoSubmenu) {
        // Queued before the co_await, because the code after that does not run until the menu has
        // been answered. The zero timer fires from the event loop, when the panel is expected to
        // be on the overlay host. With page as its context, the timer is dropped if the page goes
        // first.
        QTimer::singleShot(0, page, [page] {
            if (auto* host = scrivlet::OverlayHost::find(page); host && host->topEntry()) {
                // If the top overlay is something other than a context menu panel, the cast gives
                // null and the menu stays at its first level.
                if (auto* panel = qobject_cast<ContextMenuPanel*>(host->topEntry()->content())) {
                    // These entries repeat the "Share note" submenu of sampleMenu by hand, so a
                    // change to its labels or icons has to be made in both places.
                    panel->navigateInto({MenuActionData{.icon = AppIcons::link, .label = QStringLiteral("Copy link")},
                                         MenuActionData{.icon = AppIcons::openInNew,
                                                        .label = QStringLiteral("Open public page")}},
                                        QStringLiteral("Share note"));
                }
            }
        });
    }
    const auto chosen = co_await showContextMenu<QString>(
        page, scrivlet::RelativeRect{40, 40, 0, 0}, std::move(options));
    // The choice is dropped: picking "Delete" or "Rename" closes the sample and changes nothing.
    Q_UNUSED(chosen);
}

// Same pattern as openSampleMenu: a null anchor ends the task at once, otherwise it stays
// suspended until the dialog is answered, and the answer is ignored.
QCoro::Task<void> openSampleDialog(QPointer<QWidget> anchor)
{
    if (!anchor) {
        co_return;
    }
    const auto answer = co_await showConfirmDialog(
        anchor.data(), QStringLiteral("Delete"),
        QStringLiteral("This folder and every note in it will be deleted. This cannot be undone."),
        AppIcons::deleteOutline, QStringLiteral("Delete Folder"));
    Q_UNUSED(answer);
}

} // namespace

// The order here is both the order of the buttons and the order of the screenshots, and each name
// serves as button label and as file name stem, so names must be unique and fit for a file name.
// The list is a function static, so the returned reference stays valid.
const QList<std::pair<GalleryWindow::Scene, QString>>& GalleryWindow::scenes()
{
    static const QList<std::pair<Scene, QString>> list = {
        {Scene::theme, QStringLiteral("theme")},
        {Scene::contextMenu, QStringLiteral("context_menu")},
        {Scene::submenu, QStringLiteral("submenu")},
        {Scene::confirmDialog, QStringLiteral("confirm_dialog")},
        {Scene::decrypting, QStringLiteral("decrypting_view")},
        {Scene::revealCovered, QStringLiteral("reveal_covered")},
        {Scene::revealRevealed, QStringLiteral("reveal_revealed")},
        {Scene::noteEditor, QStringLiteral("note_editor")},
        {Scene::noteImages, QStringLiteral("note_images")},
        {Scene::noteCode, QStringLiteral("note_code")},
    };
    return list;
}

GalleryWindow::GalleryWindow(Brightness brightness, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("varnel gallery"));
    resize(1000, 700);
    // Created before any page, since showScene at the end of the constructor builds widgets that
    // read their colours from this window's theme.
    m_theme = new AppThemeController(this, brightness == Brightness::dark ? AppThemeMode::dark
                                                                          : AppThemeMode::light);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 4, 8, 4);
    for (const auto& [scene, name] : scenes()) {
        auto* b = new AppButton(AppButton::Variant::text, name, m_bar);
        // The scene is copied into the lambda, because the click comes long after the loop
        // variable has gone.
        connect(b, &QPushButton::clicked, this, [this, s = scene] { showScene(s); });
        bar->addWidget(b);
    }
    bar->addStretch(1);
    auto* toggle = new AppButton(AppButton::Variant::outlined, QStringLiteral("Dark / light"), m_bar);
    connect(toggle, &QPushButton::clicked, this, [this] {
        // Asks the controller for the present brightness at each click, so the button stays right
        // after setBrightness has changed it from outside.
        m_theme->setThemeMode(m_theme->brightness() == Brightness::dark ? AppThemeMode::light
                                                                        : AppThemeMode::dark);
    });
    bar->addWidget(toggle);
    layout->addWidget(m_bar);
    m_pages = new PageStack(this);
    layout->addWidget(m_pages, 1);
    // Must stay last: it uses m_pages, and the note editor scene also reads m_theme.
    showScene(Scene::theme);
}

// Sets the target mode and returns; a theme animation may still be running then, and settle brings
// it to its end.
void GalleryWindow::setBrightness(Brightness brightness)
{
    m_theme->setThemeMode(brightness == Brightness::dark ? AppThemeMode::dark : AppThemeMode::light);
}

// Replaces whatever is shown, even when the same scene is asked for again, so a scene always
// starts from a new page and keeps no state from an earlier visit.
void GalleryWindow::showScene(Scene scene)
{
    // Pages pushed above the first are removed before the first one is exchanged; otherwise they
    // could go on covering the new scene.
    m_pages->popToFirst();
    // Each enumerator below assigns a page. A new scene needs its own case here as well as an
    // entry in scenes(), or null would reach setFirstPage.
    QWidget* page = nullptr;
    switch (scene) {
    // The menu and dialog scenes use the theme page as their background; their overlay is opened
    // further down, once the page is in the stack.
    case Scene::theme:
    case Scene::contextMenu:
    case Scene::submenu:
    case Scene::confirmDialog:
        page = new ThemePage(m_pages);
        break;
    case Scene::decrypting:
        page = new DecryptingView(QStringLiteral("Securely Loading"), m_pages);
        break;
    case Scene::revealCovered:
    case Scene::revealRevealed: {
        auto* reveal = new RevealSeedScreen(kSampleWords, m_pages);
        reveal->setRevealed(scene == Scene::revealRevealed);
        page = reveal;
        break;
    }
    case Scene::noteEditor:
        // The brightness is handed over as a value at creation, unlike the other pages here, which
        // are given none.
        page = new NoteEditorGalleryPage(m_theme->brightness(), m_pages);
        break;
    case Scene::noteImages: {
        auto* samples = new NoteBlockSamplesPage(NoteBlockSamplesPage::imageSamples(), m_pages);
        samples->selectBlock(NoteBlockSamplesPage::selectedImageSample);
        page = samples;
        break;
    }
    case Scene::noteCode:
        page = new NoteBlockSamplesPage(NoteBlockSamplesPage::codeSamples(), m_pages);
        break;
    }
    m_pages->setFirstPage(page);
    // The coroutines may outlive this page, for instance when another scene is shown while a menu
    // is open, so they get a guarded pointer.
    QPointer<QWidget> anchor(page);
    if (scene == Scene::contextMenu || scene == Scene::submenu) {
        // Detached because the task ends when the menu is answered, and showScene must return
        // before that.
        runDetached(openSampleMenu(anchor, scene == Scene::submenu), QStringLiteral("gallery menu"));
    } else if (scene == Scene::confirmDialog) {
        runDetached(openSampleDialog(anchor), QStringLiteral("gallery dialog"));
    }
}

// Jumps animations to chosen times instead of waiting for them, then lets queued work run. Call it
// after showScene, as it acts on the views that exist at that moment.
void GalleryWindow::settle()
{
    if (m_theme->animation()->state() == QAbstractAnimation::Running) {
        // Moving the clock to the full duration applies the final colours. An animation that is
        // not running is left alone.
        m_theme->animation()->setCurrentTime(AppThemeController::kAnimationMs);
    }
    for (auto* view : findChildren<DecryptingView*>()) {
        // Fixed times for the fade and the pulse, so that screenshots of this view do not depend
        // on how long the run took to get here.
        view->fade()->setCurrentTime(800);
        view->pulse()->setCurrentTime(700);
    }
    // One round can queue work for the next: the zero timer in openSampleMenu swaps the panel's
    // entries, which in turn needs layout and painting before a grab.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

} // namespace varnel
