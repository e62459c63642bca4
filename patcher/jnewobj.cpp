// object box: the box class "newobj" (alias "newex") that holds the object made from its typed
// text. Creation evaluates the text (or the saved creation messages) through the class factory,
// falls back to a "jbogus" placeholder, and gives way to a box of a user-interface class named by
// the text; retyping sends the new text to the object or replaces the box; saving writes the
// object's own state into the box entry.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/servicehooks.h"
#include "patcher/jnewobj.h"
#include "patcher/fourvalues_internal.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/dictionary.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/class.h"
#include "runtime/host/object.h"
#include "runtime/host/narrow.h"
#include "runtime/host/atombuf.h"
#include "runtime/host/eval.h"
#include "storage/filedb/filedb.h"
#include "storage/formats/prototype.h"
#include "storage/loader/patcherload_internal.h"
#include "transport/parameter.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_atombuf.h"
#include "vek_attr.h"
#include "vek_atomtext.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldgraphics.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// An object box is its box record alone: the few boxes whose background is not the default keep
// it in a table beside them (jnewobj_bgcolor).
struct t_jnewobj {
    // Must stay the first member: the code casts between the box's t_object and t_jnewobj, as
    // jnewobj_getobject does.
    t_jbox j_box;
};

constexpr t_atom_long kClassFlags = 0x82800;
constexpr t_atom_long kBoxFlags = 0x5c800;
// Objects of a class with this flag take a retyped text of their own class name in place.
constexpr t_atom_long kRetypeInPlace = 0x80000;
constexpr t_atom_long kNotOwned = 1;
// The longest typed text that jnewobj_enter reads, in bytes; what lies beyond it is cut off.
constexpr size_t kEnterMax = 1024;
constexpr t_jrgba kBorderColor = {0.8, 0.84, 0.71, 1.0};
constexpr t_jrgba kTextColor = {0.0, 0.0, 0.0, 1.0};

// Set as the last step of newobj_initclass, so a non-null value means a class that is fully set up
// and registered.
t_class *g_class = nullptr;
std::mutex g_heldlock;
// Guarded by g_heldlock and changed only by jnewobj_setheld. An entry lasts until that function is
// called with a null object for the same box.
std::map<t_object *, t_object *> g_held; // boxes of other classes named "newobj"

// The cast drops the argument types, so the compiler no longer checks them. A method's parameters
// must match what the sender of its message passes.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

constexpr t_jrgba kJnewobjBgDefault = {1, 1, 1, 1};
std::mutex g_jnewobj_bglock;
// The key is the box's address, so jnewobj_free has to erase the entry. Otherwise a later box
// allocated at the same address would start with the dead box's colour.
std::map<const t_jnewobj *, t_jrgba> g_jnewobj_bgcolors; // the backgrounds other than the default

// Returns a copy made under the lock, since a reference into the table could dangle once another
// thread erases the entry.
t_jrgba jnewobj_bgcolor(const t_jnewobj *x) {
    std::lock_guard<std::mutex> guard(g_jnewobj_bglock);
    auto at = g_jnewobj_bgcolors.find(x);
    return at == g_jnewobj_bgcolors.end() ? kJnewobjBgDefault : at->second;
}

void jnewobj_forgetbgcolor(const t_jnewobj *x) {
    std::lock_guard<std::mutex> guard(g_jnewobj_bglock);
    g_jnewobj_bgcolors.erase(x);
}

// Compares exactly, with no tolerance. A red of 0.999 is a colour of its own and stays in the
// table.
bool jnewobj_samecolor(const t_jrgba &a, const t_jrgba &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Methods answer with a pointer, so the number that fourvalues_get returns travels back widened to
// pointer size.
void *jnewobj_bgcolor_get(t_jnewobj *x, void *, t_atom_long *ac, t_atom **av) {
    const t_jrgba c = jnewobj_bgcolor(x);
    const double values[4] = {c.red, c.green, c.blue, c.alpha};
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(fourvalues_get(values, ac, av)));
}

// Setting 1 1 1 1 removes the entry instead of storing it, so the table keeps only boxes that
// differ from the default and a missing entry reads back as the same colour.
void *jnewobj_bgcolor_set(t_jnewobj *x, void *, t_atom_long ac, t_atom *av) {
    double v[4];
    fourvalues_set(v, ac, av);
    const t_jrgba c = {v[0], v[1], v[2], v[3]};
    std::lock_guard<std::mutex> guard(g_jnewobj_bglock);
    if (jnewobj_samecolor(c, kJnewobjBgDefault))
        g_jnewobj_bgcolors.erase(x);
    else
        g_jnewobj_bgcolors[x] = c;
    return nullptr;
}

// b_text is a handle, a pointer to the buffer pointer, and either level may be null. Retyping
// passes the handle to the parser, so fetch the buffer again after the text has changed instead of
// keeping an old pointer.
t_atombuf *text_of(t_jbox *b) {
    auto **h = reinterpret_cast<t_atombuf **>(b->b_text);
    return h ? *h : nullptr;
}

// The text begins with "p" or "patcher".
bool patcher_text(t_atombuf *buf) {
    return buf && (atombuf_misc(buf) & 1);
}

// Null stands both for an empty text and for one that begins with a number: "440 foo" names no
// class and no message.
t_symbol *first_symbol(t_atombuf *buf) {
    return buf && buf->a_argc > 0 && buf->a_argv[0].a_type == ATOM_SYM
               ? buf->a_argv[0].a_value.w_sym
               : nullptr;
}

// Whether a comma or semicolon atom stands in the text before its last atom. The object-box
// tokenizer keeps both characters inside words ("pow(2," is one word); a separator atom comes in
// only as an argument put in for a "#1".
bool has_separator(t_atombuf *buf) {
    return buf && (atombuf_misc(buf) & 2);
}

// Evaluates atoms as messages (to receiver, or to the receivers they name); the last answer.
void *eval(const t_atom *atoms, t_atom_long n, t_object *receiver) {
    t_atom zero;
    atom_setlong(&zero, 0);
    return atoms_eval(atoms, n, 0, &zero, receiver);
}

// Evaluates creation messages; the object they make becomes the newest object also when the
// maker's method that made it takes its arguments as a list (which does not record it).
void eval_creation(const t_atom *atoms, t_atom_long n, t_object *receiver) {
    // The newest slot is shared with the code that makes objects. A maker that records its object
    // there has filled it by the time eval returns, which is why the slot is looked at only
    // afterwards.
    t_object **newest = objectcreator_newestslot();
    void *made = eval(atoms, n, receiver);
    // A recorded object wins over the returned value. The returned value is used only if it is a
    // live object, because a message may answer something else or nothing.
    if (!*newest && made && object_valid(static_cast<t_object *>(made)))
        *newest = static_cast<t_object *>(made);
}

// A dictionary entry's atoms with string objects as symbols and ";", "," and "$n" symbols as the
// separators and placeholders they stand for.
t_atombuf *entry_atoms(t_dictionary *d, t_symbol *key) {
    // Null means that the entry is missing or empty, or that no buffer could be made. Otherwise
    // the buffer belongs to the caller, who frees it with atombuf_free, as eval_saved and
    // restore_saved do.
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(d, key, &n, &v) != VEK_ERR_NONE || n < 1) return nullptr;
    t_atombuf *buf = atombuf_new(n, v);
    if (!buf) return nullptr;
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisstring(buf->a_argv + i))
            atom_setsym(
                buf->a_argv + i,
                gensym(string_getptr(static_cast<t_string *>(atom_getobj(buf->a_argv + i)))));
    // Runs after the strings have become symbols, so that a ";" or "$1" stored as a string object
    // is converted as well.
    atombuf_set(buf, 0, 0);
    return buf;
}

bool patcher_arguments(t_jpatcher *p, t_atom_long *ac, t_atom **av) {
    *ac = 0;
    *av = nullptr;
    // The atoms fetched here belong to the caller, who frees them with sysmem_freeptr. Both
    // outputs are cleared first, so testing av is enough to know whether there is anything to
    // free.
    return p && object_attr_get(&p->p_ob, JSYM("arguments")) &&
           object_attr_getvalueof(&p->p_ob, JSYM("arguments"), ac, av) == VEK_ERR_NONE;
}

// Creation.

// An embedded subpatcher from the box's "patcher" dictionary, or a new visible unlocked one.
void make_subpatcher(t_jnewobj *x, t_dictionary *d) {
    t_jpatcher *p = x->j_box.b_patcher;
    t_dictionary *pd = nullptr;
    // Records who owns pd. A dictionary made here is freed at the end; one found in the box's
    // entry belongs to d and must only be tidied up.
    bool own = dictionary_getdictionary(d, JSYM("patcher"), &pd) != VEK_ERR_NONE || !pd;
    if (own) {
        pd = dictionary_sprintf("@visible 1 @locked 0");
        if (!pd) return;
    } else {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // An embedded patcher gets the arguments of the patcher around it, for the time of its
        // creation. With no arguments there, the entry already in pd is left as it is for now.
        if (patcher_arguments(p, &ac, &av) && ac > 0) {
            dictionary_deleteentry(pd, JSYM("arguments"));
            dictionary_appendatoms(pd, JSYM("arguments"), ac, av);
        }
        if (av) sysmem_freeptr(av);
        // The old entry is removed first, so that 0 is the value the subpatcher reads whatever was
        // saved.
        dictionary_deleteentry(pd, JSYM("vol"));
        dictionary_appendlong(pd, JSYM("vol"), 0);
    }
    t_atom a;
    atom_setobj(&a, &pd->d_ob);
    t_object *sub = nullptr;
    {
        // The inner braces end the "#P" scope as soon as the subpatcher is made, before the newest
        // slot is written and the dictionary is cleaned up.
        BindingScope patcher(JSYM("#P"));
        sub = static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("jpatcher"), 1, &a));
    }
    *objectcreator_newestslot() = sub;
    // A borrowed dictionary loses its "arguments" again, so the parent's values do not stay behind
    // in the box's entry.
    if (own)
        object_free(pd);
    else
        dictionary_deleteentry(pd, JSYM("arguments"));
}

// The saved creation messages, their "$n" placeholders replaced by the patcher's arguments.
// They are evaluated as written, to whatever receivers they name.
void eval_saved(t_jnewobj *x, t_dictionary *d) {
    t_atombuf *buf = entry_atoms(d, JSYM("save"));
    if (!buf) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The marker is "$" here, the form saved messages use. The replacement has to come before the
    // evaluation, since the receivers get the atoms as they then stand.
    if (patcher_arguments(x->j_box.b_patcher, &ac, &av))
        atombuf_replacemarkedargs(buf, ac, av, '$', false);
    if (av) sysmem_freeptr(av);
    object_setboxflag();
    eval_creation(buf->a_argv, buf->a_argc, nullptr);
    atombuf_free(buf);
}

// Makes the object from the text; true when the box is to stay empty ("noeval" or no text).
// evaluated tells whether the text went to the class factory.
bool instantiate(t_jnewobj *x, t_dictionary *d, t_symbol *ns, bool donewobj, bool noeval,
                 bool *evaluated) {
    // Tries three sources in order: an embedded patcher, the saved creation messages, then the
    // typed text. With donewobj set the object is already waiting in the newest slot, so the first
    // and the last are passed over. Whether an object was made is read from that slot, not from
    // the return value.
    t_jbox *b = &x->j_box;
    t_atombuf *buf = text_of(b);
    // "p" and "patcher" are special only in the "box" namespace; in another one the words go to
    // the class factory like any text. This test comes before the one for "save", so a subpatcher
    // box is built from its dictionary even if it also has saved messages.
    if (!donewobj && jnewobj_patcherword(first_symbol(buf)) && ns == JSYM("box")) {
        make_subpatcher(x, d);
    } else if (dictionary_hasentry(d, JSYM("save"))) {
        eval_saved(x, d);
    } else if (!donewobj) {
        // Evaluating a separator would split the text into several messages. Returning false with
        // the slot empty lets jnewobj_new put a placeholder in the box.
        if (has_separator(buf)) {
            object_error(&b->b_ob, "object box has comma or semicolon");
            return false;
        }
        // True keeps jnewobj_new from making a placeholder: a new box without text is not a failed
        // one.
        if (noeval || !buf || buf->a_argc == 0) return true;
        t_object *factory = jpatcher_getclassfactory(b->b_patcher);
        // Here evaluated stays false, so when loading, jnewobj_new may still load a class file for
        // the name.
        if (!factory) return false;
        object_setboxflag();
        *evaluated = true;
        eval_creation(buf->a_argv, buf->a_argc, factory);
    }
    return false;
}

// Copies a key of the given dictionary into the new one (at most max atoms; 0: all).
void copy_key(t_dictionary *to, t_dictionary *from, t_symbol *key, t_symbol *as,
              t_atom_long max = 0) {
    // Never overwrites: a key already in the target stays, which gives typed attributes precedence
    // over saved ones in replace_by.
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_hasentry(to, as) || dictionary_getatoms(from, key, &n, &v) != VEK_ERR_NONE ||
        n < 1)
        return;
    // With a limit of 2, a rect of 10 20 100 22 is cut to the position 10 20.
    if (max > 0) n = std::min(n, max);
    // The conversion below works on a copy, so the source dictionary keeps its string objects.
    std::vector<t_atom> copy(v, v + n);
    for (t_atom &a : copy)
        if (atomisstring(&a))
            atom_setsym(&a, gensym(string_getptr(static_cast<t_string *>(atom_getobj(&a)))));
        else if (a.a_type == ATOM_OBJ)
            atom_setsym(&a, JSYM("")); // other objects stay with the given dictionary
    // A single value is stored as a plain atom and only longer ones as an array, so readers of
    // simple entries such as "varname" find a plain value.
    if (n == 1)
        dictionary_appendatom(to, as, copy.data());
    else
        dictionary_appendatoms(to, as, n, copy.data());
}

void copy_position(t_dictionary *to, t_dictionary *from, const char *position, const char *rect) {
    // Carries over the place but not the size, which is left to the new class. It does nothing if
    // the new dictionary has either form already, for instance from attributes typed in the box.
    t_symbol *pos = gensym(position), *r = gensym(rect);
    if (dictionary_hasentry(to, pos) || dictionary_hasentry(to, r)) return;
    // The bare position is preferred when both are present; otherwise the first two numbers of the
    // rect are stored under the position's name.
    if (dictionary_hasentry(from, pos))
        copy_key(to, from, pos, pos, 2);
    else
        copy_key(to, from, r, pos, 2);
}

// A box of the named user-interface class in the object box's place; the object box is freed.
t_object *replace_by(t_jnewobj *x, t_dictionary *d, t_class *c) {
    // Collects everything worth keeping in a new dictionary, frees the object box, then has the
    // patcher make the new one. The order matters: after the free, only nd, p and c may be used.
    t_jbox *b = &x->j_box;
    t_jpatcher *p = b->b_patcher;
    t_dictionary *nd = dictionary_new();
    if (!nd) return nullptr;
    dictionary_appendsym(nd, JSYM("vekclass"), c->c_sym);
    t_atombuf *buf = text_of(b);
    // The atoms after the class name go in as typed arguments. The count is passed as a short, so
    // 40000 of them would be clamped to 32767 instead of wrapping to a negative number.
    if (buf && buf->a_argc > 1)
        attr_args_dictionary(nd, narrow_clamped<short>(buf->a_argc - 1), buf->a_argv + 1);
    // The patcher is only lent to the dictionary. The flag says so, and the entry is taken out
    // again before nd is freed.
    if (p) dictionary_appendobject_flags(nd, JSYM("#P"), &p->p_ob, kNotOwned);
    copy_position(nd, d, "patching_position", "patching_rect");
    copy_position(nd, d, "presentation_position", "presentation_rect");
    for (const char *key : {"id", "varname", "hidden", "orderfront", "orderbefore", "presentation"})
        copy_key(nd, d, gensym(key), gensym(key));
    // The typed words travel as "boxtext", separate from a "text" entry that the new class may
    // have for its own contents.
    copy_key(nd, d, JSYM("text"), JSYM("boxtext"));
    dictionary_defaultsprototype(nd, c);
    object_free(&b->b_ob);
    t_object *made = nullptr;
    if (p) {
        t_atom arg, result;
        atom_setobj(&arg, &nd->d_ob);
        atom_setobj(&result, nullptr);
        // The new box is taken only from a call that succeeded and answered an object. In every
        // other case the result is null, and the object box is gone all the same.
        if (object_method_typed(&p->p_ob, JSYM("newobject"), 1, &arg, &result) == VEK_ERR_NONE &&
            result.a_type == ATOM_OBJ)
            made = result.a_value.w_obj;
    }
    dictionary_chuckentry(nd, JSYM("#P"));
    object_free(nd);
    return made;
}

// The user-interface class the text's first word names, or null; load says whether its file may
// be loaded for it.
t_class *ui_class(t_atombuf *buf, t_symbol *ns, bool load = true) {
    // A class that exists but is not a user-interface class also gives null; its objects belong
    // inside an object box. With load false only classes already registered are considered.
    t_symbol *name = first_symbol(buf);
    if (!name) return nullptr;
    t_class *c = load ? class_findbyname_casefree(ns, name) : class_findregistered(ns, name, true);
    return c && (c->c_flags & CLASS_FLAG_UIOBJECT) ? c : nullptr;
}

// Restoring the object's saved state.

void restore_attributes(t_dictionary *d, t_symbol *key, t_object *target, bool freeze) {
    t_dictionary *saved = nullptr;
    if (dictionary_getdictionary(d, key, &saved) != VEK_ERR_NONE || !saved) return;
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    // The keys are walked in the dictionary's order, so attributes whose setters affect one
    // another are set in the same order each time.
    if (dictionary_getkeys_ordered(saved, &n, &names) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        dictionary_getattribute(saved, names[i], names[i], target);
        // Freezing follows the setting, so that the attribute is frozen with its restored value
        // and not with the one it had at creation.
        if (freeze) object_attr_freeze(target, names[i], 1);
    }
    dictionary_freekeys(saved, n, names);
}

void restore_attrattrs(t_dictionary *d, t_object *target) {
    t_dictionary *saved = nullptr;
    if (dictionary_getdictionary(d, JSYM("saved_attribute_attributes"), &saved) == VEK_ERR_NONE)
        jbox_applyattrattrs(target, saved);
}

// Saved messages come first and attributes after them, so a saved attribute has the last word over
// what the "save2" messages did. finish calls this once the object is attached.
void restore_saved(t_jnewobj *x, t_dictionary *d) {
    t_jbox *b = &x->j_box;
    if (t_atombuf *buf = entry_atoms(d, JSYM("save2"))) {
        eval(buf->a_argv, buf->a_argc, nullptr);
        atombuf_free(buf);
    }
    // With no object in the box, the saved attributes are applied to the box itself.
    t_object *target = b->b_firstin ? b->b_firstin : &b->b_ob;
    restore_attributes(d, JSYM("saved_object_attributes"), target, false);
    restore_attributes(d, JSYM("frozen_object_attributes"), target, true);
    restore_attrattrs(d, target);
}

// The box dictionary's entries that name box attributes the box base has not applied.
void apply_boxattrs(t_jnewobj *x, t_dictionary *d) {
    static const char *const kApplied[] = {"patching_rect",
                                           "patching_position",
                                           "presentation",
                                           "presentation_rect",
                                           "presentation_position",
                                           "hint",
                                           "hidden",
                                           "fontname",
                                           "fontface",
                                           "fontsize",
                                           "color",
                                           "varname",
                                           "background",
                                           "ignoreclick",
                                           "boxalpha",
                                           "annotation",
                                           "hinttrack",
                                           "nextfocus",
                                           "prevfocus",
                                           "textcolor",
                                           "id",
                                           "numinlets",
                                           "numoutlets",
                                           "outlettype",
                                           "vekclass",
                                           "text",
                                           "patcher"};
    // Symbols are unique and keep their address, so this table can be built once and searched by
    // pointer. The order has no meaning beyond the binary search, which needs it.
    static const std::vector<t_symbol *> applied = [] { // sorted by address, to be searched
        std::vector<t_symbol *> syms;
        for (const char *s : kApplied)
            syms.push_back(gensym(s));
        std::sort(syms.begin(), syms.end());
        return syms;
    }();
    std::vector<t_symbol *> keys;
    // The keys are collected before the first attribute is set, so the walk does not depend on
    // what a setter does.
    dictionary_appendkeys(d, keys);
    t_object *o = &x->j_box.b_ob;
    for (t_symbol *key : keys) {
        // A key that names no attribute of the box, as "donewobj" or "save" may not, is passed
        // over. "bgcolor" is not in the list, so a saved background reaches jnewobj_bgcolor_set
        // from here.
        if (std::binary_search(applied.begin(), applied.end(), key) || !object_attr_get(o, key))
            continue;
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(d, key, &ac, &av) != VEK_ERR_NONE || ac < 1) continue;
        // The setter gets converted copies: strings become symbols, and a null symbol pointer
        // becomes the empty symbol, so a setter can read the name without a test.
        std::vector<t_atom> copy(av, av + ac);
        for (t_atom &a : copy) {
            if (atomisstring(&a))
                atom_setsym(&a, gensym(string_getptr(static_cast<t_string *>(atom_getobj(&a)))));
            else if (a.a_type == ATOM_SYM && !a.a_value.w_sym)
                atom_setsym(&a, JSYM(""));
        }
        object_attr_setvalueof(o, key, ac, copy.data());
    }
}

// Goes through the attribute instead of writing a field, so it serves any four-part colour of any
// object and the attribute's own setter runs.
void set_colour(t_object *o, t_symbol *name, const t_jrgba &c) {
    t_atom v[4];
    atom_setfloat(v, c.red);
    atom_setfloat(v + 1, c.green);
    atom_setfloat(v + 2, c.blue);
    atom_setfloat(v + 3, c.alpha);
    object_attr_setvalueof(o, name, 4, v);
}

void settle_textfield(t_jbox *b) {
    t_object *tf = b->b_textfield;
    if (!tf) return;
    // A text field lacking one of these is left alone: setting it finds no attribute.
    for (t_symbol *name : {JSYM("editwhenunlocked"), JSYM("autofixwidth")})
        object_attr_setlong(tf, name, 1);
    for (t_symbol *name : {JSYM("editonclick"), JSYM("wantsreturn")})
        object_attr_setlong(tf, name, 0);
}

// Takes in the newest object, restores what was saved of it and finishes the box.
t_jnewobj *finish(t_jnewobj *x, t_dictionary *d) {
    // Runs for empty boxes too: with nothing in the newest slot it skips the attaching and still
    // restores attributes and readies the box. The attaching has to come first, as the later steps
    // look for the object in b_firstin.
    t_jbox *b = &x->j_box;
    t_object **newest = objectcreator_newestslot();
    if (*newest) {
        // No object is passed here, so the slot must still be filled; it is cleared only after the
        // links below are made.
        jbox_attachobject(b);
        t_object *o = b->b_firstin;
        if (o) {
            // Marks the object as held by this box. takeable reads the mark later and refuses an
            // object that another live box holds.
            object_obex_store(o, JSYM("#B"), &b->b_ob);
            t_object *pp = nullptr;
            // A patcher already noted on the object is kept. Otherwise the box's own "#P" is used,
            // and failing that the patcher the box is in.
            if (object_obex_lookup(o, JSYM("#P"), &pp) != VEK_ERR_NONE || !pp) {
                object_obex_lookup(&b->b_ob, JSYM("#P"), &pp);
                if (!pp && b->b_patcher) pp = &b->b_patcher->p_ob;
                if (pp) object_obex_store(o, JSYM("#P"), pp);
            }
            // A subpatcher learns which box holds it, but a link it already has is not
            // overwritten.
            if (jpatcher_is(o) && !reinterpret_cast<t_jpatcher *>(o)->p_box)
                reinterpret_cast<t_jpatcher *>(o)->p_box = b;
        }
        *newest = nullptr;
    }
    restore_saved(x, d);
    settle_textfield(b);
    t_object *o = b->b_firstin;
    t_atombuf *buf = text_of(b);
    // A text such as "patcher name" is also sent to the new subpatcher as a message, provided that
    // it has a method for the first word.
    if (o && jpatcher_is(o) && patcher_text(buf) && zgetfn(o, first_symbol(buf)))
        eval(buf->a_argv, buf->a_argc, o);
    apply_boxattrs(x, d);
    // Last, once the object, its saved state and the box's attributes are all in place.
    jbox_ready(b);
    return x;
}

// The saved creation messages, and the old-format mark when no object waited for it, are kept
// to be written back: an object without its own "save" or "save2" method cannot write them, and
// without the mark the text would make another object on the next load.
// Few boxes have such a dictionary: it lives in the box's extras rather than in every box.
t_dictionary *loaded_of(t_jnewobj *x) {
    // The lookup leaves the pointer null when nothing was kept, which is the usual case.
    t_object *loaded = nullptr;
    object_obex_lookup(&x->j_box.b_ob, JSYM("newobj_loaded"), &loaded);
    return reinterpret_cast<t_dictionary *>(loaded);
}

void keep_loaded(t_jnewobj *x, t_dictionary *d, bool donewobj) {
    // A placeholder in a box whose entry was marked "donewobj": the loader should have had an
    // object waiting and there was none to take.
    const bool waitedfor = donewobj && x->j_box.b_bogus;
    if (!waitedfor && !dictionary_hasentry(d, JSYM("save")) &&
        !dictionary_hasentry(d, JSYM("save2")))
        return;
    t_dictionary *loaded = dictionary_new();
    if (!loaded) return;
    // copy_key skips what the entry lacks, so one of the two keys is enough.
    for (t_symbol *key : {JSYM("save"), JSYM("save2")})
        copy_key(loaded, d, key, key);
    if (waitedfor) dictionary_appendlong(loaded, JSYM("donewobj"), 1);
    t_object *o = reinterpret_cast<t_object *>(loaded);
    // A stored dictionary belongs to the box's extras until forget_loaded takes it out; if the
    // storing fails it is still owned here and has to be freed.
    if (object_obex_store(&x->j_box.b_ob, JSYM("newobj_loaded"), o) != VEK_ERR_NONE) object_free(o);
}

void forget_loaded(t_jnewobj *x) {
    t_dictionary *loaded = loaded_of(x);
    if (!loaded) return;
    // Taken out of the extras before it is freed, so the box never holds a pointer to a freed
    // dictionary and it is freed just once.
    object_obex_chuck(&x->j_box.b_ob, JSYM("newobj_loaded"));
    object_free(loaded);
}

// Writes back only what the object cannot write itself. If it has a "save" method, that method's
// output counts and the kept messages are ignored.
void write_loaded(t_jnewobj *x, t_object *o, t_dictionary *d) {
    t_dictionary *loaded = loaded_of(x);
    if (!loaded) return;
    for (t_symbol *key : {JSYM("save"), JSYM("save2")})
        if (!zgetfn(o, key)) copy_key(d, loaded, key, key);
    // The mark goes back only while the box still holds a placeholder.
    if (x->j_box.b_bogus) copy_key(d, loaded, JSYM("donewobj"), JSYM("donewobj"));
}

// Whether an object the old-format loader left waiting may become the box's own: a live object
// that is neither the box's patcher nor one around it, nor held by another box. (A damaged file
// can leave the patcher being loaded waiting, which would then hold itself.)
bool takeable(t_object *o, t_jbox *b) {
    // Validity comes first, because the tests below read from the object.
    if (!object_valid(o) || o == &b->b_ob) return false;
    constexpr int kDeepest = 4096; // a walk that long has met a cycle
    t_jpatcher *p = b->b_patcher;
    // Climbs from the box's patcher to the outermost one. Taking any of them would make a patcher
    // its own descendant.
    for (int depth = 0; p && depth < kDeepest; ++depth, p = jpatcher_parentpatcher(p))
        if (o == &p->p_ob) return false;
    // A patcher that already sits in a box is refused by its p_box link, whatever its "#B" says.
    if (jpatcher_is(o) && reinterpret_cast<t_jpatcher *>(o)->p_box) return false;
    t_object *holder = nullptr;
    // A mark left by a holder that is no longer alive does not count, nor does one naming this
    // box.
    return object_obex_lookup(o, JSYM("#B"), &holder) != VEK_ERR_NONE || !holder ||
           holder == &b->b_ob || !object_valid(holder);
}

// Builds the box, gets an object for it and finishes it, or hands over to a user-interface box.
// The object passes between the steps through the shared newest slot. The return value may
// therefore be a box of another class, or null.
void *jnewobj_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    t_atom_long donewobj = 0, noeval = 0;
    dictionary_getlong(d, JSYM("donewobj"), &donewobj);
    dictionary_getlong(d, JSYM("noeval"), &noeval);
    auto *x = static_cast<t_jnewobj *>(object_alloc(g_class));
    if (!x) return nullptr;
    t_jbox *b = &x->j_box;
    // "#B" names this box until the function ends, so code that runs while the object is being
    // made can find the box it is made for.
    BindingScope current(JSYM("#B"), &b->b_ob);
    jbox_new(b, kBoxFlags, argc, argv);
    // jbox_new has run by now, so these replace the box base's own defaults, and only where the
    // dictionary gives no colour.
    if (!dictionary_hasentry(d, JSYM("color"))) b->b_color = kBorderColor;
    if (!dictionary_hasentry(d, JSYM("textcolor")))
        set_colour(&b->b_ob, JSYM("textcolor"), kTextColor);
    // Read before any text is evaluated, since that may rebind "#N". It is the maker asked for a
    // placeholder further down.
    t_object *maker = JSYM("#N")->s_thing;
    t_jpatcher *p = b->b_patcher;
    // An unset and an empty namespace both mean the standard one, "box".
    t_symbol *ns = p && p->p_classnamespace && p->p_classnamespace != JSYM("") ? p->p_classnamespace
                                                                               : JSYM("box");
    t_object **newest = objectcreator_newestslot();
    // Unless an old-format entry says that an object is waiting, whatever is left in the slot
    // belongs to someone else and must not end up in this box.
    if (!donewobj) {
        *newest = nullptr;
    } else if (*newest && !takeable(*newest, b)) {
        object_error(&b->b_ob, "newobj: the waiting object is not free to take");
        *newest = nullptr;
    }
    const bool loading = patcherload_depth() > 0;
    // For a box typed by the user, the class is looked up before anything is evaluated, so a
    // user-interface name never makes an object first. While a patcher loads, the text is
    // evaluated first and the class is checked afterwards.
    t_class *ui = loading ? nullptr : ui_class(text_of(b), ns);
    bool empty = false;
    if (!ui) {
        bool evaluated = false;
        empty = instantiate(x, d, ns, donewobj != 0, noeval != 0, &evaluated);
        // A user-interface object is a box itself and cannot live inside this one. It is freed
        // here, and replace_by makes it anew as a proper box.
        if (loading && *newest && (object_class(*newest)->c_flags & CLASS_FLAG_UIOBJECT)) {
            object_free(*newest);
            *newest = nullptr;
        }
        // A text the maker evaluated without making anything had its class's file searched for.
        if (loading) ui = ui_class(text_of(b), ns, !evaluated || *newest);
        // A placeholder needs all of these: no user-interface class to switch to, a text that was
        // meant to make something, an empty slot, and a maker to ask.
        if (!ui && !empty && !*newest && maker) {
            *newest = static_cast<t_object *>(typedmess(maker, JSYM("jbogus"), 0, nullptr));
            b->b_bogus = 1;
        }
    }
    if (ui) {
        // An object made by saved messages would be left without an owner once the box is
        // replaced.
        if (*newest) object_free(*newest);
        *newest = nullptr;
        // replace_by frees x, so neither x nor b may be used from here on.
        return replace_by(x, d, ui);
    }
    finish(x, d);
    keep_loaded(x, d, donewobj != 0);
    return x;
}

// The box goes first (its cords leave the object's inlets and outlets, and the inlet and outlet
// words it borrowed are cleared), then the object it owns.
void *jnewobj_free(t_jnewobj *x) {
    forget_loaded(x);
    t_jbox *b = &x->j_box;
    // Read before jbox_free, which works on the record that holds the pointer.
    t_object *o = b->b_firstin;
    jbox_free(b);
    b->b_firstin = nullptr;
    // When the box stands for its own object there is nothing further to free.
    if (o && o != &b->b_ob) object_free(o);
    // Only the address is used here, as the key of the table; the record is not read.
    jnewobj_forgetbgcolor(x);
    return nullptr;
}

// Retyping.

// The first word of the text (delimiters blank, tab, CR, LF).
std::string first_word(const std::string &text) {
    // "  cycle~ 440" has its first character at 2 and the next blank at 8, which gives "cycle~". A
    // text of blanks alone gives an empty string.
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return "";
    size_t to = text.find_first_of(" \t\r\n", from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

void copy_attr(t_dictionary *d, t_jbox *b, const char *name, bool skipempty) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (object_attr_getvalueof(&b->b_ob, gensym(name), &n, &v) != VEK_ERR_NONE) return;
    // An attribute is empty with no atoms or with a lone empty symbol. skipempty keeps such a
    // symbol out of the dictionary, so an unset "varname" is not passed on as an empty name.
    bool empty = n == 0 || (n == 1 && v[0].a_type == ATOM_SYM && v[0].a_value.w_sym == JSYM(""));
    if (n == 1 && !(skipempty && empty))
        dictionary_appendatom(d, gensym(name), v);
    else if (n > 1)
        dictionary_appendatoms(d, gensym(name), n, v);
    if (v) sysmem_freeptr(v);
}

// Keeps the object and gives it the new text. The text is taken by value because the parser wants
// a writable pointer into it.
void retype_inplace(t_jbox *b, t_object *o, std::string text) {
    if (object_attr_get(&b->b_ob, JSYM("frozen_text"))) {
        t_object *str = object_attr_getobj(&b->b_ob, JSYM("frozen_text"));
        // The attribute lets go of the string before it is freed, so nothing can read a freed
        // string through it.
        object_attr_setobj(&b->b_ob, JSYM("frozen_text"), nullptr);
        if (str) object_free(str);
    }
    auto **h = reinterpret_cast<t_atombuf **>(b->b_text);
    if (!h) return;
    char *cursor = text.data();
    atombuf_text_flags(h, &cursor, static_cast<t_atom_long>(text.size()), kObjectBoxText);
    // The object hears its text only as a message it understands.
    t_symbol *selector = first_symbol(*h);
    if (selector && zgetfn(o, selector)) eval((*h)->a_argv, (*h)->a_argc, o);
}

// Wraps the new text in the form of a small patcher file, a "boxes" list with one "box" entry, and
// asks the patcher to put it in place of the old box. The rest of the making is then done by
// jnewobj_new.
void retype_replace(t_jbox *b, const std::string &text, bool ui) {
    t_jpatcher *p = b->b_patcher;
    if (!p) return;
    t_dictionary *d = dictionary_newreadonly();
    if (!d) return;
    dictionary_appendsym(d, JSYM("vekclass"), JSYM("newobj"));
    // Place, font and colours of the old box are copied only when the new one is an object box
    // again; for a user-interface class the entry has just the text.
    if (!ui) {
        copy_attr(d, b, "patching_rect", false);
        copy_attr(d, b, "presentation_rect", false);
        dictionary_appendlong(d, JSYM("linecount"), -1);
        dictionary_appendlong(d, JSYM("presentation_linecount"), -1);
        for (const char *name : {"fontname", "fontsize", "fontface", "color", "bgcolor",
                                 "textcolor", "background", "hidden", "ignoreclick"})
            copy_attr(d, b, name, false);
        for (const char *name : {"varname", "annotation", "hint"})
            copy_attr(d, b, name, true);
    }
    dictionary_appendstring(d, JSYM("text"), text.c_str());
    t_dictionary *entry = dictionary_newreadonly();
    t_dictionary *wrapper = dictionary_newreadonly();
    if (!entry || !wrapper) {
        // Nothing is nested yet at this point, so each dictionary that was made is freed by
        // itself.
        for (t_dictionary *e : {d, entry, wrapper})
            if (e) object_free(e);
        return;
    }
    // From here on d belongs to entry and entry to wrapper, so freeing the wrapper releases all
    // three.
    dictionary_appenddictionary(entry, JSYM("box"), d);
    t_atom a;
    atom_setobj(&a, &entry->d_ob);
    dictionary_appendatoms(wrapper, JSYM("boxes"), 1, &a);
    t_atom args[2];
    atom_setobj(args, &wrapper->d_ob);
    atom_setobj(args + 1, &b->b_ob);
    // The old box is passed along and may be freed by the call, so b is not used after it.
    object_method_typed(&p->p_ob, JSYM("replace"), 2, args, nullptr);
    object_free(wrapper);
}

// Decides what a finished edit does: nothing, a new text for the same object, or a new box in
// place of this one. After retype_replace the box may no longer exist, so the function returns at
// once.
void *jnewobj_enter(t_jnewobj *x) {
    t_jbox *b = &x->j_box;
    t_object *tf = b->b_textfield;
    if (!tf) {
        object_error(&b->b_ob, "jnewobj_enter: no textfield!");
        return nullptr;
    }
    const char *ptr = static_cast<const char *>(object_method(tf, JSYM("getptr")));
    if (!ptr) {
        object_error(&b->b_ob, "jnewobj_enter: textPtr is NULL!");
        return nullptr;
    }
    // strnlen stops at the limit, so the length is bounded even for a very long text.
    std::string text(ptr, strnlen(ptr, kEnterMax));
    t_object *o = b->b_firstin;
    t_atombuf *old = text_of(b);
    // Leaving an empty box empty changes nothing. Clearing the text of a box that has an object
    // goes on to the replacement.
    if (text.empty() && !o && (!old || old->a_argc == 0)) return nullptr;
    t_symbol *word = gensym(first_word(text).c_str());
    vek_db_object_typed(nullptr, word);
    userhistory_hooks().userhistory_add(JSYM("newobj"), word, JSYM("object"), JSYM(""));
    // "p" and "patcher" are not looked up as classes, so they are never taken for a user-interface
    // name.
    t_class *named =
        jnewobj_patcherword(word) ? nullptr : class_findbyname_casefree(JSYM("box"), word);
    bool ui = named && (named->c_flags & CLASS_FLAG_UIOBJECT);
    if (o) {
        bool ownname = (object_class(o)->c_flags & kRetypeInPlace) && object_classname(o) == word;
        // The object survives in two cases: its class allows it and the first word is still its
        // class name, or both texts are subpatcher texts. "patcher a" changed to "p b" thus keeps
        // the subpatcher and its contents, while a different word leads to a new box.
        if (ownname || (patcher_text(old) && jnewobj_patcherword(word))) {
            // The kept creation messages describe the old text; written back at the next save,
            // they would bring it back on loading.
            forget_loaded(x);
            retype_inplace(b, o, text);
            return nullptr;
        }
    }
    retype_replace(b, text, ui);
    return nullptr;
}

void *jnewobj_pupdate(t_jnewobj *x) {
    return jnewobj_enter(x);
}

// Saving.

bool attrattr_set(t_object *x, t_symbol *name, t_symbol *aa) {
    // The object's own attribute decides if it carries the flag at all, even with the value 0.
    // Only when it lacks the flag is the class's attribute asked, so an object can switch off what
    // its class switches on.
    t_object *attr = object_attr_get(x, name);
    if (attr && object_attr_get(attr, aa)) return object_attr_getlong(attr, aa) != 0;
    t_class *c = object_class(x);
    t_object *cattr = c ? class_attr_get(c, name) : nullptr;
    return cattr && object_attr_get(cattr, aa) && object_attr_getlong(cattr, aa) != 0;
}

// The object's attribute names: its class's in their order, then its own.
std::vector<t_symbol *> attribute_names(t_object *o) {
    std::vector<t_symbol *> names = class_attr_order(object_class(o));
    t_atom_long n = 0;
    t_symbol **all = nullptr;
    // The names reported for the object may repeat those of its class, so only new ones are added;
    // class attributes keep their place at the front.
    if (object_attr_getnames(o, &n, &all) == VEK_ERR_NONE && all) {
        for (t_atom_long i = 0; i < n; ++i)
            if (std::find(names.begin(), names.end(), all[i]) == names.end())
                names.push_back(all[i]);
        sysmem_freeptr(all);
    }
    return names;
}

// Tells an array attribute that happens to hold one value from a plain one, so that store_value
// can save the two differently.
bool is_array_attr(t_object *o, t_symbol *name) {
    t_object *attr = object_attr_get(o, name);
    return attr && object_classname(attr) == JSYM("attr_offset_array");
}

void store_value(t_dictionary *d, t_symbol *key, t_atom_long n, t_atom *v, bool array) {
    // One value of a plain attribute is stored bare, one value of an array attribute as an array
    // of length one, so it comes back as an array. With no values nothing is stored.
    if (n == 1 && !array)
        dictionary_appendatom(d, key, v);
    else if (n >= 1)
        dictionary_appendatomarray(d, key, atomarray_new(n, v));
}

// The attributes marked with the flag ("save" or "frozen"), without the defaults; null when none.
t_dictionary *saved_values(t_object *o, t_symbol *flag, bool frozen) {
    t_dictionary *out = nullptr;
    for (t_symbol *name : attribute_names(o)) {
        if (!attrattr_set(o, name, flag)) continue;
        // Defaults are left out only for saved values. A frozen value is written even if it equals
        // the default, because the freezing itself has to be restored.
        if (!frozen && jbox_attrisdefault(o, name)) continue;
        t_atom_long n = 0;
        t_atom *v = nullptr;
        // A frozen attribute may have changed since, so its frozen value is read and not the
        // current one.
        t_errcode e = frozen ? object_attr_getfrozenvalueof(o, name, 1, &n, &v)
                             : object_attr_getvalueof(o, name, &n, &v);
        if (e == VEK_ERR_NONE && n > 0) {
            // Made at the first value found, so an object with nothing to save returns null and
            // gets no entry.
            if (!out) out = dictionary_newreadonly();
            if (out) store_value(out, name, n, v, is_array_attr(o, name));
        }
        if (v) sysmem_freeptr(v);
    }
    return out;
}

// Per attribute with "attr_attr_save", its own attributes marked "save"; null when none.
t_dictionary *saved_attrattrs(t_object *o) {
    // Works on two levels: the outer loop picks the object's attributes, the inner one collects
    // the marked attributes of each. The result maps attribute name to a dictionary of names and
    // values, the form restore_attrattrs passes on.
    t_dictionary *out = nullptr;
    for (t_symbol *name : attribute_names(o)) {
        if (!attrattr_set(o, name, JSYM("attr_attr_save"))) continue;
        t_object *attr = object_attr_get(o, name);
        t_atom_long n = 0;
        t_symbol **names = nullptr;
        if (!attr || object_attr_getnames(attr, &n, &names) != VEK_ERR_NONE) continue;
        t_dictionary *one = nullptr;
        for (t_atom_long i = 0; i < n; ++i) {
            if (!attrattr_set(attr, names[i], JSYM("save"))) continue;
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            if (object_attr_getvalueof(attr, names[i], &ac, &av) == VEK_ERR_NONE && ac > 0) {
                if (!one) one = dictionary_new();
                if (one) store_value(one, names[i], ac, av, false);
            }
            if (av) sysmem_freeptr(av);
        }
        if (names) sysmem_freeptr(names);
        if (!one) continue;
        if (!out) out = dictionary_new();
        // Once appended, the inner dictionary belongs to the outer one; if there is no outer one
        // it must be freed here.
        if (out)
            dictionary_appenddictionary(out, name, one);
        else
            object_free(one);
    }
    return out;
}

// What a "save" or "save2" method writes, in savable form.
void store_messages(t_object *o, method m, t_dictionary *d, t_symbol *key) {
    // The object writes its messages into a temporary binbuf, which is then turned into atoms for
    // the entry; entry_atoms reads them back on loading.
    t_binbuf *bb = binbuf_new();
    if (!bb) return;
    m(o, bb);
    if (t_atombuf *buf = atombuf_frombinbuf(bb)) {
        std::vector<t_atom> atoms(static_cast<size_t>(buf->a_argc));
        atombuf_save(buf, atoms.data(), buf->a_argc);
        // An object that writes nothing leaves no key, so the next load does not take the entry
        // for one with saved messages.
        if (!atoms.empty())
            dictionary_appendatoms(d, key, static_cast<t_atom_long>(atoms.size()), atoms.data());
        atombuf_free(buf);
    }
    object_free(bb);
}

void *jnewobj_jsave(t_jnewobj *x, t_dictionary *d) {
    t_jbox *b = &x->j_box;
    t_object *o = b->b_firstin;
    // An empty box, or one that is its own object, has no inner state to write.
    if (!o || !d || o == &b->b_ob) return nullptr;
    // A patcher whose text does not begin with "p" or "patcher" adds nothing here, so its contents
    // do not go into this box's entry.
    if (jpatcher_is(o) && !patcher_text(text_of(b))) return nullptr;
    if (method m = zgetfn(o, JSYM("save"))) store_messages(o, m, d, JSYM("save"));
    if (method m = zgetfn(o, JSYM("save2"))) store_messages(o, m, d, JSYM("save2"));
    // Comes after the object's own messages; copy_key would not overwrite them in any case.
    write_loaded(x, o, d);
    if (method m = zgetfn(o, JSYM("appendtodictionary"))) m(o, d);
    if (t_dictionary *saved = saved_values(o, JSYM("save"), false))
        dictionary_appenddictionary(d, JSYM("saved_object_attributes"), saved);
    if (t_dictionary *frozen = saved_values(o, JSYM("frozen"), true))
        dictionary_appenddictionary(d, JSYM("frozen_object_attributes"), frozen);
    if (t_dictionary *aa = saved_attrattrs(o))
        dictionary_appenddictionary(d, JSYM("saved_attribute_attributes"), aa);
    return nullptr;
}

// Small methods.

void *jnewobj_nothing(t_jnewobj *) {
    // Registered for "paint", "preset", "getimage" and "setimage", so these messages find a method
    // on the class and have no effect.
    return nullptr;
}

// The object box's frame: 3-pixel iolets flush with its edges, corners of 10, a border of 3 in
// "color", filled with "bgcolor" (the placeholder colour when bogus); the spare value is kept.
void *jnewobj_getdrawparams(t_jnewobj *x, t_object *, t_boxdrawparams *params) {
    if (!params) return nullptr;
    params->d_inletheight = 3;
    params->d_inletvoffset = 0;
    params->d_outletheight = 3;
    params->d_outletvoffset = 0;
    params->d_cornersize = 10;
    params->d_borderthickness = 3;
    params->d_bordercolor = x->j_box.b_color;
    if (x->j_box.b_bogus)
        jpatcher_boguscolor(&params->d_fillcolor);
    else
        params->d_fillcolor = jnewobj_bgcolor(x);
    return nullptr;
}

void *jnewobj_color(t_jnewobj *x, t_atom_long index) {
    // The index is turned into a colour from the table and set through the "color" attribute, so
    // the message and the attribute change the same value.
    set_colour(&x->j_box.b_ob, JSYM("color"), jbox_tablecolor(index));
    return nullptr;
}

void *jnewobj_mousedoubleclick(t_jnewobj *x, t_object *view, t_pt pt, t_atom_long modifiers) {
    t_object *o = x->j_box.b_firstin;
    if (!o) return nullptr;
    // "dblclick" takes no details of the click and wins when an object has both methods. Only
    // "mousedoubleclick" gets the view, the position and the modifiers.
    if (method m = zgetfn(o, JSYM("dblclick"))) {
        m(o);
        return nullptr;
    }
    if (zgetfn(o, JSYM("mousedoubleclick"))) {
        t_atom args[4];
        atom_setobj(args, view);
        atom_setfloat(args + 1, pt.x);
        atom_setfloat(args + 2, pt.y);
        atom_setlong(args + 3, modifiers);
        object_method_typed(o, JSYM("mousedoubleclick"), 4, args, nullptr);
    }
    return nullptr;
}

void *jnewobj_postname(t_jnewobj *x, t_symbol **out) {
    if (!out) return nullptr;
    t_jbox *b = &x->j_box;
    // A placeholder would report its own class name, so the first word of the text is given
    // instead, or the empty symbol if the text begins with a number.
    if (b->b_bogus) {
        t_symbol *s = first_symbol(text_of(b));
        *out = s ? s : JSYM("");
    } else {
        *out = object_classname(b->b_firstin ? b->b_firstin : &b->b_ob);
    }
    return nullptr;
}

void *jnewobj_autocompletion(t_jnewobj *x, t_object **out) {
    if (out) *out = &x->j_box.b_ob;
    return nullptr;
}

// The answer is two arrays of equal length, a name and its role at each index, in memory the
// caller has to free. With no match, or without memory, the count is 0 and neither array is set.
void *jnewobj_autocompletion_query(t_jnewobj *x, const char *pattern, t_atom_long mode,
                                   t_atom_long *count, t_symbol ***names, t_symbol ***roles) {
    if (!count || !names || !roles) return nullptr;
    *count = 0;
    std::vector<JnewobjMatch> found = jnewobj_complete(&x->j_box, pattern, mode);
    if (found.empty()) return nullptr;
    auto bytes = static_cast<t_ptr_size>(found.size() * sizeof(t_symbol *));
    auto **n = static_cast<t_symbol **>(sysmem_newptr(bytes));
    auto **r = static_cast<t_symbol **>(sysmem_newptr(bytes));
    // Either both arrays are handed out or none, so one that was made alone is freed.
    if (!n || !r) {
        if (n) sysmem_freeptr(n);
        if (r) sysmem_freeptr(r);
        return nullptr;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        n[i] = found[i].name;
        r[i] = found[i].role;
    }
    *names = n;
    *roles = r;
    *count = static_cast<t_atom_long>(found.size());
    return nullptr;
}

void *jnewobj_tokenmode_method(t_jnewobj *, const char *text, t_atom_long caret,
                               const char **rest) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(jnewobj_tokenmode(text, caret, rest)));
}

// Swaps the first word and keeps the rest, blanks included: name "saw~" with text "cycle~ 440"
// gives "saw~ 440". Start and end are both 4, just behind the new name. The caller frees the
// returned text.
void *jnewobj_replacenametext(t_jnewobj *, t_symbol *name, const char *text, void *, char **out,
                              t_atom_long *start, t_atom_long *end) {
    std::string s = text ? text : "";
    size_t from = s.find_first_not_of(" \t\r\n");
    size_t to = from == std::string::npos ? std::string::npos : s.find_first_of(" \t\r\n", from);
    std::string rest = to == std::string::npos ? "" : s.substr(to);
    std::string made = std::string(name ? name->s_name : "") + rest;
    if (out) {
        *out = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(made.size() + 1)));
        if (*out) std::memcpy(*out, made.c_str(), made.size() + 1);
    }
    auto len = static_cast<t_atom_long>(std::strlen(name ? name->s_name : ""));
    if (start) *start = len;
    if (end) *end = len;
    return nullptr;
}

void *jnewobj_getdescription(t_jnewobj *, t_symbol *name, t_symbol *, const char **out) {
    if (out) *out = name ? jnewobj_completionhooks().description(name) : nullptr;
    return nullptr;
}

void *jnewobj_getnametextandicon(t_jnewobj *, void *, t_symbol *name, void *, void **icon) {
    if (icon) *icon = filekind_nametoicon(name);
    return nullptr;
}

void *jnewobj_getargumentinfo(t_jnewobj *x, t_symbol *name, t_atom_long *n, void **p) {
    if (n) *n = 0;
    if (p) *p = nullptr;
    t_jpatcher *pat = x->j_box.b_patcher;
    t_symbol *ns = pat && pat->p_classnamespace ? pat->p_classnamespace : JSYM("box");
    if (name) class_findbyname_casefree(ns, name);
    return nullptr;
}

// The value of an attribute's attribute when it is a symbol, else null.
t_symbol *attrattr_symbol(t_class *c, t_symbol *attr, const char *which) {
    // Only a first value that is a symbol counts. The atoms are freed before returning, which does
    // not affect the symbol, since symbols outlive them.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_symbol *out = nullptr;
    if (class_attr_attr_getvalueof(c, attr, gensym(which), &ac, &av) == VEK_ERR_NONE && ac > 0 &&
        av && av[0].a_type == ATOM_SYM)
        out = av[0].a_value.w_sym;
    if (av) sysmem_freeptr(av);
    return out;
}

// Refuses attributes marked invisible and those whose flags forbid setting, either in general or
// by the user.
bool attr_typable(t_class *c, t_symbol *name, const t_attribute *a) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    bool invisible =
        class_attr_attr_getvalueof(c, name, JSYM("invisible"), &ac, &av) == VEK_ERR_NONE &&
        ac > 0 && av && atom_getlong(av) != 0;
    if (av) sysmem_freeptr(av);
    return !invisible && !(a->a_flags & (ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER));
}

// The attributes a typed "@name" can set on objects of the class, in the order the class added
// them: name, type and label (symbols, which live as long as the program).
void *jnewobj_getattributeinfo(t_jnewobj *x, t_symbol *name, t_atom_long *n,
                               t_jnewobj_attribute **p) {
    if (n) *n = 0;
    if (p) *p = nullptr;
    t_jpatcher *pat = x->j_box.b_patcher;
    t_symbol *ns = pat && pat->p_classnamespace ? pat->p_classnamespace : JSYM("box");
    t_class *c = name ? class_findregistered(ns, name, false) : nullptr; // never loads a file
    if (!c || !n || !p) return nullptr;
    std::vector<t_jnewobj_attribute> found;
    for (t_symbol *s : class_attr_order(c)) {
        const auto *a = reinterpret_cast<const t_attribute *>(class_attr_get(c, s));
        if (!a || !attr_typable(c, s, a)) continue;
        t_symbol *label = attrattr_symbol(c, s, "label");
        found.push_back({s, a->a_type ? a->a_type->s_name : nullptr, nullptr,
                         label ? label->s_name : nullptr, 0, 0, 1});
    }
    // The outputs were cleared at the top, so an early return reads as no attributes.
    if (found.empty()) return nullptr;
    const auto bytes = static_cast<t_ptr_size>(found.size() * sizeof(t_jnewobj_attribute));
    auto *out = static_cast<t_jnewobj_attribute *>(sysmem_newptr(bytes));
    if (!out) return nullptr;
    // The entries are copied into a block from sysmem_newptr, because the vector ends with this
    // function; the block is the caller's to free.
    std::copy(found.begin(), found.end(), out);
    *p = out;
    *n = static_cast<t_atom_long>(found.size());
    return nullptr;
}

void *jnewobj_drag_newobj_message(t_jnewobj *x, t_object *item, t_atom_long, void *,
                                  t_symbol *selector) {
    t_object *o = x->j_box.b_firstin;
    if (!o || !selector || !item) return nullptr;
    // The object gets the dragged item as one symbol, under the message the caller chose; an item
    // without a string arrives as the empty symbol.
    auto *s = static_cast<t_symbol *>(object_method(item, JSYM("getitemstring")));
    t_atom a;
    atom_setsym(&a, s ? s : JSYM(""));
    object_method_typed(o, selector, 1, &a, nullptr);
    return nullptr;
}

void *jnewobj_objectspecific_enumerate(t_jnewobj *x, void *a, void *b) {
    // The question is passed on to the object inside; a box without one gives no answer.
    if (t_object *o = x->j_box.b_firstin) object_method(o, JSYM("objectspecific_enumerate"), a, b);
    return nullptr;
}

void *jnewobj_objectspecific_itemchosen(t_jnewobj *x, void *a) {
    if (t_object *o = x->j_box.b_firstin) object_method(o, JSYM("objectspecific_itemchosen"), a);
    return nullptr;
}

void *jnewobj_notify(t_jnewobj *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->j_box, s, msg, sender, data)));
}

// "bordercolor" reads and writes "color".
void *bordercolor_get(t_jnewobj *x, void *, t_atom_long *ac, t_atom **av) {
    // Reads the other attribute instead of a field, so the two names cannot hold different
    // colours.
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(object_attr_getvalueof(&x->j_box.b_ob, JSYM("color"), ac, av)));
}

void *bordercolor_set(t_jnewobj *x, void *, t_atom_long ac, t_atom *av) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(object_attr_setvalueof(&x->j_box.b_ob, JSYM("color"), ac, av)));
}

void add_attributes(t_class *c) {
    jpatcher_attrattrs(c, "patching_rect", "default=0. 0. 100. 0.");
    jpatcher_attrattrs(c, "color", "defaultname=.8 .84 .71 1.;label=Border Color");
    class_attr_addattr_parse(c, "color", "msgattrname", JSYM("symbol"), 0, "bordercolor");
    // The attribute has accessors and no storage. With save=0 it stays out of the saved entry,
    // where "color" already has the value.
    t_object *border =
        attribute_new("bordercolor", JSYM("float64"), 0, fn(bordercolor_get), fn(bordercolor_set));
    if (border) {
        class_addattr(c, border);
        jpatcher_attrattrs(c, "bordercolor", "save=0;nodefaultname=1;invisible=1");
        class_attr_addattr_parse(c, "bordercolor", "alias", JSYM("symbol"), 0, "color");
    }
    jpatcher_attrattrs(c, "textcolor", "defaultname=0. 0. 0. 1.");
    // The offsets are 0 because the colour is not in the box record; the two accessors work on the
    // table of backgrounds instead.
    class_addattr(c, attr_offset_array_new("bgcolor", JSYM("float64"), 4, 0,
                                           fn(jnewobj_bgcolor_get), fn(jnewobj_bgcolor_set), 0, 0));
    jpatcher_attrattrs(c, "bgcolor",
                       "defaultname=1. 1. 1. 1.;save=1;paint=1;style=rgba;"
                       "label=Background Color;category=Color");
    class_parameter_register_default_color(c, JSYM("color"), JSYM("control_bg"));
    class_parameter_register_default_color(c, JSYM("textcolor"), JSYM("control_fg"));
    class_parameter_register_default_color(c, JSYM("bgcolor"), JSYM("control_text_bg"));
}

void add_methods(t_class *c) {
    class_addmethod(c, fn(jnewobj_nothing), "paint", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_jsave), "jsave", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_nothing), "preset", ATOM_CCALL, 0);
    // Registered with a typed argument, a long, unlike its neighbours, which take plain C
    // arguments. It is the message "color", next to the attribute of the same name.
    class_addmethod(c, fn(jnewobj_color), "color", ATOM_LONG, 0);
    class_addmethod(c, fn(jnewobj_nothing), "getimage", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_nothing), "setimage", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_mousedoubleclick), "mousedoubleclick", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_enter), "enter", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_pupdate), "pupdate", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_postname), "postname", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_autocompletion), "autocompletion", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_autocompletion_query), "autocompletion_query", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_tokenmode_method), "tokenmode", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_getdescription), "getdescription", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_getnametextandicon), "getnametextandicon", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_getargumentinfo), "getargumentinfo", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_getattributeinfo), "getattributeinfo", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_replacenametext), "replacenametext", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_drag_newobj_message), "drag_newobj_message", ATOM_CCALL, 0);
    class_addmethod(c, fn(jnewobj_objectspecific_enumerate), "objectspecific_enumerate", ATOM_CCALL,
                    0);
    class_addmethod(c, fn(jnewobj_objectspecific_itemchosen), "objectspecific_itemchosen",
                    ATOM_CCALL, 0);
}

} // namespace

// Turns the arguments of an old-format box line into the dictionary entries that jnewobj_new
// reads. Four numbers are required and the words after them form the text; exactly four make a box
// without text.
t_errcode jnewobj_oldformat(t_dictionary *d, t_symbol *selector, t_atom_long argc, t_atom *argv) {
    constexpr t_atom_long kPlace = 4; // x, y, width, font number
    if (!d || !argv || argc < kPlace) return VEK_ERR_GENERIC;
    // With this selector the object has been made by earlier lines and waits in the newest slot.
    // With any other one the text itself has to make it.
    if (selector == JSYM("newobj")) dictionary_appendlong(d, JSYM("donewobj"), 1);
    t_atom rect[4];
    // Keeps the low 16 bits as a signed number, so 65546 becomes 10.
    for (int i = 0; i < 3; ++i)
        atom_setfloat(rect + i, narrow_wrapped<short>(atom_getlong(argv + i)));
    // The old line has no height, so the rect gets 0 there.
    atom_setfloat(rect + 3, 0);
    dictionary_appendatoms(d, JSYM("patching_rect"), 4, rect);
    t_object *loading = JSYM("#P")->s_thing;
    t_jpatcher *p = jpatcher_is(loading) ? reinterpret_cast<t_jpatcher *>(loading) : nullptr;
    const t_jpatcher_oldstate *font = p ? p->p_oldstate : nullptr;
    // A font noted on the loading patcher takes the place of the one packed in the box's own line.
    if (font && font->o_name && font->o_name != JSYM("")) {
        dictionary_appendsym(d, JSYM("fontname"), font->o_name);
        dictionary_appendfloat(d, JSYM("fontsize"), font->o_number);
    } else {
        // The font number packs two values: the high 16 bits choose the font and the low 16 are
        // the size. 65548 is 65536 + 12, which means font 1 at size 12.
        auto number = static_cast<t_atom_ulong>(atom_getlong(argv + 3));
        dictionary_appendsym(d, JSYM("fontname"),
                             fontinfo_getname(narrow_wrapped<short>(number >> 16)));
        dictionary_appendfloat(d, JSYM("fontsize"), narrow_wrapped<short>(number));
    }
    dictionary_appendlong(d, JSYM("linecount"), p ? p->p_oldlinecount : 0);
    if (argc > kPlace) {
        t_atombuf *buf = atombuf_new(argc - kPlace, argv + kPlace);
        t_handle *h = buf ? sysmem_newhandle(0) : nullptr;
        t_ptr_size len = 0;
        if (h) {
            atombuf_set(buf, 0, 0);
            // The length comes back separately, so the characters go through a std::string, which
            // adds the terminating null that the dictionary call needs.
            if (atombuf_totext(buf, h, &len) == 0)
                dictionary_appendstring(d, JSYM("text"), std::string(h->h_data, len).c_str());
            sysmem_freehandle(h);
        }
        if (buf) atombuf_free(buf);
    }
    return VEK_ERR_NONE;
}

t_object *jnewobj_newoldbox(t_jpatcher *x, t_symbol *selector, t_atom_long argc, t_atom *argv) {
    if (!x) return nullptr;
    // The conversion reads the loading patcher's font override through "#P".
    BindingScope current(JSYM("#P"), &x->p_ob);
    t_dictionary *d = dictionary_new();
    t_object *box = nullptr;
    if (d) {
        dictionary_appendsym(d, JSYM("vekclass"), JSYM("newobj"));
        if (jnewobj_oldformat(d, selector, argc, argv) == VEK_ERR_NONE) {
            t_atom a, made;
            atom_setobj(&a, reinterpret_cast<t_object *>(d));
            jpatcher_newobject(x, JSYM("newobject"), 1, &a, &made);
            box = static_cast<t_object *>(atom_getobj(&made));
        }
        // Freed whether or not a box was made; the box only reads it during its creation.
        object_free(d);
    }
    return box;
}

void newobj_initclass() {
    // A second call does nothing, so the class is registered once.
    if (g_class) return;
    t_class *c = class_new("newobj", fn(jnewobj_new), fn(jnewobj_free),
                           static_cast<t_atom_long>(sizeof(t_jnewobj)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // Has the creation arguments delivered as a dictionary; jnewobj_new returns null without one.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    add_attributes(c);
    add_methods(c);
    class_register(JSYM("box"), c);
    // With the alias, entries under "newex" make the same kind of box.
    class_alias(c, JSYM("newex"));
    g_class = c;
}

t_object *jnewobj_getobject(t_object *box) {
    if (!box) return nullptr;
    // The object is read from the record only when the class matches, since the cast would be
    // wrong for any other box. Other boxes are looked up in the table, and null means that none is
    // held.
    if (g_class && object_class(box) == g_class)
        return reinterpret_cast<t_jnewobj *>(box)->j_box.b_firstin;
    std::lock_guard<std::mutex> guard(g_heldlock);
    auto it = g_held.find(box);
    return it == g_held.end() ? nullptr : it->second;
}

// Notes the object without taking ownership. Pass null before the box or the object goes away, as
// the table would otherwise keep answering with the old pointer.
void jnewobj_setheld(t_object *box, t_object *held) {
    std::lock_guard<std::mutex> guard(g_heldlock);
    if (held)
        g_held[box] = held;
    else
        g_held.erase(box);
}

bool jnewobj_patcherword(t_symbol *s) {
    // Compares symbols by address, so the case must match and a null symbol gives false.
    return s == JSYM("p") || s == JSYM("patcher");
}
