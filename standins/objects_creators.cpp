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

// Operators, numbers and lists.
void *operator_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "+", argc, argv);
}
void *int_new(t_atom_long) {
    return pending("int");
}
void *float_new(double) {
    return pending("float");
}
void *abs_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "abs", argc, argv);
}
void *accum_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "accum", argc, argv);
}
void *change_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "change", argc, argv);
}
void *random_new(t_atom_long, t_atom_long) {
    return pending("random");
}
void *pack_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "pack", argc, argv);
}
void *unpack_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "unpack", argc, argv);
}
void *trigger_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "trigger", argc, argv);
}
void *bag_new(t_symbol *) {
    return pending("bag");
}

// The expression and condition objects.
void *exprobj_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "expr", argc, argv);
}
void *if_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "if", argc, argv);
}
