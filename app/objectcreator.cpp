// object-creator: the receiver bound to "#N" that makes the objects of boxes (the built-in
// objects' table of creators), and the slot of the newest object it made.
#include "app/app_init.h"
#include "objects/objects_init.h"
#include "runtime/host/object.h"
#include "runtime/host/oldstyle.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

void objectcreator_init() {
    static t_oldclass creatorclass = nullptr; // start-up runs on the main thread
    if (creatorclass) return;
    t_messlist name{gensym("#N"), nullptr, {}};
    setup_begin(&name, 0, nullptr, nullptr);
    builtin_creators_init();
    setup_end(&creatorclass, 0);
    auto *creator = static_cast<t_object *>(newobject(creatorclass));
    if (!creator) return;
    objectcreator_set(creator);
    gensym("#N")->s_thing = creator;
    gensym("g_vek_newest")->s_thing = reinterpret_cast<t_object *>(objectcreator_newestslot());
}
