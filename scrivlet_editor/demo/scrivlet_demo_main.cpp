// scrivlet-demo [file.json] [--dark]: opens a stored document ({"document": ...}) in an editor.
#include "core/document.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

using namespace scrivlet;

// Loads one file, or starts from a blank document, and runs an editor window on it until the event
// loop ends. A file that cannot be opened or parsed gives an error box and exit code 1 before the
// editor is built.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool dark = args.contains(QStringLiteral("--dark"));
    QString path;
    // The last argument without a leading "--" wins, so "a.json b.json" opens b.json; options
    // other than --dark are skipped without a message.
    for (const auto& arg : args)
        if (!arg.startsWith(QStringLiteral("--")))
            path = arg;

    Document document = Document::blank(true);
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QMessageBox::critical(nullptr, QStringLiteral("scrivlet-demo"),
                                  QStringLiteral("Cannot open ") + path);
            return 1;
        }
        try {
            document = Document::fromJsonText(file.readAll());
        } catch (const std::exception& error) {
            QMessageBox::critical(nullptr, QStringLiteral("scrivlet-demo"),
                                  QStringLiteral("Not a stored document: ") +
                                      QString::fromUtf8(error.what()));
            return 1;
        }
    }
    // Declared before the editor that is built on it, so it is destroyed after the editor.
    EditorState state(std::move(document));
    ScrivletEditor::Options options;
    options.editorStyle = EditorStyle::desktop(dark);
    ScrivletEditor editor(state, std::move(options));
    editor.setWindowTitle(path.isEmpty() ? QStringLiteral("scrivlet-demo") : path);
    editor.resize(900, 700);
    editor.show();
    return app.exec();
}
