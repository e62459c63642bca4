// text-entry dialogs: an alert with one text field, and the modal multi-line editor over a box.
#include <cstring>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "runtime/host/nativecall.h"
#include "graphics/framepump.h"
#include "ui/bubble/modaleditorwindow.h"
#include "ui/translation/translation.h"
#include "vek_attr.h"
#include "vek_jdialog.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Both dialogs block in a modal loop and hand back edited text, but their contracts differ. The
// alert returns the chosen button's number and lends a pointer into a string kept here, which the
// caller must not free. The editor returns 0 or -1 and hands over a fresh sysmem copy that belongs
// to the caller.
constexpr int kCancelResult = 0;
constexpr int kOkResult = 1;
constexpr const char *kFieldName = "dialtext";
constexpr const char *kEditorPrompt = "menubar script";

juce::String translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out;
}

// The text the last confirmed alert answered; kept until the next call.
std::string &answer() {
    static std::string text;
    return text;
}

// The component that shows the box in its patcher's first view, or null.
juce::Component *box_component(t_object *box) {
    t_object *patcher = box ? object_attr_getobj(box, gensym("patcher")) : nullptr;
    t_object *view = patcher ? object_attr_getobj(patcher, gensym("firstview")) : nullptr;
    if (!view) return nullptr;
    // Both pointers are filled in by the view through their addresses. They start null, so a view
    // that leaves one untouched counts as having no component.
    juce::Component *patchercomponent = nullptr, *component = nullptr;
    object_method(view, gensym("patchercomponent"), &patchercomponent);
    if (!patchercomponent) return nullptr;
    object_method(view, gensym("boxcomponent"), box, &component);
    return component;
}

} // namespace

t_atom_long jdialog_showtext(const char *prompt, const char *text, void *, char **result) {
    auto window =
        std::make_unique<juce::AlertWindow>(juce::String::fromUTF8(prompt ? prompt : ""),
                                            juce::String(), juce::MessageBoxIconType::NoIcon);
    window->setAlwaysOnTop(true);
    window->setWantsKeyboardFocus(false);
    window->addButton(translated("Cancel"), kCancelResult,
                      juce::KeyPress(juce::KeyPress::escapeKey));
    window->addButton(translated("OK"), kOkResult, juce::KeyPress(juce::KeyPress::returnKey));
    window->addTextEditor(kFieldName, juce::String::fromUTF8(text ? text : ""));
    if (juce::TextEditor *field = window->getTextEditor(kFieldName)) framepump_quieteditor(*field);
    int chosen = window->runModalLoop();
    // Cleared before the button is checked, so a cancelled alert leaves the caller with null and
    // not a stale pointer.
    if (result) *result = nullptr;
    if (chosen == kOkResult) {
        // Copied out of the window because the window dies on return. The next confirmed alert
        // overwrites this string, so a caller that needs the text longer must copy it.
        answer() = window->getTextEditorContents(kFieldName).toStdString();
        if (result) *result = answer().data();
    }
    return chosen;
}

// Returns -1 when the box has no component to lie over, the edit is not confirmed or memory runs
// out; *result is then left untouched. With a null result, a confirmed edit still returns 0 and
// its text is dropped.
t_atom_long jdialog_showtexteditor(t_object *box, const char *text, char **result) {
    juce::Component *over = box_component(box);
    if (!over) return -1;
    auto editor = std::make_unique<ModalEditorWindow>(
        *over, juce::String::fromUTF8(text ? text : ""), kEditorPrompt, false);
    if (editor->runModalLoop() != 1) return -1;
    if (!result) return 0;
    std::string edited = editor->getText().toStdString();
    // The extra byte holds the closing zero, which the copy below includes.
    auto *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(edited.size() + 1)));
    if (!copy) return -1;
    std::memcpy(copy, edited.c_str(), edited.size() + 1);
    *result = copy;
    return 0;
}
