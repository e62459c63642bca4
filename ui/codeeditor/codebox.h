// codebox.h: the box class "codebox", a piece of code edited in place inside a patcher: a code
// editor in a grey frame with a "CodeBox" label and a compile button. The code is saved in the
// box dictionary under "code"; each patcher view showing the box gets its own component, and
// "compile" goes to whatever object the host made the box's compile target.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

#include "vek_jbox.h"
#include "vek_linklist.h"

class CodeBoxComponent;

// One view's component; the box deletes it when the view goes (or hands it back to the view).
struct CodeBoxView {
    t_object *view;
    juce::Component::SafePointer<CodeBoxComponent> component;
};

struct t_codebox {
    t_jbox b;
    t_symbol *syntax;                     // the tokeniser's syntax; ".js" by default
    t_atom_long margin;                   // the editor's inset left and right; 4 by default
    char dirty;                           // the first view's text changed since it was set
    std::vector<CodeBoxView> *components; // in the order the views opened
    char *code;                           // owned; null until there is code
    t_object *compiletarget;              // receives "compile"; null until a host sets it
    t_linklist *errors;                   // the "seterror" dictionaries, owned, in order
};

// Registers "codebox" in "box"; once.
void codebox_initclass();
// Sets the object that "compile" is forwarded to (null for none).
void codebox_setcompiletarget(t_codebox *x, t_object *target);
// The component of the nth view that showed the box (0 the first), or null.
CodeBoxComponent *codebox_component(t_codebox *x, size_t n);
