// patch cord stand-in: a cord of no patcher that only knows where it ends, and the box class
// "newobj" (a do-nothing one) registered in "box" on request beside the "comment" there.
#include "standins/patcher_line.h"

#include <mutex>

#include "patcher/jpatchline_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_jbox_standin {
    t_object ob;
};

// A registered box class of the name, made when "box" has none.
t_class *box_class(const char *name) {
    t_symbol *box = gensym("box");
    if (t_class *c = class_findbyname(box, gensym(name))) return c;
    t_class *c = class_new(name, nullptr, nullptr, static_cast<t_atom_long>(sizeof(t_jbox_standin)),
                           nullptr, 0);
    if (c) {
        c->c_flags |= CLASS_FLAG_BOX;
        class_register(box, c);
    }
    return class_findbyname(box, gensym(name));
}

} // namespace

t_object *jpatchline_standin_new(double x, double y) {
    return jpatchline_newloose(x, y);
}

BoxClassesRecord jbox_standin_registerclasses() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    return {box_class("newobj"), class_findbyname(gensym("box"), gensym("comment"))};
}
