// jpatcher file form: the patcher's dictionary written and read, saving to a file in one step,
// the file name and the boxes made from box dictionaries.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/filewatcherclient.h"
#include "patcher/jboxes_internal.h"
#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcher_services.h"
#include "patcher/patchertab.h"
#include "runtime/host/dictionary.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/class.h"
#include "runtime/host/sysmem.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/system/replacefile.h"
#include "storage/files/folderwatcher.h"
#include "storage/formats/jsonwriter_internal.h"
#include "storage/formats/prototype.h"
#include "storage/loader/patcherload_internal.h"
#include "transport/parameter.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_atomtext.h"
#include "vek_loading.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_filewatcher.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

// Longest file name a patcher copies (characters).
constexpr size_t kFileNameMax = 511;
// An old file's font size in points becomes pixels by this factor.
constexpr double kOldFontScale = 1.333333333333;
// Entry flag: the dictionary does not own the value.
constexpr t_atom_long kNotOwned = 1;

// Set and cleared through JpatcherSaveScope. A patcher written while another's save is running
// finds this non-null and different from itself, which is how writes_visible tells nested patchers
// from the top one.
t_jpatcher *g_outermost = nullptr; // the patcher whose save is in progress

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *O(t_jpatcher *x) {
    return &x->p_ob;
}

// The entry key and the attribute name are the same symbol, so setattr_ifpresent can read the
// entry back under the name it was written with.
void append_attr(t_dictionary *p, t_jpatcher *x, const char *name) {
    dictionary_appendattribute(p, S(name), S(name), O(x));
}

// Picks the first view that names itself as its root view; a view that answers with another root
// is passed over. Null when there is no such view: append_rects then asks the patcher itself for
// the rect, and writes_visible answers false.
t_object *chosen_view(t_jpatcher *x) {
    for (t_atom_long i = 0; x->p_views && i < linklist_getsize(x->p_views); ++i) {
        auto *view = static_cast<t_object *>(linklist_getindex(x->p_views, i));
        t_object *root = nullptr;
        object_method(view, JSYM("rootpatcherview"), &root);
        if (root == view) return view;
    }
    return nullptr;
}

// Decides which rectangles the file gets, treating the position and the size of p_openrect as set
// or unset on their own. An openrect of 0 0 0 0 writes only "rect", 100 50 400 300 writes only
// "openrect", and 100 50 0 0 writes both, because "rect" has to supply the missing size.
void append_rects(t_dictionary *p, t_jpatcher *x, t_object *view) {
    const t_rect &o = x->p_openrect;
    bool a = o.x == 0 && o.y == 0;
    bool b = o.width == 0 && o.height == 0;
    if (a || b) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        t_errcode e = view ? object_attr_getvalueof(view, JSYM("rect"), &n, &v)
                           : object_attr_getvalueof(O(x), JSYM("rect"), &n, &v);
        if (e == VEK_ERR_NONE && n > 0) dictionary_appendatoms(p, JSYM("rect"), n, v);
        // The attribute getter allocates the atoms for the caller, so they are freed even when the
        // call failed or gave no values.
        if (v) sysmem_freeptr(v);
    }
    if (!(a && b)) append_attr(p, x, "openrect");
}

// Attributes that would only restate a default are left out: the background colour unless it was
// changed or p_imprint is set, "showrootpatcherontab" unless it is 0, and "showontab" unless the
// patcher shows on a tab and has no tabs of its own.
void append_middle(t_dictionary *p, t_jpatcher *x) {
    if (x->p_imprint || !defaults_hooks().defaults_attr_isdefault(O(x), JSYM("bgcolor")))
        append_attr(p, x, "bgcolor");
    for (const char *name :
         {"bglocked", "openinpresentation", "default_fontsize", "default_fontface",
          "default_fontname", "gridonopen", "gridsize", "gridsnaponopen", "statusbarvisible",
          "toolbarvisible", "boxanimatetime", "imprint", "enablehscroll", "enablevscroll",
          "devicewidth", "description", "digest", "tags"})
        append_attr(p, x, name);
    if (x->p_showrootpatcherontab == 0) append_attr(p, x, "showrootpatcherontab");
    if (jpatcher_getshowontab(x) && !x->p_tabs) dictionary_appendlong(p, JSYM("showontab"), 1);
    // These three are written only when they hold text; an empty symbol counts as not set and
    // leaves no entry behind.
    for (t_symbol *key : {JSYM("globalpatchername"), JSYM("defaultfocusbox"), JSYM("title")}) {
        t_symbol *v = object_attr_getsym(O(x), key);
        if (v && v != JSYM("")) dictionary_appendsym(p, key, v);
    }
}

// Only a nested patcher gets a "visible" entry: it must sit in a box, must not be the one being
// saved, and its box must not be a bpatcher. The view passed in must also be showing at the time
// of the save.
bool writes_visible(t_jpatcher *x, t_object *view) {
    return view && object_attr_getlong(view, JSYM("visible")) && x->p_box && g_outermost != x &&
           object_classname(&x->p_box->b_ob) != JSYM("bpatcher");
}

// The 0 passed for boxes and lines means all of them, not just the selected ones. The parameter
// hub is optional and adds its own entries straight into p.
void append_content(t_dictionary *p, t_jpatcher *x) {
    jpatcher_appendboxes(x, p, 0);
    jpatcher_appendlines(x, p, 0);
    t_object *hub = nullptr;
    if (object_obex_lookup(x, JSYM("_parameter_hub"), &hub) == VEK_ERR_NONE && hub)
        object_method(hub, JSYM("appendtodictionary"), p);
    jpatcher_appenddependencycache(x, p);
}

// The entries array under key: one {"<entry>": D} per item, each written by the item's
// "appendtodictionary"; room is made for count items, and the items past it are not written.
template <typename Each>
t_errcode append_entries(t_dictionary *p, const char *key, const char *entry, t_atom_long count,
                         Each each) {
    std::vector<t_atom> atoms(static_cast<size_t>(count));
    t_jpatcher_atomtarget target{S(entry), atoms.data(), 0, count};
    each([&target](t_object *item) { jpatcher_appendobjtoatomarray(item, &target); });
    t_atomarray *array = atomarray_new(target.count, target.count ? atoms.data() : nullptr);
    if (!array) {
        // Until an atomarray exists nothing else owns the entry dictionaries, so they have to be
        // freed here one by one.
        for (t_atom_long i = 0; i < target.count; ++i)
            object_free(atom_getobj(&atoms[static_cast<size_t>(i)]));
        return VEK_ERR_OUT_OF_MEM;
    }
    // The flag makes the array own its entries. It must be set before the append, since freeing
    // the array on a failed append relies on it to free the entries too.
    atomarray_flags(array, 1);
    t_errcode err = dictionary_appendatomarray(p, S(key), array);
    if (err != VEK_ERR_NONE) object_free(array); // frees the entries with it
    return err;
}

// "boxes" for the patcher's boxes that keep answers true for, from the front box to the back.
template <typename Keep>
t_errcode append_boxes(t_jpatcher *x, t_dictionary *d, t_atom_long count, Keep keep) {
    // The count passed in must cover every box that keep accepts, because append_entries makes
    // room for that many and drops the rest. Callers therefore count first and then write in a
    // second pass over the boxes.
    std::vector<t_jbox *> all = jpatcher_boxes(x);
    return append_entries(d, "boxes", "box", count, [&all, &keep](auto write) {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (keep(*it)) write(&(*it)->b_ob);
    });
}

// A missing or empty entry leaves the attribute at its present value. Present values go through
// the attribute's setter rather than straight into the field. The atoms stay the dictionary's and
// are not freed here.
void setattr_ifpresent(t_dictionary *p, t_jpatcher *x, const char *key) {
    if (!dictionary_hasentry(p, S(key))) return;
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(p, S(key), &n, &v) == VEK_ERR_NONE && n > 0)
        object_attr_setvalueof(O(x), S(key), n, v);
}

// Files of version 1 and up store the size ready for use. For version 0 the size is in points and
// is converted: 12 points with a font ratio of 1 becomes about 16. p_fileversion and
// p_default_fontname must be read beforehand, and a ratio of 0 or less leaves the size unchanged.
void read_fontsize(t_jpatcher *x, t_dictionary *p) {
    if (!dictionary_hasentry(p, JSYM("default_fontsize"))) return;
    if (x->p_fileversion > 0) {
        setattr_ifpresent(p, x, "default_fontsize");
        return;
    }
    double f = 0;
    if (dictionary_getfloat(p, JSYM("default_fontsize"), &f) != VEK_ERR_NONE) return;
    double ratio = jpatcher_fontratio(x->p_default_fontname, f);
    if (ratio > 0) x->p_default_fontsize = f * kOldFontScale / ratio;
}

void read_gridsize(t_jpatcher *x, t_dictionary *p) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    // Only a pair is accepted; an entry of any other length leaves the grid as it was.
    if (dictionary_getatoms(p, JSYM("gridsize"), &n, &v) == VEK_ERR_NONE && n == 2)
        x->p_gridsize = {atom_getfloat(v), atom_getfloat(v + 1)};
}

// Lets the open rectangle override the default one, position and size separately. Each pair is
// taken only when both of its numbers are non-zero, so 100 50 0 0 moves the default rectangle and
// keeps its size.
void apply_openrect(t_jpatcher *x) {
    const t_rect &o = x->p_openrect;
    if (o.x != 0 && o.y != 0) {
        x->p_defrect.x = o.x;
        x->p_defrect.y = o.y;
    }
    if (o.width != 0 && o.height != 0) {
        x->p_defrect.width = o.width;
        x->p_defrect.height = o.height;
    }
}

// The name and the folder are each looked up in the dictionary first and then among the values
// attached to the patcher. Only a non-empty name with a non-zero folder goes through
// jpatcher_setfilename, which also starts the file watching; otherwise just the folder is stored,
// 0 if none was found.
void read_file(t_jpatcher *x, t_dictionary *p) {
    t_symbol *name = nullptr;
    t_atom_long vol = 0;
    t_object *held = nullptr;
    if (dictionary_getsym(p, JSYM("filename"), &name) != VEK_ERR_NONE || !name) {
        name = nullptr;
        if (object_obex_lookup(x, JSYM("filename"), &held) == VEK_ERR_NONE && held)
            name = reinterpret_cast<t_symbol *>(held);
    }
    if (dictionary_getlong(p, JSYM("vol"), &vol) != VEK_ERR_NONE) {
        held = nullptr;
        // The attached value is the folder number itself carried in a pointer, not an object, so
        // it is cast and must never be dereferenced.
        if (object_obex_lookup(x, JSYM("vol"), &held) == VEK_ERR_NONE)
            vol = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(held));
    }
    if (name && name != JSYM("") && vol != 0)
        jpatcher_setfilename(x, name->s_name, vol);
    else
        x->p_path = vol;
}

// Keeps the arguments as an attribute added to this one patcher, hidden from the user by the
// "invisible" mark. If the attribute cannot be added it still belongs to this function and is
// freed.
void read_arguments(t_jpatcher *x, t_dictionary *p) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(p, JSYM("arguments"), &n, &v) != VEK_ERR_NONE) return;
    t_object *attr = attribute_new_atoms("arguments", JSYM("atom"), 0, n, v);
    if (!attr) return;
    if (object_addattr(O(x), attr) != VEK_ERR_NONE) {
        object_free(attr);
        return;
    }
    object_attr_addattr_parse(O(x), JSYM("arguments"), "invisible", JSYM("long"), 0, "1");
}

// Once a box or cord is made from entry i of the array under key, the entry is freed when the
// patcher entry p is freed after the build and the array still holds it there: the file shrinks
// as the patcher grows.
void consume_entry(t_dictionary *p, t_symbol *key, size_t i, t_object *entry) {
    t_atomarray *array = nullptr;
    t_atom now;
    auto index = static_cast<t_atom_long>(i);
    // Each test guards the free below: this load must allow consuming, the array must own its
    // children, and the slot must still hold the very entry that was built from, since building
    // may have changed the dictionary.
    if (!patcherload_consumes(p) || dictionary_getatomarray(p, key, &array) != VEK_ERR_NONE ||
        !array || !(atomarray_getflags(array) & ATOMARRAY_FLAG_FREECHILDREN) ||
        atomarray_getindex(array, index, &now) != VEK_ERR_NONE || now.a_type != ATOM_OBJ ||
        now.a_value.w_obj != entry)
        return;
    // The slot is emptied before the entry is freed, otherwise the array would free it a second
    // time. It is set to null and not removed, so the indexes of the entries still to come stay
    // valid.
    atom_setobj(&now, nullptr);
    atomarray_setindex(array, index, &now);
    object_free(entry);
}

// The returned box can be ignored because jpatcher_newobject adds it to the patcher itself.
// Entries that are not dictionaries are skipped.
void restore_box(t_jpatcher *x, t_atom &a) {
    if (a.a_type != ATOM_OBJ || !atomisdictionary(&a)) return;
    t_atom rv;
    jpatcher_newobject(x, JSYM("newobject"), 1, &a, &rv);
}

// When patcherload_eachentry returns true it has handed over the entries and nothing is left to
// do. Otherwise the array is read from the dictionary, and each entry is released right after its
// box has been built from it.
void restore_boxes(t_jpatcher *x, t_dictionary *p) {
    if (patcherload_eachentry(p, JSYM("boxes"), [x](t_atom &a) { restore_box(x, a); })) return;
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(p, JSYM("boxes"), &n, &v) != VEK_ERR_NONE) return;
    std::vector<t_atom> boxes(v, v + n); // a box may change the dictionary it came from
    for (size_t i = 0; i < boxes.size(); ++i) {
        t_atom a = boxes[i];
        restore_box(x, a);
        if (a.a_type == ATOM_OBJ && atomisdictionary(&a))
            consume_entry(p, JSYM("boxes"), i, a.a_value.w_obj);
    }
}

// Unwraps one entry of the form {"patchline": D} and returns D, which stays owned by the entry.
// Null when the atom is no dictionary or has no such key.
t_dictionary *patchline_of(const t_atom &a) {
    SysmemCarveResume ofdictionary; // the lock made on the first read goes with the dictionary
    t_dictionary *line = nullptr;
    if (!atomisdictionary(&a) ||
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(a.a_value.w_obj),
                                 JSYM("patchline"), &line) != VEK_ERR_NONE)
        return nullptr;
    return line;
}

// The cord of a "lines" entry; false when the entry holds none.
bool restore_line(t_jpatcher *x, const t_atom &entry) {
    t_dictionary *line = patchline_of(entry);
    if (!line) return false;
    // The constructor takes the patcher first and the cord's dictionary second. The new object is
    // not kept here, and true tells restore_lines only that the entry held a patchline and may be
    // consumed.
    t_atom args[2];
    atom_setobj(args, O(x));
    atom_setobj(args + 1, reinterpret_cast<t_object *>(line));
    object_new_typed(JSYM("nobox"), JSYM("jpatchline"), 2, args);
    return true;
}

void restore_lines(t_jpatcher *x, t_dictionary *p) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (!class_findbyname(JSYM("nobox"), JSYM("jpatchline"))) return; // cords come with their class
    if (patcherload_eachentry(p, JSYM("lines"), [x](t_atom &a) { restore_line(x, a); })) return;
    if (dictionary_getatoms(p, JSYM("lines"), &n, &v) != VEK_ERR_NONE) return;
    std::vector<t_atom> lines(v, v + n);
    for (size_t i = 0; i < lines.size(); ++i)
        if (restore_line(x, lines[i])) consume_entry(p, JSYM("lines"), i, lines[i].a_value.w_obj);
}

// Parameters live in the hub of the top patcher, even when x is a nested one. The hub is given a
// clone, so whatever it does while restoring leaves the file's own dictionary as it was; the clone
// is freed afterwards.
void restore_parameters(t_jpatcher *x, t_dictionary *p) {
    t_dictionary *params = nullptr;
    if (dictionary_getdictionary(p, JSYM("parameters"), &params) != VEK_ERR_NONE || !params) return;
    t_object *hub = param_hub_get(O(jpatcher_toppatcher(x)), 1);
    if (!hub) return;
    auto *clone = static_cast<t_dictionary *>(object_method(params, JSYM("object_clone")));
    if (!clone) return;
    object_method(hub, JSYM("restorefromdictionary"), clone);
    object_free(clone);
}

t_atom_long fourcc(t_symbol *s) {
    t_fourcc type = 0;
    fileformat_typefromstring(&s, &type);
    return type;
}

// Only the suffix of the patcher's own save type is removed, so any other ending stays part of the
// name. Names longer than kFileNameMax characters are cut.
std::string strip_type(t_jpatcher *x, const char *name) {
    char copy[kFileNameMax + 1];
    std::snprintf(copy, sizeof copy, "%s", name);
    t_atom_long type = fourcc(jpatcher_getsavetype(x));
    fileformat_stripsuffix(copy, &type, 1);
    return copy;
}

// A wider pass for untitled patchers, applied to what strip_type returned: the suffix of any type
// in the list is removed, whatever the patcher's own save type is.
std::string strip_untitled(const std::string &name) {
    char copy[kFileNameMax + 1];
    std::snprintf(copy, sizeof copy, "%s", name.c_str());
    t_atom_long types[] = {fourcc(JSYM("JSON")), fourcc(JSYM("vekb")), fourcc(JSYM("TEXT")),
                           fourcc(JSYM("ZifX")), fourcc(JSYM("mPrj")), fourcc(JSYM("mZip"))};
    fileformat_stripsuffix(copy, types, narrow_clamped<short>(std::size(types)));
    return copy;
}

// The patcher's JSON text ({"patcher": P}, CR LF lines) as a handle the caller frees; null when
// any part of it could not be made.
t_handle *patcher_text(t_jpatcher *x) {
    // Must stand before the first allocation. jpatcher_appendtodictionary ignores the results of
    // its inner appends, so a box lost to lack of memory would go unseen without this watch.
    SysmemFailureWatch watch;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    t_handle *text =
        jpatcher_appendtodictionary(x, d) == VEK_ERR_NONE ? jsonwriter_text(d) : nullptr;
    object_free(d);
    // Text made while an allocation failed may lack parts of the patcher; it is thrown away so
    // that an incomplete patcher does not replace a complete file.
    if (text && watch.failed()) {
        sysmem_freehandle(text);
        text = nullptr;
    }
    return text;
}

// The handle's data is taken as text ending in a zero byte, so its length comes from strlen. A
// null text is passed on as null bytes with length 0.
t_errcode write_replacing(const char *name, t_atom_long path, t_handle *text) {
    std::string full;
    if (!replacefile_fullname(name, static_cast<t_pathid>(path), &full)) return VEK_ERR_GENERIC;
    const char *bytes = text ? text->h_data : nullptr;
    return replacefile_write(full.c_str(), bytes, bytes ? std::strlen(bytes) : 0);
}

} // namespace

// The version word holds one digit in each group of four bits: 0x815 gives major 8, minor 1 and
// revision 5. When d is null the new dictionary has no owner and is freed.
t_errcode jpatcher_appendappversion(t_dictionary *d) {
    t_dictionary *v = dictionary_new();
    if (!v || !d) {
        if (v) object_free(v);
        return VEK_ERR_GENERIC;
    }
    t_atom_long word = program_hooks().app_getversionword();
    dictionary_appendlong(v, JSYM("major"), (word >> 8) & 0xF);
    dictionary_appendlong(v, JSYM("minor"), (word >> 4) & 0xF);
    dictionary_appendlong(v, JSYM("revision"), word & 0xF);
    dictionary_appenddictionary(d, JSYM("appversion"), v);
    return VEK_ERR_NONE;
}

// Only the first scope takes hold. A scope opened during a running save leaves g_outermost alone
// and, with held_ false, does not clear it on leaving, so the outer patcher stays marked until its
// own scope ends.
JpatcherSaveScope::JpatcherSaveScope(t_jpatcher *x) : held_(x && !g_outermost) {
    if (held_) g_outermost = x;
}

JpatcherSaveScope::~JpatcherSaveScope() {
    if (held_) g_outermost = nullptr;
}

t_errcode jpatcher_appendtodictionary(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_GENERIC;
    t_dictionary *p = dictionary_new();
    if (!p) return VEK_ERR_GENERIC;
    // The new dictionary is attached before it is filled. From here d owns it, so only this
    // failure path frees it, and the steps below write into it in place.
    if (dictionary_appenddictionary(d, JSYM("patcher"), p) != VEK_ERR_NONE) {
        object_free(p);
        return VEK_ERR_GENERIC;
    }
    JpatcherSaveScope outermost(x);
    t_object *view = chosen_view(x);
    append_attr(p, x, "fileversion");
    jpatcher_appendappversion(p);
    append_rects(p, x, view);
    append_middle(p, x);
    if (writes_visible(x, view)) dictionary_appendlong(p, JSYM("visible"), 1);
    // A patcher saved as a default keeps its settings only: no boxes, cords, parameters or
    // dependency cache.
    if (!x->p_savingdefault) append_content(p, x);
    t_object *definer = nullptr;
    if (object_obex_lookup(x, JSYM("##attributedefiner##"), &definer) == VEK_ERR_NONE && definer)
        object_method(definer, JSYM("saveattributes"), x, p);
    return VEK_ERR_NONE;
}

// With selected at 0 every box is written; otherwise a box counts as selected when its mark holds
// this patcher's selection bit. With bit 4 a mark of 6 is kept and a mark of 3 is not. Counting
// and writing use the same test, so the array has exactly the room needed.
t_errcode jpatcher_appendboxes(t_jpatcher *x, t_dictionary *d, t_atom_long selected) {
    if (!x || !d) return VEK_ERR_GENERIC;
    const t_atom_long bit = x->p_selectionbit;
    auto keep = [selected, bit](t_jbox *b) { return !selected || (b->b_mark & bit); };
    t_atom_long count = 0;
    for (t_jbox *b : jpatcher_boxes(x))
        count += keep(b) ? 1 : 0;
    return append_boxes(x, d, count, keep);
}

// The count comes from jpatcher_box_countexport while the writing pass tests kExportMark. The two
// must agree, as append_entries writes no more than count entries.
t_errcode jpatcher_appendexportedboxes(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_GENERIC;
    t_atom_long count = 0;
    for (t_jbox *b : jpatcher_boxes(x))
        jpatcher_box_countexport(b, &count);
    return append_boxes(x, d, count, [](t_jbox *b) { return (b->b_mark & kExportMark) != 0; });
}

// Cords carry no mark bit as boxes do; their selection is asked for through the "selected"
// attribute.
t_errcode jpatcher_appendlines(t_jpatcher *x, t_dictionary *d, t_atom_long selected) {
    if (!x || !d) return VEK_ERR_GENERIC;
    std::vector<t_object *> lines;
    for (t_object *l : jpatcher_listitems<t_object>(x->p_lines))
        if (!selected || object_attr_getlong(l, JSYM("selected"))) lines.push_back(l);
    return jpatcher_appendlinelist(d, lines);
}

t_errcode jpatcher_appendlinelist(t_dictionary *d, const std::vector<t_object *> &lines) {
    return append_entries(d, "lines", "patchline", static_cast<t_atom_long>(lines.size()),
                          [&lines](auto write) {
                              for (t_object *l : lines)
                                  write(l);
                          });
}

// The order of the steps matters. The reset comes first, the version and font name before the font
// size that depends on them, the open rectangle before it is applied to the default one, and the
// file and settings before any box is built.
t_errcode jpatcher_readdictionary(t_jpatcher *x, t_dictionary *p) {
    if (!x || !p) return VEK_ERR_NONE;
    jpatcher_reset(x);
    read_arguments(x, p);
    // Cleared first so that a file without a version entry counts as version 0 and gets its font
    // size converted.
    x->p_fileversion = 0;
    dictionary_getlong(p, JSYM("fileversion"), &x->p_fileversion);
    t_symbol *ns = nullptr;
    // Needed early: make_box looks up classes in this namespace, and jpatcher_getsavetype derives
    // the suffix to strip from it. A missing or empty entry means "box".
    x->p_classnamespace =
        dictionary_getsym(p, JSYM("classnamespace"), &ns) == VEK_ERR_NONE && ns && ns != JSYM("")
            ? ns
            : JSYM("box");
    for (const char *key :
         {"rect", "defrect", "openrect", "bgcolor", "default_fontname", "default_fontface"})
        setattr_ifpresent(p, x, key);
    read_fontsize(x, p);
    for (const char *key :
         {"bglocked", "boxanimatetime", "openinpresentation", "globalpatchername", "toolbarid",
          "gridonopen", "gridsnaponopen", "statusbarvisible", "toolbarvisible", "enablehscroll",
          "enablevscroll", "defaultfocusbox", "imprint", "devicewidth", "showrootpatcherontab",
          "showontab", "description", "digest", "tags"})
        setattr_ifpresent(p, x, key);
    read_gridsize(x, p);
    t_symbol *name = nullptr;
    if (dictionary_getsym(p, JSYM("name"), &name) == VEK_ERR_NONE && name) x->p_name = name;
    setattr_ifpresent(p, x, "title");
    apply_openrect(x);
    // An open view does not follow p_defrect by itself, so the first one is given it here. The
    // address of x is passed as an array of four doubles, which relies on x, y, width and height
    // lying next to each other in t_rect.
    if (linklist_getsize(x->p_views) > 0)
        object_attr_setdouble_array(static_cast<t_object *>(linklist_getindex(x->p_views, 0)),
                                    JSYM("rect"), 4, &x->p_defrect.x);
    read_file(x, p);
    jpatcher_restorefromdictionary(x, p);
    // Set last, so the file's own version is still there while the boxes are built. Afterwards the
    // patcher counts as version 1, whose font size needs no conversion.
    x->p_fileversion = 1;
    return VEK_ERR_NONE;
}

t_errcode jpatcher_restorefromdictionary(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_NONE;
    FolderwatcherHold hold; // the boxes' class lookups ask the system of new files once
    // A map already in place belongs to the caller, who may want to read the ids after this
    // returns. Only a map made here is freed and cleared here.
    bool ownmap = !x->p_idmap;
    if (ownmap) x->p_idmap = dictionary_new();
    t_dictionary *p = d;
    t_dictionary *inner = nullptr;
    // Accepts both the whole file form {"patcher": P} and P itself.
    if (dictionary_getdictionary(d, JSYM("patcher"), &inner) == VEK_ERR_NONE && inner) p = inner;
    BindingScope current(JSYM("#PD"), reinterpret_cast<t_object *>(p));
    // Boxes must exist before the cords that join them, so the lines are restored last.
    restore_parameters(x, p);
    restore_boxes(x, p);
    restore_lines(x, p);
    if (ownmap && x->p_idmap) object_free(x->p_idmap);
    if (ownmap) x->p_idmap = nullptr;
    return VEK_ERR_NONE;
}

// Notes which id a box received in place of the one its dictionary gave, for example "obj-3" to
// "obj-12". Outside a restore there is no map and nothing is recorded.
void jpatcher_idmap_record(t_jpatcher *x, t_symbol *given, t_symbol *made) {
    if (x && x->p_idmap && given) dictionary_appendsym(x->p_idmap, given, made);
}

namespace {

// The objects of the patcher and its subpatchers whose plug-in files the cache lists, one per
// class.
std::vector<t_object *> external_objects(t_jpatcher *x) {
    t_linklist *found = linklist_new();
    if (!found) return {};
    // A stack replaces recursion: each patcher taken off puts its own subpatchers on, so nesting
    // of any depth is covered.
    std::vector<t_jpatcher *> todo{x};
    while (!todo.empty()) {
        t_jpatcher *p = todo.back();
        todo.pop_back();
        for (t_jpatcher *sub : jpatcher_subpatchers(p))
            todo.push_back(sub);
        // The object inside the box is what counts; a box without one stands for itself.
        for (t_jbox *b : jpatcher_boxes(p))
            jpatcher_collectexternals(found, b->b_firstin ? b->b_firstin : &b->b_ob);
    }
    std::vector<t_object *> objects = jpatcher_listitems<t_object>(found);
    // Chucking drops the list but not its items, which still belong to their patchers.
    linklist_chuck(found);
    return objects;
}

} // namespace

// Each entry names a plug-in file by the class's file name, or by the class name if it has none:
// "foo" becomes "foo.vke". When nothing is found an empty array is still written.
t_errcode jpatcher_appenddependencycache(t_jpatcher *x, t_dictionary *d) {
    if (!x || !d) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms;
    for (t_object *o : external_objects(x)) {
        t_class *c = object_class(o);
        t_symbol *name = c->c_filename ? c->c_filename : c->c_sym;
        t_dictionary *e = dictionary_new();
        if (!e) continue;
        dictionary_appendsym(e, JSYM("name"), S((std::string(name->s_name) + ".vke").c_str()));
        dictionary_appendsym(e, JSYM("type"), JSYM("iLaF"));
        t_atom a;
        atom_setobj(&a, reinterpret_cast<t_object *>(e));
        atoms.push_back(a);
    }
    t_atomarray *array = atomarray_new(static_cast<t_atom_long>(atoms.size()),
                                       atoms.empty() ? nullptr : atoms.data());
    if (!array) return VEK_ERR_OUT_OF_MEM;
    atomarray_flags(array, 1);
    return dictionary_appendatomarray(d, JSYM("dependency_cache"), array);
}

// The type is the namespace's fifth character as it stands, followed by the first three in
// capitals: "abcdef" gives "eABC". Names shorter than five characters have no fifth one to read
// and save as JSON, like "box" itself.
t_symbol *jpatcher_getsavetype(t_jpatcher *x) {
    t_symbol *ns = x && x->p_classnamespace ? x->p_classnamespace : JSYM("box");
    if (ns == JSYM("box") || std::strlen(ns->s_name) < 5) return JSYM("JSON");
    char type[5] = {ns->s_name[4], 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        type[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(ns->s_name[i])));
    return S(type);
}

namespace {

// The key of a watched file: folder and name, bounded like the watchers the patchers share.
void watcher_key(char (&key)[768], t_atom_long path, const char *name) {
    // A longer name is cut at the bound, as the shared watchers' keys are.
    if (std::snprintf(key, sizeof key, "%ld-%s", static_cast<long>(static_cast<t_pathid>(path)),
                      name) < 0)
        key[0] = 0;
}

t_filewatcher *patcher_watcher(t_jpatcher *x) {
    return filewatcherclient_watcher(x->p_filewatcher);
}

// Watches the patcher's file through a client of the file's shared watcher: a client of another
// file is dropped, one is made for a file in a real folder, and the shared watcher runs.
void watch_file(t_jpatcher *x, const char *name, t_atom_long path) {
    // The folder and name are compared as one key; folder -5 and name "a" give "-5-a". When the
    // key is unchanged the present client is kept, so naming the patcher again does not make a new
    // one.
    if (t_filewatcher *w = patcher_watcher(x)) {
        char had[768], now[768];
        watcher_key(had, w->w_path, w->w_filename);
        watcher_key(now, path, name);
        if (std::strcmp(had, now) != 0) {
            object_free(x->p_filewatcher);
            x->p_filewatcher = nullptr;
        }
    }
    if (!x->p_filewatcher && path < 0)
        x->p_filewatcher = filewatcherclient_new(O(x), static_cast<t_pathid>(path), name);
    filewatcherclient_start(x->p_filewatcher);
}

// After the patcher's own save, the other patchers of the file reload and it does not.
void notify_others(t_jpatcher *x) {
    filewatcherclient_notifyothers(x->p_filewatcher);
}

} // namespace

void jpatcher_setfilename(t_jpatcher *x, const char *name, t_atom_long path) {
    if (!x || !name) return;
    std::string stripped = strip_type(x, name);
    x->p_path = path;
    // An untitled patcher takes the name only as a starting point: its "name" and "filename"
    // attributes are not set, and the full name is kept in p_originname. The folder is stored
    // either way.
    if (x->p_untitled) {
        x->p_name = S(strip_untitled(stripped).c_str());
        char full[kFileNameMax + 1];
        std::snprintf(full, sizeof full, "%s", name);
        x->p_originname = S(full);
    } else {
        object_attr_setsym(O(x), JSYM("name"), S(stripped.c_str()));
        char full[kFileNameMax + 1];
        std::snprintf(full, sizeof full, "%s", name);
        object_attr_setsym(O(x), JSYM("filename"), S(full));
        x->p_name = S(stripped.c_str());
    }
    watch_file(x, name, path);
    // The notifications go out after every field is set, so a listener that reads the patcher sees
    // the new name and folder together.
    jpatcher_patchernotify(x, JSYM("filepath"));
    jpatcher_patchernotify(x, JSYM("title"));
}

// The comparison stops at kFileNameMax because the stored name was cut to that length; a longer
// name would otherwise never match and the patcher would be named again.
void *jpatcher_filename_method(t_jpatcher *x, char *name, t_ptr_int path) {
    // A patcher read from its file was named by the file's entries already: the load's naming
    // after the build changes nothing then.
    if (x && name && !x->p_untitled && x->p_path == path && x->p_filename &&
        std::strncmp(x->p_filename->s_name, name, kFileNameMax) == 0 && x->p_name)
        return nullptr;
    jpatcher_setfilename(x, name, static_cast<t_atom_long>(path));
    return nullptr;
}

t_errcode jpatcher_saveto(t_jpatcher *x, const char *name, t_atom_long path) {
    if (!x || !name) return VEK_ERR_INVALID_PTR;
    // True only when the target is the file the patcher already has: same name, same folder, and
    // neither one empty.
    bool same = x->p_filename && x->p_filename->s_name[0] &&
                std::strcmp(x->p_filename->s_name, name) == 0 && path != 0 && path == x->p_path;
    // The patcher's own write is not a change of its file: its watcher stops until the new
    // file has replaced the old one, then starts again from the new file's date.
    t_filewatcher *w = same ? patcher_watcher(x) : nullptr;
    bool stopped = w && w->w_started;
    if (stopped) filewatcher_stop(w);
    t_handle *text = patcher_text(x);
    t_errcode err = write_replacing(name, path, text);
    if (text) sysmem_freehandle(text);
    // The watcher is restarted before the error is looked at, so a failed write does not leave the
    // file unwatched. One that was not running before stays stopped.
    if (stopped) filewatcher_start(w);
    if (err != 0) {
        error("jpatcher_saveto: error %d writing %s", static_cast<int>(err), name);
        return err;
    }
    if (x->p_savingdefault) return VEK_ERR_NONE;
    // Cleared before jpatcher_setfilename, which would otherwise treat the patcher as untitled and
    // not set its "filename" attribute.
    x->p_untitled = 0;
    // A nested patcher written to some other file is only a copy: it keeps its own name and its
    // unsaved state. A top patcher takes on the file it was saved to.
    if (!jpatcher_parentpatcher(x) || same) {
        jpatcher_setfilename(x, name, path);
        jpatcher_set_dirty(x, 0);
    }
    // Deferred to the low-priority queue, so the other patchers reload after this save has
    // finished.
    if (same && x->p_filewatcher) defer_low(x, as_method(notify_others), nullptr, 0, nullptr);
    if (!jpatcher_parentpatcher(x))
        openedfile_hooks().recent_add(name, narrow_wrapped<short>(path),
                                      VEK_FOURCC('J', 'S', 'O', 'N'), 0);
    x->p_originname = JSYM("");
    return VEK_ERR_NONE;
}

// Box ids and making boxes.

t_symbol *jpatcher_newboxid(t_jpatcher *x) {
    if (!x) return JSYM("");
    for (;;) {
        char id[32];
        // The number moves on with every try, so two calls in a row give different ids even before
        // the first is recorded. If "obj-7" is taken, the next try is "obj-8".
        std::snprintf(id, sizeof id, "obj-%ld", static_cast<long>(x->p_nextboxnumber++));
        t_symbol *s = S(id);
        if (!jpatcher_boxbyid(x, s)) return s;
    }
}

t_jbox *jpatcher_boxbyid(t_jpatcher *x, t_symbol *id) {
    if (!x || !x->p_boxids || !id) return nullptr;
    return static_cast<const t_boxids *>(x->p_boxids)->find(id);
}

namespace {

// Puts back the values that held argument placeholders before the constructor replaced them.
void restore_replacedargs(t_dictionary *b) {
    t_dictionary *replaced = nullptr;
    if (dictionary_getdictionary(b, JSYM("replaced_args"), &replaced) != VEK_ERR_NONE || !replaced)
        return;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(replaced, &n, &keys) == VEK_ERR_NONE) {
        for (t_atom_long i = 0; i < n; ++i) {
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            if (dictionary_getatoms(replaced, keys[i], &ac, &av) != VEK_ERR_NONE) continue;
            // The values are copied out first, so they no longer depend on dictionary storage
            // while b is being changed.
            std::vector<t_atom> copy(av, av + ac);
            dictionary_deleteentry(b, keys[i]);
            dictionary_appendatoms(b, keys[i], ac, copy.data());
        }
        dictionary_freekeys(replaced, n, keys);
    }
    // Comes last: this entry owns the dictionary whose keys and values were read above, and its
    // keys have to be given back before it goes.
    dictionary_deleteentry(b, JSYM("replaced_args"));
}

// Classes come with two constructor forms. Those flagged for a dictionary receive one argument, b,
// with the patcher inside it under "#P"; the others receive the patcher and b as two arguments.
// Null when the namespace has no such class or the constructor made nothing.
t_object *make_box(t_jpatcher *x, t_dictionary *b, t_symbol *classname) {
    t_class *c = class_findbyname_casefree(x->p_classnamespace, classname);
    if (!c) return nullptr;
    t_atom args[2];
    if (c->c_flags & CLASS_FLAG_NEWDICTIONARY) {
        // Room for "#P" and the class's defaults, which the constructor adds.
        auto *defaults = static_cast<t_dictionary *>(class_extra_lookup(c, JSYM("prototype")));
        {
            SysmemCarveResume ofdictionary; // freed with it (with its file, when loaded)
            dictionary_reserve(b, 1 + dictionary_getentrycount(defaults));
            // The patcher is only lent to the dictionary. Without the flag, freeing b while the
            // entry is there would free the patcher as well.
            dictionary_appendobject_flags(b, JSYM("#P"), O(x), kNotOwned);
        }
        atom_setobj(args, reinterpret_cast<t_object *>(b));
        auto *made =
            static_cast<t_object *>(object_new_typed(x->p_classnamespace, c->c_sym, 1, args));
        // Removes the entry without freeing the patcher behind it. It is needed only during
        // construction and must not stay in the box's dictionary.
        dictionary_chuckentry(b, JSYM("#P"));
        restore_replacedargs(b);
        return made;
    }
    atom_setobj(args, O(x));
    atom_setobj(args + 1, reinterpret_cast<t_object *>(b));
    return static_cast<t_object *>(object_new_typed(x->p_classnamespace, c->c_sym, 2, args));
}

t_object *newobject_fromdictionary(t_jpatcher *x, t_dictionary *e, t_errcode *err) {
    t_dictionary *b = nullptr;
    t_symbol *classname = nullptr;
    {
        SysmemCarveResume ofdictionary; // the locks made on the first reads
        // Takes both the wrapped form {"box": B} and B alone; the class name is then read from
        // whichever dictionary was found.
        if (dictionary_getdictionary(e, JSYM("box"), &b) != VEK_ERR_NONE || !b) b = e;
        *err = dictionary_getsym(b, JSYM("vekclass"), &classname);
    }
    if (*err != VEK_ERR_NONE || !classname) {
        if (*err == VEK_ERR_NONE) *err = VEK_ERR_GENERIC;
        return nullptr;
    }
    t_object *box = make_box(x, b, classname);
    if (box && !object_attr_get(box, JSYM("patching_rect"))) {
        // A class of the namespace that makes no box: the patcher would keep it as one.
        object_free(box);
        box = nullptr;
    }
    // An unknown class or a failed constructor does not lose the box: a placeholder is made from
    // the same dictionary and class name.
    if (!box) box = jpatcher_placeholderfor(x, b, classname);
    if (!box) {
        *err = VEK_ERR_GENERIC;
        return nullptr;
    }
    *err = VEK_ERR_NONE;
    jpatcher_applyoffset(x, box);
    return box;
}

} // namespace

// Shifts a new box by the patcher's offset: with an offset of 15 15, a box at 40 100 lands at 55
// 115. The presentation rectangle moves only when it has both a width and a height, as one without
// a size is not in use.
void jpatcher_applyoffset(t_jpatcher *x, t_object *box) {
    const t_pt &o = x->p_placementoffset;
    if (o.x == 0 && o.y == 0) return;
    auto *b = reinterpret_cast<t_jbox *>(box);
    jbox_storerect(b, JSYM("patching_rect"), b->b_patching_rect.x + o.x, b->b_patching_rect.y + o.y,
                   b->b_patching_rect.width, b->b_patching_rect.height);
    const t_rect &r = b->b_presentation_rect;
    if (r.width != 0 && r.height != 0)
        jbox_storerect(b, JSYM("presentation_rect"), r.x + o.x, r.y + o.y, r.width, r.height);
}

// Makes a box from either a dictionary or a message. In the message form the first atom names a
// method of the patcher and the rest are its arguments; a first atom that is not a symbol gives an
// empty selector. "#P" is bound to the patcher while the box is being made.
t_errcode jpatcher_newobject(t_jpatcher *x, t_symbol *, t_atom_long argc, t_atom *argv,
                             t_atom *rv) {
    if (!x) return VEK_ERR_INVALID_PTR;
    BindingScope current(JSYM("#P"), O(x));
    t_object *box = nullptr;
    t_errcode err = VEK_ERR_GENERIC;
    if (argc > 0 && argv && atomisdictionary(argv)) {
        box = newobject_fromdictionary(x, reinterpret_cast<t_dictionary *>(argv->a_value.w_obj),
                                       &err);
    } else if (argc > 0 && argv) {
        t_symbol *sel = argv->a_type == ATOM_SYM ? argv->a_value.w_sym : JSYM("");
        if (zgetfn(O(x), sel))
            box = static_cast<t_object *>(typedmess_checked(O(x), sel, argc - 1, argv + 1));
        err = box ? VEK_ERR_NONE : VEK_ERR_GENERIC;
    }
    // Written on failure too, so the caller finds a null object there and not an old value.
    if (rv) atom_setobj(rv, box);
    if (box) {
        x->p_lastbox = reinterpret_cast<t_jbox *>(box);
        jpatcher_addnewobject(reinterpret_cast<t_jbox *>(box), x);
        // Done after the box has joined the patcher.
        if (x->p_hidenewobjects) object_attr_setchar(box, JSYM("hidden"), 1);
    }
    return err;
}
