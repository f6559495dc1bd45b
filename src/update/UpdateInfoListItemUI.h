#pragma once
// One row of the settings window's update list: a check box named after the item,
// the installed and offered versions, the row's status text, its progress while it
// downloads or installs, and a done mark. Built from its own sub-layout.
#include "ui/UIList.h"

#include <string>

namespace update {

class CUpdateInfoListItemUI : public ui::CListContainerElementUI {
public:
    static constexpr const char* kLayout = "XML\\CustomControlXML\\device_Update_list_item.xml";
    static constexpr int kHeight = 50;

    CUpdateInfoListItemUI();
    std::string GetClass() const override { return "UpdateInfoListItemUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoInit() override;
    void DoEvent(ui::TEventUI& event) override;
    void PaintBkColor(QPainter& p, const QRect& rc) override;
    void PaintBorder(QPainter& p, const QRect& rc) override;
    bool Activate() override;

    // Setters never raise notifications.
    void SetRowName(const std::string& name);
    void SetOldVersion(const std::string& text);
    // Hidden while empty.
    void SetNewVersion(const std::string& text);
    // The look of a row state; the same state again changes nothing. noteKey (a
    // language key) replaces the state's own text while the row has failed.
    void SetState(int state, const std::string& noteKey = {});
    int GetState() const { return m_state; }
    void SetProgress(int percent);
    int GetProgress() const { return m_percent; }
    void SetTicked(bool ticked);
    bool IsTicked() const;
    void SetCheckEnabled(bool enabled);
    void EnableContextMenu(bool enable) { m_bContextMenu = enable; }

    ui::CControlUI* CheckBox() const { return m_check; }
    ui::CControlUI* StatusText() const { return m_status; }

private:
    ui::CControlUI* m_check = nullptr;
    ui::CControlUI* m_oldRev = nullptr;
    ui::CControlUI* m_newRev = nullptr;
    ui::CControlUI* m_status = nullptr;
    ui::CControlUI* m_progressBox = nullptr;
    ui::CControlUI* m_progress = nullptr;
    ui::CControlUI* m_done = nullptr;
    int m_state = -1;
    std::string m_noteKey;
    int m_percent = -1;
    bool m_bContextMenu = false;
    ui::UIColor m_hotBorder = 0;
};

} // namespace update
