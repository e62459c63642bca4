// bpatcher_internal.h: the record of the box class "bpatcher" and what its files share: the
// loading and views in bpatcher.cpp, the user's gestures and menus in bpatcher_views.cpp, the
// module mode in bpatcher_module.cpp.
#pragma once

#include "patcher/bpatcher.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_types.h"

constexpr t_atom_long kBpatcherMaxArgs = 256;
constexpr int kModulePorts = 16;

// What a module keeps while its ports and buttons are used.
struct t_bpatcher_module {
    t_object *linebox;               // the "module_helper" drawing the line of a port drag, or null
    double linestart[2];             // centre of the dragged outlet port, patcher coordinates
    char outletstates[kModulePorts]; // 1 normal, 2 dragged, 3 under the pointer
    char inletstates[kModulePorts];  // 0 hidden, 1 matching target, 2 chosen target
    t_atom_long activeoutlet;        // -1 none
    char titledrag;
    char closehover;
    char panelhover;
    char haspanel;
    char panelopen;
    double titleorigin[2];
    double titlepointer[2];
    t_object *panelpopup;
    t_object *panelbox;
    t_jbox *targetbox; // the inlet a port drag would connect to, or null
    t_atom_long targetinlet;
};

struct t_bpatcher {
    t_jbox box;
    char fileinstance;
    short path;
    t_symbol *name;
    t_atom args[kBpatcherMaxArgs];
    t_atom_long argc;
    t_atom_long border;
    t_atom_long embed;
    t_atom_long lockeddragscroll;
    double offset[2];
    t_atom_long ready;
    double dragstart[2];
    t_atom_long dragging;
    t_atom_long clickthrough;
    t_jrgba bgcolor;
    char enablehscroll;
    char enablevscroll;
    char loaded;
    t_bpatcher *chain; // next older box on the "#BP" chain
    char bgmode;
    t_jrgba patcherbg;
    t_fourcc filetype;
    char modulemode;
    t_bpatcher_module module;
    t_object *handed; // the dictionary "patcherdictionary" answered last; the box frees it
};

inline t_object *bpatcher_self(t_bpatcher *x) {
    return &x->box.b_ob;
}
inline t_jpatcher *bpatcher_inner(t_bpatcher *x) {
    return x->loaded ? reinterpret_cast<t_jpatcher *>(x->box.b_firstin) : nullptr;
}
bool bpatcher_is(t_object *o);
const BPatcherViewHooks &bpatcher_hooks();
// Loads the named patcher file as the inner patcher; with undo, an open transaction of the
// parent's controller gets the present contents to restore.
void bpatcher_loadbyname(t_bpatcher *x, t_symbol *name, bool undo);

// Gestures, menus and drops (bpatcher_views.cpp).
void bpatcher_addviewmethods(t_class *c);
// Module mode (bpatcher_module.cpp): its methods and the class "module_helper".
void bpatcher_addmodulemethods(t_class *c);
void bpatcher_module_initclass();
// The module state of a new box; the panel box is looked up in the inner patcher.
void bpatcher_module_init(t_bpatcher *x);
// The box goes: its line box and panel popup go with it.
void bpatcher_module_free(t_bpatcher *x);
// The inner patcher is about to change: references into it are dropped. A new one has its panel
// box looked up.
void bpatcher_module_forgetpatcher(t_bpatcher *x);
void bpatcher_module_patcherset(t_bpatcher *x);
// The module's part of the gestures; true when it took the event.
bool bpatcher_module_mousedown(t_bpatcher *x, t_object *view, t_pt pt);
bool bpatcher_module_mousedrag(t_bpatcher *x, t_object *view, t_pt pt);
bool bpatcher_module_mouseup(t_bpatcher *x, t_object *view, t_pt pt);
