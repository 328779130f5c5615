#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

namespace varnel {

class AppThemeController;
class PageStack;

/// A window that shows the shared interface pieces one scene at a time, in either theme, for a
/// person to look at (and for screenshots). Not part of the application's own flow.
class GalleryWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Scene {
        theme,
        contextMenu,
        submenu,
        confirmDialog,
        decrypting,
        revealCovered,
        revealRevealed,
        noteEditor,
        noteImages,
        noteCode,
    };
    static const QList<std::pair<Scene, QString>>& scenes();

    explicit GalleryWindow(Brightness brightness, QWidget* parent = nullptr);

    void showScene(Scene scene);
    void setBrightness(Brightness brightness);
    PageStack* pages() const { return m_pages; }
    /// Finishes running animations so that a grab shows the settled look.
    void settle();

private:
    QWidget* m_bar = nullptr;
    PageStack* m_pages = nullptr;
    AppThemeController* m_theme = nullptr;
};

} // namespace varnel
