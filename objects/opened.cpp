// opened: objects that report the files the program opens (path, file name and type code), each
// through its queue element, and may load a handler patcher for them.
#include "objects/opened.h"

#include <cstdio>
#include <cstring>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_inout.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

// Keeps a global list of live objects and hands each opened file to those whose type filter fits.
// opened_new links an object in and opened_free takes it out; opened_notifyall walks the list and
// calls report on each match. report stores the file's symbols, loads the handler patcher if one
// is named, and sets the queue element. That element runs opened_bang, which sends whatever the
// object holds at that moment, so a plain bang repeats the last report.
constexpr t_fourcc kAnyType = VEK_FOURCC('-', '-', '-', '-');

struct t_opened {
    t_object o_ob;
    // Runs opened_bang on this object. Each report overwrites the symbols, so two reports before
    // it runs leave only the second file to send.
    t_qelem *o_qelem;
    t_symbol *o_pathname;
    t_symbol *o_filename;
    t_symbol *o_typecode;
    t_outlet *o_outpath;
    t_outlet *o_outname;
    t_outlet *o_outtype;
    t_fourcc o_filter;
    // The empty symbol, never null, means no handler.
    t_symbol *o_handler;
    t_opened *o_next;
};

t_oldclass g_opened = nullptr;
t_opened *g_head = nullptr; // newest first; main thread only

// Right to left: the type code, the file name, the path name, each as "symbol" with its value.
void *opened_bang(t_opened *x) {
    t_atom a;
    atom_setsym(&a, x->o_typecode);
    outlet_anything(x->o_outtype, gensym("symbol"), 1, &a);
    atom_setsym(&a, x->o_filename);
    outlet_anything(x->o_outname, gensym("symbol"), 1, &a);
    atom_setsym(&a, x->o_pathname);
    outlet_anything(x->o_outpath, gensym("symbol"), 1, &a);
    return nullptr;
}

void *opened_assist(t_opened *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    static const char *const outlets[] = {" Pathname", " Filename", " Four-character Type Code"};
    // Message 1 asks about the inlet, other values about an outlet; an index outside 0 to 2 gets
    // the first outlet's text.
    oldclass_assist(dst, msg == 1 ? " bang Reports Opened Filename and Type"
                                  : outlets[arg >= 0 && arg < 3 ? arg : 0]);
    return nullptr;
}

void opened_free(t_opened *x) {
    // Walking by the address of each link lets the head be unlinked like any other entry. After
    // this opened_notifyall can no longer reach the object.
    for (t_opened **at = &g_head; *at; at = &(*at)->o_next)
        if (*at == x) {
            *at = x->o_next;
            break;
        }
    if (x->o_qelem) qelem_free(x->o_qelem);
}

void opened_methods() {
    addbang(as_method(opened_bang));
    addmess(as_method(opened_assist), "assist", ATOM_CCALL, 0);
}

t_symbol *type_symbol(t_fourcc type) {
    // Takes the bytes from high to low: 0x54455854 becomes "TEXT". A zero byte ends the symbol
    // early.
    const char text[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                          static_cast<char>(type >> 8), static_cast<char>(type), 0};
    return gensym(text);
}

// The first four characters, zero bytes after a shorter name; none or empty means any type.
t_fourcc filter_of(t_symbol *s) {
    if (!s || !*s->s_name) return kAnyType;
    unsigned char c[4] = {};
    // "TEXTFILE" gives the code TEXT, and "ab" gives 'a', 'b', 0, 0. The unsigned cast keeps bytes
    // above 127 from turning negative where char is signed.
    for (size_t i = 0; i < sizeof c && s->s_name[i]; ++i)
        c[i] = static_cast<unsigned char>(s->s_name[i]);
    return VEK_FOURCC(c[0], c[1], c[2], c[3]);
}

void load_handler(t_opened *x) {
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->o_handler->s_name);
    t_pathid path = 0;
    t_fourcc found = 0;
    t_fourcc types[] = {VEK_FOURCC('v', 'e', 'k', 'b'), VEK_FOURCC('T', 'E', 'X', 'T')};
    // Nonzero means the handler was not found. Only the load is given up: report still sets the
    // queue element, so the file's symbols go out.
    if (locatefile_extended(name, &path, &found, types, 2)) {
        object_error(&x->o_ob, "can't open %s", x->o_handler->s_name);
        return;
    }
    t_atom args[10];
    crosshatch(args);
    short err = 0;
    if (t_object *loaded = fileload_extended(name, narrow_clamped<short>(path), 0, 10, args, &err))
        object_method(loaded, gensym("front"));
}

void report(t_opened *x, const char *name, short path, t_fourcc type) {
    x->o_filename = gensym(name);
    char full[MAX_PATH_CHARS] = {};
    // A path that cannot be converted is reported as the empty symbol, while the file name and
    // type are still sent.
    x->o_pathname = path_topathname(path, name, full) == 0 ? gensym(full) : gensym("");
    x->o_typecode = type_symbol(type);
    if (*x->o_handler->s_name) load_handler(x);
    qelem_set(x->o_qelem);
}

} // namespace

void *opened_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    const OldClassDef def{"opened",
                          as_method(opened_new),
                          ATOM_LISTARGS,
                          0,
                          as_method(opened_free),
                          narrow_clamped<short>(sizeof(t_opened)),
                          opened_methods};
    auto *x = reinterpret_cast<t_opened *>(oldclass_new(&g_opened, def));
    if (!x) return nullptr;
    // A bang before the first report then sends empty symbols rather than null pointers.
    x->o_pathname = x->o_filename = x->o_typecode = gensym("");
    // With arguments "TEXT viewer" the filter is TEXT and the handler is viewer. A missing or
    // non-symbol first argument accepts every type.
    x->o_filter =
        filter_of(argc > 0 && argv[0].a_type == ATOM_SYM ? argv[0].a_value.w_sym : nullptr);
    x->o_handler = argc > 1 && argv[1].a_type == ATOM_SYM ? argv[1].a_value.w_sym : gensym("");
    // Outlets are made from right to left, so the path outlet, made last, is the one opened_assist
    // describes at index 0.
    x->o_outtype = outlet_new(x, nullptr);
    x->o_outname = outlet_new(x, nullptr);
    x->o_outpath = outlet_new(x, nullptr);
    x->o_qelem = qelem_new(x, as_method(opened_bang));
    x->o_next = g_head;
    g_head = x;
    return x;
}

t_atom_long opened_notifyall(const char *name, short path, t_atom_long type) {
    t_atom_long reported = 0;
    const auto code = static_cast<t_fourcc>(type);
    // An object created while a handler loads is linked at the head, behind this walk, so it does
    // not receive the current file.
    for (t_opened *x = g_head; x; x = x->o_next) {
        // A file whose own type is "----" reaches only the objects that accept any type.
        if (x->o_filter != code && x->o_filter != kAnyType) continue;
        report(x, name ? name : "", path, code);
        reported = 1;
    }
    return reported;
}
