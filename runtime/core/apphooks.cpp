// apphooks: the table of the application's services that lower layers call, with the answers
// they get until the application fills it.
#include "runtime/core/apphooks.h"

#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"

namespace {

// Lets lower layers call the application's services before the application has supplied them. The
// table holds function pointers, and the functions here are its first entries: they do nothing,
// report failure or hand back a harmless value. apphooks() builds the table on its first call and
// returns a reference to that one object, so an entry replaced through it is what later callers
// reach. Because callers go on with these answers, each has to make sense as a result of its
// service.
void no_registerclassattr(t_class *) {}

t_object *no_defaults() {
    return nullptr;
}

// Clears the outputs as well as failing, so a caller that walks or frees the list regardless finds
// a count of 0 and a null pointer.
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

// Hands the name back unchanged with *mapped at 0, so the caller goes on with the font it asked
// for.
t_symbol *same_font(t_symbol *name, long *mapped) {
    if (mapped) *mapped = 0;
    return name;
}

void no_history(t_symbol *, t_symbol *, t_symbol *, t_symbol *) {}

// The count and both arrays are cleared together, so a loop over the entries runs zero times and
// never touches the null arrays.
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
t_errcode not_saved(t_object *, const char *, t_pathid) {
    return VEK_ERR_GENERIC;
}

// R and A are deduced from the table field being filled, so this one name fits fields of many
// signatures. R() is zero, null or false, and is valid for void too. A service whose zero would
// read as success needs a function of its own, as not_saved is.
template <typename R, typename... A> R nothing(A...) {
    return R();
}

const char *no_programfile() {
    return "";
}

// Sets the path to 0 besides returning -1, so no stale folder is left in the caller's variable.
short no_preferencesfolder(const char *, short, t_pathid *path) {
    if (path) *path = 0;
    return -1;
}

// The text itself becomes the symbol, so the user sees the untranslated wording. Null gives the
// empty symbol rather than a null pointer.
t_symbol *untranslated(const char *text) {
    return gensym(text ? text : "");
}

t_errcode no_remote(void *, t_symbol *, t_atom_long, t_atom *, t_atom *, t_atom_long, t_atom_long,
                    char *) {
    return VEK_ERR_GENERIC;
}

// Leaves a valid empty text in the caller's buffer, which could otherwise be read uninitialised,
// since there is no result to report failure.
void no_collective(char *name) {
    if (name) name[0] = 0;
}

// The caller's own fallback comes back, so the value used without an application is chosen where
// the setting is read.
t_atom_long fallback_setting(const char *, t_atom_long fallback) {
    return fallback;
}

t_errcode no_attrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

// Services the runtime asks of the layers above: nothing happens, nothing is found, and texts
// meant for the user go to the debug output.
void to_debugout(const char *text) {
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    cpost("%s\n", text);
}

t_atom_long in_order(void *, void *) {
    return 1;
}

void no_debugger(t_atom_long, t_atom_long) {}

bool no() {
    return false;
}

t_object *no_object(t_object *) {
    return nullptr;
}

char not_disabled(t_object *) {
    return 0;
}

void no_disable(t_object *, char) {}

// Only the text is passed on; the objects and the last pointer are dropped.
void obtrusive_to_debugout(t_object *, t_object *, const char *text, t_object *, void *) {
    to_debugout(text);
}

t_errcode no_endpoint(t_object *, double *, double *) {
    return VEK_ERR_GENERIC;
}

// None of the outputs is written, so a caller that gets 1 must not read the port, the bytes or the
// time from them.
t_atom_long no_midiinput(t_midiport **, unsigned char **, double *, t_atom_long *) {
    return 1;
}

void no_midibytes(t_atom_long, scheduler *, t_midiport *, unsigned char *, t_atom_long) {}

void no_midievent(unsigned char *, t_midiport *, scheduler *, t_midiparse *) {}

void no_alias(t_symbol *) {}

short no_resolvedname(char *, t_symbol **) {
    return 0;
}

t_atom_long no_load(char *, short, t_symbol *) {
    return VEK_ERR_GENERIC;
}

pathnode *no_path() {
    return nullptr;
}

dictionary *no_prototype(t_class *) {
    return nullptr;
}

t_errcode no_append(dictionary *, t_symbol *, t_symbol *, t_object *) {
    return VEK_ERR_GENERIC;
}

t_errcode no_defaultsprototype(dictionary *, t_class *) {
    return VEK_ERR_GENERIC;
}

void no_classparameter(t_class *) {}

void no_objectparameter(t_object *) {}

// Drops the object and both numbers. A null text posts nothing, not even an empty line.
void poststring_to_debugout(t_object *, t_atom_long, t_atom_long, const char *text) {
    if (text) to_debugout(text);
}

void no_broadcast(t_object *, const char *) {}

t_object *no_window() {
    return nullptr;
}

short no_filename(char *, t_symbol *) {
    return 1;
}

// The name, path and type variables keep what the caller had in them; only the returned 1 tells
// that nothing was located.
short not_located(char *, short *, t_atom_long *, t_atom_long *, short) {
    return 1;
}

void no_strip(short, char *, t_atom_long *, char) {}

short no_folder() {
    return 0;
}

short no_conformed(const char *, char *, t_atom_long, t_atom_long) {
    return 1;
}

short no_potentialname(short, const char *, char *, short) {
    return 1;
}

// The file handle is not set, so after a 1 the caller must neither use nor close it. no_create
// behaves the same way.
short no_open(const char *, short, filehandle **, short) {
    return 1;
}

short no_create(const char *, short, t_atom_long, filehandle **) {
    return 1;
}

const char *no_name() {
    return "";
}

// Without tool files the old binary format reads and writes nothing.
t_toolfile *no_toolfile(const char *, t_pathid, t_fourcc) {
    return nullptr;
}

// Closes the file although no writer is made: the caller has handed it over and gets only null
// back, so it would otherwise stay open. The caller must not close it again.
t_toolfile *no_filewriter(filehandle *f) {
    sysfile_close(f);
    return nullptr;
}

t_toolfile *no_handlereader(t_handle *, t_atom_long) {
    return nullptr;
}

// A byte lies between 0 and 255, so -1 cannot be taken for one, as the zero from `nothing` could.
short no_byte(t_toolfile *) {
    return -1;
}

// Reports 0 bytes read and leaves the buffer untouched, so the caller must go by the count.
t_atom_long no_bytes(t_toolfile *, void *, t_atom_long) {
    return 0;
}

short no_put(t_toolfile *, t_atom_long) {
    return -1;
}

t_atom_long no_write(t_toolfile *, const void *, t_atom_long) {
    return 0;
}

t_atom_long no_flush(t_toolfile *) {
    return -1;
}

void no_seek(t_toolfile *, t_atom_long) {}

t_errcode no_memory(t_toolfile *) {
    return VEK_ERR_GENERIC;
}

// Has nothing to release, since the three default functions that would make a tool file return
// null.
void no_free(t_toolfile *) {}

// Without a dialog the second button (the one that gives up) is taken.
short no_advice(const char *, const char *, const char *, const char *, const char *) {
    return 2;
}

short no_mode(t_atom_long, t_toolfile *) {
    return 1;
}

} // namespace

AppHooks &apphooks() {
    // Entries are matched to the fields of AppHooks by position alone, so a field added there
    // needs its entry at the same place here. The compiler catches a shift only where the
    // signatures differ, and `nothing` fits many of them. Being local and static, the table is
    // built on the first call, even one made while other globals are initialised. That
    // construction is thread-safe, but replacing entries later takes no lock here.
    static AppHooks hooks{
        no_registerclassattr, no_defaults, no_defaultatoms, never_default, no_replace, no_fontname,
        no_fontnumber, same_font, no_history, no_entries, arial, twelve, no_version, no_key,
        // Services storage and graphics ask of the layers above
        no_programfile, no_preferencesfolder, untranslated, nothing, nothing, nothing, nothing,
        no_remote, nothing, nothing, no_collective, fallback_setting, no_attrvalue, nothing,
        nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
        nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
        nothing, // the conflicts editor
        not_saved,
        // Services the runtime asks of the layers above
        to_debugout, in_order, no_debugger, nothing, nothing, no, no_debugger, nothing, nothing,
        not_disabled, no_disable, obtrusive_to_debugout, no_endpoint, no_object, no, no_key, no, no,
        no_midiinput, no_midibytes, no_midievent, nothing, no_alias, no_resolvedname, no_load,
        no_path, no, no_prototype, no_append, no_defaultsprototype, no_classparameter,
        no_objectparameter, nothing, nothing, nothing, nothing, nothing, nothing, no_advice,
        nothing, poststring_to_debugout, no_broadcast, no_window, no_filename, not_located,
        no_strip, no_folder, no_conformed, no_potentialname, no_open, no_create, no_name, no_name,
        // The tool files
        no_toolfile, no_filewriter, no_handlereader, no_byte, no_bytes, no_put, no_write, no_flush,
        no_seek, no_memory, no_free, no_mode};
    return hooks;
}
