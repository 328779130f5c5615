/*
 * Runs the gallery as a screenshot batch or as a live window. With --screenshots <dir> it shows,
 * settles and saves the listed scenes in a fresh window for each brightness, then returns without
 * entering the event loop. Without it, one dark window stays open under the event loop.
 */
#include "gallery/gallery_window.h"

#include "extensions/keyboard/keybinding.h"
#include "infra/qt/desktop_services.h"
#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel-gallery"));
    scrivlet::installDesktopServices();
    // As start-up does, so that the note editor's "ctrl+1" resolves.
    scrivlet::extendKeyToCodeMappingWithDigits();
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shots(QStringLiteral("screenshots"),
                             QStringLiteral("Write a PNG of every scene in both themes to <dir> and quit."),
                             QStringLiteral("dir"));
    parser.addOption(shots);
    parser.process(app);

    if (parser.isSet(shots)) {
        // Set before the first window exists, so that menus and dialogs opened by the scenes are
        // not grabbed in mid-animation.
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        const QDir dir(parser.value(shots));
        dir.mkpath(QStringLiteral("."));
        for (auto brightness : {varnel::Brightness::dark, varnel::Brightness::light}) {
            varnel::GalleryWindow window(brightness);
            window.show();
            for (const auto& [scene, name] : varnel::GalleryWindow::scenes()) {
                window.showScene(scene);
                window.settle();
                // The suffix keeps the second pass from overwriting the first: the theme scene
                // gives theme_dark.png and theme_light.png.
                const QString file = name + (brightness == varnel::Brightness::dark ? "_dark" : "_light");
                window.grab().save(dir.filePath(file + QStringLiteral(".png")));
            }
        }
        return 0;
    }
    varnel::GalleryWindow window(varnel::Brightness::dark);
    window.show();
    return QApplication::exec();
}
