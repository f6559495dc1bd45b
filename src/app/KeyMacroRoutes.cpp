/*
 * Registers the handlers that the window's notification routes call, keyed by event type and
 * control name, for the key assignment panel, the macro editor, macro recording and the device
 * picture. Almost every handler first resolves the selected device through KeyDevice and then its
 * key panel or macro editor, and does nothing when either is missing. Key edits become the
 * device's assignment through SaveKey, while "key_butt_prosave" saves the profile and queues the
 * device write, whose outcome comes back later through TellMacroWriteResult. Deleting a macro also
 * strips it from the current key list and from the key lists of the family's other profiles.
 * Notices name the device by inserting its language text into the notice's "%s".
 */
#include "app/KeyMacroRoutes.h"

#include "app/MainWnd.h"
#include "devices/FamilyDescriptor.h"
#include "devices/mouse/MouseSequences.h"
#include "keycodes/KeyTexts.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "platform/Debug.h"
#include "platform/WindowMessages.h"
#include "profiles/JsonFile.h"
#include "profiles/KeyList.h"
#include "profiles/ProfileId.h"
#include "profiles/ProfileList.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include <QCursor>

#include <functional>

namespace app {

namespace {

using devices::COstrivanUSBDevice;
using macros::MouseStepKind;
using panels::CKeySetControlUI;
using panels::CMacroControlUI;

constexpr const char* kMacroMenu = "XML\\Menus\\macro_action_menu.xml";
// Bounds the index of the "key_ComBox_check_" boxes: only 0 to 4 reach SetModifier, so a box
// numbered 5 or above is ignored.
constexpr int kModifierOptions = 5;

// The selected device when its family has a key panel and a macro editor.
COstrivanUSBDevice* KeyDevice(CMainWnd& wnd) {
    // The selected pointer alone is not enough: it must also appear in the window's family list
    // with a family that takes input capture, else the result is null and every handler built on
    // it does nothing.
    COstrivanUSBDevice* d = wnd.GetSelectedDevice();
    for (const FamilyDevice& f : wnd.Devices())
        if (f.device == d && f.traits->takesInputCapture) return d;
    return nullptr;
}

using KeyAction = std::function<void(CMainWnd&, COstrivanUSBDevice&, CKeySetControlUI&)>;
using MacroAction = std::function<void(CMainWnd&, COstrivanUSBDevice&, CMacroControlUI&)>;

// The window is captured by reference, so it must outlive the route table. The action is captured
// by copy, and the route's index argument is ignored.
RouteTable::Action Ky(CMainWnd& wnd, KeyAction action) {
    return [&wnd, action](ui::TNotifyUI&, int) {
        if (COstrivanUSBDevice* d = KeyDevice(wnd))
            if (CKeySetControlUI* k = d->KeyPanel()) action(wnd, *d, *k);
    };
}

// Same as Ky but for the macro editor: no key device or no macro panel means the action never
// runs.
RouteTable::Action Mc(CMainWnd& wnd, MacroAction action) {
    return [&wnd, action](ui::TNotifyUI&, int) {
        if (COstrivanUSBDevice* d = KeyDevice(wnd))
            if (CMacroControlUI* m = d->MacroPanel()) action(wnd, *d, *m);
    };
}

// Callers that ask a question pass 1 and go on only when the box returns 1. Callers that pass 0
// show a plain message and ignore the result.
int Ask(CMainWnd& wnd, const char* key, int buttons) {
    return ui::ShowMessageBox(&wnd, "", key, wnd.GetDpi(), true, buttons);
}

// "key_butt_keysave": the panel's assignment becomes the key's; written later.
void SaveKey(CMainWnd& wnd, COstrivanUSBDevice& d) {
    // The edit state drops to 0 only when the device accepted the panel's assignment; a refused
    // assignment leaves the state as it was.
    if (d.ApplyKeyAssignment()) wnd.SetEditState(0);
}

// Macros, key assignments and the profile, as "key_butt_prosave" writes them.
void WriteKeysAndMacros(CMainWnd& wnd, COstrivanUSBDevice& d) {
    // A keyboard key chosen without a key pressed is refused, naming the key, instead of
    // going to the device as a function nobody chose.
    if (CKeySetControlUI* k = d.KeyPanel(); k && k->HasKey() && d.GetSelectedKey() >= 0)
        if (const std::vector<profiles::KeyAssignment>* keys = d.EditableKeyList();
            keys && keycodes::WaitsForKey(k->ReadAssignment().current)) {
            // The key's name comes from the mouse key names when the device keeps a last left
            // button, and from the keyboard key names otherwise.
            const keycodes::KeyFamily family =
                d.KeepsLastLeftButton() ? keycodes::KeyFamily::Mouse : keycodes::KeyFamily::Keyboard;
            const auto text = [](const std::string& key) { return ui::CResourceManager::GetInstance().GetText(key); };
            const std::string name =
                keycodes::KeyNameText(*keys, static_cast<size_t>(d.GetSelectedKey()), family, text);
            std::string message = text("keyset_no_key_text");
            // Only the first "%s" is filled; a language text without one is shown unchanged.
            if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, name);
            // Nothing is saved or queued here, and the edit state is left as it was.
            ui::ShowMessageBox(&wnd, "", message, wnd.GetDpi(), false, 0);
            return;
        }
    // The profile is saved before the write is queued. The callback holds the window by reference
    // and the name key by copy, because the result arrives after this function has returned. The
    // edit state becomes 1 at once, not when the write ends.
    d.SaveProfile();
    d.QueueKeysAndMacrosWrite(
        [&wnd, name = DeviceNameKey(d)](devices::KeysWriteResult result) { TellMacroWriteResult(wnd, name, result); });
    wnd.SetEditState(1);
}

// The key lists of the family's other profiles follow a deleted macro too.
void RemoveMacroFromOtherProfiles(COstrivanUSBDevice& d, int index) {
    const std::string folder = d.DeviceDataFolder();
    const Json::Value list = profiles::ReadJson(folder + "ProfileList.ini");
    const Json::Value& items = profiles::Get(list, "profilelist");
    for (unsigned i = 0; i < profiles::JsonArraySize(items); ++i) {
        const std::string id = profiles::JsonString(profiles::Get(items[i], "profileUUID"));
        // Skipped: empty ids, the current profile (its key list is handled by the caller), and ids
        // that fail IsSafeId, so no file path is ever built from them.
        if (id.empty() || id == d.GetProfileName() || !profiles::IsSafeId(id)) continue;
        profiles::RemoveMacroFromProfileFile(folder + id + ".Json", 0, index);
    }
}

void DeleteMacro(CMainWnd& wnd, COstrivanUSBDevice& d, CMacroControlUI& editor) {
    // First question: delete at all. A second one follows only when some key of the current list
    // uses the macro.
    if (Ask(wnd, "message_text_4", 1) != 1) return;
    const int i = editor.SelectedMacro();
    if (i < 0) return;
    std::vector<profiles::KeyAssignment>* keys = d.EditableKeyList();
    // Works on a copy, so refusing the second question leaves the live key list untouched.
    std::vector<profiles::KeyAssignment> changed = keys ? *keys : std::vector<profiles::KeyAssignment>{};
    if (profiles::KeysUseMacro(changed, i) && Ask(wnd, "message_text_2", 1) != 1) return;
    const bool keysChanged = profiles::RemoveMacroFromKeys(changed, i);
    if (keysChanged) {
        *keys = changed;
        d.StoreKeyList();
    }
    if (editor.DeleteSelectedMacro() < 0) return;
    // i is the index taken before the editor deleted the macro, so the other profiles drop the
    // same entry.
    RemoveMacroFromOtherProfiles(d, i);
    if (CKeySetControlUI* k = d.KeyPanel()) k->RemoveMacroName(i);
    // Runs after the key panel's macro names changed, so the reloaded lists match the editor.
    d.LoadMacroAndLightLists();
    // Example: deleting macro 2 while key 5 uses it changes key 5's entry, so the selected key is
    // picked again to refresh the panel, and the whole set is written to the device.
    if (keysChanged) {
        if (d.GetSelectedKey() >= 0) d.SelectKey(d.GetSelectedKey());
        WriteKeysAndMacros(wnd, d);
    }
}

void RenameMacro(CMainWnd& wnd, COstrivanUSBDevice& d, CMacroControlUI& editor) {
    const CMacroControlUI::Rename r = editor.RenameMacro();
    // A negative index means nothing was renamed. An empty name brings up message_text_5 and
    // leaves the key panel's names as they were.
    if (r.index < 0) return;
    if (r.name.empty()) {
        Ask(wnd, "message_text_5", 0);
        return;
    }
    if (CKeySetControlUI* k = d.KeyPanel()) k->RenameMacroName(r.index, r.name);
    d.LoadMacroAndLightLists();
}

void AddMacro(CMainWnd& wnd, COstrivanUSBDevice& d, CMacroControlUI& editor) {
    // The name typed before "New" names the new macro.
    ui::CControlUI* edit = editor.FindSubControl("macro_edit_macroname");
    // Read before AddMacro and set back afterwards, so RenameMacro takes the typed name from the
    // edit. Text made only of spaces and tabs is not applied, and the new macro keeps the name
    // AddMacro gave it.
    const std::string typed = edit ? edit->GetText() : std::string();
    const std::string name = editor.AddMacro();
    if (name.empty()) return;
    if (CKeySetControlUI* k = d.KeyPanel()) k->AddMacroName(name);
    d.LoadMacroAndLightLists();
    if (edit && typed.find_first_not_of(" \t") != std::string::npos) {
        edit->SetText(typed);
        RenameMacro(wnd, d, editor);
    }
}

void ImportMacro(CMainWnd& wnd, COstrivanUSBDevice& d, CMacroControlUI& editor) {
    const std::optional<std::string> path = ui::OpenFileDialog(ui::kMacroFileFilter, &wnd);
    // A cancelled dialog or an empty path leaves everything unchanged.
    if (!path || path->empty()) return;
    const std::string name = editor.Import(*path);
    if (name.empty()) return;
    if (CKeySetControlUI* k = d.KeyPanel()) k->AddMacroName(name);
    d.LoadMacroAndLightLists();
}

// 2 when the editor's constant-delay choice is set, otherwise 1; the start button and menu rows
// with timing 0 use it.
int RecordTiming(CMacroControlUI& editor) { return editor.ConstantDelayChosen() ? 2 : 1; }

} // namespace

std::string DeviceNameKey(COstrivanUSBDevice& device) {
    const devices::FamilyDescriptor* family = device.Session().Family();
    // Without a family the fallback key is returned, so DeviceNotice still has a name to insert.
    return family ? std::string(family->displayNameKey) : std::string("unknow_device_name_text");
}

std::string InSentenceNameKey(std::string_view displayNameKey) {
    std::string key(displayNameKey);
    constexpr std::string_view suffix = "_text";
    // Only a trailing "_text" is cut: "mouse_name" becomes "mouse_name_inline_text", and a key
    // that is exactly "_text" becomes "_inline_text".
    if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
        key.resize(key.size() - suffix.size());
    return key + "_inline_text";
}

std::string DeviceNotice(const std::string& noticeKey, const std::string& deviceNameKey) {
    const ui::CResourceManager& texts = ui::CResourceManager::GetInstance();
    // A language without the sentence form still names the device, by its display name.
    const std::string inSentence = InSentenceNameKey(deviceNameKey);
    // The sentence form is used only when the language has it; otherwise the tile's display name
    // is inserted.
    const std::string name = texts.GetText(texts.HasText(inSentence) ? inSentence : deviceNameKey);
    std::string text = texts.GetText(noticeKey);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

void TellMacroWriteResult(CMainWnd& wnd, const std::string& deviceNameKey, devices::KeysWriteResult result) {
    const ui::CResourceManager& texts = ui::CResourceManager::GetInstance();
    // The switch has no default, so an outcome not listed here shows nothing.
    switch (result.outcome) {
    case devices::KeysWrite::Written:
        // The keys went out with the macros, or alone when there is no macro list to send.
        return ui::ShowNotice(&wnd, DeviceNotice("notice_saved_device_text", deviceNameKey));
    case devices::KeysWrite::NoAnswer:
        // A device that is not there is asked about; its own refusal is said, never passed over.
        if (result.detail == hid::kCmdReadFailed) {
            Ask(wnd, "message_text_7", 0);
            return;
        }
        return ui::ShowNotice(&wnd, DeviceNotice("notice_save_failed_text", deviceNameKey), true);
    case devices::KeysWrite::SlotUnknown:
        return ui::ShowNotice(&wnd, DeviceNotice("notice_save_failed_text", deviceNameKey), true);
    case devices::KeysWrite::MacrosTooLarge: {
        // Only the first "%d" of the language's text is the number: the rest shows as it is.
        const std::string text = texts.GetTextWithNumber("message_text_16", result.detail);
        ui::ShowMessageBox(&wnd, "", text, wnd.GetDpi(), false, 0);
        return;
    }
    }
}

void OnMacroMenuItem(CMainWnd& wnd, const std::string& item) {
    COstrivanUSBDevice* d = KeyDevice(wnd);
    CMacroControlUI* editor = d ? d->MacroPanel() : nullptr;
    if (!editor) return;
    // Timing 0 takes the editor's choice through RecordTiming; any other value goes to StartRecord
    // as given, with the row's hook mode.
    const struct {
        const char* name;
        int timing; // 0: as the start button chooses
        int mode;
    } records[] = {
        {"redio_previous_record_time", 0, kHookRecordBefore},
        {"redio_previous_constant_time", 2, kHookRecordBefore},
        {"redio_previous_ignore_time", 3, kHookRecordBefore},
        {"redio_later_record_time", 0, kHookRecordAfter},
        {"redio_later_constant_time", 2, kHookRecordAfter},
        {"redio_later_ignore_time", 3, kHookRecordAfter},
        {"macro_action_edit", 3, kHookReplace},
    };
    // The first row whose name equals the item starts recording and ends the function.
    for (const auto& r : records)
        if (item == r.name) return wnd.StartRecord(r.timing ? r.timing : RecordTiming(*editor), r.mode);
    const struct {
        const char* prefix;
        MouseStepKind kind;
    } buttons[] = {{"left", MouseStepKind::Left},
                   {"middle", MouseStepKind::Middle},
                   {"right", MouseStepKind::Right},
                   {"forward", MouseStepKind::Forward},
                   {"back", MouseStepKind::Back}};
    // Each prefix gives three item names: for example "right_click" inserts a click of Right, and
    // "back_up" a Back release step. An item matching nothing is ignored.
    for (const auto& b : buttons) {
        const std::string p = b.prefix;
        if (item == p + "_down") return editor->InsertMouseStep(b.kind, true);
        if (item == p + "_up") return editor->InsertMouseStep(b.kind, false);
        if (item == p + "_click") return editor->InsertMouseClick(b.kind);
    }
}

void AddKeyMacroRoutes(CMainWnd& wnd, NotifyRoutes& routes) {
    RouteTable& click = routes.For("click");
    // A key of the device picture: on the key page it becomes the key being edited.
    click.AddIndexed("key_", [&wnd](ui::TNotifyUI&, int n) {
        COstrivanUSBDevice* d = KeyDevice(wnd);
        // On a kind 1 device the key goes to the lighting page's handler, and only for indices
        // below its key count.
        if (d && d->GetKind() == 1 && n >= 0 && n < d->GetKeyCount()) return d->OnKeyButtonOnLightingPage(n);
        std::vector<profiles::KeyAssignment>* keys = d ? d->EditableKeyList() : nullptr;
        // Only a kind 2 device selects keys here, and only indices inside its editable key list.
        if (!keys || d->GetKind() != 2 || n < 0 || static_cast<size_t>(n) >= keys->size()) return;
        // A profile file that reads as null blocks the selection, so no key is edited without a
        // profile behind it.
        if (profiles::ReadJson(d->GetProfilePath()).isNull()) return;
        // The protected last left button cannot be selected; message_text_6 is shown instead.
        if (d->KeepsLastLeftButton() && keycodes::IsLastLeftButton(*keys, static_cast<size_t>(n))) {
            Ask(wnd, "message_text_6", 0);
            return;
        }
        d->SelectKey(n);
    });
    click.Add("key_butt_keysave",
              Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI&) { SaveKey(w, d); }));
    // Showing defaults marks the state 0, while showing the current assignment again marks it 1.
    click.Add("key_butt_keydefalut", Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice&, CKeySetControlUI& k) {
                  k.ShowDefault();
                  w.SetEditState(0);
              }));
    click.Add("key_butt_keycancel", Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice&, CKeySetControlUI& k) {
                  k.ShowCurrent();
                  w.SetEditState(1);
              }));
    click.Add("key_butt_prosave",
              Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI&) { WriteKeysAndMacros(w, d); }));

    // Recording.
    click.Add("macro_btn_starredio", Mc(wnd, [](CMainWnd& w, COstrivanUSBDevice&, CMacroControlUI& m) {
                  w.StartRecord(RecordTiming(m), kHookRecordAppend);
              }));
    // Stopping needs no device, so it works even after the selection changed during recording.
    click.Add("macro_btn_stopredio", [&wnd](ui::TNotifyUI&, int) { wnd.StopRecord(); });

    // The macro list.
    click.Add("macro_btn_name_add", [&wnd](ui::TNotifyUI&, int) {
        // Adding is undone by deleting: no question first.
        if (!wnd.GetSelectedDevice()) return;
        if (COstrivanUSBDevice* d = KeyDevice(wnd))
            if (CMacroControlUI* m = d->MacroPanel()) AddMacro(wnd, *d, *m);
    });
    click.Add("macro_btn_name_sub", Mc(wnd, DeleteMacro));
    click.Add("macro_btn_name_edit", Mc(wnd, RenameMacro));
    click.Add("macro_btn_save", Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.Save(); }));
    click.Add("macro_btn_cancel",
              Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.ShowSelected(); }));
    click.Add("macro_btn_import", Mc(wnd, ImportMacro));
    click.Add("macro_btn_export", Mc(wnd, [](CMainWnd& w, COstrivanUSBDevice&, CMacroControlUI& m) {
                  if (m.SelectedMacro() < 0) return;
                  const std::optional<std::string> path = ui::SaveFileDialog(ui::kMacroFileFilter, &w);
                  if (path && !path->empty()) m.Export(*path);
              }));

    // Steps.
    const std::pair<const char*, macros::MoveKind> moves[] = {{"macro_btn_up", macros::MoveKind::Up},
                                                              {"macro_btn_down", macros::MoveKind::Down},
                                                              {"macro_btn_uptop", macros::MoveKind::Top},
                                                              {"macro_btn_downbottom", macros::MoveKind::Bottom}};
    // Each move button gets its own lambda with the kind copied in, since the structured binding
    // cannot be captured directly before C++20.
    for (const auto& [name, kind] : moves)
        click.Add(name, Mc(wnd, [k = kind](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.MoveStep(k); }));
    click.Add("macro_btn_delete", Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.DeleteStep(); }));
    click.Add("macro_btn_deleteall",
              Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.ClearSteps(); }));
    const std::pair<const char*, MouseStepKind> inserts[] = {{"macro_inset_moveleftkey_btn", MouseStepKind::MoveLeft},
                                                             {"macro_inset_moverightkey_btn", MouseStepKind::MoveRight},
                                                             {"macro_inset_moveupkey_btn", MouseStepKind::MoveUp},
                                                             {"macro_inset_movedownkey_btn", MouseStepKind::MoveDown}};
    for (const auto& [name, kind] : inserts)
        click.Add(name, Mc(wnd, [k = kind](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) {
                      // Pointer moves are inserted as "down" steps only.
                      m.InsertMouseStep(k, true);
                  }));

    // The modifier options of the keyboard-key page.
    routes.For("selectchanged").AddIndexed("key_ComBox_check_", [&wnd](ui::TNotifyUI&, int n) {
        COstrivanUSBDevice* d = KeyDevice(wnd);
        CKeySetControlUI* k = d ? d->KeyPanel() : nullptr;
        if (!k || n < 0 || n >= kModifierOptions) return;
        k->SetModifier(n);
        SaveKey(wnd, *d);
    });

    RouteTable& select = routes.For("itemselect");
    select.Add("keyset_function_combo", Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI& k) {
                   const int page = k.GetPage();
                   k.ShowPage(page);
                   // Switching to the keyboard-key page clears the key text and sets modifier -1,
                   // so no earlier key or modifier carries over into the saved assignment.
                   if (page == keycodes::kPageKey) {
                       k.SetKeyText("");
                       k.SetModifier(-1);
                   }
                   SaveKey(w, d);
               }));
    select.Add("keyset_macro_over_combo", Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI& k) {
                   k.ShowRepeatForMode();
                   SaveKey(w, d);
               }));
    for (const char* combo : {"keyset_mousekey_combo", "keyset_mouseswing_combo", "keyset_mousewheel_combo",
                              "keyset_mousedpi_combo", "keyset_media_combo", "keyset_system_combo",
                              "keyset_macro_combo", "keyset_gunkey_combo", "keyset_combokey_combo"})
        select.Add(combo, Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI&) { SaveKey(w, d); }));
    select.Add("macro_name_list",
               Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.ShowSelected(); }));
    select.Add("macro_action_list", Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) {
                   // ControlCast yields null when the control is missing or not a List, and then
                   // no step is selected.
                   if (auto* list = ui::ControlCast<ui::CListUI>(m.FindSubControl("macro_action_list"), "List"))
                       m.SelectStep(list->GetCurSel());
               }));

    RouteTable& killfocus = routes.For("killfocus");
    for (const char* edit :
         {"keyset_mouseswing_num_edit", "keyset_mouseswing_delay_edit", "keyset_mouseswing_speed_edit",
          "keyset_mousewheel_num_edit", "keyset_mousewheel_delay_edit", "keyset_mousewheel_speed_edit",
          "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit", "keyset_macro_cycle_edit"})
        killfocus.Add(edit, Ky(wnd, [](CMainWnd& w, COstrivanUSBDevice& d, CKeySetControlUI&) { SaveKey(w, d); }));
    killfocus.Add("macro_delay", Mc(wnd, [](CMainWnd&, COstrivanUSBDevice&, CMacroControlUI& m) { m.Save(); }));
    // Keys are captured while the key edit has the focus.
    killfocus.Add("keyset_keyboard_text_edit",
                  [&wnd](ui::TNotifyUI&, int) { wnd.SendMessage(platform::kWmKeyHook, 0, 0); });
    // wParam 1 on focus and 0 on losing it, so the key hook runs only while the key edit has
    // focus.
    routes.For("setfocus").Add("keyset_keyboard_text_edit", [&wnd](ui::TNotifyUI&, int) {
        wnd.SendMessage(platform::kWmKeyHook, 1, 0);
    });

    // A band selection on the device picture: the device decides what the marked keys get
    // (the keyboard paints them while its custom colours run).
    for (const char* panel : {"device_key_light", "mouse_device_key_light"})
        routes.For("click_select_end").Add(panel, [&wnd](ui::TNotifyUI& msg, int) {
            COstrivanUSBDevice* d = KeyDevice(wnd);
            auto* box = ui::ControlCast<ui::CContainerUI>(msg.pSender, "Container");
            // Only kind 1 devices take band selections; other devices and senders that are not
            // containers are ignored.
            if (!d || !box || d->GetKind() != 1) return;
            std::vector<int> marked;
            for (int i = 0; i < box->GetCount(); ++i) {
                auto* key = ui::ControlCast<ui::CDeviceKeyButtonUI>(box->GetItemAt(i), "DeviceKeyButton");
                const std::string name = key ? key->GetName() : std::string();
                // Only selected buttons named "key_<n>" count; "key_12" gives 12 through atoi on
                // the text after the prefix.
                if (key && key->IsSelected() && name.rfind("key_", 0) == 0)
                    marked.push_back(std::atoi(name.c_str() + 4));
            }
            // An empty band sends nothing to the device.
            if (!marked.empty()) d->OnKeysMarked(marked);
        });

    // A step row's context: the macro action menu at the pointer, replacing one still open.
    routes.For("itemactivate").Add("macro_action", [&wnd](ui::TNotifyUI&, int) {
        if (!KeyDevice(wnd)) return;
        // The menu opens at the pointer's screen position, and only while a key device is
        // selected.
        wnd.OpenMacroMenu(QCursor::pos());
    });
}

} // namespace app
