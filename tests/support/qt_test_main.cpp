// Test main for tests that need a QApplication: offscreen unless told otherwise.
#include <QApplication>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/terminate_with_status.h"
#endif

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef _WIN32
    // Under wine a window test on two cores now and then printed its whole result and then
    // never exited.
    terminateWithStatus(status);
#else
    return status;
#endif
}
