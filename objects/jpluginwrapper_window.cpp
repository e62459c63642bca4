// plug-in host wrapper editor: the window that shows a hosted plug-in's editor (its own, or the
// toolkit's generic parameter editor), opened, moved and closed by the wrapper.
#include "objects/jpluginwrapper_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Shows a hosted plug-in's editor on the desktop, with one window per wrapper. Opening makes the
// editor and a PluginWindow around it or, when one is already open, moves that one. An editor that
// is an OwnWindowEditor brings its own window; PluginWindow then only listens to it and is not
// made visible here. The wrapper's window and editor pointers are set and cleared together, either
// by jpluginwrapper_closeeditor, which deletes the window, or by jpluginwrapper_notifyclose, which
// leaves deletion to the window.
constexpr juce::uint32 kBackground = 0xFFADD8E6; // opaque light blue
constexpr int kButtons = juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton;
constexpr int kPlacement = 100;

OwnWindowEditor *ownwindow(juce::Component *editor) {
    return dynamic_cast<OwnWindowEditor *>(editor);
}

// Tells the application object that the wrapper's window is the active one.
void setactive(jpluginwrapper *x) {
    t_object *app = gensym("vek")->s_thing;
    if (!app) return;
    t_atom a;
    atom_setobj(&a, x);
    object_attr_setvalueof(app, gensym("activewindow"), 1, &a);
    object_attr_setvalueof(app, gensym("activenonfloatingwindow"), 1, &a);
}

void move(jpluginwrapper *x, t_atom_long left, t_atom_long top) {
    if (x->window->editorhasownwindow()) {
        if (OwnWindowEditor *e = ownwindow(x->editor))
            e->moveEditorWindow(static_cast<int>(left), static_cast<int>(top));
        return;
    }
    // Here 0, 0 means no position was given and the window stays put; an editor with its own
    // window is moved there.
    if (left != 0 || top != 0)
        x->window->setTopLeftPosition(static_cast<int>(left), static_cast<int>(top));
}

} // namespace

PluginWindow::PluginWindow(const juce::String &name, juce::Component *editor,
                           jpluginwrapper *wrapper)
    : juce::DocumentWindow(name, juce::Colour(kBackground), kButtons, true), editor_(editor),
      ownwindow_(ownwindow(editor) != nullptr), wrapper_(wrapper) {
    if (ownwindow_) {
        OwnWindowEditor *e = ownwindow(editor);
        e->addEditorWindowListener(this);
        e->moveEditorWindow(0, 0);
        return;
    }
    setContentOwned(editor, true);
    setTopLeftPosition(kPlacement, kPlacement);
    setVisible(true);
}

// The editor is deleted on both paths: as owned content it goes with clearContentComponent, while
// an own-window editor was never made content and needs its own delete.
PluginWindow::~PluginWindow() {
    if (ownwindow_)
        delete editor_;
    else
        clearContentComponent();
}

void PluginWindow::activeWindowStatusChanged() {
    if (isActiveWindow()) setactive(wrapper_);
}

void PluginWindow::closeButtonPressed() {
    // The wrapper is told first, while the window still exists; no member may be used after the
    // delete.
    object_method(wrapper_, gensym("notifyclose"));
    delete this;
}

void PluginWindow::editorWindowBecameActive() {
    setactive(wrapper_);
}

void PluginWindow::editorWindowCloseRequested() {
    closeButtonPressed();
}

void jpluginwrapper_openeditor(jpluginwrapper *x, t_atom_long generic, t_atom_long left,
                               t_atom_long top) {
    juce::AudioPluginInstance *inst = x->instance.load();
    if (!inst) return;
    if (x->window) {
        if (!x->window->editorhasownwindow()) x->window->toFront(true);
        move(x, left, top);
        return;
    }
    juce::Component *editor = nullptr;
    if (!generic && inst->hasEditor()) editor = inst->createEditorIfNeeded();
    // Also the fallback when the plug-in has an editor but creating it gives null.
    if (!editor) editor = new juce::GenericAudioProcessorEditor(*inst);
    x->editor = editor;
    x->window = new PluginWindow(inst->getName(), editor, x);
    if (left != 0 || top != 0) move(x, left, top);
}

void jpluginwrapper_closeeditor(jpluginwrapper *x) {
    if (!x->window) return;
    // An editor with a window of its own goes with the window's deletion.
    if (!x->window->editorhasownwindow()) x->window->setVisible(false);
    delete x->window;
    x->window = nullptr;
    x->editor = nullptr;
}

void jpluginwrapper_notifyclose(jpluginwrapper *x) {
    x->window = nullptr;
    x->editor = nullptr;
}
