// Lists a varnel export file from the format alone: opens the password container when there is
// one (the password is read from standard input), then prints every ZIP entry with its size and
// checks that each JSON entry parses. Exit status 1 when anything does not open.
#include "vx_archive_reader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <iostream>
#include <stdexcept>
#include <string>

// The file's bytes are held in one array, which the opened container's content replaces when there
// is a password, so the ZIP listing below is the same for both kinds of export. Status 2 means a
// wrong argument count or an unreadable file; status 1 means the container, the archive or a JSON
// entry failed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-vx-read"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists a varnel export (.vx). A password-protected one reads its password "
                       "from standard input."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The export file."));
    const QCommandLineOption manifest(QStringLiteral("manifest"),
                                      QStringLiteral("Print manifest.json as well."));
    parser.addOption(manifest);
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        // Ends the process with status 2, so args[0] exists below.
        parser.showHelp(2);
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "Cannot read " << args[0] << "\n";
        return 2;
    }
    QByteArray zip = file.readAll();
    if (varnel::test::isVxContainer(zip)) {
        // Without the uchar cast, a byte of 0x80 or more would print as negative where char is
        // signed.
        out << "password container, version " << int(uchar(zip[4])) << ", " << zip.size()
            << " bytes\n";
        // The stream is buffered; flushing shows this line before the wait for the password.
        out.flush();
        std::string password;
        // Takes one line without its newline; at end of input the password stays empty and is
        // still tried.
        std::getline(std::cin, password);
        const auto opened = varnel::test::openVxContainer(zip, QString::fromStdString(password));
        if (!opened) {
            err << "The container does not open with this password.\n";
            return 1;
        }
        zip = *opened;
    }
    bool allRead = true;
    try {
        const auto entries = varnel::test::readZipEntries(zip);
        for (const auto& entry : entries) {
            const bool isJson = QString::fromStdString(entry.name).endsWith(QLatin1String(".json"));
            bool parsed = true;
            if (isJson) {
                // With exceptions off, bad JSON gives a discarded value, so the listing goes on to
                // the next entry. The ordered type keeps the manifest's keys in file order.
                const auto json =
                    nlohmann::ordered_json::parse(entry.bytes.toStdString(), nullptr, false);
                parsed = !json.is_discarded();
                if (parsed && parser.isSet(manifest) && entry.name == "manifest.json") {
                    out << json.dump(2).c_str() << "\n";
                }
            }
            // One failure sticks: parsed values of true, false, true still end in status 1.
            allRead = allRead && parsed;
            out << QString::number(entry.bytes.size()).rightJustified(10) << "  "
                << (entry.method == 8 ? "deflate" : "method " + QString::number(entry.method))
                << "  " << QString::fromStdString(entry.name) << (parsed ? "" : "  (not JSON)")
                << "\n";
        }
        out << entries.size() << " entries\n";
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
    return allRead ? 0 : 1;
}
