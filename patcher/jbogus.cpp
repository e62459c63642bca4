// placeholder boxes: "jbogus", the object an object box holds when its text names no class,
// and "juibogus", the box made when a box dictionary names no box class. Both swallow every
// message and grow inlets and outlets as cords need them; a "juibogus" keeps every key of its
// dictionary so that it saves them back.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/servicehooks.h"
#include "storage/loader/nametab_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_method_object.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct t_juibogus {
    t_jbox box;
    t_symbol *realclass;
};

constexpr t_atom_long kNotOwned = 1;
constexpr t_atom_long kPlaceholderFlags =
    JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | 0x8 | JBOX_GROWBOTH; // 0x4B

t_class *g_jbogus = nullptr;
t_class *g_juibogus = nullptr;

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void *swallow(t_object *) {
    return nullptr;
}

void *jbogus_new(t_symbol *, t_ptr_int, t_atom *) {
    return object_alloc(g_jbogus);
}

// The help file of the class the box's text names, when the name table knows that name; else
// "jbogus".
void *jbogus_helpname(t_object *x, char *out) {
    if (!out) return nullptr;
    snprintf_zero(out, 256, "%s", "jbogus");
    t_object *box = nullptr;
    if (object_obex_lookup(x, JSYM("#B"), &box) != VEK_ERR_NONE || !box) return nullptr;
    t_object *tf = reinterpret_cast<t_jbox *>(box)->b_textfield;
    const char *text = tf ? static_cast<const char *>(object_method(tf, JSYM("getptr"))) : nullptr;
    if (!text) return nullptr;
    std::string word(text);
    size_t start = word.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return nullptr;
    word = word.substr(start, word.find_first_of(" \t\r\n", start) - start);
    char file[512] = {};
    if (nametab_lookupfilename(gensym(word.c_str()), file) && *file)
        snprintf_zero(out, 256, "%s", file);
    return nullptr;
}

void *juibogus_postname(t_juibogus *x, t_symbol **out) {
    if (out) *out = x->realclass ? x->realclass : JSYM("");
    return nullptr;
}

void *juibogus_helpname(t_juibogus *x, char *out) {
    if (out) snprintf_zero(out, 256, "%s", x->realclass ? x->realclass->s_name : "");
    return nullptr;
}

constexpr double kHatchSpacing = 5;
constexpr double kLargestLabel = 24;
constexpr double kSmallestLabel = 10;
constexpr double kLabelShare = 0.9; // of the box's width and height the label may take
constexpr double kLabelInset = 0.1;
constexpr t_atom_long kLabelJustification =
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_TOP;
constexpr t_atom_long kLabelFlags = JGRAPHICS_TEXTLAYOUT_USEELLIPSIS;

// The largest label font, from 24 points down to 10, whose line fits the box; null when none.
t_jfont *label_font(const char *family, const char *label, double width, double height) {
    for (double size = kLargestLabel; size >= kSmallestLabel; size -= 1) {
        t_jfont *f = jfont_create(family, 0, 0, size);
        double w = 0, h = 0;
        if (f) jfont_text_measure(f, label, &w, &h);
        if (f && w < width * kLabelShare && h < height * kLabelShare) return f;
        if (f) jfont_destroy(f);
    }
    return nullptr;
}

void paint_label(t_jgraphics *g, t_juibogus *x, double width, double height) {
    std::string label = "(";
    label += x->realclass && x->realclass != JSYM("") ? x->realclass->s_name : "juibogus";
    label += ")";
    t_symbol *family = preferences_getsym("system_fontname");
    t_jfont *f = label_font(family ? family->s_name : "", label.c_str(), width, height);
    if (!f) return;
    t_jtextlayout *tl = jtextlayout_create();
    const t_jrgba grey = {0.6, 0.6, 0.6, 1};
    jtextlayout_set(tl, label.c_str(), f, width * kLabelInset, height * kLabelInset,
                    width * (1 - 2 * kLabelInset), height * (1 - 2 * kLabelInset),
                    kLabelJustification, kLabelFlags);
    jtextlayout_settextcolor(tl, &grey);
    jtextlayout_draw(tl, g);
    jtextlayout_destroy(tl);
    jfont_destroy(f);
}

// An outlined rectangle hatched in the placeholder colour, labelled with the class it stands for.
void *juibogus_paint(t_juibogus *x, t_object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    const bool presentation = object_attr_get(view, JSYM("presentation")) &&
                              object_attr_getlong(view, JSYM("presentation"));
    const t_rect &r = presentation ? x->box.b_presentation_rect : x->box.b_patching_rect;
    jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_stroke(g);
    t_jrgba hatch{};
    jpatcher_boguscolor(&hatch);
    jgraphics_set_source_jrgba(g, &hatch);
    jgraphics_diagonal_line_fill(g, kHatchSpacing, 0, 0, r.width, r.height);
    paint_label(g, x, r.width, r.height);
    return nullptr;
}

// Keeps a key no box attribute has as an instance attribute the entry writer saves back.
void keepkey(t_juibogus *x, t_dictionary *d, t_symbol *key) {
    t_object *o = &x->box.b_ob;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != VEK_ERR_NONE) return;
    t_object *attr = attribute_new(key->s_name, JSYM("atom"), 0, nullptr, nullptr);
    if (!attr) return;
    if (object_addattr(o, attr) != VEK_ERR_NONE) {
        object_free(attr);
        return;
    }
    std::vector<t_atom> copy(av, av + ac);
    jbox_ownvalues(o, ac, copy.data()); // the box owns copies of the entry's objects
    object_attr_setvalueof(o, key, ac, copy.data());
    object_attr_addattr_parse(o, key, "save", JSYM("char"), 0, "1");
    object_attr_addattr_parse(o, key, "bogus", JSYM("char"), 0, "1");
}

void keepkeys(t_juibogus *x, t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        t_symbol *key = keys[i];
        if (key == JSYM("arguments") || key == JSYM("#P")) continue;
        // Read and written again by the box base itself.
        if (key == JSYM("saved_attribute_attributes") || key == JSYM("frozen_box_attributes") ||
            key == JSYM("instance_attributes") || key == JSYM("replaced_args"))
            continue;
        // Stacking asked of the patcher once, when the box is made; the saved order keeps it.
        if (key == JSYM("orderfront") || key == JSYM("orderbefore")) continue;
        if (object_attr_get(&x->box.b_ob, key)) continue;
        keepkey(x, d, key);
    }
    dictionary_freekeys(d, n, keys);
}

void *juibogus_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(
        object_dictionaryarg(static_cast<t_atom_long>(argc), argv));
    if (!d) return nullptr;
    auto *x = static_cast<t_juibogus *>(object_alloc(g_juibogus));
    if (!x) return nullptr;
    x->realclass = JSYM("");
    jbox_new(&x->box, kPlaceholderFlags, static_cast<t_atom_long>(argc), argv);
    x->box.b_firstin = &x->box.b_ob;
    x->box.b_bogus = 1; // made for an unknown class or named directly: saves what it keeps
    attr_dictionary_process(x, d);
    keepkeys(x, d); // after: the kept keys hold the box's own copies, not the entry's objects
    jbox_ready(&x->box);
    return x;
}

void *juibogus_free(t_juibogus *x) {
    jbox_free(&x->box);
    return nullptr;
}

void add_swallowers(t_class *c) {
    class_addmethod(c, fn(swallow), "int", ATOM_LONG, 0);
    class_addmethod(c, fn(swallow), "float", ATOM_FLOAT, 0);
    class_addmethod(c, fn(swallow), "bang", 0);
    class_addmethod(c, fn(swallow), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(swallow), "anything", ATOM_LISTARGS, 0);
}

void register_classes() {
    t_class *c = class_new("jbogus", fn(jbogus_new), nullptr,
                           static_cast<t_atom_long>(sizeof(t_object)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    c->c_noinlet = 1;
    add_swallowers(c);
    class_addmethod(c, fn(jbogus_helpname), "helpname", ATOM_CCALL, 0);
    class_register(JSYM("box"), c);
    g_jbogus = c;

    t_class *u = class_new("juibogus", fn(juibogus_new), fn(juibogus_free),
                           static_cast<t_atom_long>(sizeof(t_juibogus)), nullptr, ATOM_LISTARGS, 0);
    if (!u) return;
    u->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    u->c_noinlet = 1;
    jbox_initclass(u, 0);
    add_swallowers(u);
    class_addmethod(u, fn(swallow), "mousedown", ATOM_LISTARGS, 0);
    class_addmethod(u, fn(juibogus_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(u, fn(juibogus_postname), "postname", ATOM_CCALL, 0);
    class_addmethod(u, fn(juibogus_helpname), "helpname", ATOM_CCALL, 0);
    class_addattr(u, attr_offset_new("realclass", JSYM("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_juibogus, realclass)));
    class_register(JSYM("box"), u);
    g_juibogus = u;
}

// The object whose chains grow: the jbogus object an object box holds, or a juibogus box.
t_object *growing(t_jbox *b) {
    if (!b) return nullptr;
    t_object *o = b->b_firstin;
    if (o && object_class(o) == g_jbogus) return o;
    if (object_class(&b->b_ob) == g_juibogus) return &b->b_ob;
    return nullptr;
}

} // namespace

void jbogus_initclass() {
    static std::once_flag once;
    std::call_once(once, register_classes);
}

void *jbogus_addinlets(t_jbox *b, t_atom_long n) {
    t_object *o = growing(b);
    if (!o || n < 0) return nullptr;
    while (jbox_getnuminlets(b) <= n)
        if (!inlet_append(o, o, nullptr, nullptr)) return nullptr;
    jbox_updateiolets(b);
    return jbox_getinlet(b, n);
}

void *jbogus_addoutlets(t_jbox *b, t_atom_long n) {
    t_object *o = growing(b);
    if (!o || n < 0) return nullptr;
    while (jbox_getnumoutlets(b) <= n)
        if (!outlet_append(o, nullptr, nullptr)) return nullptr;
    jbox_updateiolets(b);
    return jbox_getoutlet(b, n);
}

t_jbox *jpatcher_newplaceholderbox(t_jpatcher *x, t_symbol *classname, t_dictionary *d) {
    if (!x || !classname) return nullptr;
    jbogus_initclass();
    t_dictionary *copy = d ? static_cast<t_dictionary *>(object_clone(&d->d_ob)) : nullptr;
    if (!copy) copy = dictionary_new();
    if (!copy) return nullptr;
    dictionary_chuckentry(copy, JSYM("#P"));
    dictionary_appendobject_flags(copy, JSYM("#P"), &x->p_ob, kNotOwned);
    dictionary_deleteentry(copy, JSYM("realclass"));
    dictionary_appendsym(copy, JSYM("realclass"), classname);
    t_atom a;
    atom_setobj(&a, &copy->d_ob);
    auto *box = static_cast<t_jbox *>(object_new_typed(JSYM("box"), JSYM("juibogus"), 1, &a));
    object_free(copy);
    if (!box) return nullptr;
    object_error(&box->b_ob, "%s: no such object", classname->s_name);
    return box;
}

t_object *jpatcher_placeholderfor(t_jpatcher *x, t_dictionary *b, t_symbol *classname) {
    t_atom_long n = 0;
    t_atom *pos = nullptr;
    if (b && !dictionary_hasentry(b, JSYM("patching_rect")) &&
        dictionary_getatoms(b, JSYM("patching_position"), &n, &pos) == VEK_ERR_NONE && n >= 2) {
        t_atom rect[4];
        atom_setfloat(rect, atom_getfloat(pos));
        atom_setfloat(rect + 1, atom_getfloat(pos + 1));
        atom_setfloat(rect + 2, 100);
        atom_setfloat(rect + 3, 20);
        dictionary_appendatoms(b, JSYM("patching_rect"), 4, rect);
    }
    t_jbox *box = jpatcher_newplaceholderbox(x, classname, b);
    return box ? &box->b_ob : nullptr;
}

bool jbogus_grows(t_jbox *b) {
    return growing(b) != nullptr;
}

namespace {

// The colour of the first four values when they are numbers.
bool colour_of(t_atom_long ac, const t_atom *av, t_jrgba *out) {
    if (ac < 4 || !av) return false;
    for (int i = 0; i < 4; ++i)
        if (av[i].a_type != ATOM_FLOAT && av[i].a_type != ATOM_LONG) return false;
    *out = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return true;
}

// The object defaults' "jpatcher_boguscolor": a colour, or an object whose "getatoms" gives one.
void read_defaultcolour(t_jrgba *shared) {
    t_object *defaults = defaults_hooks().defaults_getobject();
    if (!defaults) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(defaults, JSYM("jpatcher_boguscolor"), &ac, &av) != VEK_ERR_NONE)
        return;
    if (!colour_of(ac, av, shared) && ac >= 1 && av[0].a_type == ATOM_OBJ) {
        auto *holder = static_cast<t_object *>(atom_getobj(av));
        t_atom_long hc = 0;
        t_atom *hv = nullptr;
        if (holder && zgetfn(holder, JSYM("getatoms"))) {
            object_method(holder, JSYM("getatoms"), &hc, &hv);
            colour_of(hc, hv, shared);
        }
    }
    if (av) sysmem_freeptr(av);
}

} // namespace

namespace {

// The one placeholder colour of all patchers, read from the object defaults on first use.
t_jrgba &shared_boguscolor() {
    static t_jrgba shared = {0.73, 0.62, 0.52, 0.35};
    static std::once_flag once;
    std::call_once(once, [] { read_defaultcolour(&shared); });
    return shared;
}

} // namespace

void jpatcher_boguscolor(t_jrgba *out) {
    const t_jrgba &c = shared_boguscolor();
    if (out) *out = c;
}

void jpatcher_setboguscolor(const t_jrgba *c) {
    if (c) shared_boguscolor() = *c;
}
