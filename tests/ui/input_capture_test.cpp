// The capture inside the program's own windows: keys reach the capture and not the
// controls (the lock keys excepted), buttons reach both; and the choice of back-end.
#include "ui/UIInputCapture.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using platform::CapturedInput;

// Owns a line edit and a button under one top-level widget, which deletes both as their Qt parent.
// The constructor shows and activates the window, focuses the edit, then processes events, so a
// key sent afterwards lands in the edit unless something withholds it.
struct Window {
    QWidget top;
    QLineEdit* edit = new QLineEdit(&top);
    QPushButton* button = new QPushButton("ok", &top);
    // Counted through the clicked connection, so the test can tell whether a captured mouse press
    // still reached the button.
    int clicks = 0;
    Window() {
        auto* box = new QVBoxLayout(&top);
        box->addWidget(edit);
        box->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        top.show();
        top.activateWindow();
        edit->setFocus();
        QApplication::processEvents();
    }
};

TEST(WindowCapture, KeysAreCapturedAndWithheldButtonsStillWork) {
    Window w;
    std::vector<CapturedInput> seen;
    auto capture = ui::MakeWindowCapture();
    // Start returns false when capture cannot begin, which ends the test here; each captured press
    // and release is appended to seen in arrival order.
    ASSERT_TRUE(capture->Start([&](const CapturedInput& in) { seen.push_back(in); }, {true, true, true}));
    EXPECT_TRUE(capture->Active());
    QWindow* window = w.top.windowHandle();
    QTest::keyClick(window, Qt::Key_A);
    QTest::keyClick(window, Qt::Key_CapsLock);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, w.button->geometry().center());
    QApplication::processEvents();
    // Each click yields a press and a release: A fills indexes 0 and 1, Caps Lock fills 2 and 3,
    // and the mouse button fills 4 and 5.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0].code, 30);
    EXPECT_TRUE(seen[0].down);
    EXPECT_FALSE(seen[1].down);
    EXPECT_EQ(seen[2].code, 58) << "Caps Lock";
    EXPECT_EQ(seen[4].kind, CapturedInput::Kind::Button);
    EXPECT_EQ(seen[4].code, platform::kBtnLeft);
    EXPECT_TRUE(w.edit->text().isEmpty()) << "the captured key never reached the edit";
    EXPECT_EQ(w.clicks, 1) << "buttons work while captured (the stop button among them)";

    // After Stop the edit must receive keys again, which shows the capture no longer withholds
    // them.
    capture->Stop();
    EXPECT_FALSE(capture->Active());
    w.edit->setFocus(); // the click gave the focus to the button
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_EQ(w.edit->text(), "b") << "keys reach the controls again";
}

TEST(InputCaptureChoice, ForcedOrChosenBackEnds) {
    const auto dir = std::filesystem::temp_directory_path() / "zandri-no-input";
    std::filesystem::create_directories(dir);
    // The directory is created empty, so the event-device back-end finds nothing to read; its
    // Start then fails and leaves it inactive.
    EXPECT_FALSE(platform::EvdevCaptureAvailable(dir.string())) << "no event device to read";
    auto evdev = platform::MakeEvdevCapture(dir.string());
    EXPECT_FALSE(evdev->Start([](const CapturedInput&) {}, {}));
    EXPECT_FALSE(evdev->Active());

    ::setenv("ZANDRI_INPUT_CAPTURE", "window", 1);
    // With the environment variable naming the window back-end, the chooser returns the capture
    // built by the given factory.
    auto chosen = platform::ChooseInputCapture(true, [] { return ui::MakeWindowCapture(); });
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Name(), "window");
    ::unsetenv("ZANDRI_INPUT_CAPTURE");
    std::filesystem::remove_all(dir);
}

} // namespace
