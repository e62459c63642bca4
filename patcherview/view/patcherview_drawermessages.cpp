// patcher view, the drawer messages: which view the window's side panel shows, taking it out
// of activity when it goes, and what the drawer controller is told about the panel.
#include "patcherview/view/patcherview_internal.h"

#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Views are told apart from other objects by their class before their fields are read.
t_patcherview *as_view(t_object *o) {
    return o && object_classname(o) == S("patcherview") ? reinterpret_cast<t_patcherview *>(o)
                                                        : nullptr;
}

t_patcherview *active_drawer_view(t_patcherview *x) {
    return x->drawercontroller ? as_view(object_attr_getobj(x->drawercontroller, S("activeview")))
                               : nullptr;
}

t_patcherview *root_of(t_patcherview *x) {
    t_object *root = nullptr;
    object_method(&x->ob, S("rootpatcherview"), &root);
    t_patcherview *view = as_view(root);
    return view ? view : x;
}

void end_activity(t_patcherview *d) {
    if (PatcherComponent *pc = d->patcherComponent) {
        if (pc->isMakingCord()) pc->endCordDrag();
        pc->repaint();
    }
}

// With no view given the drawer shows its last one, or the controller opens its own content
// (the reference of a help file, else the object explorer).
void *opendrawerwithpatcherview_method(t_patcherview *x, t_object *given) {
    if (!x->frame) return nullptr;
    t_object *controller = x->drawercontroller;
    t_patcherview *cur = active_drawer_view(x);
    t_patcherview *target = as_view(given);
    if (target) {
        if (cur && cur != target && cur->visible) {
            object_method(&cur->ob, S("activate"), t_atom_long{0});
            patcherview_hide(cur);
        }
    } else if (!cur) {
        if (!controller) return nullptr;
        const bool help = object_attr_getlong(x->patcher, S("ishelpfile")) != 0;
        t_atom args[3];
        atom_setlong(args, 1);
        atom_setfloat(args + 1, 0.0);
        atom_setfloat(args + 2, 0.0);
        object_method_typed(controller, S(help ? "reference" : "objectexplorer"), 3, args, nullptr);
        return nullptr;
    } else {
        target = cur;
    }
    if (!target->patcherComponent) return nullptr;
    if (!target->frame) patcherview_makeframe(target);
    // A view that made a window of its own keeps it: only a borrowed window is replaced.
    if (!target->viewOwnsWindow) target->window = x->window;
    patcherview_show(target, false);
    juce::Component *content = nullptr;
    object_method(&target->ob, S("getcomponent"), &content);
    if (content) x->frame->openDrawer(*content);
    if (controller) {
        object_attr_setobj(controller, S("activeview"), &target->ob);
        t_symbol *name = object_attr_getsym(controller, S("activeviewname"));
        if (DrawerComponent *drawer = x->frame->getDrawer()) {
            const juce::String title = juce::String::fromUTF8(name ? name->s_name : "");
            drawer->setName(title);
            drawer->getBar().setSelected(&title);
        }
    }
    return nullptr;
}

void *deactivatedrawerview_method(t_patcherview *x) {
    t_patcherview *d = active_drawer_view(x);
    if (!d || !d->visible) return nullptr;
    if (d->active) {
        d->active = 0;
        end_activity(d);
        if (d->skipNextActivation) {
            d->skipNextActivation = 0;
            patcherview_hide(d);
            return nullptr;
        }
        if (!d->freeing) patcherview_broadcastactive(d, 0);
    }
    patcherview_hide(d);
    return nullptr;
}

// "patcherdrawer": the window's drawer opens (with the view it showed last, else the
// controller's first pane) when it is closed, and closes when it is open.
void *patcherdrawer_method(t_patcherview *x) {
    t_patcherview *root = root_of(x);
    if (!root->frame) return nullptr;
    if (!root->frame->isDrawerOpen()) {
        opendrawerwithpatcherview_method(root, nullptr);
        return nullptr;
    }
    deactivatedrawerview_method(root);
    root->frame->closeDrawer();
    return nullptr;
}

t_atom_long drawer_open(t_patcherview *root) {
    return root->frame && root->frame->isDrawerOpen() ? 1 : 0;
}

void *vekwindow_method(t_patcherview *x) {
    t_patcherview *root = root_of(x);
    if (root->drawercontroller)
        object_method(root->drawercontroller, S("vekwindow"), drawer_open(root));
    return nullptr;
}

void *docwindowindrawer_method(t_patcherview *x) {
    t_patcherview *root = root_of(x);
    if (root->drawercontroller)
        object_method(root->drawercontroller, S("openreferenceindrawer"), drawer_open(root));
    return nullptr;
}

void *setdocwindowview_method(t_patcherview *x, t_object *view) {
    if (x->drawercontroller) object_method(x->drawercontroller, S("setdocwindowview"), view);
    return nullptr;
}

} // namespace

void patcherview_adddrawermessages(t_class *c) {
    class_addmethod(c, as_method(opendrawerwithpatcherview_method), "opendrawerwithpatcherview",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(deactivatedrawerview_method), "deactivatedrawerview", ATOM_CCALL,
                    0);
    class_addmethod(c, as_method(vekwindow_method), "vekwindow", ATOM_CCALL, 0);
    class_addmethod(c, as_method(patcherdrawer_method), "patcherdrawer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(docwindowindrawer_method), "docwindowindrawer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setdocwindowview_method), "setdocwindowview", ATOM_CCALL, 0);
}
