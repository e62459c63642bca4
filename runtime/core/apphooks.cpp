// apphooks: the table of the application's services that lower layers call, with the answers
// they get until the application fills it.
#include "runtime/core/apphooks.h"

#include "vek_symbol.h"

namespace {

void no_registerclassattr(t_class *) {}

t_object *no_defaults() {
    return nullptr;
}

t_errcode no_defaultatoms(t_object *, t_symbol *, t_atom_long *argc, t_atom **argv) {
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    return VEK_ERR_GENERIC;
}

t_atom_long never_default(t_object *, t_symbol *) {
    return 0; // a value not known to be the default is saved
}

void no_replace(t_object *, t_defaults_change *) {}

t_symbol *no_fontname(short) {
    return nullptr;
}

short no_fontnumber(t_symbol *) {
    return 0;
}

t_symbol *same_font(t_symbol *name, long *mapped) {
    if (mapped) *mapped = 0;
    return name;
}

void no_history(t_symbol *, t_symbol *, t_symbol *, t_symbol *) {}

void no_entries(t_symbol *, const char *, t_atom_long *count, t_symbol ***texts,
                t_symbol ***kinds) {
    if (count) *count = 0;
    if (texts) *texts = nullptr;
    if (kinds) *kinds = nullptr;
}

t_symbol *arial() {
    return gensym("Arial");
}

double twelve() {
    return 12.0;
}

t_atom_long no_version() {
    return 0;
}

t_atom_long no_key() {
    return 0;
}

// The answer of a service that no layer above has offered yet: nothing done, zero or null.
template <typename R, typename... A> R nothing(A...) {
    return R();
}

const char *no_programfile() {
    return "";
}

short no_preferencesfolder(const char *, short, t_pathid *path) {
    if (path) *path = 0;
    return -1;
}

t_symbol *untranslated(const char *text) {
    return gensym(text ? text : "");
}

t_errcode no_remote(void *, t_symbol *, t_atom_long, t_atom *, t_atom *, t_atom_long, t_atom_long) {
    return VEK_ERR_GENERIC;
}

void no_collective(char *name) {
    if (name) name[0] = 0;
}

t_atom_long fallback_setting(const char *, t_atom_long fallback) {
    return fallback;
}

t_errcode no_attrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

} // namespace

AppHooks &apphooks() {
    static AppHooks hooks{
        no_registerclassattr, no_defaults, no_defaultatoms, never_default, no_replace, no_fontname,
        no_fontnumber, same_font, no_history, no_entries, arial, twelve, no_version, no_key,
        // Services storage and graphics ask of the layers above
        no_programfile, no_preferencesfolder, untranslated, nothing, nothing, nothing, no_remote,
        nothing, nothing, no_collective, fallback_setting, no_attrvalue, nothing, nothing, nothing,
        nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
        nothing, nothing, nothing, nothing, nothing, nothing};
    return hooks;
}
