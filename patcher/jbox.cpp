// jbox: the box base: the attributes every box class gets, a box filled from its dictionary,
// finished and freed, and the rectangle, font, colour and scripting-name rules.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "patcher/jbox_drop.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/atombuf.h"
#include "runtime/host/dictionary.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/formats/prototype.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_atomarray.h"
#include "vek_linklist.h"
#include "vek_method_object.h"
#include "vek_obex.h"
#include "vek_oldgraphics.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The box jbox_new is reading its entry into: it joins its patcher's list only afterwards, so a
// value that moves a box in the list (background) has nothing to move, and looking for it in the
// list would cost a walk over every box.
thread_local t_jbox *t_unplaced = nullptr;

// Names the box under construction for as long as the scope lives. The old value is put back
// rather than cleared, so a box made while another is reading its entry hands the outer one its
// place again. The pointer is per thread, so boxes made on two threads do not see each other.
// Copying is deleted because a second destructor would restore the value twice.
class UnplacedScope {
  public:
    explicit UnplacedScope(t_jbox *b) : kept_(std::exchange(t_unplaced, b)) {}
    ~UnplacedScope() { t_unplaced = kept_; }
    UnplacedScope(const UnplacedScope &) = delete;
    UnplacedScope &operator=(const UnplacedScope &) = delete;

  private:
    t_jbox *kept_;
};

// The list of the objects the box's attribute values hold, made on first need; it goes with the
// box's extras.
t_linklist *owned_list(t_object *o) {
    t_object *list = nullptr;
    if (object_obex_lookup(o, JSYM("#box_owned"), &list) == VEK_ERR_NONE && list)
        return reinterpret_cast<t_linklist *>(list);
    t_linklist *made = linklist_new();
    if (made) object_obex_store(o, JSYM("#box_owned"), reinterpret_cast<t_object *>(made));
    return made;
}

// A copy of the value's object, or null.
t_object *clone_of(const t_atom *a) {
    return static_cast<t_object *>(object_clone(static_cast<t_object *>(atom_getobj(a))));
}

// The attribute flag of box attributes: attr_dictionary_process leaves them to jbox_new.
constexpr t_atom_long kBoxAttr = 0x10000000;
// The floor for font sizes: set_fontsize raises smaller values to it, so 2 is stored as 4, and
// init_fields does the same with the patcher's default size.
constexpr double kFontSizeMin = 4.0;
// About 4/3, used by set_fontsize for patchers whose file version is 0.
constexpr double kOldFontScale = 1.333333333333;
// Tokeniser modes of a box's text: the object box's, and the plain one.
// Room of a unique scripting name "%s[%d]".
constexpr size_t kVarnameMax = 512;

// The box colour table that a single number selects (8-bit red, green, blue).

t_atom_long g_boxcount = 0;

// Symbols are unique per spelling, which is why this code compares names by pointer.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Valid because the object header is the first part of a box. It must be given a box and not the
// object that b_firstin points to, which has another layout.
t_jbox *B(t_object *x) {
    return reinterpret_cast<t_jbox *>(x);
}

template <typename T> t_ptr_int off(T t_jbox::*member) {
    const t_jbox *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

// Attribute methods return a pointer-sized value, so an error code travels inside the pointer.
// set_size compares against result(VEK_ERR_NONE) for the same reason.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Prepares the caller's atom array for n values and sets the count. Null means that no room was
// obtained, so each getter tests the result before it writes.
t_atom *out_atoms(t_atom_long *ac, t_atom **av, t_atom_long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    *ac = n;
    return *av;
}

// Hands out the object pointer itself without a clone, so the reader gets a borrowed object. A
// null object is written as an object atom all the same, as for the neighbour of the last box.
void *get_obj(t_atom_long *ac, t_atom **av, void *v) {
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setobj(out, static_cast<t_object *>(v));
    return result(VEK_ERR_NONE);
}

void *get_sym(t_atom_long *ac, t_atom **av, t_symbol *v) {
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setsym(out, v ? v : JSYM(""));
    return result(VEK_ERR_NONE);
}

// Picks whom to ask about classes, outlets and size rules: the object the box shows when there is
// one, else the box itself. The result is borrowed and never null for a valid box.
t_object *firstin_or_box(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

// Passes a change on to the patcher, and does nothing for a box without one. Setters call it after
// they store the value, so whoever is told reads the new state.
void tell(t_jbox *b, t_symbol *what) {
    if (b->b_patcher) jpatcher_boxnotify(b, what, b->b_patcher);
}

// Rectangles, positions and sizes.

void *set_rectattr(t_jbox *b, t_symbol *which, t_atom_long ac, t_atom *av, t_atom_long first) {
    t_rect r{};
    jbox_rect_for_sym(&r, which, b);
    // The indexing below relies on x, y, width and height being four doubles in a row, in that
    // order.
    double *v = &r.x;
    for (t_atom_long i = 0; i < ac && first + i < 4; ++i)
        v[first + i] = atom_getfloat(av + i);
    jbox_storerect(b, which, r.x, r.y, r.width, r.height);
    return result(VEK_ERR_NONE);
}

void *set_patching_rect(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("patching_rect"), ac, av, 0);
}

void *set_presentation_rect(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("presentation_rect"), ac, av, 0);
}

// Sets both rectangles to the same values, whether or not the box is in presentation, while
// get_rect reads just one of them. The answer returned is that of the patching rectangle.
void *set_rect(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    set_presentation_rect(x, a, ac, av);
    return set_patching_rect(x, a, ac, av);
}

// Reads the presentation rectangle when the box is in presentation, otherwise the patching one.
void *get_rect(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    const t_rect &r = B(x)->b_presentation ? B(x)->b_presentation_rect : B(x)->b_patching_rect;
    if (t_atom *out = out_atoms(ac, av, 4))
        for (int i = 0; i < 4; ++i)
            atom_setfloat(out + i, (&r.x)[i]);
    return result(VEK_ERR_NONE);
}

// Reads two neighbouring fields of a rectangle: first 0 gives x and y, first 2 gives width and
// height.
void *get_position_of(const t_rect &r, t_atom_long *ac, t_atom **av, int first) {
    if (t_atom *out = out_atoms(ac, av, 2))
        for (int i = 0; i < 2; ++i)
            atom_setfloat(out + i, (&r.x)[first + i]);
    return result(VEK_ERR_NONE);
}

void *get_patching_position(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_position_of(B(x)->b_patching_rect, ac, av, 0);
}

void *get_presentation_position(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_position_of(B(x)->b_presentation_rect, ac, av, 0);
}

void *get_patching_size(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_position_of(B(x)->b_patching_rect, ac, av, 2);
}

void *get_presentation_size(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_position_of(B(x)->b_presentation_rect, ac, av, 2);
}

// One value is enough and moves x alone, since set_rectattr keeps the fields it is given no value
// for. The count is capped at 2 so that a longer list cannot spill into the width and height.
void *set_patching_position(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av || ac < 1) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("patching_rect"), ac < 2 ? ac : 2, av, 0);
}

void *set_presentation_position(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av || ac < 1) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("presentation_rect"), ac < 2 ? ac : 2, av, 0);
}

void *set_position(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    set_presentation_position(x, a, ac, av);
    return set_patching_position(x, a, ac, av);
}

// Needs exactly two values, unlike the position setters. They go in at index 2, so the box keeps
// its x and y.
void *set_patching_size(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av || ac != 2) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("patching_rect"), 2, av, 2);
}

void *set_presentation_size(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av || ac != 2) return result(VEK_ERR_GENERIC);
    return set_rectattr(B(x), JSYM("presentation_rect"), 2, av, 2);
}

// The presentation size goes first, and a wrong count of values stops here, before either
// rectangle has changed.
void *set_size(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    if (result(VEK_ERR_NONE) != set_presentation_size(x, a, ac, av)) return result(VEK_ERR_GENERIC);
    return set_patching_size(x, a, ac, av);
}

// Computed getters.

void *get_vekclass(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    // Reports the class of the shown object and not that of the box around it, when the box shows
    // one.
    return get_sym(ac, av, object_classname(firstin_or_box(B(x))));
}

void *get_object(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, firstin_or_box(B(x)));
}

// Looks the box up in its patcher's list and steps once forward or back. A box with no patcher, or
// a patcher with no list, has no neighbour and gives null.
t_object *neighbour(t_jbox *b, bool forward) {
    t_jpatcher *p = b->b_patcher;
    void *found = nullptr;
    if (p && p->p_boxes) (forward ? linklist_next : linklist_prev)(p->p_boxes, b, &found);
    return static_cast<t_object *>(found);
}

void *get_nextobject(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, neighbour(B(x), true));
}

void *get_prevobject(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, neighbour(B(x), false));
}

void *get_vekfilename(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_class *c = object_class(firstin_or_box(B(x)));
    return get_sym(ac, av, c && c->c_filename ? c->c_filename : JSYM(""));
}

void *get_description(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, jbox_gethelpname(B(x)));
}

void *get_numinlets(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom_long n = jbox_countinlets(B(x));
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setlong(out, n);
    return result(VEK_ERR_NONE);
}

void *get_numoutlets(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom_long n = outlet_count(firstin_or_box(B(x)));
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setlong(out, n);
    return result(VEK_ERR_NONE);
}

// Gives one symbol per outlet, in outlet order. An outlet without a type still takes its place as
// an empty symbol, so the index of a value stays the index of its outlet.
void *get_outlettype(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_object *o = firstin_or_box(B(x));
    t_atom_long n = outlet_count(o);
    t_atom *out = out_atoms(ac, av, n);
    for (t_atom_long i = 0; out && i < n; ++i) {
        t_outlet *out_i = outlet_nth(o, i);
        t_symbol *type = out_i ? out_i->o_type : nullptr;
        atom_setsym(out + i, type ? type : JSYM(""));
    }
    return result(VEK_ERR_NONE);
}

// Setters with rules.

void *set_hidden(t_object *x, void *, t_atom_long ac, t_atom *av) {
    B(x)->b_hidden = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    tell(B(x), JSYM("hidden"));
    return result(VEK_ERR_NONE);
}

// Font name, size and face go through jbox_setfont together, with the two unchanged ones passed
// back in. Writing the field directly would skip the refit of the rectangles and the "fontchanged"
// notice.
void *set_fontname(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || av->a_type != ATOM_SYM) return result(VEK_ERR_GENERIC);
    t_jbox *b = B(x);
    jbox_setfont(b, atom_getsym(av), b->b_fontsize, b->b_fontface);
    return result(VEK_ERR_NONE);
}

// Takes a number as it is, or a name: bold is 1, italic 2, bold_italic 3, and another symbol falls
// back to 0. An atom of another type leaves the font alone and still reports success.
void *set_fontface(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return result(VEK_ERR_NONE);
    t_atom_long face = 0;
    if (av->a_type == ATOM_LONG || av->a_type == ATOM_FLOAT)
        face = atom_getlong(av);
    else if (av->a_type == ATOM_SYM)
        face = av->a_value.w_sym == JSYM("bold")          ? 1
               : av->a_value.w_sym == JSYM("italic")      ? 2
               : av->a_value.w_sym == JSYM("bold_italic") ? 3
                                                          : 0;
    else
        return result(VEK_ERR_NONE);
    t_jbox *b = B(x);
    jbox_setfont(b, b->b_fontname, b->b_fontsize, face);
    return result(VEK_ERR_NONE);
}

void *set_fontsize(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return result(VEK_ERR_GENERIC);
    t_jbox *b = B(x);
    double size = atom_getfloat(av);
    // Sizes from a patcher of file version 0 are rescaled by the ratio of that font at that size.
    // With a size of 12 and a ratio of 1.2 the stored size is 12 * 1.3333 / 1.2, about 13.33. A
    // ratio of zero or less leaves the size as given, which also keeps the division valid. The
    // lower limit is applied after this, to the rescaled size.
    if (b->b_patcher && b->b_patcher->p_fileversion == 0) {
        double ratio = jpatcher_fontratio(b->b_fontname, size);
        if (ratio > 0) size = size * kOldFontScale / ratio;
    }
    if (size < kFontSizeMin) size = kFontSizeMin;
    jbox_setfont(b, b->b_fontname, size, b->b_fontface);
    return result(VEK_ERR_NONE);
}

// The colour belongs to the text field, so a box without one drops it. This is why make_textfield
// applies "textcolor" once the field exists. Fewer than four values change nothing.
void *set_textcolor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac >= 4 && av && B(x)->b_textfield)
        object_attr_setvalueof(B(x)->b_textfield, JSYM("textcolor"), ac, av);
    return result(VEK_ERR_NONE);
}

void *get_textcolor(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    // Without a text field there is no colour to give: the count is set to 0 and the call
    // succeeds, so a caller must look at the count before it reads atoms.
    if (!B(x)->b_textfield) {
        *ac = 0;
        return result(VEK_ERR_NONE);
    }
    return result(object_attr_getvalueof(B(x)->b_textfield, JSYM("textcolor"), ac, av));
}

// Empty text is kept as null, so one test of the pointer tells whether a hint or annotation is
// set. The copy comes from sysmem and must be freed with sysmem_freeptr, as replace_text and
// jbox_free do.
char *copy_text(const char *text) {
    if (!text || !*text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(n)));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The copy is made before the old text is freed. A value that is not a symbol leaves the field as
// it was, while an empty symbol clears it.
void replace_text(char **field, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || av->a_type != ATOM_SYM) return;
    char *copy = copy_text(av->a_value.w_sym->s_name);
    if (*field) sysmem_freeptr(*field);
    *field = copy;
}

void *set_hint(t_object *x, void *, t_atom_long ac, t_atom *av) {
    replace_text(&B(x)->b_hint, ac, av);
    return result(VEK_ERR_NONE);
}

void *get_hint(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, B(x)->b_hint ? S(B(x)->b_hint) : JSYM(""));
}

void *set_annotation(t_object *x, void *, t_atom_long ac, t_atom *av) {
    replace_text(&B(x)->b_annotation, ac, av);
    tell(B(x), JSYM("annotation"));
    return result(VEK_ERR_NONE);
}

void *get_annotation(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, B(x)->b_annotation ? S(B(x)->b_annotation) : JSYM(""));
}

// One value picks from the colour table, three give an opaque colour and four or more set the
// alpha too. Two values fit none of these and are refused. For example, 0.2 0.4 0.6 stores {0.2,
// 0.4, 0.6, 1}.
void *set_color(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!av || ac < 1 || ac == 2) return result(VEK_ERR_GENERIC);
    t_jrgba &c = B(x)->b_color;
    if (ac == 1) {
        t_atom_long n = atom_getlong(av);
        c = jbox_tablecolor(n);
    } else {
        c = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
             ac > 3 ? atom_getfloat(av + 3) : 1.0};
    }
    tell(B(x), JSYM("color"));
    return result(VEK_ERR_NONE);
}

// A missing value or one that is not a symbol clears the name. The stored name can differ from the
// one asked for, because jbox_setvarname_unique adds a number to a name that is taken.
void *set_varname(t_object *x, void *, t_atom_long ac, t_atom *av) {
    jbox_setvarname_unique(B(x),
                           ac > 0 && av && av->a_type == ATOM_SYM ? atom_getsym(av) : JSYM(""));
    return result(VEK_ERR_NONE);
}

void *set_background(t_object *x, void *, t_atom_long ac, t_atom *av) {
    char v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    t_jbox *b = B(x);
    // An unchanged value ends here, so setting it again neither moves the box nor sends a notice.
    if (v == b->b_background) return result(VEK_ERR_NONE);
    b->b_background = v;
    // The list is touched just for a box that is really in it. The test against t_unplaced comes
    // first, since it is cheap and spares the index search while a box is loading.
    if (b != t_unplaced && b->b_patcher && b->b_patcher->p_boxes &&
        linklist_objptr2index(b->b_patcher->p_boxes, b) >= 0) {
        // The box is unlinked before it is inserted again, so it is never in the list twice, and
        // the index for the new place is worked out without it. Its flag has already changed by
        // then. linklist_chuckobject removes the link and leaves the box alive.
        linklist_chuckobject(b->b_patcher->p_boxes, b);
        linklist_insertindex(b->b_patcher->p_boxes, b, v ? 0 : jpatcher_bgcount(b->b_patcher));
    }
    tell(b, JSYM("background"));
    return result(VEK_ERR_NONE);
}

void *set_ignoreclick(t_object *x, void *, t_atom_long ac, t_atom *av) {
    t_jbox *b = B(x);
    char v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    bool changed = v != b->b_ignoreclick;
    b->b_ignoreclick = v;
    tell(b, JSYM("ignoreclick"));
    // While clicks are ignored the annotation attribute is disabled, and it is enabled again when
    // the flag goes from 1 to 0. Setting 0 over 0 leaves that state alone, so a disabling that
    // came from elsewhere is not undone.
    if (v || changed) object_attr_setdisabled(x, JSYM("annotation"), v);
    return result(VEK_ERR_NONE);
}

// Stores a flag as 0 or 1 and tells no one; setters that need a notice, such as set_opaque, send
// it themselves afterwards.
template <char t_jbox::*F> void *set_flagnotify(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    (void)a;
    B(x)->*F = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    return result(VEK_ERR_NONE);
}

void *set_opaque(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    set_flagnotify<&t_jbox::b_opaque>(x, a, ac, av);
    tell(B(x), JSYM("opaque"));
    return result(VEK_ERR_NONE);
}

void *set_useimagebuffer(t_object *x, void *a, t_atom_long ac, t_atom *av) {
    set_flagnotify<&t_jbox::b_useimagebuffer>(x, a, ac, av);
    tell(B(x), JSYM("useimagebuffer"));
    return result(VEK_ERR_NONE);
}

// Asks for a redraw when the value really changes. It sends no notice to the patcher.
void *set_editactive(t_object *x, void *, t_atom_long ac, t_atom *av) {
    char v = ac > 0 && av ? static_cast<char>(atom_getlong(av)) : 0;
    if (v != B(x)->b_editactive) {
        B(x)->b_editactive = v;
        B(x)->b_redrawrequest = 2;
    }
    return result(VEK_ERR_NONE);
}

// Switching on copies the patching rectangle into the presentation rectangle, so the box shows up
// where it already is; switching off clears that rectangle to zeros. Loading relies on this order:
// apply_keys sets "presentation" first, and a saved presentation rectangle then replaces the copy.
void *set_presentation(t_object *x, void *, t_atom_long ac, t_atom *av) {
    t_jbox *b = B(x);
    char v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    if (v == b->b_presentation) return result(VEK_ERR_NONE);
    b->b_presentation = v;
    if (!v) {
        b->b_presentation_rect = {0, 0, 0, 0};
    } else {
        // The flag is already 1 here, so jbox_constrainsize applies the full size rules to the
        // copied rectangle.
        const t_rect &r = b->b_patching_rect;
        jbox_storerect(b, JSYM("presentation_rect"), r.x, r.y, r.width, r.height);
    }
    tell(b, JSYM("presentation"));
    return result(VEK_ERR_NONE);
}

// Attribute table.

struct BoxAttr {
    const char *name;
    const char *type;
    // 0 for a single value; above 0 the field is an array of that many values. A computed row does
    // not pass its count on.
    t_atom_long count;
    t_atom_long flags;
    t_ptr_int offset; // -1: computed
    method get;
    method set;
    // Attributes of the attribute as "name=value" pairs parted by semicolons, or null for none.
    const char *attrattrs;
    bool boxattr; // carries the box-attribute flag
};

// Minus one and not zero, because zero is a possible offset of a field.
constexpr t_ptr_int kNone = -1;

// Chooses the constructor by the row: computed, array in the box, or single field. The attribute
// joins the class before its own attributes are parsed, since jpatcher_attrattrs finds it through
// the class by name. Each row gets "jboxattr=1" at the end: "alias=patching_rect" becomes
// "alias=patching_rect;jboxattr=1", and a row without text gets just "jboxattr=1".
void add_boxattr(t_class *c, const BoxAttr &r) {
    t_atom_long flags = r.flags | (r.boxattr ? kBoxAttr : 0);
    t_object *attr = nullptr;
    if (r.offset == kNone)
        attr = attribute_new(r.name, S(r.type), flags, r.get, r.set);
    else if (r.count > 0)
        attr = attr_offset_array_new(r.name, S(r.type), r.count, flags, r.get, r.set, 0, r.offset);
    else
        attr = attr_offset_new(r.name, S(r.type), flags, r.get, r.set, r.offset);
    if (!attr) return;
    class_addattr(c, attr);
    std::string text = r.attrattrs ? r.attrattrs : "";
    text = text.empty() ? "jboxattr=1" : text + ";jboxattr=1";
    jpatcher_attrattrs(c, r.name, text.c_str());
}

// Position and size are views on the two rectangles and have no storage of their own. The "min"
// given to patching_size is more than a hint for an editor: jbox_constrainsize reads it from the
// box and applies it to both rectangles.
void add_geometry(t_class *c) {
    using X = t_jbox;
    const BoxAttr rows[] = {
        {"rect", "float64", 4, 0x101, kNone, fn(get_rect), fn(set_rect), nullptr, true},
        {"presentation_rect", "float64", 4, 0, off(&X::b_presentation_rect), nullptr,
         fn(set_presentation_rect),
         "save=1;style=rect;label=Presentation Rectangle;category=Appearance;"
         "default=0. 0. 0. 0.",
         true},
        {"patching_rect", "float64", 4, 0, off(&X::b_patching_rect), nullptr, fn(set_patching_rect),
         "save=1;style=rect;label=Patching Rectangle;category=Appearance", true},
        {"position", "float64", 2, 0x101, kNone, fn(get_patching_position), fn(set_position),
         nullptr, true},
        {"presentation_position", "float64", 2, 0, kNone, fn(get_presentation_position),
         fn(set_presentation_position), "alias=presentation_rect", true},
        {"patching_position", "float64", 2, 0, kNone, fn(get_patching_position),
         fn(set_patching_position), "alias=patching_rect", true},
        {"size", "float64", 2, 0x101, kNone, fn(get_patching_size), fn(set_size), nullptr, true},
        {"presentation_size", "float64", 2, 0, kNone, fn(get_presentation_size),
         fn(set_presentation_size), "alias=presentation_rect", true},
        {"patching_size", "float64", 2, 0, kNone, fn(get_patching_size), fn(set_patching_size),
         "alias=patching_rect;min=10. 10.", true},
        {"vekclass", "symbol", 0, 0x302, kNone, fn(get_vekclass), nullptr, "invisible=1", true},
        {"object", "object", 0, 0x302, kNone, fn(get_object), nullptr, "invisible=1", true},
        {"patcher", "object", 0, 0x302, off(&X::b_patcher), nullptr, nullptr, "invisible=1", true},
        {"hidden", "char", 0, 0, off(&X::b_hidden), nullptr, fn(set_hidden),
         "save=1;style=onoff;label=Hide on Lock;category=Appearance;default=0", true},
    };
    for (const BoxAttr &r : rows)
        add_boxattr(c, r);
}

// Added just for classes with a text field or with font attributes. Name, face and size are fields
// of the box, while the text colour is read from and written to the text field.
void add_fonts(t_class *c) {
    using X = t_jbox;
    const BoxAttr rows[] = {
        {"fontname", "symbol", 0, 0, off(&X::b_fontname), nullptr, fn(set_fontname),
         "save=1;paint=1;style=font;label=Font Name;category=Font", true},
        {"fontface", "char", 0, 0, off(&X::b_fontface), nullptr, fn(set_fontface),
         "save=1;paint=1;style=enumindex;enumvals=regular bold italic \"bold italic\";"
         "label=Font Style;category=Font;default=0",
         true},
        {"fontsize", "float64", 0, 0, off(&X::b_fontsize), nullptr, fn(set_fontsize),
         "save=1;paint=1;style=enum;enumvals=8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72;"
         "label=Font Size;category=Font",
         true},
        {"textcolor", "float64", 4, 0, kNone, fn(get_textcolor), fn(set_textcolor),
         "style=rgba;label=Text Color;category=Color;paint=1;save=1", true},
    };
    for (const BoxAttr &r : rows)
        add_boxattr(c, r);
}

// These rows depend on the class flags. "color" exists just for classes that ask for it, so
// elsewhere the b_color field is filled but cannot be reached as an attribute.
void add_middle(t_class *c, t_atom_long flags) {
    using X = t_jbox;
    add_boxattr(c, {"hint", "symbol", 0, 0, kNone, fn(get_hint), fn(set_hint),
                    "style=text_onesymbol;label=Hint;category=Description", true});
    add_boxattr(c, {"hinttrack", "char", 0, 0x302, off(&X::b_hinttrack), nullptr, nullptr,
                    "invisible=1", true});
    if (flags & JBOX_CLASS_COLOR)
        add_boxattr(c, {"color", "float64", 4, 0, off(&X::b_color), nullptr, fn(set_color),
                        "save=1;style=rgba;label=Color;category=Color", true});
    // A class with the hidden-click flag gets "ignoreclick" as an invisible attribute that
    // defaults to 1; for other classes it is visible and defaults to 0.
    const bool hiddenclick = flags & JBOX_CLASS_HIDDENCLICK;
    const BoxAttr rows[] = {
        {"nextobject", "object", 0, 0x302, kNone, fn(get_nextobject), nullptr, "invisible=1", true},
        {"prevobject", "object", 0, 0x302, kNone, fn(get_prevobject), nullptr, "invisible=1", true},
        {"varname", "symbol", 0, 0, off(&X::b_varname), nullptr, fn(set_varname),
         "style=filtertext;label=Scripting Name;filterval=.:;category=Name;unique=1", true},
        {"id", "symbol", 0, 0x302, off(&X::b_id), nullptr, nullptr,
         "invisible=1;save=1;style=text;label=Object ID", true},
        {"canhilite", "char", 0, 0x302, off(&X::b_canhilite), nullptr, nullptr, "invisible=1",
         true},
        {"background", "char", 0, 0, off(&X::b_background), nullptr, fn(set_background),
         "save=1;style=onoff;label=Include in Background;category=Appearance;default=0", true},
        {"ignoreclick", "char", 0, hiddenclick ? 0x302 : 0, off(&X::b_ignoreclick), nullptr,
         fn(set_ignoreclick),
         hiddenclick ? "save=1;style=onoff;label=Ignore Click;category=Behavior;default=1;"
                       "invisible=1"
                     : "save=1;style=onoff;label=Ignore Click;category=Behavior;default=0",
         true},
        {"vekfilename", "symbol", 0, 0x302, kNone, fn(get_vekfilename), nullptr, "invisible=1",
         true},
        {"description", "symbol", 0, 0x302, kNone, fn(get_description), nullptr, "invisible=1",
         true},
    };
    for (const BoxAttr &r : rows)
        add_boxattr(c, r);
}

// Mostly flags that init_fields takes from the flags given to jbox_new, shown here as invisible
// attributes. The rows that end in false do not carry the box-attribute flag.
void add_flags(t_class *c) {
    using X = t_jbox;
    const BoxAttr rows[] = {
        {"drawfirstin", "char", 0, 0x302, off(&X::b_drawfirstin), nullptr, nullptr, "invisible=1",
         true},
        {"growy", "char", 0, 0x302, off(&X::b_growy), nullptr, nullptr, "invisible=1", true},
        {"growboth", "char", 0, 0x302, off(&X::b_growboth), nullptr, nullptr, "invisible=1", true},
        {"nogrow", "char", 0, 0x302, off(&X::b_nogrow), nullptr, nullptr, "invisible=1", true},
        {"drawinlast", "char", 0, 0x302, off(&X::b_drawinlast), nullptr, nullptr, "invisible=1",
         true},
        {"mousedragdelta", "char", 0, 0x300, off(&X::b_mousedragdelta), nullptr, nullptr,
         "invisible=1", true},
        {"textfield", "object", 0, 0x302, off(&X::b_textfield), nullptr, nullptr, "invisible=1",
         true},
        {"opaque", "char", 0, 0x300, off(&X::b_opaque), nullptr, fn(set_opaque), "invisible=1",
         false},
        {"editactive", "char", 0, 0x300, off(&X::b_editactive), nullptr, fn(set_editactive),
         "invisible=1", false},
        {"useimagebuffer", "char", 0, 0x300, off(&X::b_useimagebuffer), nullptr,
         fn(set_useimagebuffer), "invisible=1", false},
        {"paintoverchildren", "char", 0, 0x300, off(&X::b_paintoverchildren), nullptr, nullptr,
         "invisible=1", false},
        {"prototypename", "symbol", 0, 0x300, off(&X::b_prototypename), nullptr, nullptr,
         "invisible=1", false},
        {"presentation", "char", 0, 0, off(&X::b_presentation), nullptr, fn(set_presentation),
         "save=1;style=onoff;label=Include in Presentation;category=Appearance;default=0", true},
        {"droprole", "atom", 0, 0x302, kNone, fn(jbox_droprole_get), nullptr, "invisible=1", true},
        {"annotation", "symbol", 0, 0, kNone, fn(get_annotation), fn(set_annotation),
         "style=text_onesymbol;label=Annotation;category=Description", true},
        {"numinlets", "long", 0, 0x302, kNone, fn(get_numinlets), nullptr, "save=1;invisible=1",
         true},
        {"numoutlets", "long", 0, 0x302, kNone, fn(get_numoutlets), nullptr, "save=1;invisible=1",
         true},
        {"outlettype", "symbol", 0, 0x302, kNone, fn(get_outlettype), nullptr, "save=1;invisible=1",
         true},
    };
    for (const BoxAttr &r : rows)
        add_boxattr(c, r);
}

// Methods.

void *jbox_appendtodictionary_method(t_jbox *b, t_dictionary *d) {
    return result(jbox_appendtodictionary(b, d));
}

void *jbox_notify_method(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    return result(jbox_notify(b, s, msg, sender, data));
}

void add_methods(t_class *c, t_atom_long flags) {
    jbox_addobjectmethods(c);
    class_addmethod(c, fn(jbox_appendtodictionary_method), "appendtodictionary", ATOM_CCALL, 0);
    jbox_addordermethods(c);
    jbox_addchainmethods(c);
    jbox_adddragmethods(c);
    jbox_adddropmethods(c);
    class_addmethod(c, fn(jbox_notify_method), "notify", ATOM_CCALL, 0);
    jbox_addtextmethods(c, flags);
}

// Filling a box from its dictionary.

struct Found {
    t_jpatcher *patcher = nullptr;
    t_dictionary *d = nullptr;
};

// Reads two calling styles. A class with the new-dictionary flag gets one dictionary, whose "#P"
// entry holds the patcher. Others get the patcher first and perhaps a dictionary second, and use
// the class prototype when that is missing.
Found find_args(t_jbox *b, t_atom_long argc, t_atom *argv) {
    Found f;
    t_class *c = object_class(&b->b_ob);
    // In this style a missing patcher is reported but does not stop the box: it is built without
    // one, and jbox_new skips the steps that need a patcher.
    if (c->c_flags & CLASS_FLAG_NEWDICTIONARY) {
        if (argc > 0 && argv && atomisdictionary(argv))
            f.d = reinterpret_cast<t_dictionary *>(argv->a_value.w_obj);
        t_object *p = nullptr;
        if (f.d) dictionary_getobject(f.d, JSYM("#P"), &p);
        if (jpatcher_is(p))
            f.patcher = reinterpret_cast<t_jpatcher *>(p);
        else
            error("no patcher in box dictionary constructor");
        return f;
    }
    if (argc > 0 && argv && jpatcher_is(static_cast<t_object *>(atom_getobj(argv))))
        f.patcher = static_cast<t_jpatcher *>(atom_getobj(argv));
    if (argc >= 2 && argv && atomisdictionary(argv + 1))
        f.d = reinterpret_cast<t_dictionary *>(argv[1].a_value.w_obj);
    else
        f.d = dictionary_prototypefromclass(c);
    return f;
}

// Sets the values a box has before its entry is read, so a key the entry lacks keeps the value
// from here. Text symbols start as the empty symbol and not null, because later code compares them
// with it. Font values come from the patcher's defaults, or are Arial, 12 and 0 without a patcher.
void init_fields(t_jbox *b, t_atom_long flags, t_jpatcher *p) {
    b->b_patcher = p;
    b->b_hidden = p && p->p_hidenewobjects ? 1 : 0;
    b->b_varname = b->b_id = b->b_prototypename = JSYM("");
    b->b_drawfirstin = flags & JBOX_DRAWFIRSTIN ? 1 : 0;
    b->b_outline = flags & JBOX_NODRAWBOX ? 0 : 1;
    b->b_drawinlast = flags & JBOX_DRAWINLAST ? 1 : 0;
    b->b_nogrow = flags & JBOX_NOGROW ? 1 : 0;
    b->b_growy = flags & JBOX_GROWY ? 1 : 0;
    b->b_growboth = flags & JBOX_GROWBOTH ? 1 : 0;
    b->b_ignoreclick = flags & JBOX_IGNORELOCKCLICK ? 1 : 0;
    // Either the flag or a class that has a "nextfocus" attribute makes the box able to take the
    // highlight.
    b->b_canhilite =
        (flags & JBOX_HILITE) || class_attr_get(object_class(&b->b_ob), JSYM("nextfocus")) ? 1 : 0;
    b->b_background = flags & JBOX_BACKGROUND ? 1 : 0;
    b->b_mousedragdelta = flags & JBOX_MOUSEDRAGDELTA ? 1 : 0;
    b->b_viewflaga = flags & JBOX_VIEWFLAGA ? 1 : 0;
    b->b_viewflagb = flags & JBOX_VIEWFLAGB ? 1 : 0;
    b->b_viewflagc = flags & JBOX_VIEWFLAGC ? 1 : 0;
    b->b_color = {1, 1, 1, 1};
    b->b_useimagebuffer = 1;
    b->b_fontname = p ? p->p_default_fontname : JSYM("Arial");
    b->b_fontsize = p ? std::max(p->p_default_fontsize, kFontSizeMin) : 12.0;
    b->b_fontface = p ? static_cast<char>(p->p_default_fontface) : 0;
}

// Fetches the values that replace "#n". The outputs are cleared first, so a caller can test av
// even after a false result. Atoms handed back belong to the caller, who frees them with
// sysmem_freeptr.
bool patcher_arguments(t_jpatcher *p, t_atom_long *ac, t_atom **av) {
    *ac = 0;
    *av = nullptr;
    if (!p || !object_attr_get(&p->p_ob, JSYM("arguments"))) return false;
    if (object_attr_getvalueof(&p->p_ob, JSYM("arguments"), ac, av) != VEK_ERR_NONE) return false;
    return true;
}

// The keys a box dictionary holds, read once: the many keys an entry may lack then cost no
// lookup each.
class Keys {
  public:
    explicit Keys(t_dictionary *d) {
        if (!d) return;
        dictionary_appendkeys(d, names_);
        std::sort(names_.begin(), names_.end());
    }
    bool has(t_symbol *key) const { return std::binary_search(names_.begin(), names_.end(), key); }
    void add(t_symbol *key) {
        // Inserts at the sorted place and skips duplicates; has() uses a binary search, which
        // would miss keys in an unsorted vector.
        auto at = std::lower_bound(names_.begin(), names_.end(), key);
        if (at == names_.end() || *at != key) names_.insert(at, key);
    }

  private:
    std::vector<t_symbol *> names_; // by address
};

// Looks for the text in a fixed order: "text" as a string, "text" as a symbol, then the same two
// inside the "textfield" dictionary. The pointer belongs to the dictionary or to a symbol, so the
// caller must not free it and must copy it before changing it. Null means no text.
const char *box_text(t_dictionary *d) {
    const char *text = nullptr;
    t_symbol *s = nullptr;
    if (dictionary_getstring(d, JSYM("text"), &text) == VEK_ERR_NONE && text) return text;
    if (dictionary_getsym(d, JSYM("text"), &s) == VEK_ERR_NONE && s) return s->s_name;
    t_dictionary *tf = nullptr;
    if (dictionary_getdictionary(d, JSYM("textfield"), &tf) == VEK_ERR_NONE && tf) {
        if (dictionary_getstring(tf, JSYM("text"), &text) == VEK_ERR_NONE && text) return text;
        if (dictionary_getsym(tf, JSYM("text"), &s) == VEK_ERR_NONE && s) return s->s_name;
    }
    return nullptr;
}

// Keeps the text as it was before its arguments were replaced, in an invisible attribute of this
// one box. On success the box holds the string, and jbox_free releases it. If the attribute cannot
// be made or added, both objects are freed here and the box goes on without it.
void keep_frozen_text(t_jbox *b, const char *text) {
    t_object *str = reinterpret_cast<t_object *>(string_new(text));
    if (!str) return;
    t_object *attr = attribute_new("frozen_text", JSYM("object"), 0, nullptr, nullptr);
    if (!attr || object_addattr(&b->b_ob, attr) != VEK_ERR_NONE) {
        if (attr) object_free(attr);
        object_free(str);
        return;
    }
    object_attr_setobj(&b->b_ob, JSYM("frozen_text"), str);
    object_attr_addattr_parse(&b->b_ob, JSYM("frozen_text"), "invisible", JSYM("long"), 0, "1");
}

// Turns the entry's text into the box's atoms. It applies to boxes made with JBOX_TEXTASATOMS,
// because the others have no b_text. Arguments are replaced here on the parsed atoms, which is why
// replace_poundargs leaves the "text" key out.
void read_text(t_jbox *b, t_dictionary *d, t_jpatcher *p) {
    const char *text = box_text(d);
    if (!text || !b->b_text) return;
    // By the class made, not the entry's spelling of it ("newex", another case), which the
    // saved entry does not keep.
    bool newobj = object_classname(&b->b_ob) == JSYM("newobj");
    // The tokeniser gets a writable cursor that it may move, so it works on a copy and the entry's
    // own text stays whole for keep_frozen_text.
    std::string copy = text;
    char *cursor = copy.data();
    auto **buf = reinterpret_cast<t_atombuf **>(b->b_text);
    atombuf_text_flags(buf, &cursor, static_cast<t_atom_long>(copy.size()),
                       newobj ? kObjectBoxText : kPlainText);
    b->b_newobjtext = newobj ? 1 : 0;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The original is kept just when a replacement was really made.
    if (patcher_arguments(p, &ac, &av) && *buf && atombuf_replacepoundargs(*buf, ac, av))
        keep_frozen_text(b, text);
    if (av) sysmem_freeptr(av);
}

// True when a symbol begins with "#" and a digit: "#1" and "#2foo" count, "foo#1" and "#x" do not.
// The test stops at the first match. Reading the second character is valid even for "#" alone, as
// that is the terminating zero.
bool has_poundarg(t_atom_long n, const t_atom *v) {
    for (t_atom_long i = 0; i < n; ++i)
        if (v[i].a_type == ATOM_SYM && v[i].a_value.w_sym->s_name[0] == '#' &&
            std::isdigit(static_cast<unsigned char>(v[i].a_value.w_sym->s_name[1])))
            return true;
    return false;
}

// Marks the box's attribute as frozen by the replacement, holding the value as written.
void autofreeze(t_jbox *b, t_symbol *key, t_atom_long n, t_atom *written) {
    if (!object_attr_get(&b->b_ob, key)) return;
    object_attr_addattr_parse(&b->b_ob, key, "frozen", JSYM("char"), 0, "1");
    object_attr_addattr_parse(&b->b_ob, key, "autofrozen", JSYM("char"), 0, "1");
    object_attr_addattr_atoms(&b->b_ob, key, "freezevalue", JSYM("atom"), 0, n, written);
}

// Replaces "#n" arguments in one key of the box dictionary; the atoms as written go to
// "replaced_args" (made on first need).
void replace_key(t_jbox *b, t_dictionary *d, t_symbol *key, t_atom_long ac, t_atom *av) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(d, key, &n, &v) != VEK_ERR_NONE || !has_poundarg(n, v)) return;
    std::vector<t_atom> written(v, v + n);
    // String objects become symbols, so the record holds plain values and no pointers to objects
    // of an entry that is about to be deleted.
    for (t_atom &a : written)
        if (atomisstring(&a))
            atom_setsym(&a, S(string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj))));
    t_atombuf *buf = atombuf_new(n, written.data());
    if (!buf) return;
    if (atombuf_replacepoundargs(buf, ac, av)) {
        // Copied out of the buffer before the dictionary is changed.
        std::vector<t_atom> replaced(buf->a_argv, buf->a_argv + buf->a_argc);
        t_dictionary *record = nullptr;
        if (dictionary_getdictionary(d, JSYM("replaced_args"), &record) != VEK_ERR_NONE ||
            !record) {
            record = dictionary_new();
            if (record) dictionary_appenddictionary(d, JSYM("replaced_args"), record);
        }
        if (record) dictionary_appendatoms(record, key, n, written.data());
        dictionary_deleteentry(d, key);
        dictionary_appendatoms(d, key, static_cast<t_atom_long>(replaced.size()), replaced.data());
        autofreeze(b, key, n, written.data());
    }
    atombuf_free(buf);
}

// Called once per entry by dictionary_funall; it sets found and does not clear it, so one match
// anywhere is enough.
void *note_poundarg(t_dictionary_entry *e, bool *found) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    dictionary_entry_getvalues(e, &n, &v);
    if (has_poundarg(n, v)) *found = true;
    return nullptr;
}

void replace_poundargs(t_jbox *b, t_dictionary *d, t_jpatcher *p) {
    // Most boxes hold no "#n" argument: one walk over the entries finds that without a lookup
    // of each key.
    bool found = false;
    if (d) dictionary_funall(d, as_method(note_poundarg), &found);
    if (!found) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (!patcher_arguments(p, &ac, &av)) return;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) == VEK_ERR_NONE) {
        // The names are copied and the key array freed before the loop, because replace_key
        // deletes and adds entries in the dictionary being walked. "replaced_args" is left out as
        // it is the record itself.
        std::vector<t_symbol *> names(keys, keys + n);
        dictionary_freekeys(d, n, keys);
        for (t_symbol *key : names)
            if (key != JSYM("text") && key != JSYM("replaced_args")) replace_key(b, d, key, ac, av);
    }
    if (av) sysmem_freeptr(av);
}

// Sets one attribute from the entry's value of the same name. A missing key or an empty value
// leaves the attribute as it was. Up to 16 atoms are copied on the stack; 17 or more go to a
// vector.
void apply_key(t_jbox *b, t_dictionary *d, t_symbol *key) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(d, key, &n, &v) != VEK_ERR_NONE || n < 1) return;
    constexpr t_atom_long kShort = 16; // most values are copied on the stack
    t_atom shortcopy[kShort];
    std::vector<t_atom> longcopy;
    t_atom *copy = shortcopy;
    if (n > kShort) {
        longcopy.assign(v, v + n);
        copy = longcopy.data();
    } else {
        std::copy(v, v + n, shortcopy);
    }
    // Attribute setters such as set_fontname accept symbols and refuse other atoms, so string
    // objects are turned into symbols first. This happens before jbox_ownvalues, which would
    // otherwise clone each string as a kept object.
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisstring(copy + i))
            atom_setsym(copy + i,
                        S(string_getptr(reinterpret_cast<t_string *>(copy[i].a_value.w_obj))));
    jbox_ownvalues(&b->b_ob, n, copy); // the box outlives the dictionary
    object_attr_setvalueof(&b->b_ob, key, n, copy);
}

// apply_key for a key the dictionary holds.
void apply_present(t_jbox *b, t_dictionary *d, const Keys &keys, t_symbol *key) {
    if (keys.has(key)) apply_key(b, d, key);
}

// Applies the keys in a fixed order because later ones build on earlier ones: the rectangle, then
// a position that moves it, then the presentation switch that copies it, and last the presentation
// values that replace the copy.
void apply_keys(t_jbox *b, t_dictionary *d, Keys &keys) {
    // An entry without "patching_rect" takes the values of its "rect", or of the class prototype's
    // "rect". They are copied first, since they may lie in the dictionary that is about to be
    // changed, and the new key is added to the set so that the loop below finds it.
    if (!keys.has(JSYM("patching_rect"))) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        t_dictionary *proto = dictionary_prototypefromclass(object_class(&b->b_ob));
        if (dictionary_getatoms(d, JSYM("rect"), &n, &v) == VEK_ERR_NONE ||
            (proto && dictionary_getatoms(proto, JSYM("rect"), &n, &v) == VEK_ERR_NONE)) {
            std::vector<t_atom> copy(v, v + n);
            dictionary_appendatoms(d, JSYM("patching_rect"), n, copy.data());
            keys.add(JSYM("patching_rect"));
        }
    }
    for (t_symbol *key : {JSYM("patching_rect"), JSYM("patching_position"), JSYM("presentation")})
        apply_present(b, d, keys, key);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    // A saved presentation rectangle needs four values with a width and height above zero. With
    // {0, 0, 0, 0} in the entry, a box in presentation keeps the copy of its patching rectangle
    // that set_presentation made.
    if (keys.has(JSYM("presentation_rect")) &&
        dictionary_getatoms(d, JSYM("presentation_rect"), &n, &v) == VEK_ERR_NONE && n >= 4 &&
        atom_getfloat(v + 2) > 0 && atom_getfloat(v + 3) > 0)
        apply_key(b, d, JSYM("presentation_rect"));
    for (t_symbol *key :
         {JSYM("presentation_position"), JSYM("hint"), JSYM("hidden"), JSYM("fontname"),
          JSYM("fontface"), JSYM("fontsize"), JSYM("color"), JSYM("varname")})
        apply_present(b, d, keys, key);
}

// Keeps the entry's id when no box in the patcher has it. Otherwise the box gets a new id, and the
// pair of old and new is recorded so that references to the old one can be followed. The lookup
// runs before place_box indexes this box, so it cannot find the box itself.
void take_id(t_jbox *b, t_dictionary *d, t_jpatcher *p) {
    t_symbol *given = nullptr;
    dictionary_getsym(d, JSYM("id"), &given);
    if (given && given != JSYM("") && !jpatcher_boxbyid(p, given)) {
        b->b_id = given;
        return;
    }
    b->b_id = jpatcher_newboxid(p);
    if (given && given != JSYM("")) jpatcher_idmap_record(p, given, b->b_id);
}

// Adds attributes that belong to this box and not to its class. Each is created, marked
// "instanceattr" and then given its value, as a value can be set only once the attribute exists.
// One that cannot be added is freed and skipped, and the rest go on.
void read_instanceattrs(t_jbox *b, t_dictionary *d) {
    t_dictionary *inst = nullptr;
    if (dictionary_getdictionary(d, JSYM("instance_attributes"), &inst) != VEK_ERR_NONE || !inst)
        return;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(inst, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *attr = attribute_new(keys[i]->s_name, nullptr, 0x300, nullptr, nullptr);
        if (!attr || object_addattr(&b->b_ob, attr) != VEK_ERR_NONE) {
            if (attr) object_free(attr);
            continue;
        }
        object_attr_addattr_parse(&b->b_ob, keys[i], "instanceattr", JSYM("long"), 0, "1");
        apply_key(b, inst, keys[i]);
    }
    dictionary_freekeys(inst, n, keys);
}

// Stores the names of the frozen attributes for apply_frozen, which runs in jbox_ready. Freezing
// now would come before the box has its final values. An atom that is neither string nor symbol
// becomes an empty name, and apply_frozen passes over those.
void read_frozenattrs(t_jbox *b, t_dictionary *d) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(d, JSYM("frozen_box_attributes"), &n, &v) != VEK_ERR_NONE || n < 1)
        return;
    std::vector<t_atom> names(v, v + n);
    for (t_atom &a : names)
        if (atomisstring(&a))
            atom_setsym(&a, S(string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj))));
        else if (a.a_type != ATOM_SYM)
            atom_setsym(&a, JSYM(""));
    t_object *list = reinterpret_cast<t_object *>(atomarray_new(n, names.data()));
    if (list) object_obex_store(&b->b_ob, JSYM("frozen_pendingattrs"), list);
}

void read_savedattrattrs(t_jbox *b, t_dictionary *d) {
    t_dictionary *saved = nullptr;
    if (dictionary_getdictionary(d, JSYM("saved_attribute_attributes"), &saved) != VEK_ERR_NONE ||
        !saved)
        return;
    // A clone is kept because the entry may be gone by the time jbox_ready applies it.
    auto *clone = static_cast<t_object *>(object_method(saved, JSYM("object_clone")));
    if (clone) object_obex_store(&b->b_ob, JSYM("saved_attribute_attributes"), clone);
}

// The field is made for the box's first text, so that its own block holds it.
void make_textfield(t_jbox *b, t_dictionary *d) {
    auto **buf = reinterpret_cast<t_atombuf **>(b->b_text);
    const bool fromatoms = buf && *buf;
    const std::string atoms = fromatoms ? jbox_textstring(b) : std::string();
    const char *text = fromatoms ? atoms.c_str() : d ? box_text(d) : nullptr;
    t_atom args[2];
    atom_setobj(args, &b->b_ob);
    const size_t length = text ? std::strlen(text) : 0;
    atom_setlong(args + 1, static_cast<t_atom_long>(std::min<size_t>(length, INT32_MAX)));
    b->b_textfield =
        static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("textfield"), 2, args));
    if (!b->b_textfield) return;
    // Text built from atoms goes through the box's own jbox_settext; plain entry text goes
    // straight to the field.
    if (fromatoms)
        jbox_settext(b, text);
    else if (text && *text)
        object_method(b->b_textfield, JSYM("settext"), text);
    // Applied here and not with the other keys, because set_textcolor drops the colour while there
    // is no field.
    if (d) apply_key(b, d, JSYM("textcolor"));
}

// The box's text sets its width: fixed to the text when the entry asks, and relined to the
// line counts it gives (the text methods do nothing for a box without a text field).
void fit_text(t_jbox *b, t_dictionary *d, const Keys &keys) {
    t_atom_long fixwidth = 0, lines = 1, plines = 1;
    if (keys.has(JSYM("fixwidth"))) dictionary_getlong(d, JSYM("fixwidth"), &fixwidth);
    if (keys.has(JSYM("linecount"))) dictionary_getlong(d, JSYM("linecount"), &lines);
    if (keys.has(JSYM("presentation_linecount")))
        dictionary_getlong(d, JSYM("presentation_linecount"), &plines);
    if (fixwidth && zgetfn(&b->b_ob, JSYM("bfixwidth")))
        object_method_typed(&b->b_ob, JSYM("bfixwidth"), 0, nullptr, nullptr);
    method reline = zgetfn(&b->b_ob, JSYM("reline"));
    if (!reline) return;
    // A box that grows in both directions keeps its patching size as given. The presentation
    // rectangle is relined just for a box that is in presentation.
    if (!b->b_growboth && lines >= 1) reline(b, JSYM("patching_rect"), lines);
    if (b->b_presentation && plines >= 1) reline(b, JSYM("presentation_rect"), plines);
}

// Puts the box at index 0, makes it findable by id, and then applies the order the entry asks for.
// "orderbefore" comes first and ends the work when it names another box of this patcher. When that
// box is not there, or names this box itself, "orderfront" is tried.
void place_box(t_jbox *b, t_dictionary *d, const Keys &keys, t_jpatcher *p) {
    linklist_insertindex(p->p_boxes, b, 0);
    jpatcher_indexid(p, b);
    t_symbol *before = nullptr;
    t_atom_long front = 0;
    if (keys.has(JSYM("orderbefore")) &&
        dictionary_getsym(d, JSYM("orderbefore"), &before) == VEK_ERR_NONE && before) {
        if (t_jbox *other = jpatcher_boxbyid(p, before); other && other != b) {
            jbox_orderbefore(b, other);
            return;
        }
    }
    if (keys.has(JSYM("orderfront")) &&
        dictionary_getlong(d, JSYM("orderfront"), &front) == VEK_ERR_NONE && front)
        jbox_bringtofront(b);
}

// Freezes the attributes that read_frozenattrs noted, skipping names this box does not have. The
// list is taken out of the box's named values before it is freed, so the box never holds a dead
// pointer and a second call finds nothing to do.
void apply_frozen(t_jbox *b) {
    t_object *list = nullptr;
    if (object_obex_lookup(&b->b_ob, JSYM("frozen_pendingattrs"), &list) != VEK_ERR_NONE || !list)
        return;
    t_atom_long n = 0;
    t_atom *names = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &n, &names);
    for (t_atom_long i = 0; i < n; ++i)
        if (t_symbol *s = atom_getsym(names + i);
            s && s != JSYM("") && object_attr_get(&b->b_ob, s))
            object_attr_freeze(&b->b_ob, s, 1);
    object_obex_chuck(&b->b_ob, JSYM("frozen_pendingattrs"));
    object_free(list);
}

// Uses the clone from read_savedattrattrs once and then removes and frees it, in the same order as
// apply_frozen.
void apply_savedattrattrs(t_jbox *b) {
    t_object *held = nullptr;
    if (object_obex_lookup(&b->b_ob, JSYM("saved_attribute_attributes"), &held) != VEK_ERR_NONE ||
        !held)
        return;
    jbox_applyattrattrs(&b->b_ob, reinterpret_cast<t_dictionary *>(held));
    object_obex_chuck(&b->b_ob, JSYM("saved_attribute_attributes"));
    object_free(held);
}

// The box shows the inlets and outlets of the object it holds by pointing at them. They are
// borrowed, so the pointers must be taken again when the object's change; jbox_storerect does so
// when the patching rectangle changes, and jbox_free clears them before the box goes.
void rebuild_iolets(t_jbox *b) {
    if (b->b_firstin && b->b_firstin != &b->b_ob) {
        b->b_ob.o_inlet = static_cast<t_inlet *>(inlet_nth(b->b_firstin, 1));
        b->b_ob.o_outlet = b->b_firstin->o_outlet;
    }
}

// The box's values from its entry, its id and its text field, before it joins the patcher.
void read_entry(t_jbox *b, t_atom_long flags, const Found &f, Keys &keys) {
    // Covers the whole reading, so a "background" value sets its flag without a search for the box
    // in the list. place_box runs after this scope has ended.
    UnplacedScope unplaced(b);
    if (f.d) {
        if (keys.has(JSYM("text")) || keys.has(JSYM("textfield"))) read_text(b, f.d, f.patcher);
        // Must come before apply_keys, so that attributes receive the replaced values and not
        // "#1".
        replace_poundargs(b, f.d, f.patcher);
        apply_keys(b, f.d, keys);
        if (f.patcher) take_id(b, f.d, f.patcher);
        for (t_symbol *key : {JSYM("background"), JSYM("ignoreclick"), JSYM("boxalpha"),
                              JSYM("annotation"), JSYM("hinttrack")})
            apply_present(b, f.d, keys, key);
        t_symbol *proto = nullptr;
        if (keys.has(JSYM("prototypename")) &&
            dictionary_getsym(f.d, JSYM("prototypename"), &proto) == VEK_ERR_NONE && proto)
            b->b_prototypename = proto;
        for (t_symbol *key : {JSYM("nextfocus"), JSYM("prevfocus")})
            apply_present(b, f.d, keys, key);
        if (keys.has(JSYM("instance_attributes"))) read_instanceattrs(b, f.d);
        if (keys.has(JSYM("frozen_box_attributes"))) read_frozenattrs(b, f.d);
        if (keys.has(JSYM("saved_attribute_attributes"))) read_savedattrattrs(b, f.d);
    } else if (f.patcher) {
        b->b_id = jpatcher_newboxid(f.patcher);
    }
    // Comes after the keys, so the field is made when the box already has its font and its size.
    // fit_text follows because it measures that field.
    if (flags & JBOX_TEXTFIELD) make_textfield(b, f.d);
    if (f.d) fit_text(b, f.d, keys);
}

// The box being made ready: its rectangles settle then.
thread_local const t_jbox *t_settling = nullptr;

// A box with a text field is at least as wide as one character and exactly as high as its text
// at that width. A box being made ready is also as wide as its text lays out: loading settles a
// width the text hangs past, so a box placed after its text was fitted (a "rect" entry, say)
// would load again wider than it was saved.
void fit_to_text(t_jbox *b, t_rect *r) {
    if (!b->b_textfield || b->b_growboth) return;
    JboxLayout l{};
    jbox_textlayout(b, r->width, r->height, &l);
    // While the box is settling, text wider than the box also widens it. With a width of 50, a
    // minimum of 20 and text 73 wide, the search for the settled width starts at 50, the larger of
    // the first two.
    if (t_settling == b && (l.minwidth > r->width || l.width > r->width)) {
        r->width = jbox_settledwidth(b, std::max(r->width, l.minwidth), r->height);
        jbox_textlayout(b, r->width, r->height, &l);
    } else if (l.minwidth > r->width) {
        r->width = l.minwidth;
        jbox_textlayout(b, r->width, r->height, &l);
    }
    r->height = std::max(l.height, l.minheight);
}

// Boxes of the classes newobj, message and comment are not registered under "box"; the class
// symbol is compared by pointer.
bool registers(t_class *c) {
    t_symbol *n = c->c_sym;
    return n != JSYM("newobj") && n != JSYM("message") && n != JSYM("comment");
}

// A rectangle's text as measured before a font change: the lines it takes and its share of
// the width, which the box keeps under the new font.
struct FontFit {
    t_symbol *which;
    t_atom_long lines;
    double ratio;
};

// The rectangles a change to that font refits ("fixwidthonfontchange" on, a box that measures
// its text): the patching rectangle, and the presentation rectangle when the box is in
// presentation. None while the box is being made (a loaded box keeps the width it was saved
// with) or when the font stays the same.
std::vector<FontFit> fontfit_measure(t_jbox *b, t_symbol *name, double size, t_atom_long face) {
    std::vector<FontFit> fits;
    using Measure = void *(*)(t_jbox *, t_symbol *, t_atom_long *, double *);
    auto measure = method_as<Measure>(zgetfn(&b->b_ob, JSYM("measuretext")));
    const bool same = name == b->b_fontname && size == b->b_fontsize && face == b->b_fontface;
    // The class must offer both methods, as a measurement that cannot be applied is useless.
    // "ready" on the text field is set by jbox_ready, which is what keeps font keys read from an
    // entry from getting past this test.
    if (same || !measure || !zgetfn(&b->b_ob, JSYM("fontfixwidth")) || !b->b_textfield ||
        !object_attr_getlong(b->b_textfield, JSYM("ready")) ||
        !preferences_getchar("fixwidthonfontchange"))
        return fits;
    for (t_symbol *which : {JSYM("patching_rect"), JSYM("presentation_rect")}) {
        if (which == JSYM("presentation_rect") && !b->b_presentation) continue;
        FontFit f{which, 0, 0};
        measure(b, which, &f.lines, &f.ratio);
        fits.push_back(f);
    }
    return fits;
}

void fontfit_apply(t_jbox *b, const std::vector<FontFit> &fits) {
    using Fix = void *(*)(t_jbox *, t_symbol *, t_atom_long, double);
    auto fix = method_as<Fix>(zgetfn(&b->b_ob, JSYM("fontfixwidth")));
    for (const FontFit &f : fits)
        if (fix) fix(b, f.which, f.lines, f.ratio);
}

} // namespace

// Restores saved settings of attributes, such as a label, on one box. The outer keys are attribute
// names, and each holds a dictionary of settings. object_attr_enforcelocal comes first, so the
// change lands on an attribute of this object and not on the one its class shares; where that
// fails the attribute is skipped.
void jbox_applyattrattrs(t_object *x, t_dictionary *saved) {
    t_atom_long n = 0;
    t_symbol **attrs = nullptr;
    if (!x || !saved || dictionary_getkeys_ordered(saved, &n, &attrs) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        t_dictionary *aa = nullptr;
        if (dictionary_getdictionary(saved, attrs[i], &aa) != VEK_ERR_NONE || !aa ||
            object_attr_enforcelocal(x, attrs[i]) != VEK_ERR_NONE)
            continue;
        t_atom_long m = 0;
        t_symbol **names = nullptr;
        if (dictionary_getkeys_ordered(aa, &m, &names) != VEK_ERR_NONE) continue;
        for (t_atom_long j = 0; j < m; ++j) {
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            if (dictionary_getatoms(aa, names[j], &ac, &av) != VEK_ERR_NONE) continue;
            std::vector<t_atom> copy(av, av + ac);
            // A setting that exists is overwritten; one that cannot be set is added as new.
            if (object_attr_attr_setvalueof(x, attrs[i], names[j], ac, copy.data()) != VEK_ERR_NONE)
                object_attr_addattr_atoms(x, attrs[i], names[j]->s_name, JSYM("atom"), 0, ac,
                                          copy.data());
        }
        dictionary_freekeys(aa, m, names);
    }
    dictionary_freekeys(saved, n, attrs);
}

// Takes indexes from 0 while the table counts from 1: 0 gives entry 1, 3 gives entry 4 and 15
// gives entry 16. A negative number or one above 15 gives entry 1.
t_jrgba jbox_tablecolor(t_atom_long n) {
    t_jrgba c{};
    set_jrgba_from_boxcolor_index(n >= 0 && n < 16 ? n + 1 : 1, &c);
    return c;
}

// Prepares a class for boxes, before any box of it is made. The offset of b_obex tells the object
// code where each box keeps its named values, which "#box_owned", "#B" and the pending lists rely
// on. The flags decide which font, colour and click attributes the class gets.
t_errcode jbox_initclass(t_class *c, t_atom_long flags) {
    if (!c) return VEK_ERR_INVALID_PTR;
    c->c_flags |= CLASS_FLAG_UIOBJECT;
    class_obexoffset_set(c, off(&t_jbox::b_obex));
    add_geometry(c);
    if (flags & (JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FONTATTR)) add_fonts(c);
    add_middle(c, flags);
    add_flags(c);
    // Must follow add_flags, which creates the "annotation" attribute that is disabled here.
    if (flags & JBOX_CLASS_HIDDENCLICK) {
        t_atom one;
        atom_setlong(&one, 1);
        class_attr_addattr_atoms(c, "annotation", "disabled", JSYM("long"), 0, 1, &one);
    }
    add_methods(c, flags);
    return VEK_ERR_NONE;
}

// Builds a box in stages: clear the fields, find patcher and entry, set defaults, make room for
// text, read the entry, join the patcher. The caller finishes with jbox_ready, once the object
// inside is known. With an invalid box nothing is done and an error is returned.
t_errcode jbox_new(t_jbox *b, t_atom_long flags, t_atom_long argc, t_atom *argv) {
    if (!b) return VEK_ERR_INVALID_PTR;
    // Objects made inside this call (the text field, prototypes) must not change which object
    // callers see as the newest.
    t_object **newest = objectcreator_newestslot();
    t_object *keptnewest = *newest;
    // Clears from b_patcher to the end of the struct. What lies ahead, the object header included,
    // was already set when the object was allocated and must survive.
    const size_t from = static_cast<size_t>(off(&t_jbox::b_patcher));
    std::memset(reinterpret_cast<char *>(b) + from, 0, sizeof(t_jbox) - from);
    // Keeps the low 24 bits, so bits above them do not reach the later tests.
    flags &= 0xFFFFFF;
    Found f = find_args(b, argc, argv);
    object_obex_store(&b->b_ob, JSYM("#B"), &b->b_ob);
    init_fields(b, flags, f.patcher);
    if (flags & JBOX_TEXTASATOMS) {
        // The handle is the box's second reserved word: no block of its own for every box.
        auto **h = reinterpret_cast<t_atombuf **>(&b->b_reserved[1]);
        *h = atombuf_new(0, nullptr);
        b->b_text = reinterpret_cast<void **>(h);
    }
    Keys keys(f.d); // the keys of f.d; it changes only by the keys added to this set
    read_entry(b, flags, f, keys);
    // The box joins last, when its id is set, because place_box indexes it by that id.
    if (f.patcher) place_box(b, f.d, keys, f.patcher);
    *newest = keptnewest;
    t_class *c = object_class(&b->b_ob);
    if (registers(c)) object_register(JSYM("box"), symbol_unique(), b);
    if (registers(c) && (c->c_flags & CLASS_FLAG_NEWDICTIONARY)) object_attach_byptr(b, b);
    ++g_boxcount;
    return VEK_ERR_NONE;
}

// Finishes a box after its constructor has set b_firstin and its own values. Frozen and saved
// settings come first, then the borrowed inlets and outlets. The field is marked ready before the
// rectangles are checked, and "newobject" is sent after that, so the patcher hears of a box whose
// size is final.
void jbox_ready(t_jbox *b) {
    if (!b) return;
    apply_frozen(b);
    apply_savedattrattrs(b);
    rebuild_iolets(b);
    if (b->b_textfield) object_attr_setlong(b->b_textfield, JSYM("ready"), 1);
    const t_jbox *outer = t_settling; // a box made ready while this one tells its rectangles
    t_settling = b;
    jbox_validaterects(b);
    t_settling = outer;
    tell(b, JSYM("newobject"));
    JSYM("g_vek_newest_box")->s_thing = &b->b_ob;
}

// Takes the box out of its patcher before releasing what it holds: the "free" notice goes first,
// while text and field are still there to be read. When the patcher is itself freeing its boxes,
// the removal from the list is left to it.
void jbox_free(t_jbox *b) {
    if (!b) return;
    t_jpatcher *p = b->b_patcher;
    if (p) jpatcher_boxnotify(b, JSYM("free"), p);
    jpatcher_unindexid(p, b);
    if (p && !p->p_freeingboxes) jpatcher_removebox(p, b);
    if (object_attr_get(&b->b_ob, JSYM("frozen_text"))) {
        t_object *str = object_attr_getobj(&b->b_ob, JSYM("frozen_text"));
        // The attribute is emptied before the string is freed, so it does not point at a freed
        // object.
        object_attr_setobj(&b->b_ob, JSYM("frozen_text"), nullptr);
        if (str) object_free(str);
    }
    if (b->b_textfield) object_free(b->b_textfield);
    // Frees the atoms but not the handle, which for boxes made by jbox_new lies inside the box.
    if (b->b_text) {
        auto **h = reinterpret_cast<t_atombuf **>(b->b_text);
        if (*h) atombuf_free(*h);
        *h = nullptr;
    }
    jbox_dropioletx(b);
    if (b->b_annotation) sysmem_freeptr(b->b_annotation);
    if (b->b_hint) sysmem_freeptr(b->b_hint);
    b->b_textfield = nullptr;
    b->b_text = nullptr;
    b->b_annotation = b->b_hint = nullptr;
    // Without this, freeing the box's header would reach inlets and outlets that the object still
    // uses.
    if (b->b_firstin && b->b_firstin != &b->b_ob) { // borrowed from the object: not the box's
        b->b_ob.o_inlet = nullptr;
        b->b_ob.o_outlet = nullptr;
    }
    --g_boxcount;
}

// Another name than these two leaves the output as it was, so callers fill it beforehand, as
// set_rectattr does with zeros.
void jbox_rect_for_sym(t_rect *out, t_symbol *which, t_jbox *b) {
    if (!out || !b) return;
    if (which == JSYM("patching_rect")) *out = b->b_patching_rect;
    if (which == JSYM("presentation_rect")) *out = b->b_presentation_rect;
}

// Adjusts the rectangle in place, in order: the object's "oksize" method, the minimum size, and
// the fit to the text. The text comes last because its height must match the final width. If
// "oksize" answers 0, the last two steps are skipped.
t_atom_long jbox_constrainsize(t_symbol *which, t_jbox *b, t_rect *r) {
    // A zero size outside presentation means that the rectangle is not set; it must stay zero and
    // not be raised to the minimum.
    if (which == JSYM("presentation_rect") && !b->b_presentation && r->width == 0 && r->height == 0)
        return 1;
    t_object *o = firstin_or_box(b);
    if (method oksize = zgetfn(o, JSYM("oksize"))) {
        if (!oksize(o, b, r)) return 0;
    }
    // The minimum (two values unless changed) is read into atoms of ours, or, when it holds
    // more, into a block of its own.
    t_atom two[2];
    t_atom_long n = 2;
    t_atom *v = two;
    t_errcode err =
        object_attr_attr_getvalueof(&b->b_ob, JSYM("patching_size"), JSYM("min"), &n, &v);
    // A failure with v still at our atoms can mean that two were too few, so the call is repeated
    // with an empty request that lets it allocate.
    if (err != VEK_ERR_NONE && v == two) {
        n = 0;
        v = nullptr;
        err = object_attr_attr_getvalueof(&b->b_ob, JSYM("patching_size"), JSYM("min"), &n, &v);
    }
    if (err == VEK_ERR_NONE && n >= 2) {
        // With a minimum of 10 10, a rectangle 4 wide and 30 high becomes 10 by 30.
        if (r->width < atom_getfloat(v)) r->width = atom_getfloat(v);
        if (r->height < atom_getfloat(v + 1)) r->height = atom_getfloat(v + 1);
    }
    // Frees just a block that the call made; the two atoms on the stack are not freed.
    if (v && v != two) sysmem_freeptr(v);
    fit_to_text(b, r);
    return 1;
}

// The common way for a rectangle to be stored. The size rules run first and the result is compared
// with the stored one, so a request that ends in the same rectangle sends no notice. That
// comparison also ends chains in which a listener sets the same rectangle again.
void jbox_storerect(t_jbox *b, t_symbol *which, double x, double y, double width, double height) {
    if (!b) return;
    bool patching = which == JSYM("patching_rect");
    if (!patching && which != JSYM("presentation_rect")) return;
    t_rect r{x, y, width, height};
    jbox_constrainsize(which, b, &r);
    t_rect &stored = patching ? b->b_patching_rect : b->b_presentation_rect;
    if (std::memcmp(&r, &stored, sizeof r) == 0) return;
    stored = r;
    if (patching) rebuild_iolets(b);
    if (b->b_patcher) jpatcher_boxnotify(b, which, b->b_patcher);
    // When the patcher sits in a box of its own, moving a box inside may affect that outer box, so
    // iobox_moved is told.
    if (patching && b->b_patcher && b->b_patcher->p_box) iobox_moved(b);
}

// Stores both rectangles over themselves so that the size rules run again, as after a font change.
// The presentation rectangle is left alone when the box is not in presentation.
void jbox_validaterects(t_jbox *b) {
    if (!b) return;
    const t_rect p = b->b_patching_rect;
    jbox_storerect(b, JSYM("patching_rect"), p.x, p.y, p.width, p.height);
    if (!b->b_presentation) return;
    const t_rect q = b->b_presentation_rect;
    jbox_storerect(b, JSYM("presentation_rect"), q.x, q.y, q.width, q.height);
}

// A null name keeps the current font. The order matters: the text is measured under the old font,
// the fields change, the widths are refitted, the size rules run, and then the notice goes out, so
// listeners see the new font together with the new size.
void jbox_setfont(t_jbox *b, t_symbol *fontname, double fontsize, t_atom_long fontface) {
    if (!b) return;
    if (!fontname) fontname = b->b_fontname;
    const std::vector<FontFit> fits = fontfit_measure(b, fontname, fontsize, fontface);
    b->b_fontname = fontname;
    b->b_fontsize = fontsize;
    b->b_fontface = static_cast<char>(fontface);
    fontfit_apply(b, fits);
    jbox_validaterects(b);
    tell(b, JSYM("fontchanged"));
    b->b_redrawrequest = 2;
}

// Gives the box a scripting name that no other box in the patcher holds. If "dial" is taken,
// "dial[1]", "dial[2]" and so on are tried until one is free. Empty names are not checked, so many
// boxes can have none. Setting the current name again returns at once.
void jbox_setvarname_unique(t_jbox *b, t_symbol *name) {
    if (!b) return;
    if (!name) name = JSYM("");
    if (name == b->b_varname) return;
    t_jpatcher *p = b->b_patcher;
    t_object *held = nullptr;
    if (p && p->p_nametable && name != JSYM("") &&
        hashtab_lookup(p->p_nametable, name, &held) == VEK_ERR_NONE && held != &b->b_ob) {
        std::string base = name->s_name;
        size_t open = base.rfind('[');
        // A number in brackets at the end is dropped first, so a taken "dial[2]" leads to
        // "dial[1]" and not to "dial[2][1]".
        if (!base.empty() && base.back() == ']' && open != std::string::npos) base.resize(open);
        for (int i = 1;; ++i) {
            char candidate[kVarnameMax];
            std::snprintf(candidate, sizeof candidate, "%s[%d]", base.c_str(), i);
            t_symbol *s = S(candidate);
            held = nullptr;
            if (hashtab_lookup(p->p_nametable, s, &held) != VEK_ERR_NONE) {
                name = s;
                break;
            }
            // The search has reached the name the box already has, so it keeps that one and no
            // notice is sent.
            if (held == &b->b_ob) return;
        }
    }
    // Sent while b_varname still holds the old name, so the listener can drop the old entry;
    // "varname_set" follows once the field holds the new one.
    if (b->b_varname != JSYM("")) tell(b, JSYM("varname_unset"));
    b->b_varname = name;
    tell(b, JSYM("varname_set"));
}

// Replaces each object in the values with a clone that the box's list keeps, so the attribute does
// not depend on the life of the source. If the clone or the list cannot be had, the atom becomes
// an empty symbol and does not keep the foreign pointer. Clones stay in the list even after the
// attribute gets another value.
void jbox_ownvalues(t_object *box, t_atom_long n, t_atom *v) {
    for (t_atom_long i = 0; i < n; ++i) {
        if (v[i].a_type != ATOM_OBJ) continue;
        t_object *clone = clone_of(v + i);
        t_linklist *kept = owned_list(box);
        if (clone && kept) {
            linklist_append(kept, clone);
            atom_setobj(v + i, clone);
        } else {
            if (clone) object_free(clone);
            atom_setsym(v + i, JSYM(""));
        }
    }
}

// The counterpart for values that leave the box: each object is replaced by a clone that no list
// keeps, so it belongs to the caller. An object that cannot be cloned becomes an empty symbol.
void jbox_copyvaluesout(t_atom_long n, t_atom *v) {
    for (t_atom_long i = 0; i < n; ++i) {
        if (v[i].a_type != ATOM_OBJ) continue;
        t_object *copy = clone_of(v + i);
        if (copy)
            atom_setobj(v + i, copy);
        else
            atom_setsym(v + i, JSYM(""));
    }
}
