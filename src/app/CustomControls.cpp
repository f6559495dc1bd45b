/*
 * Maps names and tags to the program's own controls, both for the skin layouts and for the main
 * window. RegisterCustomControls puts every row of the fixed registry into the global control
 * factory, then each catalog family that has a registry name, and returns the names in that order.
 * CreateMainWindowControl first asks the device catalog for a family whose panel tag matches.
 * Failing that, it looks through a second table whose rows either build one control class or build
 * a layout subtree from a skin file.
 */
#include "app/CustomControls.h"

#include "app/DeviceOptionUI.h"
#include "audio/HeadsetPanels.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "panels/ShootControlUI.h"
#include "ui/UIBuilder.h"
#include "ui/UICustomWidgets.h"
#include "update/UpdateInfoListItemUI.h"

#include <functional>
#include <utility>

namespace app {

void* CPlaceholderPanelUI::GetInterface(std::string_view name) {
    // Answers the class name it was given, compared without regard to case, so a layout that asks
    // for that placeholder's class gets this container; any other name goes to the base layout.
    if (ui::EqualsNoCase(name, m_class)) return this;
    return ui::CVerticalLayoutUI::GetInterface(name);
}

namespace {
using Creator = std::function<ui::CControlUI*()>;

template <class T>
Creator Make() {
    // Each call of the returned creator allocates a new T and hands back the bare pointer; nothing
    // here keeps it.
    return [] { return new T; };
}
// For a panel whose issue is still to come (every panel has landed for now).
[[maybe_unused]] Creator Placeholder(const char* cls) {
    return [cls] { return new CPlaceholderPanelUI(cls); };
}

// Panels whose issues are still to come use placeholders: replace the row when they land.
const std::vector<std::pair<std::string, Creator>>& Registry() {
    // A function-local static is built once, on the first call, and the same vector is returned
    // afterwards, so the order of these rows is the order in which RegisterCustomControls
    // registers and reports the names.
    static const std::vector<std::pair<std::string, Creator>> rows = {
        {"CCircleProgressUI", Make<ui::CCircleProgressUI>()},
        {"CChartViewUI", Make<ui::CChartViewUI>()},
        {"CWndUI", Make<ui::CWndUI>()},
        {"CSelectPanelUI", Make<ui::CSelectPanelUI>()},
        {"CDeviceKeyButtonUI", Make<ui::CDeviceKeyButtonUI>()},
        {"CCloudShareListItemUI", Make<ui::CCloudShareListItemUI>()},
        {"CUpdateInfoListItemUI", Make<update::CUpdateInfoListItemUI>()},
        {"CDeviceOptionUI", Make<CDeviceOptionUI>()},
        {"CMpDevicePowerUI", Make<panels::CMpDevicePowerUI>()},
        {"CComboEditContainerElementUI", Make<ui::CComboEditContainerElementUI>()},
        {"CHandImgButtonUI", Make<ui::CHandImgButtonUI>()},
        {"CHandImgSelectButtonUI", Make<ui::CHandImgSelectButtonUI>()},
        {"CRedioMacroButtonUI", Make<ui::CRedioMacroButtonUI>()},
        {"CLightControlUI", Make<panels::CLightControlUI>()},
        {"CMacroControlUI", Make<panels::CMacroControlUI>()},
        {"CKeySetControlUI", Make<panels::CKeySetControlUI>()},
        {"CDeviceProfileUI", Make<panels::CDeviceProfileUI>()},
        {"CShootControlUI", Make<panels::CShootControlUI>()},
        {"CMagicControlUI", Make<audio::CMagicControlUI>()},
        {"CVoice6533ControlUI", Make<audio::CVoice6533ControlUI>()},
        {"COstrivanUSBDevice", Make<devices::COstrivanUSBDevice>()},
    };
    return rows;
}

// In every row below exactly one of create and xml is set; CreateMainWindowControl uses create
// when it is non-null and otherwise loads xml.
struct FactoryRow {
    const char* tag;
    Creator create; // a control of our own
    const char* xml; // or a subtree built from this layout
};

const std::vector<FactoryRow>& FactoryTable() {
    static const std::vector<FactoryRow> rows = {
        {"CircleProgress", Make<ui::CCircleProgressUI>(), nullptr},
        {"SelectPanel", Make<ui::CSelectPanelUI>(), nullptr},
        {"DeviceKeyButton", Make<ui::CDeviceKeyButtonUI>(), nullptr},
        {"HandImgButton", Make<ui::CHandImgButtonUI>(), nullptr},
        {"HandImgSelectButton", Make<ui::CHandImgSelectButtonUI>(), nullptr},
        {"RedioMacroButton", Make<ui::CRedioMacroButtonUI>(), nullptr},
        {"ComboEditContainerElement", Make<ui::CComboEditContainerElementUI>(), nullptr},
        {"DeviceProfile", Make<panels::CDeviceProfileUI>(), nullptr},
        {"LightControl", Make<panels::CLightControlUI>(), nullptr},
        {"MagicControl", Make<audio::CMagicControlUI>(), nullptr},
        {"Voice6533Control", Make<audio::CVoice6533ControlUI>(), nullptr},
        {"KeySetControl", Make<panels::CKeySetControlUI>(), nullptr},
        {"MacroControl", Make<panels::CMacroControlUI>(), nullptr},
        {"ShootControl", Make<panels::CShootControlUI>(), nullptr},
        {"DeviceProfileUI", nullptr, "XML\\CustomControlXML\\DeviceProfile.xml"},
        {"LightSetControlUI", nullptr, "XML\\CustomControlXML\\LightControl.xml"},
        {"Voice6533SetControlUI", nullptr, "XML\\CustomControlXML\\Voice6533Control.xml"},
        {"MagicSetControlUI", nullptr, "XML\\CustomControlXML\\MagicControl.xml"},
        {"KeySetControlUI", nullptr, "XML\\CustomControlXML\\KeySetControl.xml"},
        {"MacroSetControlUI", nullptr, "XML\\CustomControlXML\\MacroControl.xml"},
        {"ShootKeySetControlUI", nullptr, "XML\\CustomControlXML\\ShootControl.xml"},
    };
    return rows;
}
} // namespace

std::vector<std::string> RegisterCustomControls(const devices::DeviceCatalog& catalog) {
    std::vector<std::string> names;
    // Registry rows come first, so a family with the same registry name is registered after them.
    for (const auto& [name, create] : Registry()) {
        ui::CControlFactory::GetInstance().RegistControl(name, create);
        names.push_back(name);
    }
    for (const devices::FamilyTraits& f : catalog.families) {
        // A family with no registry name is skipped, and it is left out of the returned names as
        // well.
        if (f.registryName.empty()) continue;
        ui::CControlFactory::GetInstance().RegistControl(std::string(f.registryName), f.create);
        names.emplace_back(f.registryName);
    }
    return names;
}

ui::CControlUI* CreateMainWindowControl(std::string_view tag, ui::CPaintManagerUI* manager,
                                        const devices::DeviceCatalog& catalog) {
    // Catalog families are tried before the table, so a family whose tag matches a table tag wins.
    if (const devices::FamilyTraits* f = catalog.ForTag(tag)) return f->create();
    for (const FactoryRow& row : FactoryTable()) {
        // The tag is matched without regard to case: "lightcontrol" hits the "LightControl" row
        // and builds a CLightControlUI, while "LightSetControlUI" builds the subtree in
        // LightControl.xml.
        if (!ui::EqualsNoCase(tag, row.tag)) continue;
        if (row.create) return row.create();
        ui::CDialogBuilder builder;
        // A fresh builder is made for each subtree and given the caller's manager and no callback;
        // its result, possibly null, is returned as it is.
        return builder.Create(row.xml, {}, nullptr, manager, nullptr);
    }
    // A tag that neither the catalog nor the table knows gives nullptr.
    return nullptr;
}

} // namespace app
