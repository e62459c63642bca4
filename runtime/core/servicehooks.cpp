// servicehooks: the runtime's tables of the services of the layers above, with the answers they
// give until the application fills them.
#include "runtime/host/servicehooks.h"

#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"

namespace {

// Both outputs are cleared before the failure is returned, so a caller that skips the result finds
// zero atoms and no array to free. Either pointer may be null.
t_errcode no_defaultatoms(t_object *, t_symbol *, t_atom_long *argc, t_atom **argv) {
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    return VEK_ERR_GENERIC;
}

// The atom is left unwritten, so it holds whatever the caller had in it; only the error code tells
// that there is no value.
t_errcode no_attrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

// An empty string rather than null, so callers can print or measure the name without a test. It is
// a literal, so there is nothing to free.
const char *no_name() {
    return "";
}

// Null becomes the empty name because gensym gives null for null. The text still passes through
// gensym, so a leading "---" takes the context digits when these are in use.
t_symbol *untranslated(const char *text) {
    return gensym(text ? text : "");
}

// Texts meant for the user go to the debug output.
void to_debugout(const char *text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    cpost("%s\n", text);
}

// Without a dialog the second button (the one that gives up) is taken.
short no_advice(const char *, const char *, const char *, const char *, const char *) {
    return 2;
}

// Answers 1 without looking at either argument, so swapping the two changes nothing.
t_atom_long in_order(void *, void *) {
    return 1;
}

// Only the text is kept: the objects and the last pointer are dropped, so the output does not tell
// which object the error belongs to.
void obtrusive_to_debugout(t_object *, t_object *, const char *text, t_object *, void *) {
    to_debugout(text);
}

// The two coordinates are not written, so they may be read only after checking the result.
t_errcode no_endpoint(t_object *, double *, double *) {
    return VEK_ERR_GENERIC;
}

// Nothing is written through the four pointers; the result alone carries the answer.
t_atom_long no_midiinput(t_midiport **, unsigned char **, double *, t_atom_long *) {
    return 1;
}

// The failure is an error code in a t_atom_long here, whereas the file and path defaults below
// answer with a plain 1.
t_atom_long no_load(char *, short, t_symbol *) {
    return VEK_ERR_GENERIC;
}

// Like the path defaults that follow, this gives 1 for failure and leaves the caller's buffer as
// it was, so the buffer holds no usable name afterwards.
short not_done(char *, t_symbol *) {
    return 1;
}

short not_located(char *, short *, t_atom_long *, t_atom_long *, short) {
    return 1;
}

short no_conformed(const char *, char *, t_atom_long, t_atom_long) {
    return 1;
}

short no_potentialname(short, const char *, char *, short) {
    return 1;
}

// No handle is stored, so after this answer the caller has nothing to close.
short no_open(const char *, short, filehandle **, short) {
    return 1;
}

// The dictionary is not changed, so a caller may go on using it after the failure.
t_errcode no_append(dictionary *, t_symbol *, t_symbol *, t_object *) {
    return VEK_ERR_GENERIC;
}

t_errcode no_defaultsprototype(dictionary *, t_class *) {
    return VEK_ERR_GENERIC;
}

// A null text prints nothing; the test is needed because to_debugout hands its argument straight
// to a "%s" format.
void poststring_to_debugout(t_object *, t_atom_long, t_atom_long, const char *text) {
    if (text) to_debugout(text);
}

// The handle is closed although no tool file is made: a caller that gets null back must neither
// use nor close f again, and without the close the file would stay open.
t_toolfile *no_filewriter(filehandle *f) {
    sysfile_close(f);
    return nullptr;
}

// -1 lies outside the byte values 0 to 255, so it cannot be mistaken for data that was read.
short no_byte(t_toolfile *) {
    return -1;
}

short no_put(t_toolfile *, t_atom_long) {
    return -1;
}

t_atom_long no_flush(t_toolfile *) {
    return -1;
}

t_errcode no_memory(t_toolfile *) {
    return VEK_ERR_GENERIC;
}

short no_mode(t_atom_long, t_toolfile *) {
    return 1;
}

} // namespace

// The table is made on the first call, and the language guards that making against two threads
// arriving together. It is returned by reference, so an entry the application assigns replaces the
// default for every later caller. The other accessors below work the same way. Initialisers must
// stay in the order in which the type declares its members.
DefaultsHooks &defaults_hooks() {
    static DefaultsHooks hooks{.defaults_registerclassattr = hook_nothing,
                               .defaults_getobject = hook_nothing,
                               .defaults_getattratoms = no_defaultatoms,
                               .defaults_attr_isdefault = hook_nothing,
                               .defaults_replaceifunchanged = hook_nothing,
                               .defaults_getattrvalue = no_attrvalue};
    return hooks;
}

// The three name entries use no_name, so code that runs before the application has filled the
// table still gets a readable string.
ProgramHooks &program_hooks() {
    static ProgramHooks hooks{.app_getversionword = hook_nothing,
                              .app_programfile = no_name,
                              .main_get_appfilename = no_name,
                              .main_get_appname = no_name};
    return hooks;
}

// Until gensym_tr is replaced, a text is its own translation, so callers can use the result as an
// ordinary symbol.
TranslationHooks &translation_hooks() {
    static TranslationHooks hooks{.gensym_tr = untranslated, .translation_store = hook_nothing};
    return hooks;
}

AdviseHooks &advise_hooks() {
    static AdviseHooks hooks{.ouchstring = to_debugout, .advise_explain = no_advice};
    return hooks;
}

DebuggerHooks &debugger_hooks() {
    static DebuggerHooks hooks{.app_showdebugger = hook_nothing,
                               .vekapplication_run = hook_nothing,
                               .vekapplication_quit = hook_nothing,
                               .app_quitting = hook_nothing,
                               .overdrive_pop = hook_nothing,
                               .wiretap_resetall = hook_nothing,
                               .tapcontroller_scheduleupdate = hook_nothing};
    return hooks;
}

// Entries with a function of their own are those where a definite answer or some output matters:
// the error still gets printed and the end point reports failure.
PatcherQueryHooks &patcherquery_hooks() {
    static PatcherQueryHooks hooks{.object_gettoppatcher = hook_nothing,
                                   .jpatcher_getoutletsdisabled = hook_nothing,
                                   .jpatcher_setoutletsdisabled = hook_nothing,
                                   .jpatcher_post_obtrusiveerror = obtrusive_to_debugout,
                                   .jpatchline_get_endpoint = no_endpoint,
                                   .jnewobj_getobject = hook_nothing,
                                   .patchertab_compare = in_order};
    return hooks;
}

SchedulerKeyHooks &schedulerkey_hooks() {
    static SchedulerKeyHooks hooks{.app_disableschedstop = hook_nothing,
                                   .ctrlperiodkeydown = hook_nothing};
    return hooks;
}

MidiHooks &midi_hooks() {
    static MidiHooks hooks{.midilayer_exists = hook_nothing,
                           .midilayer_inputwaiting = hook_nothing,
                           .sysmidi_pollinput = no_midiinput,
                           .midiin_broadcastbytes = hook_nothing,
                           .midiin_broadcastevent = hook_nothing,
                           .midilayer_shutdown = hook_nothing};
    return hooks;
}

// The two entries with their own defaults report failure explicitly, as a name that was not found
// and as an external that was not loaded.
ClassLoadingHooks &classloading_hooks() {
    static ClassLoadingHooks hooks{.nametab_aliasfile = hook_nothing,
                                   .nametab_resolvename = hook_nothing,
                                   .nametab_filename = not_done,
                                   .loader_loadexternal = no_load,
                                   .pathlist_default = hook_nothing,
                                   .pathlist_standalone = hook_nothing};
    return hooks;
}

SearchPathHooks &searchpath_hooks() {
    static SearchPathHooks hooks{.locatefile_extended = not_located,
                                 .fileformat_stripsuffix_ex = hook_nothing,
                                 .path_getdefault = hook_nothing,
                                 .path_nameconform = no_conformed,
                                 .path_topotentialname = no_potentialname,
                                 .path_opensysfile = no_open};
    return hooks;
}

PrototypeHooks &prototype_hooks() {
    static PrototypeHooks hooks{.dictionary_prototypefromclass = hook_nothing,
                                .dictionary_appendattribute = no_append,
                                .dictionary_defaultsprototype = no_defaultsprototype};
    return hooks;
}

ParameterHooks &parameter_hooks() {
    static ParameterHooks hooks{.class_parameter_init = hook_nothing,
                                .object_parameter_autoinit = hook_nothing};
    return hooks;
}

// mess_init calls builtin_symbols_init through this table just before it fills the common symbols,
// so a replacement for that entry has to be assigned before mess_init runs; one assigned later is
// not called by it.
StartClassHooks &startclass_hooks() {
    static StartClassHooks hooks{.sketch_initclass = hook_nothing,
                                 .obfile_initclass = hook_nothing,
                                 .picture_initclass = hook_nothing,
                                 .param_object_initclass = hook_nothing,
                                 .project_initclass = hook_nothing,
                                 .dict_initclass = hook_nothing,
                                 .builtin_symbols_init = hook_nothing};
    return hooks;
}

ConsoleHooks &console_hooks() {
    static ConsoleHooks hooks{.object_poststring = poststring_to_debugout,
                              .error_broadcast = hook_nothing,
                              .jvekwindow_get = hook_nothing};
    return hooks;
}

// toolfile_newfromfile needs its own default because it is handed an open file, which must be
// closed when no tool file takes it. The reading and writing defaults answer with failure values,
// so a loop that watches the results comes to an end.
ToolFileHooks &toolfile_hooks() {
    static ToolFileHooks hooks{.toolfile_new = hook_nothing,
                               .toolfile_newfromfile = no_filewriter,
                               .toolfile_newfromhandle = hook_nothing,
                               .toolfile_getc = no_byte,
                               .toolfile_fread = hook_nothing,
                               .toolfile_putc = no_put,
                               .toolfile_fwrite = hook_nothing,
                               .toolfile_flush = no_flush,
                               .toolfile_seek = hook_nothing,
                               .toolfile_loadtomemory = no_memory,
                               .toolfile_freehandle = hook_nothing,
                               .toolfile_setmode = no_mode};
    return hooks;
}
