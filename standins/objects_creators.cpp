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

// Flow control, routing, keys, the menu bar and patcher access.
void *gate_new(t_atom_long, t_atom_long) {
    return pending("gate");
}
void *switch_new(t_atom_long, t_atom_long) {
    return pending("switch");
}
void *swap_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "swap", argc, argv);
}
void *bangbang_new(t_atom_long) {
    return pending("bangbang");
}
void *grab_new(t_atom_long, t_symbol *) {
    return pending("grab");
}
void *stripnote_new() {
    return pending("stripnote");
}
void *select_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "select", argc, argv);
}
void *route_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "route", argc, argv);
}
void *messfilt_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "messfilt", argc, argv);
}
void *key_new() {
    return pending("key");
}
void *keyup_new() {
    return pending("keyup");
}
void *thispatcher_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "thispatcher", argc, argv);
}

// The expression and condition objects.
void *exprobj_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "expr", argc, argv);
}
void *if_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return pending(s ? s->s_name : "if", argc, argv);
}
