#include "ui/UIApplication.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

namespace ui {

std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    ApplyApplicationTheme();
    return app;
}

void ApplyApplicationTheme() {
    // The styles paint a tooltip with the tooltip roles or the window roles; both are set.
    QPalette tip = QToolTip::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        tip.setColor(group, QPalette::ToolTipBase, ToQColor(theme::kRaisedSurface));
        tip.setColor(group, QPalette::Window, ToQColor(theme::kRaisedSurface));
        tip.setColor(group, QPalette::ToolTipText, ToQColor(theme::kText));
        tip.setColor(group, QPalette::WindowText, ToQColor(theme::kText));
    }
    QToolTip::setPalette(tip);
}

} // namespace ui
