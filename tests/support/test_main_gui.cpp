#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Set here, not by ctest: test discovery runs the binary without ctest's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
