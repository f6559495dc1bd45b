#pragma once
// The application object of a widget program, so code above the UI layer can
// start one without widget headers. argc must outlive the returned object.
#include <QCoreApplication>

#include <memory>

namespace ui {

// A QApplication with the program's theme applied.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv);

// What the theme sets application-wide: the tooltips' colours (every other control
// takes its colours from the skin). Needs the QApplication to exist.
void ApplyApplicationTheme();

} // namespace ui
