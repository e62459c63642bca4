// patcher inlet and outlet boxes: the box classes "inlet" and "outlet", each wiring one inlet or
// outlet of its patcher to itself, so that a box showing the patcher gets one inlet or outlet
// per box, ordered by the boxes' x; their number, comment, assistance, drawing and double-click.
#include <cstddef>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/object.h"
#include "tools/reveal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_strings.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"

namespace {

// Joins the inside of a patcher to the box that shows it, called the container here. Creating a
// box wires an inlet and outlet pair, one end on the box and the other on its patcher, and then
// has the container sort its inlets or outlets. A box's number is not stored as a fact but read
// from the place of its iolet in the container's chain, so moving, adding or freeing a box can
// change the numbers of others. Painting compares that number with the last one drawn and redraws
// the siblings when it differs.
struct t_iobox {
    t_jbox box;
    t_object *iolet; // the inlet (inlet box) or outlet (outlet box) on the patcher's side
    t_string *comment;
    t_jpatcher *patcher;
    t_atom_long lastindex;
};

constexpr t_atom_long kBoxFlags = JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWY; // 0x26
constexpr t_atom_long kInitFlags = 0x80000;
constexpr t_atom_long kIoletAttrFlags = 0x302;
// Passed as the buffer size when assistance text is written, so the caller's buffer must hold at
// least this many characters.
constexpr size_t kAssistMax = 512;
constexpr double kNumberMinWidth = 14;

t_class *g_inlet = nullptr;
t_class *g_outlet = nullptr;

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// The two classes share one struct and one set of methods; this test of the class is what tells
// them apart.
bool is_inletbox(const t_iobox *x) {
    return object_class(const_cast<t_object *>(&x->box.b_ob)) == g_inlet;
}

// Null when the box has no patcher or no box shows that patcher; callers then skip the ordering,
// and the number is 0.
t_jbox *container_of(const t_iobox *x) {
    return x->patcher ? x->patcher->p_box : nullptr;
}

// The records of the chain that iolets of this kind of box form in the container's object.
std::vector<t_object *> chain_of(const t_iobox *x, t_jbox *container) {
    std::vector<t_object *> chain;
    t_object *o = container ? container->b_firstin : nullptr;
    if (!o) return chain;
    if (is_inletbox(x)) {
        for (t_inlet *i = inlet_nth(o, 1); i; i = i->i_next)
            chain.push_back(reinterpret_cast<t_object *>(i));
    } else {
        for (t_outlet *out = o->o_outlet; out; out = out->o_next)
            chain.push_back(reinterpret_cast<t_object *>(out));
    }
    return chain;
}

// Numbers start at 1: with the iolet second in the chain the result is 2. A result of 0 means that
// it has no place there, for lack of a container or of the iolet itself.
t_atom_long index_of(const t_iobox *x) {
    std::vector<t_object *> chain = chain_of(x, container_of(x));
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == x->iolet) return static_cast<t_atom_long>(i + 1);
    return 0;
}

// Puts the record in x order among the container's inlets or outlets.
void reorder_in(t_iobox *x, t_jbox *container) {
    if (!container || !x->iolet) return;
    if (is_inletbox(x))
        jbox_inletmoved(x->iolet, container);
    else
        jbox_outletmoved(x->iolet, container);
}

// The other boxes of the same class show numbers that may have changed.
void redraw_siblings(t_iobox *x) {
    if (!x->patcher || x->patcher->p_freed) return;
    t_class *c = object_class(&x->box.b_ob);
    for (t_jbox *b : jpatcher_boxes(x->patcher))
        if (b != &x->box && object_valid(&b->b_ob) && object_class(&b->b_ob) == c) jbox_redraw(b);
}

// For an inlet box the inlet sits on the patcher and the outlet on the box; for an outlet box it
// is the other way round. If either end cannot be made, iolet stays null, and the code that sorts
// or frees it tests for that.
void wire(t_iobox *x) {
    t_object *p = x->patcher ? &x->patcher->p_ob : nullptr;
    if (!p) return;
    t_object *self = &x->box.b_ob;
    t_outlet *out = outlet_append(is_inletbox(x) ? self : p, nullptr, nullptr);
    if (!out) return;
    // The outlet has to exist first, because the inlet is handed it here; the line after the check
    // links the outlet back to the inlet.
    t_inlet *in = inlet_append(is_inletbox(x) ? p : self, reinterpret_cast<t_object *>(out),
                               nullptr, nullptr);
    if (!in) return;
    out->o_source = in;
    // What is kept is the end on the patcher's side, since that is the one the container lists and
    // sorts.
    x->iolet =
        is_inletbox(x) ? reinterpret_cast<t_object *>(in) : reinterpret_cast<t_object *>(out);
}

void *iobox_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(
        object_dictionaryarg(static_cast<t_atom_long>(argc), argv));
    // The box is built from its dictionary, so without one nothing is allocated.
    if (!d) return nullptr;
    auto *x = static_cast<t_iobox *>(object_alloc(s == JSYM("inlet") ? g_inlet : g_outlet));
    if (!x) return nullptr;
    // Cleared before wiring, which can return early without setting it.
    x->iolet = nullptr;
    x->lastindex = 0;
    jbox_new(&x->box, kBoxFlags, static_cast<t_atom_long>(argc), argv);
    // Valid only after jbox_new, which is why the patcher is read here and the wiring comes later.
    x->patcher = x->box.b_patcher;
    x->box.b_firstin = &x->box.b_ob;
    x->comment = string_new("");
    wire(x);
    // The container must first take in the new iolet, and then it can be put in its place by x.
    if (t_jbox *container = container_of(x)) {
        jbox_updateiolets(container);
        reorder_in(x, container);
    }
    // Runs after the comment string is made, so a comment in the dictionary goes through
    // comment_set into an existing string. The box is declared ready once its attributes are set.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// The container is fetched first, while the patcher can still be reached. With a living patcher
// and a container inside another patcher, that outer patcher is sent the message about the cords
// at this iolet; in the other cases the iolet is deleted directly, by the function that fits its
// kind.
void *iobox_free(t_iobox *x) {
    t_jpatcher *p = x->patcher;
    t_jbox *container = container_of(x);
    if (x->iolet) {
        // While the patcher itself goes, its container is going too: no cords to take.
        if (container && container->b_patcher && p && !p->p_freed)
            object_method(&container->b_patcher->p_ob, JSYM("freelinesconnectedto"), container,
                          reinterpret_cast<void *>(1), x->iolet);
        else if (is_inletbox(x))
            inlet_delete(reinterpret_cast<t_inlet *>(x->iolet));
        else
            outlet_delete(reinterpret_cast<t_outlet *>(x->iolet));
        // From here on the box no longer refers to an iolet that may be gone.
        x->iolet = nullptr;
    }
    // Must come before jbox_free, as it reads the box's class and its patcher. The siblings are
    // asked to repaint because those after this one move down by one.
    redraw_siblings(x);
    jbox_free(&x->box);
    if (x->comment) object_free(x->comment);
    x->comment = nullptr;
    return nullptr;
}

// Works on the container passed in and not on the one the patcher records. The container's iolets
// are brought up to date before this one is sorted among them.
void *iobox_imbed(t_iobox *x, t_jbox *container) {
    if (!container) return nullptr;
    jbox_updateiolets(container);
    reorder_in(x, container);
    return nullptr;
}

// The number travels inside the pointer result and is not an address.
void *iobox_getindex(t_iobox *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(index_of(x)));
}

// Gives an empty text in place of null, so callers can print or measure the result without a test.
const char *comment_text(t_iobox *x) {
    const char *text = x->comment ? string_getptr(x->comment) : nullptr;
    return text ? text : "";
}

void *iobox_jsave(t_iobox *x, t_dictionary *d) {
    if (d) dictionary_appendstring(d, JSYM("comment"), comment_text(x));
    return nullptr;
}

// A comment such as pitch is shown in quotes, as "pitch"; without one, a fixed sentence for the
// kind of box is used.
void *iobox_assist(t_iobox *x, void *, t_ptr_int, t_ptr_int, char *text) {
    if (!text) return nullptr;
    const char *comment = comment_text(x);
    if (*comment)
        snprintf_zero(text, kAssistMax, "\"%s\"", comment);
    else
        snprintf_zero(text, kAssistMax, "%s",
                      is_inletbox(x) ? "Outputs Incoming Messages to Patcher"
                                     : "Sends Messages Out Patcher's Outlet");
    return nullptr;
}

void *iobox_getdrawparams(t_iobox *, t_object *, t_boxdrawparams *params) {
    if (!params) return nullptr;
    params->d_cornersize = 16;
    params->d_borderthickness = 0;
    return nullptr;
}

// Shows the box that holds the patcher, tinged in its patcher's first view.
void *iobox_dblclick(t_iobox *x) {
    t_jbox *container = container_of(x);
    t_jpatcher *parent = container ? container->b_patcher : nullptr;
    if (!parent) return nullptr;
    // The parent is made visible before its first view is asked for, and if there is still no
    // view, the tinge is left out.
    object_method(&parent->p_ob, JSYM("vis"));
    if (t_object *view = jpatcher_get_firstview(&parent->p_ob)) {
        t_object *boxes[] = {&container->b_ob};
        patcherview_tingeobjects(view, 1, boxes, nullptr);
    }
    return nullptr;
}

// The attribute is looked up before it is read, so a view without it, like a null view, counts as
// patching mode.
t_rect rect_in(t_iobox *x, t_object *view) {
    const bool presentation = view && object_attr_get(view, JSYM("presentation")) &&
                              object_attr_getlong(view, JSYM("presentation"));
    return presentation ? x->box.b_presentation_rect : x->box.b_patching_rect;
}

void paint_shape(t_jgraphics *g, bool inlet, double width, double height) {
    jgraphics_save(g);
    // After scaling, the box is a unit square and the numbers below are fractions of it: at a
    // width of 25 the inner square starts at 5 and is 15 wide.
    jgraphics_scale(g, width, height);
    jgraphics_set_source_rgba(g, 164 / 255.0, 164 / 255.0, 164 / 255.0, 1);
    jgraphics_rectangle_rounded(g, 0, 0, 1, 1, 0.3, 0.3);
    jgraphics_fill(g);
    if (inlet)
        jgraphics_set_source_rgba(g, 108 / 255.0, 95 / 255.0, 70 / 255.0, 1);
    else
        jgraphics_set_source_rgba(g, 0, 116 / 255.0, 127 / 255.0, 1);
    jgraphics_rectangle_rounded(g, 0.2, 0.2, 0.6, 0.6, 0.2, 0.2);
    jgraphics_fill(g);
    // The bar runs from the top edge to the middle for an inlet and from the middle to the bottom
    // edge for an outlet, in the colour of the inner square.
    jgraphics_rectangle(g, 0.4, inlet ? 0 : 0.5, 0.2, 0.5);
    jgraphics_fill(g);
    // Undoes the scaling, because paint_number works in unscaled units.
    jgraphics_restore(g);
}

// Sizes follow the width alone, as the box is taken to be square: a width of 25 gives a font size
// of 11.25 and a text area of 15 by 15 at 5, 5. If the font or the layout cannot be made, the
// number is left out.
void paint_number(t_jgraphics *g, const char *label, double width) {
    t_jfont *f = jfont_create("Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD,
                              0.45 * width);
    t_jtextlayout *tl = f ? jtextlayout_create() : nullptr;
    if (tl) {
        const t_jrgba white = {1, 1, 1, 1};
        jtextlayout_set(tl, label, f, 0.2 * width, 0.2 * width, 0.6 * width, 0.6 * width,
                        JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, JGRAPHICS_TEXTLAYOUT_NOWRAP);
        jtextlayout_settextcolor(tl, &white);
        jtextlayout_draw(tl, g);
        jtextlayout_destroy(tl);
    }
    if (f) jfont_destroy(f);
}

void *iobox_paint(t_iobox *x, t_object *view) {
    t_atom_long index = index_of(x);
    // Storing the number before asking for redraws lets the exchange settle: a sibling whose
    // number also changed asks once in turn, and a box whose number is unchanged asks for nothing.
    if (index != x->lastindex) {
        x->lastindex = index;
        redraw_siblings(x);
    }
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g) return nullptr;
    const t_rect r = rect_in(x, view);
    const bool inlet = is_inletbox(x);
    paint_shape(g, inlet, r.width, r.height);
    if (r.width < kNumberMinWidth) return nullptr;
    // A box without a place in a container shows a letter in place of a number.
    std::string label = index ? std::to_string(index) : (inlet ? "i" : "o");
    paint_number(g, label.c_str(), r.width);
    return nullptr;
}

// Old-format arguments: x, y and a width that is also the height.
void *iobox_stdargs(t_dictionary *d, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!d || argc < 3 || !argv) return nullptr;
    t_atom rect[4];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(rect + i, atom_getfloat(argv + i));
    atom_setfloat(rect + 3, atom_getfloat(argv + 2));
    dictionary_appendatoms(d, JSYM("patching_rect"), 4, rect);
    return nullptr;
}

// The methods return pointers, so an error code is widened to pointer size before the cast.
void *errcode(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

void *comment_get(t_iobox *x, void *, t_atom_long *ac, t_atom **av) {
    if (!x->comment) {
        *ac = 0;
        return errcode(VEK_ERR_NONE);
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return errcode(VEK_ERR_OUT_OF_MEM);
    atom_setsym(*av, gensym(comment_text(x)));
    return errcode(VEK_ERR_NONE);
}

// A saved comment arrives as a string object, a typed one as a symbol.
const char *text_of(const t_atom *a) {
    if (atomisstring(a))
        return string_getptr(static_cast<t_string *>(atom_getobj(const_cast<t_atom *>(a))));
    return a->a_type == ATOM_SYM ? atom_getsym(a)->s_name : "";
}

// Uses the first atom alone; no atoms clear the comment. A string that could not be made when the
// box was created is tried again here.
void *comment_set(t_iobox *x, void *, t_atom_long ac, t_atom *av) {
    const char *text = ac > 0 && av ? text_of(av) : "";
    if (!x->comment) x->comment = string_new("");
    if (!x->comment) return errcode(VEK_ERR_OUT_OF_MEM);
    // Chopping off the full length empties the string and keeps the object: abc loses 3
    // characters, and the new text is then appended to nothing.
    string_chop(x->comment, static_cast<t_atom_long>(std::string(comment_text(x)).size()));
    string_append(x->comment, text ? text : "");
    return errcode(VEK_ERR_NONE);
}

void add_attributes(t_class *c, const char *iolet) {
    // Has no accessors and points straight at the field by its offset. The attribute is named
    // after the class, so it is "inlet" on one and "outlet" on the other.
    class_addattr(c, attr_offset_new(iolet, JSYM("object"), kIoletAttrFlags, nullptr, nullptr,
                                     offsetof(t_iobox, iolet)));
    // Needs its own accessors because the field holds a string object while the attribute deals in
    // symbols.
    class_addattr(c, attribute_new("comment", JSYM("symbol"), 0, fn(comment_get), fn(comment_set)));
    jpatcher_attrattrs(c, "comment",
                       "style=text_onesymbol;label=Comment;category=Behavior;selfsave=1;basic=1");
    jpatcher_attrattrs(c, "patching_rect", "default=0. 0. 25. 25.");
}

void add_methods(t_class *c) {
    class_addmethod(c, fn(iobox_jsave), "jsave", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_imbed), "imbed", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_dblclick), "mousedoubleclick", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_stdargs), "stdargs", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_getindex), "getindex", ATOM_CCALL, 0);
    class_addmethod(c, fn(iobox_dblclick), "dblclick", ATOM_CCALL, 0);
}

t_class *make_class(const char *name) {
    t_class *c = class_new(name, fn(iobox_new), fn(iobox_free),
                           static_cast<t_atom_long>(sizeof(t_iobox)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return nullptr;
    // With this flag creation passes a dictionary, which iobox_new depends on.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kInitFlags);
    add_attributes(c, name);
    add_methods(c);
    // Registered last, when its attributes and methods are in place.
    class_register(JSYM("box"), c);
    return c;
}

} // namespace

void inletbox_initclass() {
    // If the class could not be made the pointer stays null, so a later call tries again.
    if (!g_inlet) g_inlet = make_class("inlet");
}

void outletbox_initclass() {
    if (!g_outlet) g_outlet = make_class("outlet");
}

// Accepts any box and ignores those of other classes, so the cast below happens after the class is
// known. Without a container there is no order to keep up.
void iobox_moved(t_jbox *b) {
    t_object *o = b ? &b->b_ob : nullptr;
    if (!o || (object_class(o) != g_inlet && object_class(o) != g_outlet)) return;
    auto *x = reinterpret_cast<t_iobox *>(b);
    t_jbox *container = container_of(x);
    if (!container) return;
    reorder_in(x, container);
    // The box asks for its own redraw, as redraw_siblings leaves it out.
    jbox_redraw(b);
    redraw_siblings(x);
}
