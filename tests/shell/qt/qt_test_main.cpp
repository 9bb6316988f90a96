// GoogleTest entry for tests that need a QApplication. The tests run under
// QT_QPA_PLATFORM=offscreen (set by ctest); when it is unset, as when ctest
// lists the tests at build time, the offscreen platform is chosen here too so
// that no display is needed.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
