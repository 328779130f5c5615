// Opens a public share blob the way a share page does, from the format alone: for checking by
// hand what the application uploaded (see varnel-test-server --dump). The share password is read
// from standard input, never from the command line, where other users could see it.
#include "share_bundle_reader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

// Checks the arguments, reads the blob and then the password, and prints the opened bundle as
// indented JSON. The exit status tells the failures apart: 2 for wrong arguments or an unreadable
// file, 1 for a blob that does not open or holds no JSON object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-share-read"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decrypts a varnel share blob and prints its bundle. The share password "
                       "(the DECRYPTION KEY) is read from standard input."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("blob"), QStringLiteral("The share blob file."));
    parser.addPositionalArgument(QStringLiteral("share-id"), QStringLiteral("The share id."));
    const QCommandLineOption raw(QStringLiteral("raw"),
                                 QStringLiteral("Print the bundle as it is, images included."));
    parser.addOption(raw);
    parser.process(app);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        // Ends the process with status 2, so both arguments exist from here on.
        parser.showHelp(2);
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "Cannot read " << args[0] << "\n";
        return 2;
    }
    const QByteArray blob = file.readAll();
    std::string password;
    // Takes the first line without its newline; spaces stay part of the password, and empty input
    // gives an empty one.
    std::getline(std::cin, password);

    const auto text = varnel::test::openShareBlob(blob, QString::fromStdString(password), args[1]);
    if (!text) {
        err << "The blob does not open with this password and share id.\n";
        return 1;
    }
    // With exceptions off, bad JSON comes back as a discarded value, tested next. The ordered type
    // prints the keys in the bundle's own order.
    auto bundle = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (bundle.is_discarded() || !bundle.is_object()) {
        err << "The blob opened, but its bundle is not a JSON object.\n";
        return 1;
    }
    if (!parser.isSet(raw) && bundle.contains("images") && bundle["images"].is_array()) {
        // Taken by reference, so the shortened text lands in the bundle printed below.
        for (auto& image : bundle["images"]) {
            if (image.is_object() && image.contains("bytesBase64") &&
                image["bytesBase64"].is_string()) {
                // Decoded only to count the bytes: "AAAA" becomes "<3 bytes>".
                const auto bytes = QByteArray::fromBase64(
                    QByteArray::fromStdString(image["bytesBase64"].get<std::string>()));
                image["bytesBase64"] = "<" + std::to_string(bytes.size()) + " bytes>";
            }
        }
    }
    std::cout << bundle.dump(2) << "\n";
    return 0;
}
