/*
 * Builds control trees from parsed layout documents. A Window root passes its attributes, fonts
 * and styles to the paint manager and turns each other child into a control subtree; any other
 * root is built as a single control. Each node's class is looked up among the built-in classes,
 * then the callback, then the registry. A control gets the manager, then its attributes, then
 * joins its parent container, and only then are its children built. Failures do not abort the
 * build: unknown tags are collected and the last error message is kept.
 */
#include "ui/UIBuilder.h"

#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UIXml.h"

#include <unordered_map>

namespace ui {

// A function-local static, so the registry is created on first use and shared by every caller.
CControlFactory& CControlFactory::GetInstance() {
    static CControlFactory f;
    return f;
}

void CControlFactory::RegistControl(const std::string& name, ControlCreator creator) {
    m_creators[ToLower(name)] = std::move(creator);
}

void CControlFactory::UnregistControl(const std::string& name) { m_creators.erase(ToLower(name)); }

CControlUI* CControlFactory::CreateControl(std::string_view name) const {
    auto it = m_creators.find(ToLower(name));
    return it == m_creators.end() ? nullptr : it->second();
}

// Keys are lower case and lookups fold the name, so "VerticalLayout" and "verticallayout" both
// match. Each hit is a new control that the caller must place in a tree or delete.
CControlUI* CControlFactory::CreateBuiltin(std::string_view name) {
    using Make = CControlUI* (*)();
    static const std::unordered_map<std::string, Make> table = {
        {"control", []() -> CControlUI* { return new CControlUI; }},
        {"container", []() -> CControlUI* { return new CContainerUI; }},
        {"verticallayout", []() -> CControlUI* { return new CVerticalLayoutUI; }},
        {"horizontallayout", []() -> CControlUI* { return new CHorizontalLayoutUI; }},
        {"tablayout", []() -> CControlUI* { return new CTabLayoutUI; }},
        {"label", []() -> CControlUI* { return new CLabelUI; }},
        {"text", []() -> CControlUI* { return new CTextUI; }},
        {"button", []() -> CControlUI* { return new CButtonUI; }},
        {"option", []() -> CControlUI* { return new COptionUI; }},
        {"checkbox", []() -> CControlUI* { return new CCheckBoxUI; }},
        {"edit", []() -> CControlUI* { return new CEditUI; }},
        {"richedit", []() -> CControlUI* { return new CRichEditUI; }},
        {"progress", []() -> CControlUI* { return new CProgressUI; }},
        {"slider", []() -> CControlUI* { return new CSliderUI; }},
        {"combo", []() -> CControlUI* { return new CComboUI; }},
        {"list", []() -> CControlUI* { return new CListUI; }},
        {"listlabelelement", []() -> CControlUI* { return new CListLabelElementUI; }},
        {"listcontainerelement", []() -> CControlUI* { return new CListContainerElementUI; }},
        {"colorpalette", []() -> CControlUI* { return new CColorPaletteUI; }},
    };
    auto it = table.find(ToLower(name));
    return it == table.end() ? nullptr : it->second();
}

CControlUI* CDialogBuilder::Create(std::string_view xml, std::string_view, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    // Both result lists are reset first. The parsed document stays in m_doc so the other Create
    // overload can build it again.
    m_error.clear();
    m_unknown.clear();
    m_doc = LoadLayoutDoc(xml, &m_error);
    if (!m_doc) return nullptr;
    return BuildDocument(*m_doc, callback, manager, parent);
}

// m_error is kept from the last load, so GetLastError still reports it; only the unknown-tag list
// restarts.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
    if (!m_doc) return nullptr;
    m_unknown.clear();
    return BuildDocument(*m_doc, callback, manager, parent);
}

CControlUI* CDialogBuilder::BuildDocument(const XmlNode& root, IDialogBuilderCallback* cb, CPaintManagerUI* manager,
                                          CControlUI* parent) {
    if (!EqualsNoCase(root.tag, "Window")) return BuildNode(root, cb, manager, parent, 0);
    // Without a manager the window attributes, fonts and styles are skipped, but the controls are
    // still built.
    if (manager)
        for (const auto& [n, v] : root.attrs) manager->SetWindowAttribute(n, v);
    CControlUI* first = nullptr;
    for (const XmlNode& child : root.children) {
        const std::string tag = ToLower(child.tag);
        if (tag == "font") {
            if (!manager) continue;
            auto flag = [&](const char* a) {
                const std::string* v = child.Attr(a);
                return v && ParseBool(*v);
            };
            const std::string* id = child.Attr("id");
            const std::string* name = child.Attr("name");
            const std::string* size = child.Attr("size");
            const std::string family = name ? *name : std::string();
            // Size falls back to 15 when it is absent or does not parse, and flags that are
            // missing count as false. A font can be both the default (default="true") and
            // registered under its id.
            const int px = size ? ParseInt(*size, 15) : 15;
            if (flag("default"))
                manager->SetDefaultFont(family, px, flag("bold"), flag("underline"), flag("italic"), flag("shared"));
            if (id)
                manager->AddFont(ParseInt(*id), family, px, flag("bold"), flag("underline"), flag("italic"),
                                 flag("shared"));
        } else if (tag == "style") {
            const std::string* name = child.Attr("name");
            const std::string* value = child.Attr("value");
            const std::string* shared = child.Attr("shared");
            if (manager && name && value) manager->AddStyle(*name, *value, shared && ParseBool(*shared));
        } else if (tag == "default" || tag == "image") {
            // Accepted for compatibility with existing layouts; defaults go through styles.
        } else {
            // Controls are built under the given parent. The first non-null one is returned, so a
            // failed leading node does not hide a later root.
            CControlUI* c = BuildNode(child, cb, manager, parent, 0);
            if (!first) first = c;
        }
    }
    return first;
}

CControlUI* CDialogBuilder::BuildNode(const XmlNode& node, IDialogBuilderCallback* cb, CPaintManagerUI* manager,
                                      CControlUI* parent, int depth) {
    // Past 64 levels the node and its subtree are skipped and the error is recorded, which stops a
    // runaway layout from exhausting the stack.
    if (depth > 64) {
        m_error = "layout nested too deeply";
        return nullptr;
    }
    // nullptr when there is no parent or the parent is not a container.
    auto* parentBox = parent ? static_cast<CContainerUI*>(parent->GetInterface("Container")) : nullptr;
    if (EqualsNoCase(node.tag, "Include")) {
        const std::string* source = node.Attr("source");
        if (!source) return nullptr;
        const std::string* countAttr = node.Attr("count");
        // A count below 1 or one that does not parse becomes 1. The included document is built
        // count times under the same parent, so count="3" adds three copies of its controls and
        // the last copy's root is returned.
        const int count = countAttr ? std::max(1, ParseInt(*countAttr, 1)) : 1;
        std::string error;
        auto doc = LoadLayoutDoc(*source, &error);
        if (!doc) {
            m_error = error;
            return nullptr;
        }
        CControlUI* last = nullptr;
        for (int i = 0; i < count; ++i) {
            last = BuildDocument(*doc, cb, manager, parent);
        }
        return last;
    }
    // Built-in classes come first, so neither the callback nor the registry can replace a
    // framework class.
    CControlUI* control = CControlFactory::CreateBuiltin(node.tag);
    if (!control && cb) control = cb->CreateControl(node.tag);
    if (!control) control = CControlFactory::GetInstance().CreateControl(node.tag);
    if (!control) {
        // The node's children are skipped with it; the tag is recorded for GetUnknownTags.
        m_unknown.push_back(node.tag);
        return nullptr;
    }
    if (parent && !parentBox) {
        // Only containers hold children; the skin is wrong here, drop the node.
        delete control;
        return nullptr;
    }
    // The manager is set before any attribute is applied, because some attributes, such as an
    // option's group and selection, go through it.
    if (manager) control->SetManager(manager, parent, false);
    for (const auto& [n, v] : node.attrs) control->SetAttribute(n, v);
    if (parentBox) parentBox->Add(control);
    // Children are built after the control has joined its parent, with the control as their
    // parent. A child that fails leaves its siblings unaffected.
    for (const XmlNode& child : node.children) BuildNode(child, cb, manager, control, depth + 1);
    return control;
}

} // namespace ui
