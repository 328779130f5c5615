#pragma once

// The tests' replay of fuzz targets: every seed and every finding of each target goes through
// what the target does with it, so a crash, a broken property or (in a sanitizer build) a leak
// fails the test run.

#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace scrivlet::fuzz {

struct ReplayedTarget {
    const char* name;
    void (*input)(QByteArrayView);
};

inline void replayTargets(const QString& fuzzDir, std::initializer_list<ReplayedTarget> targets)
{
    for (const ReplayedTarget& target : targets) {
        const auto inputs = replayedInputs(fuzzDir, QString::fromLatin1(target.name));
        EXPECT_FALSE(inputs.empty()) << target.name << " has no seed corpus";
        for (const auto& replayed : inputs) {
            SCOPED_TRACE(replayed.path.toStdString());
            target.input(replayed.bytes);
        }
    }
}

} // namespace scrivlet::fuzz
