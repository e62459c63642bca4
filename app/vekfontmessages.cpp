// application object, the messages of the old font and colour tables: font numbers, the font
// maps, box colours, object-name lists and the mouse pointer of the old interface.
#include <cstdint>

#include "app/vekapp_internal.h"
#include "app/vekobject_internal.h"
#include "graphics/boxcolor.h"
#include "graphics/fontinfo.h"
#include "graphics/oblist.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_oldgraphics.h"
#include "vek_types.h"
#include "vek_symbol.h"

namespace {

void *vek_fontinfo(t_vek *, t_atom_long number, t_symbol *name) {
    fontinfo_store(number, name);
    return nullptr;
}

template <bool Generic> void *vek_fontmap(t_vek *, t_symbol *from, t_symbol *to) {
    fontmap_set(from, to, Generic);
    return nullptr;
}

template <bool Generic> void *vek_savefontmap(t_vek *, t_symbol *from, t_symbol *to) {
    fontmap_addsaved(from, to, Generic);
    return nullptr;
}

void *vek_boxcolor(t_vek *, t_atom_long index, t_atom_long red, t_atom_long green, t_atom_long blue,
                   t_atom_long save) {
    boxcolor_set(index, red, green, blue, save);
    return nullptr;
}

void *vek_getboxcolor(t_vek *, t_atom_long index, t_symbol *receiver) {
    boxcolor_send(index, receiver);
    return nullptr;
}

// The third atom is accepted and not used.
void *vek_oblist(t_vek *, t_symbol *category, t_symbol *name, t_symbol *) {
    oblist_add(category, name);
    return nullptr;
}

void *vek_findertest(t_vek *) {
    oblist_post();
    return nullptr;
}

// The point goes as the old interface packs it: x in the upper 16 bits, y in the lower.
void *vek_movecursor(t_vek *, t_atom_long x, t_atom_long y) {
    const auto upper = static_cast<std::uint32_t>(x & 0xffff) << 16;
    movecursor(static_cast<t_atom_long>(upper | static_cast<std::uint32_t>(y & 0xffff)));
    return nullptr;
}

} // namespace

void vek_addfontmessages(t_class *c) {
    class_addmethod(c, as_method(vek_fontinfo), "fontinfo", ATOM_LONG, ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_fontmap<false>), "fontmap", ATOM_SYM, ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_fontmap<true>), "genericfontmap", ATOM_SYM, ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_savefontmap<false>), "savefontmap", ATOM_SYM, ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_savefontmap<true>), "genericsavefontmap", ATOM_SYM, ATOM_SYM,
                    0);
    class_addmethod(c, as_method(vek_boxcolor), "boxcolor", ATOM_LONG, ATOM_LONG, ATOM_LONG,
                    ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_getboxcolor), "getboxcolor", ATOM_LONG, ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_oblist), "oblist", ATOM_SYM, ATOM_SYM, ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(vek_findertest), "findertest", 0);
    class_addmethod(c, as_method(vek_movecursor), "movecursor", ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vek_movecursor), "pupdate", ATOM_LONG, ATOM_LONG, 0);
}
