#pragma once

// What every fuzz target and the tests that replay their inputs share (Qt Core only).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace scrivlet::fuzz {

// A property every input must keep; a broken one stops the process, which the fuzzer records.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

// The seed corpus and the findings of one target, from `<fuzzDir>/corpus/<target>` and
// `<fuzzDir>/findings/<target>`: what the tests replay, each input with its path.
struct ReplayedInput {
    QString path;
    QByteArray bytes;
};
inline std::vector<ReplayedInput> replayedInputs(const QString& fuzzDir, const QString& target)
{
    std::vector<ReplayedInput> inputs;
    for (const char* kind : {"corpus", "findings"}) {
        const QDir dir(fuzzDir + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') +
                       target);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                std::abort();
            }
            inputs.push_back({file.fileName(), file.readAll()});
        }
    }
    return inputs;
}

} // namespace scrivlet::fuzz
