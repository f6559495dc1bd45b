/*
 * Builds three kinds of prompts on top of the windowing layer: a skinned modal message box that
 * returns 1 or 0 depending on the button pressed, open and save file dialogs, and a short notice
 * label at the foot of a window. Both file dialogs go through one runner. It either asks an
 * installed hook or shows Qt's non-native dialog, and both paths record the chosen file's folder
 * in a process-wide value that later dialogs start from. Each window reuses one notice label,
 * found again by its object name, and a single-shot timer child hides and clears it after a few
 * seconds.
 */
#include "ui/UIDialogs.h"

#include "platform/Debug.h"
#include "ui/Colour.h"
#include "ui/Theme.h"
#include "ui/UICommonControls.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- message box
void CMsgWnd::InitWindow() { m_closeBtn = m_pm.FindControl("closebtn"); }

// ShowMessageBox allocates the box with new and it deletes itself here, so callers must not touch
// the pointer after ShowModal returns.
void CMsgWnd::OnFinalMessage() { delete this; }

// The close button is matched by pointer because its name is neither of the two names compared
// below. Any other sender leaves the box open.
void CMsgWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender && msg.pSender == m_closeBtn) {
        Close(0);
        return;
    }
    // A null sender gives an empty name, which matches neither button and so does nothing.
    const std::string& name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (EqualsNoCase(name, "confirm_btn")) Close(1);
    else if (EqualsNoCase(name, "cancel_btn")) Close(0);
}

intptr_t CMsgWnd::HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t, bool& handled) {
    if (msg == platform::kWmDpiChanged) {
        // The message stays unhandled so the framework's own handling still runs.
        m_dpi = static_cast<int>(wParam & 0xFFFF);
        // Only the low 16 bits of wParam are kept as the DPI, so 0x00780078 gives 120. The DPI is
        // set before the assets are reset and the layout is redone, so both use the new scale.
        m_pm.SetDPI(m_dpi);
        m_pm.ResetDPIAssets();
        m_pm.DoLayout();
    }
    handled = false;
    return 0;
}

// Returns 0 without showing anything when the window cannot be created, which is the same value a
// cancel gives.
int ShowMessageBox(WindowImplBase* parent, const std::string& title, const std::string& text, int dpi, bool textIsKey,
                   int buttons) {
    auto* box = new CMsgWnd;
    if (!box->Create(parent, "msgwnd")) {
        delete box;
        return 0;
    }
    CPaintManagerUI& pm = box->GetPaintManager();
    // An empty title or text leaves whatever the layout's controls already show.
    if (!title.empty())
        if (CControlUI* t = pm.FindControl("MessageTitle")) t->SetText(title);
    if (!text.empty()) {
        if (CControlUI* t = pm.FindControl("MessageText")) {
            t->SetResourceText(textIsKey);
            t->SetText(text);
        }
    }
    // Only these multiples of 24 from 48 to 192 are accepted. Any other value, for example 110, is
    // logged and replaced by 96.
    static constexpr int kAccepted[] = {48, 72, 96, 120, 144, 168, 192};
    if (std::find(std::begin(kAccepted), std::end(kAccepted), dpi) == std::end(kAccepted)) {
        platform::DebugOut("MSG_WND DPI SET ERROR");
        dpi = 96;
    }
    // The box starts at 96, so a request for 96 skips the resize. At a scale of 1.5, an initial
    // size of 400x200 becomes a 600x300 client area.
    if (dpi != box->GetDPI()) {
        // Framework-wide: the new DPI stays in effect after the box closes.
        box->SetDPI(dpi);
        CPaintManagerUI::SetAllDPI(dpi);
        const UISize init = pm.GetInitSize();
        const double s = CPaintManagerUI::GetDPIScale();
        // A layout without an initial size keeps its current client size.
        if (init.cx > 0 && init.cy > 0) box->ResizeClient(int(init.cx * s), int(init.cy * s));
    }
    CControlUI* confirm = pm.FindControl("confirm_btn");
    CControlUI* cancel = pm.FindControl("cancel_btn");
    // Any other value of buttons leaves both buttons as the layout has them.
    if (buttons == 0) {
        if (confirm) confirm->SetVisible(true);
        if (cancel) cancel->SetVisible(false);
    } else if (buttons == 1) {
        if (confirm) confirm->SetVisible(true);
        if (cancel) cancel->SetVisible(true);
    }
    box->CenterWindow();
    return box->ShowModal(); // the box deletes itself when it closes
}

// ---------------------------------------------------------------- file dialogs
namespace {
// A function-local static, so the hook exists before its first use. While it is empty, real
// dialogs are shown.
std::function<std::optional<std::string>(const FileDialogRequest&)>& FileHook() {
    static std::function<std::optional<std::string>(const FileDialogRequest&)> hook;
    return hook;
}
} // namespace

void SetFileDialogHook(std::function<std::optional<std::string>(const FileDialogRequest&)> hook) {
    FileHook() = std::move(hook);
}

// Each filter becomes "name (patterns)". The name is cut at its first '(' and loses its trailing
// spaces, and the pattern is split on ';' with empty pieces skipped. Filters are joined by ";;",
// so two filters give "A (*.a);;B (*.b)".
std::string ToQtFilter(const std::vector<FileFilter>& filters) {
    std::string out;
    for (const FileFilter& f : filters) {
        std::string name = f.name;
        if (const size_t paren = name.find('('); paren != std::string::npos) name = name.substr(0, paren);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string patterns;
        size_t start = 0;
        // A filter with an empty pattern yields "name ()".
        while (start < f.pattern.size()) {
            size_t semi = f.pattern.find(';', start);
            if (semi == std::string::npos) semi = f.pattern.size();
            const std::string p = f.pattern.substr(start, semi - start);
            if (!p.empty()) patterns += (patterns.empty() ? "" : " ") + p;
            start = semi + 1;
        }
        if (!out.empty()) out += ";;";
        out += name + " (" + patterns + ")";
    }
    return out;
}

namespace {
// The folder of the last file chosen in any file dialog of this run.
std::string& LastFolder() {
    static std::string folder;
    return folder;
}

// The remembered folder is used only while it still exists. Otherwise, and before any file has
// been chosen, dialogs open in the home folder.
std::string StartFolder() {
    if (!LastFolder().empty() && QDir(QString::fromStdString(LastFolder())).exists()) return LastFolder();
    return QDir::homePath().toStdString();
}

// Stores the folder of the chosen file, not the file itself, so "/tmp/a/x.json" is remembered as
// "/tmp/a".
void RememberFolder(const std::string& path) {
    LastFolder() = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

// Qt's own dialog, so it wears the program's dark theme like every other window.
QString DialogStyle() {
    // The colours come from theme constants converted to CSS strings, and the sheet covers the
    // dialog and each child widget type it contains.
    const std::string bk = CssColor(theme::kSurface), raised = CssColor(theme::kRaisedSurface);
    const std::string fg = CssColor(theme::kText), border = CssColor(theme::kBorder);
    const std::string accent = CssColor(theme::kAccent);
    return QString::fromStdString(
        "QFileDialog,QWidget{background:" + bk + ";color:" + fg + ";}" +
        "QLineEdit,QComboBox,QListView,QTreeView{background:" + raised + ";color:" + fg + ";border:1px solid " +
        border + ";selection-background-color:" + accent + ";}" + "QHeaderView::section{background:" + raised +
        ";color:" + fg + ";border:0;padding:4px;}" + "QPushButton,QToolButton{background:" + raised + ";color:" + fg +
        ";border:1px solid " + border + ";border-radius:4px;padding:4px 12px;}" +
        "QPushButton:hover,QToolButton:hover{border-color:" + accent + ";}");
}
} // namespace

void ConfigureFileDialog(QFileDialog& dialog, FileDialogKind kind, const std::vector<FileFilter>& filters,
                         const std::string& directory, const std::string& suggestedName) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setStyleSheet(DialogStyle());
    dialog.setNameFilter(QString::fromStdString(ToQtFilter(filters)));
    dialog.setWindowTitle(QString());
    // An empty directory falls back to the remembered folder or the home folder.
    dialog.setDirectory(QString::fromStdString(directory.empty() ? StartFolder() : directory));
    if (!suggestedName.empty()) dialog.selectFile(QString::fromStdString(suggestedName));
    if (kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        // A new file name is accepted; an existing one is confirmed first.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        // The default suffix comes from the first filter only: the text after its first "*." up to
        // the next ';'. So "*.json;*.txt" gives "json", while "*.*" gives "*" and sets no suffix.
        if (!filters.empty()) {
            const std::string& p = filters.front().pattern;
            const size_t dot = p.find("*.");
            if (dot != std::string::npos) {
                std::string ext = p.substr(dot + 2);
                ext = ext.substr(0, ext.find(';'));
                if (ext != "*") dialog.setDefaultSuffix(QString::fromStdString(ext));
            }
        }
    }
}

// Open and save both run here. When a hook is set, it replaces the whole dialog and receives the
// same filter string and start folder the dialog would have used. A cancel or an empty selection
// gives nullopt.
static std::optional<std::string> RunFileDialog(FileDialogKind kind, const std::vector<FileFilter>& filters,
                                                WindowImplBase* owner, const std::string& suggestedName = {}) {
    std::optional<std::string> chosen;
    if (FileHook()) {
        FileDialogRequest req{kind, filters, ToQtFilter(filters), StartFolder(), suggestedName};
        chosen = FileHook()(req);
    } else {
        // The owner's window becomes the dialog's parent; without an owner the dialog has no
        // parent.
        QFileDialog dialog(owner ? owner->GetHWND() : nullptr);
        ConfigureFileDialog(dialog, kind, filters, StartFolder(), suggestedName);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        chosen = files.front().toStdString();
    }
    // Only non-empty answers update the remembered folder. A hook that returns an empty string has
    // that string passed back unchanged.
    if (chosen && !chosen->empty()) RememberFolder(*chosen);
    return chosen;
}

std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters, WindowImplBase* owner) {
    return RunFileDialog(FileDialogKind::Open, filters, owner);
}

std::optional<std::string> SaveFileDialog(const std::vector<FileFilter>& filters, WindowImplBase* owner,
                                          const std::string& suggestedName) {
    return RunFileDialog(FileDialogKind::Save, filters, owner, suggestedName);
}

// ---------------------------------------------------------------- notices
namespace {
constexpr const char* kNoticeName = "zandri_notice";
// The notice lasts 4000 ms, restarted by each ShowNotice.
constexpr int kNoticeMs = 4000;

// Looks only among the window's direct children for a label with this object name. With create
// false nothing is built, so a query never adds a label. The label ignores mouse events, so clicks
// reach the controls beneath it.
QLabel* NoticeLabel(QWidget* wnd, bool create) {
    if (!wnd) return nullptr;
    auto* label = wnd->findChild<QLabel*>(kNoticeName, Qt::FindDirectChildrenOnly);
    if (!label && create) {
        label = new QLabel(wnd);
        label->setObjectName(kNoticeName);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The timer is a child of the label, so it is destroyed with the label, and ShowNotice
        // finds it again by its object name.
        auto* timer = new QTimer(label);
        timer->setObjectName("zandri_notice_timer");
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, label, [label] {
            label->hide();
            label->clear();
        });
    }
    return label;
}
} // namespace

// Forwards to the widget overload; a null owner gives a null window, and nothing is shown.
void ShowNotice(WindowImplBase* owner, const std::string& text, bool error) {
    ShowNotice(owner ? owner->GetHWND() : nullptr, text, error);
}

void ShowNotice(QWidget* window, const std::string& text, bool error) {
    QLabel* label = NoticeLabel(window, true);
    if (!label) return;
    // An error notice differs from a normal one only in its border colour: the accent instead of
    // the plain border.
    const std::string edge = CssColor(error ? theme::kAccent : theme::kBorder);
    label->setStyleSheet(QString::fromStdString("QLabel{background:" + CssColor(theme::kRaisedSurface) +
                                                ";color:" + CssColor(theme::kText) + ";border:1px solid " + edge +
                                                ";border-radius:6px;padding:8px 16px;}"));
    label->setText(QString::fromStdString(text));
    QWidget* wnd = label->parentWidget();
    // The size hint is read after the style and text are set, so it measures the new notice. The
    // width is capped at the window width minus 40, so a 300-wide window with a 400-wide hint
    // gives width 260 at x = 20, with the label 24 px above the foot.
    const int width = std::min(wnd->width() - 40, label->sizeHint().width());
    label->setGeometry((wnd->width() - width) / 2, wnd->height() - label->sizeHint().height() - 24, width,
                       label->sizeHint().height());
    label->raise();
    label->show();
    // Restarting the timer gives each new notice the full time, replacing whatever remained of the
    // previous one.
    if (auto* timer = label->findChild<QTimer*>("zandri_notice_timer")) timer->start(kNoticeMs);
}

std::string CurrentNotice(WindowImplBase* owner) {
    // Reads without creating a label. A label hidden by the timer counts as no notice.
    QLabel* label = NoticeLabel(owner ? owner->GetHWND() : nullptr, false);
    return label && !label->isHidden() ? label->text().toStdString() : std::string();
}

} // namespace ui
