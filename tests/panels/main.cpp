// One QApplication for the panel suite (offscreen platform).
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>

// Defaults Qt to the offscreen platform and the resource folder to the test copy when unset, then
// creates the QApplication and runs every test.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("ZANDRI_RESOURCE_DIR")) setenv("ZANDRI_RESOURCE_DIR", ZANDRI_TEST_RESOURCE_DIR, 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
