// patcher view showing and hiding, its scroll bars and its title.
#include "patcherview/view/patcherview_internal.h"

#include <string>

#include "patcherview/patchercomponent.h"
#include "ui/lookandfeel/vekviewport.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Tells every box of the patcher, when its class answers the selector.
void tell_boxes(t_patcherview *x, const char *selector) {
    // The selector is interned once, but each box is tested on its own, since boxes of one patcher
    // can be of different classes and a class that lacks the method is passed over.
    t_symbol *s = gensym(selector);
    for (t_object *box = object_attr_getobj(x->patcher, gensym("firstobject")); box;
         box = object_attr_getobj(box, gensym("nextobject")))
        if (zgetfn(box, s)) object_method(box, s, x);
}

void tell(t_object *x, const char *selector) {
    if (x && zgetfn(x, gensym(selector))) object_method(x, gensym(selector));
}

// The window may name the component to focus; without one, a window that does not take the
// focus when shown leaves it where it is.
bool take_focus(t_patcherview *x) {
    // Stays null when the window lacks the method or its method writes nothing; both cases fall
    // through to the "focusonvis" question.
    juce::Component *named = nullptr;
    if (zgetfn(x->window, gensym("getdefaultfocuscomponent")))
        object_method(x->window, gensym("getdefaultfocuscomponent"), &named);
    if (named) {
        named->grabKeyboardFocus();
        return true;
    }
    // Only a window that implements "focusonvis" and answers 0 refuses the focus. A window without
    // the method counts as taking it.
    if (zgetfn(x->window, gensym("focusonvis")) && !object_method(x->window, gensym("focusonvis")))
        return false;
    if (x->patcherComponent && x->patcherComponent->isShowing())
        x->patcherComponent->grabKeyboardFocus();
    return true;
}

std::string strip_brackets(std::string text) {
    // The size test keeps a lone "[" from counting as both ends. "[abc]" gives "abc", and "[]"
    // gives an empty text that or_subpatch then replaces.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string or_subpatch(const std::string &text) {
    return text.empty() ? "sub patch" : text;
}

t_symbol *computed_title(t_patcherview *x) {
    t_symbol *title = object_attr_getsym(x->patcher, gensym("title"));
    const bool wastitle = title && title->s_name[0];
    if (!wastitle) title = object_attr_getsym(x->patcher, gensym("name"));
    const std::string text = title ? title->s_name : "";
    // The brackets mark a patcher that sits in a box and cannot be modified: with no title and the
    // name "abc" it shows as "[abc]", with an empty name as "[sub patch]". A title of its own
    // skips this case.
    const bool inbox = object_attr_getobj(x->patcher, gensym("box")) != nullptr;
    if (!wastitle && inbox && !object_attr_getlong(x->patcher, gensym("allowmod")))
        return gensym(("[" + or_subpatch(text) + "]").c_str());
    // A locked view outside presentation shows the text as it is, even when empty. Otherwise one
    // outer pair of brackets is dropped, so "[abc]" reads "abc".
    if (x->locked && !x->presentation) return gensym(text.c_str());
    return gensym(or_subpatch(strip_brackets(text)).c_str());
}

} // namespace

void patcherview_show(t_patcherview *x, bool focus) {
    x->visible = 1;
    if (x->window) object_method(x->window, gensym("vis"), static_cast<t_ptr_int>(focus));
    tell_boxes(x, "patcherview_vis");
    if (x->window && focus && !take_focus(x)) return;
    object_attr_touch(&x->ob, gensym("visible"));
}

void patcherview_hide(t_patcherview *x) {
    // A second hide ends here, so the owner's message, "closebang" and the boxes' message go out
    // once per showing.
    if (!x->visible) return;
    // Only the last window view stores its rectangle as the patcher's default; while others
    // remain, hiding one leaves "defrect" alone.
    if (object_attr_getlong(x->patcher, gensym("numwindowviews")) == 1) {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(&x->ob, gensym("rect"), 4, r);
        object_attr_setdouble_array(x->patcher, gensym("defrect"), 4, r);
    }
    if (x->owner) object_method(x->owner, gensym("patcherview_invis"), x);
    // window_method raises noCloseBang while the window is being re-created, because the patcher
    // is not really closing then.
    if (!x->noCloseBang) tell(x->patcher, "closebang");
    // Cleared before the window is told, so a hide that comes back from the window's "invis" stops
    // at the guard above.
    x->visible = 0;
    if (x->viewOwnsWindow && x->window)
        object_method(x->window, gensym("invis"), static_cast<t_ptr_int>(x->freeing));
    tell_boxes(x, "patcherview_invis");
    object_attr_touch(&x->ob, gensym("visible"));
}

void patcherview_applyscrolling(t_patcherview *x) {
    if (!x->patcherComponent) return;
    x->patcherComponent->getViewport().setScrollBarsAllowed(x->enablevscroll != 0,
                                                            x->enablehscroll != 0);
}

void *patcherview_gettitle(t_patcherview *x, void *, t_atom_long *ac, t_atom **av) {
    t_symbol *title = x->title;
    // The owner's title comes first, then the view's own, and only without either is one computed
    // from the patcher.
    if (x->owner && object_attr_get(x->owner, gensym("title")))
        title = object_attr_getsym(x->owner, gensym("title"));
    else if (!title)
        title = computed_title(x);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return reinterpret_cast<void *>(-1);
    atom_setsym(*av, title);
    return nullptr;
}
