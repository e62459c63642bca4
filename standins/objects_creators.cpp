// objects stand-ins: the creators of built-in names whose objects are not built yet hand the
// name and arguments to the class loader, as an unknown name would.
#include "objects/creators.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_symbol.h"

namespace {

void *pending(const char *name, t_ptr_int argc = 0, t_atom *argv = nullptr) {
    return newex_anything(gensym(name), argc, argv);
}

} // namespace

// Load, close and free notifiers; the console printer and error listener; buses and values.
void *loadbang_new() {
    return pending("loadbang");
}
void *closebang_new() {
    return pending("closebang");
}
void *freebang_new() {
    return pending("freebang");
}
void *print_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "print", argc, argv);
}
void *error_new(t_atom_long) {
    return pending("error");
}
void *send_new(t_symbol *) {
    return pending("send");
}
void *receive_new(t_symbol *) {
    return pending("receive");
}
void *value_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "value", argc, argv);
}
void *pvar_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "pvar", argc, argv);
}
void *comlet_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "comlet", argc, argv);
}
void *vtable_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "vtable", argc, argv);
}
