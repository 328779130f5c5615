#include "test_app.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <sodium.h>

// One QApplication for the whole run (offscreen unless told otherwise) with libsodium ready.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (sodium_init() < 0) {
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
