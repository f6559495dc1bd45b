#pragma once
// The start of every suite that builds the real main window: offscreen platform,
// a private config folder, the repository's skin and the custom controls.
#include "app/CustomControls.h"
#include "platform/Folders.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

#include <functional>

// Closes a box at once (as cancel); tests that look at boxes install their own hook.
inline void DefaultModalHook(ui::WindowImplBase* box) { box->Close(0); }

// platformName: the Qt platform the suite runs on (a suite with a display of its own passes "xcb").
inline int RunAppSuite(int argc, char** argv, const std::function<void()>& setUp = {},
                       const std::function<void()>& tearDown = {}, const char* platformName = "offscreen") {
    qputenv("QT_QPA_PLATFORM", platformName);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    ui::CPaintManagerUI::SetResourcePath(platform::ResourceFolder() + "skin/");
    ui::CResourceManager::GetInstance().LoadResource("res.xml");
    app::RegisterCustomControls();
    // A message box nobody answers would hold a suite for ever: close it unless a test answers.
    ui::WindowImplBase::SetModalHook(DefaultModalHook);
    if (setUp) setUp();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (tearDown) tearDown();
    return rc;
}
