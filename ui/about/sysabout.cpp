// the About window: a locked patcher of the version text over the About picture, built in code
// and kept while it is open.
#include "ui/about/sysabout.h"

#include <cstdio>

#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jmouse.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_sysipc.h"
#include "vek_sysmem.h"

namespace {

struct t_sysabout {
    t_object ob;
    t_object *patcher;
};

constexpr double kWidth = 545;
constexpr double kHeight = 499;
constexpr const char *kBuild = "1741622";

t_class *g_class = nullptr;
t_sysabout *g_about = nullptr;

void *about_new() {
    auto *x = static_cast<t_sysabout *>(object_alloc(g_class));
    if (x) x->patcher = nullptr;
    return x;
}

void about_free(t_sysabout *x) {
    t_object *p = x->patcher;
    x->patcher = nullptr;
    if (p) {
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (g_about == x) g_about = nullptr;
}

void *about_notify(t_sysabout *x, t_symbol *, t_symbol *msg, t_object *sender, void *) {
    if (msg == gensym("free") && sender == x->patcher) x->patcher = nullptr;
    return nullptr;
}

void *about_updatecommand(t_sysabout *x, t_symbol *name, t_atom_long *state) {
    return object_updatecommand(&x->ob, name, state);
}

void initclass() {
    if (g_class) return;
    t_class *c = class_new("sysabout", as_method(about_new), as_method(about_free),
                           sizeof(t_sysabout), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(about_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(about_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}

const char *tr(const char *text) {
    t_symbol *s = translation_hooks().gensym_tr(text);
    return s ? s->s_name : text;
}

void window_message(t_object *patcher, const char *text) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) == 0)
        object_method_typed(patcher, gensym("window"), ac, av, nullptr);
    if (av) sysmem_freeptr(av);
}

t_object *make_patcher() {
    t_rect screen{0, 0, 0, 0};
    jmonitor_getdisplayrect(0, 0, &screen);
    double left = screen.x + screen.width / 2 - 272;
    double top = screen.y + screen.height / 2 - 249;
    char text[256];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", left,
                  top, kWidth, kHeight);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_dictionary *d = dictionary_new();
    if (d && atom_setparse(&ac, &av, text) == 0)
        attr_args_dictionary(d, narrow_clamped<short>(ac), av);
    if (av) sysmem_freeptr(av);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *p = d ? static_cast<t_object *>(
                      object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &holder))
                : nullptr;
    if (d) object_free(d);
    return p;
}

void build(t_sysabout *x) {
    t_object *p = make_patcher();
    if (!p) return;
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("noedit"), 1);
    object_attr_setsym(p, gensym("title"), translation_hooks().gensym_tr("About Vek 6"));
    for (const char *m : {"flags nozoom", "flags nominimize", "flags nogrow", "nomenu", "exec"})
        window_message(p, m);
    if (object_attach_byptr(x, p) != 0) {
        object_register(gensym("nobox"), symbol_unique(), p);
        object_attach_byptr(x, p);
    }
    x->patcher = p;
    std::string version = sysabout_versiontext();
    // Without the picture box the light text would stand on the window's white: it goes dark,
    // and no broken box takes the picture's place.
    const bool picture = class_findbyname(gensym("box"), gensym("fpic")) != nullptr;
    newobject_sprintf(p,
                      "@vekclass comment @patching_position 5 5 @fixwidth 1 @text \"%s\" "
                      "@fontname Arial @fontsize 11.6 @textcolor %s "
                      "@bgcolor 1. 1. 1. 0.",
                      version.c_str(), picture ? ".9 .9 .9 1." : "0. 0. 0. 1.");
    if (picture)
        newobject_sprintf(p, "@vekclass fpic @patching_rect 0. 0. 545 499 @pic vek6about.png "
                             "@autofit 1");
}

} // namespace

std::string sysabout_versiontext() {
    t_atom_long word = program_hooks().app_getversionword();
    if (!word) return {};
    char text[128];
    std::snprintf(text, sizeof text, "%s %d.%d.%d (%s)", tr("Version"),
                  static_cast<int>((word >> 8) & 0xF), static_cast<int>((word >> 4) & 0xF),
                  static_cast<int>(word & 0xF), kBuild);
    return text;
}

t_object *sysabout_patcher() {
    return g_about ? g_about->patcher : nullptr;
}

void sysabout_free() {
    if (g_about) object_free(g_about);
}

void sysabout_show() {
    initclass();
    if (!g_class) return;
    if (!g_about) g_about = static_cast<t_sysabout *>(about_new());
    if (!g_about) return;
    if (!g_about->patcher) build(g_about);
    t_object *p = g_about->patcher;
    if (!p) return;
    object_method(p, gensym("vis"));
    auto *view = static_cast<t_object *>(object_attr_getobj(p, gensym("firstview")));
    if (view) object_attr_setobj(view, gensym("owner"), &g_about->ob);
}
