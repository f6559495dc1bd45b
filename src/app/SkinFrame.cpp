/*
 * Stores the skin choice in the [SKINIMAGE] section of main.ini using small line-based INI
 * helpers, and reads the image back at start only when it names an existing file of the skin. Also
 * turns a "description|pattern|..." string into file-dialog filters and runs the skin pop-up. The
 * pop-up is tracked in g_current and placed under its button; its clicks broadcast a
 * SkinChangedParam to observers. Image choices and resets are written to main.ini, while colours
 * and custom images are only broadcast.
 */
#include "app/SkinFrame.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "ui/UIContainer.h"
#include "ui/UIResource.h"
#include "ui/UIXml.h"

#include <cctype>
#include <filesystem>

namespace app {

namespace {

// The pop-up opened last; OnFinalMessage clears it only if it is still that one.
CSkinFrame* g_current = nullptr;

// Casting to unsigned char keeps std::isspace defined for bytes above 127.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Names are trimmed and then compared with ui::EqualsNoCase, so "[ SkinImage ]" can match the
// section "SKINIMAGE".
bool SameName(std::string_view a, std::string_view b) { return ui::EqualsNoCase(Trim(a), Trim(b)); }

// One line of the value, as a profile writer would keep it.
std::string OneLine(std::string_view v) {
    // Removing CR and LF keeps a value from splitting into extra lines or keys in the file.
    std::string out;
    for (char c : v)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// The INI text as lines, each without its line end.
std::vector<std::string> Lines(std::string_view text) {
    // "a\r\n\nb\n" gives {"a", "", "b"}: a final newline adds no empty last line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The name lies between the line's first '[' and last ']' and is not trimmed; it views into the
// line, so that line must outlive it.
bool IsSection(const std::string& line, std::string_view* name = nullptr) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = std::string_view(line).substr(line.find('[') + 1, line.rfind(']') - line.find('[') - 1);
    return true;
}

// The key is the text before the first '='; a line without '=' is never a key line.
bool IsKeyLine(const std::string& line, std::string_view key) {
    const size_t eq = line.find('=');
    return eq != std::string::npos && SameName(std::string_view(line).substr(0, eq), key);
}

} // namespace

// ------------------------------------------------------------------ main.ini
std::string SkinSettingsPath() { return platform::AppDataFolder() + "main.ini"; }

// sectionLine is -1 when no section is found, the section's index when the key is missing, and -2
// once the key line is replaced. Only the first matching section is searched. For example,
// "[SKINIMAGE]\nFLAGS=0\n\n[X]\n" with key IMAGE inserts "IMAGE=v" before the blank line. The
// result always ends in "\n" and CRLF becomes LF.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    std::vector<std::string> lines = Lines(text);
    const std::string entry = std::string(key) + "=" + OneLine(value);
    int sectionLine = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (IsSection(lines[i], &name)) {
            if (sectionLine >= 0) break;
            if (SameName(name, section)) sectionLine = static_cast<int>(i);
            continue;
        }
        if (sectionLine >= 0 && IsKeyLine(lines[i], key)) {
            lines[i] = entry;
            sectionLine = -2;
            break;
        }
    }
    if (sectionLine == -1) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    } else if (sectionLine >= 0) {
        // After the section's last key line.
        size_t at = static_cast<size_t>(sectionLine) + 1;
        while (at < lines.size() && !IsSection(lines[at])) ++at;
        while (at > static_cast<size_t>(sectionLine) + 1 && Trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), entry);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Every matching section is searched, not only the first, and the first key found wins. Its value
// is returned trimmed.
std::optional<std::string> GetIniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    for (const std::string& line : Lines(text)) {
        std::string_view name;
        if (IsSection(line, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && IsKeyLine(line, key)) return Trim(std::string_view(line).substr(line.find('=') + 1));
    }
    return std::nullopt;
}

// A missing file counts as empty text, so the section is created. Both values go out in one write.
void WriteSkinChoice(const std::string& flags, const std::string& image) {
    const std::string path = SkinSettingsPath();
    std::string text = platform::ReadWholeFile(path).value_or("");
    text = SetIniValue(text, "SKINIMAGE", "FLAGS", flags);
    text = SetIniValue(text, "SKINIMAGE", "IMAGE", image);
    // The UI thread does not wait for the disk.
    platform::WriteFileBehind(path, text);
}

// Only IMAGE is read. An absolute path, or one containing ".." anywhere, is refused.
std::optional<ui::SkinChangedParam> StoredSkin() {
    const std::optional<std::string> text = platform::ReadWholeFile(SkinSettingsPath());
    if (!text) return std::nullopt;
    const std::string image = GetIniValue(*text, "SKINIMAGE", "IMAGE").value_or("");
    // Only a file of the skin itself: the file may have been edited by hand.
    if (image.empty() || image.front() == '/' || image.front() == '\\' || image.find("..") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    // The error_code makes a filesystem error count as a missing file instead of throwing.
    if (!std::filesystem::is_regular_file(ui::ResolveSkinPath(image), ec)) return std::nullopt;
    ui::SkinChangedParam skin;
    skin.bgimage = image;
    return skin;
}

// ------------------------------------------------------------------ custom image
std::vector<ui::FileFilter> ParseDialogFilter(std::string_view filter) {
    // Parts alternate between description and pattern. "Images|*.png||" gives one filter and then
    // stops at the empty pair; an odd last part is dropped.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string_view::npos) bar = filter.size();
        parts.push_back(Trim(filter.substr(start, bar - start)));
        start = bar + 1;
    }
    std::vector<ui::FileFilter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;
        out.push_back({parts[i], parts[i + 1]});
    }
    return out;
}

void ChooseCustomSkinImage(ui::WindowImplBase* owner) {
    // A cancelled or empty choice changes nothing. A chosen image is broadcast but not written to
    // main.ini.
    const std::optional<std::string> path = ui::OpenFileDialog(ParseDialogFilter(kCustomImageFilter), owner);
    if (!path || path->empty()) return;
    ui::SkinChangedParam skin;
    skin.bgimage = *path;
    ui::SkinChangeObserver().Broadcast(skin);
}

// ------------------------------------------------------------------ pop-up
CSkinFrame* CSkinFrame::Open(ui::WindowImplBase* owner, ui::CControlUI* button) {
    auto* frame = new CSkinFrame(owner);
    // When Create fails the frame is deleted and g_current is left as it was.
    if (!frame->Create(nullptr, "skinframe")) {
        delete frame;
        return nullptr;
    }
    g_current = frame;
    const std::string icon = ui::CResourceManager::GetInstance().GetImagePath("ICON_128");
    if (!icon.empty()) frame->SetIcon(icon);
    if (owner && button) {
        const ui::UIRect at = button->GetPos();
        const ui::UIPoint corner = owner->ClientToScreen({at.right, at.bottom});
        // The pop-up's right edge lines up with the button's right edge, and its top with the
        // button's bottom.
        frame->MoveWindow(corner.x - frame->GetWindowRect().Width(), corner.y);
    }
    frame->ShowWindow(true, false);
    return frame;
}

CSkinFrame* CSkinFrame::Current() { return g_current; }

// The pop-up owns itself and is deleted here, so a newer pop-up stays current.
void CSkinFrame::OnFinalMessage() {
    if (g_current == this) g_current = nullptr;
    delete this;
}

void CSkinFrame::ShowPage(int page) {
    // Does nothing when there is no "skin_tab" TabLayout.
    if (auto* tab = ui::ControlCast<ui::CTabLayoutUI>(m_pm.FindControl("skin_tab"), "TabLayout")) tab->SelectItem(page);
}

void CSkinFrame::Notify(ui::TNotifyUI& msg) {
    // Image buttons carry their file in user data and are stored with FLAGS "1"; a reset stores
    // "0" with the default background. Colours are broadcast only.
    if (msg.sType == "click" && msg.pSender) {
        const std::string& name = msg.pSender->GetName();
        ui::SkinChangedParam skin;
        if (name == "skin_image_btn") {
            skin.bgimage = msg.pSender->GetUserData();
            ui::SkinChangeObserver().Broadcast(skin);
            WriteSkinChoice("1", skin.bgimage);
        } else if (name == "skin_color_btn") {
            skin.bColor = true;
            skin.bkcolor = msg.pSender->GetBkColor();
            ui::SkinChangeObserver().Broadcast(skin);
        } else if (name == "skin_color") {
            ShowPage(1);
        } else if (name == "skin_image") {
            ShowPage(0);
        } else if (name == "skin_reset") {
            skin.bgimage = kDefaultBackground;
            ui::SkinChangeObserver().Broadcast(skin);
            WriteSkinChoice("0", kDefaultBackground);
        } else if (name == "skin_Custom") {
            // The file dialog takes the focus, which ends the pop-up: the owner asks.
            if (m_owner) m_owner->PostMessage(kWmSkinCustomImage);
            Close(0);
        }
    }
    // The base class sees every notification, including those handled here.
    ui::WindowImplBase::Notify(msg);
}

} // namespace app
