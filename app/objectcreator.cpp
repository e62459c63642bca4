// object-creator: the object that makes the objects of boxes ("anything" for classes not
// loaded yet, "vpatcher" for old patchers), and the slot of the newest one.
#include <mutex>

#include "app/app_init.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/loader/nametab_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

void objectcreator_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("objectcreator", nullptr, nullptr, (t_atom_long)VEK_TINY_HEADER_SIZE,
                               nullptr, 0);
        if (!c) return;
        c->c_tiny = 1;
        class_addmethod(c, as_method(newex_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(patcher_vpatcher), "vpatcher", ATOM_LONG, ATOM_LONG, ATOM_LONG,
                        ATOM_LONG, ATOM_LONG_OPT, 0);
        auto *creator = static_cast<t_object *>(object_alloc(c));
        objectcreator_set(creator);
        gensym("#N")->s_thing = creator;
        gensym("g_vek_newest")->s_thing = reinterpret_cast<t_object *>(objectcreator_newestslot());
    });
}
