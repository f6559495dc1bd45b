#pragma once
// CMpDevicePowerUI: the power tile beside a device's tile. It shows the battery
// level and charging state a device reports and, for the mouse pad with its phone
// charger, the phone lying on it. It only displays the record the device hands it.
#include "ui/UIContainer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ui {
class CLabelUI;
class CProgressUI;
} // namespace ui

namespace panels {

// The six bytes of a power status record.
namespace power {
inline constexpr size_t kLevel = 0; // battery level in percent
inline constexpr size_t kState = 1; // 0 powered, 1 charging, 2 on battery
inline constexpr size_t kWireless = 3; // 1 through the wireless receiver
inline constexpr size_t kCharge = 4; // for the main window, not shown
inline constexpr size_t kPhone = 5; // 1 iPhone, 2 Samsung, 3 other, else none
inline constexpr size_t kRecordSize = 6;
inline constexpr size_t kMaxCopy = 64;
} // namespace power

// What the tile shows for a record; pure, so every case can be checked without a tile.
struct PowerView {
    int progress = 0; // 100 - level
    std::string text; // "57%"
    bool setLogo = false; // the wireless logo is the mouse's only
    bool logoVisible = false;
    bool setState = false; // states outside 0..2 leave the picture and the bar as they are
    bool progressVisible = true;
    std::string statusImage;
    bool setPhone = false; // the phone is the mouse pad's only
    std::string phoneKey; // language key of the phone's tooltip
    std::string phoneImage;
};
PowerView ViewOfPowerStatus(int kind, const uint8_t* bytes, size_t length);

class CMpDevicePowerUI : public ui::CHorizontalLayoutUI {
public:
    CMpDevicePowerUI() = default;
    ~CMpDevicePowerUI() override;

    std::string GetClass() const override { return "MpDevicePower"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(ui::TEventUI& event) override;

    void SetPowerKind(int kind, int value);
    int GetPowerKind() const { return m_kind; }
    int GetPowerValue() const { return m_value; }
    void ShowPowerLayout(bool visible);
    // Copies at most 64 bytes (the rest read as 0) and shows them; nothing happens
    // unless the tile has all five display controls.
    void ShowPowerStatus(const uint8_t* bytes, size_t length);
    const std::array<uint8_t, power::kMaxCopy>& LastRecord() const { return m_record; }

private:
    ui::CControlUI* Find(ui::CControlUI*& slot, const char* name);

    int m_kind = 0;
    int m_value = 0;
    std::array<uint8_t, power::kMaxCopy> m_record{};
    ui::CControlUI* m_layout = nullptr;
    ui::CControlUI* m_value_label = nullptr;
    ui::CControlUI* m_logo = nullptr;
    ui::CControlUI* m_status = nullptr;
    ui::CControlUI* m_progress = nullptr;
    ui::CControlUI* m_phone = nullptr;
};

} // namespace panels
