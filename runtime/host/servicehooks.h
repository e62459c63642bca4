// servicehooks: what the runtime asks of the layers above it, one small table of functions per
// service. Each table starts with the harmless answers named at its declaration (nothing done,
// nothing found, texts meant for the user on the debug output) and the application fills it at
// the start of main_startup, before its first step, so every start (the program, the tests',
// benchmarks' and fuzz targets' headless starts) ends with the same functions in place. The
// tables are filled once and read by any thread after that; the hot send path reads none of them
// unless a patcher has raised the runtime's own send flags.
#pragma once

#include "vek_path.h"
#include "vek_toolfile.h"
#include "vek_types.h"

struct dictionary;
struct filehandle;
struct pathnode;
struct scheduler;
struct t_midiparse;
struct t_midiport;

// The answer of a hook no layer has filled yet: nothing done, a zero, false or null.
template <typename R, typename... A> R hook_nothing(A...) {
    return R();
}

// What a change of an object default tells the clients of the object defaults with
// "defaultvaluechanged": the object defaults, the value before, the attribute and the class the
// entry is for, the value after and the entry's own name.
typedef struct defaults_change {
    t_object *defaults;
    t_atom_long oldcount;
    t_atom *oldatoms;
    t_symbol *attrname;
    t_symbol *classname;
    t_atom_long newcount;
    t_atom *newatoms;
    t_symbol *name;
} t_defaults_change;

// The object defaults (the application's "defaults" object). Until filled: no class registers,
// there is no defaults object, no attribute has a default and nothing is replaced.
struct DefaultsHooks {
    // Registers the class's "defaultname" attributes with the object defaults.
    void (*defaults_registerclassattr)(t_class *c);
    // The program-wide object-defaults object (not owned), or null.
    t_object *(*defaults_getobject)();
    // The default of the object's attribute: 0 with *argc atoms in *argv (the caller frees
    // them with sysmem_freeptr), or -1 without one (count 0, null atoms).
    t_errcode (*defaults_getattratoms)(t_object *x, t_symbol *attrname, t_atom_long *argc,
                                       t_atom **argv);
    // 1 when the object's value of the attribute equals its default atom by atom, else 0 (a
    // value not known to be the default is saved).
    t_atom_long (*defaults_attr_isdefault)(t_object *x, t_symbol *attrname);
    // Sets the object's attribute to the new default when its value still equals the old one.
    void (*defaults_replaceifunchanged)(t_object *x, t_defaults_change *change);
    // Writes the stored default of the class's attribute to out; 0, or nonzero without one.
    t_errcode (*defaults_getattrvalue)(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                       t_object *defaults);
};
DefaultsHooks &defaults_hooks();

// What the program says of itself. Until filled: version 0 and empty names.
struct ProgramHooks {
    // The program's version word: major, minor and revision in 4 bits each.
    t_atom_long (*app_getversionword)();
    // The program file the path system starts from.
    const char *(*app_programfile)();
    // The program file's full name and the program's display name.
    const char *(*main_get_appfilename)();
    const char *(*main_get_appname)();
};
ProgramHooks &program_hooks();

// The translation table. Until filled a text is its own translation and nothing is stored.
struct TranslationHooks {
    // The symbol of the text's translation, or of the text itself.
    t_symbol *(*gensym_tr)(const char *text);
    // Stores the translation of a text in the translation table, replacing an earlier one.
    void (*translation_store)(t_symbol *text, t_symbol *translated);
};
TranslationHooks &translation_hooks();

// The advise dialog. Until filled the text goes to the debug output and the question is answered
// with the second button (the one that gives up).
struct AdviseHooks {
    // Shows the text in the advise dialog.
    void (*ouchstring)(const char *text);
    // The advise dialog with a message, an explanation and up to three buttons: the number of
    // the button chosen, from 1.
    short (*advise_explain)(const char *message, const char *explanation, const char *first,
                            const char *second, const char *third);
};
AdviseHooks &advise_hooks();

// The message debugger: its window, the application's nested run loop it waits in, and what a
// stop resets. Until filled nothing shows, the loop returns at once and the program never quits.
struct DebuggerHooks {
    void (*app_showdebugger)(t_atom_long a, t_atom_long b);
    void (*vekapplication_run)();
    void (*vekapplication_quit)();
    bool (*app_quitting)();
    void (*overdrive_pop)(t_atom_long flag, t_atom_long b);
    void (*wiretap_resetall)();
    void (*tapcontroller_scheduleupdate)();
};
DebuggerHooks &debugger_hooks();

// What the runtime asks of the patcher. Until filled: no top patcher, outlets never disabled,
// obtrusive errors on the debug output, no cord end points, no object in a box, tabs in order.
struct PatcherQueryHooks {
    // An object's top-level patcher, or null.
    t_object *(*object_gettoppatcher)(t_object *x);
    // The top patcher's outlets-disabled flag (the top patcher is object_gettoppatcher's).
    char (*jpatcher_getoutletsdisabled)(t_object *patcher);
    void (*jpatcher_setoutletsdisabled)(t_object *patcher, char disabled);
    // Shows an error in the patcher's window until it is dismissed; posts it otherwise.
    void (*jpatcher_post_obtrusiveerror)(t_object *patcher, t_object *x, const char *text,
                                         t_object *owner, void *parameter);
    // The end point of a cord; 0, or nonzero without one.
    t_errcode (*jpatchline_get_endpoint)(t_object *line, double *x, double *y);
    // The object an object box holds, or null.
    t_object *(*jnewobj_getobject)(t_object *box);
    // 1 when the first patcher tab sorts before (or with) the second.
    t_atom_long (*patchertab_compare)(void *first, void *second);
};
PatcherQueryHooks &patcherquery_hooks();

// The scheduler's stop key: the preference that disables it and the keys held. Until filled the
// stop is enabled and the keys are never held.
struct SchedulerKeyHooks {
    bool (*app_disableschedstop)();
    t_atom_long (*ctrlperiodkeydown)();
};
SchedulerKeyHooks &schedulerkey_hooks();

// The MIDI layer the scheduler polls. Until filled there is none: no input waits, a poll finds
// nothing (1) and the broadcasts reach nobody.
struct MidiHooks {
    bool (*midilayer_exists)();
    bool (*midilayer_inputwaiting)();
    t_atom_long (*sysmidi_pollinput)(t_midiport **port, unsigned char **bytes, double *time,
                                     t_atom_long *count);
    void (*midiin_broadcastbytes)(t_atom_long kind, struct scheduler *s, t_midiport *port,
                                  unsigned char *bytes, t_atom_long count);
    void (*midiin_broadcastevent)(unsigned char *bytes, t_midiport *port, struct scheduler *s,
                                  t_midiparse *parse);
    void (*midilayer_shutdown)();
};
MidiHooks &midi_hooks();

// Class loading from storage: the file name table, the loader of plug-in files and the default
// path. Until filled no name resolves, no file loads (an error) and there is no path list.
struct ClassLoadingHooks {
    void (*nametab_aliasfile)(t_symbol *filename);
    short (*nametab_resolvename)(char *filename, t_symbol **classname);
    // The file name of a class; 0 on success, 1 without one.
    short (*nametab_filename)(char *buf, t_symbol *classname);
    t_atom_long (*loader_loadexternal)(char *filename, short path, t_symbol *classname);
    struct pathnode *(*pathlist_default)();
    bool (*pathlist_standalone)();
};
ClassLoadingHooks &classloading_hooks();

// Files of the search path (storage): finding and opening files and the names they go by; 0 on
// success as in the plug-in interface. Until filled nothing is found or opened (1), no name
// changes and the default path is 0.
struct SearchPathHooks {
    short (*locatefile_extended)(char *name, short *path, t_atom_long *outtype,
                                 t_atom_long *typelist, short numtypes);
    void (*fileformat_stripsuffix_ex)(short numtypes, char *name, t_atom_long *types, char force);
    short (*path_getdefault)();
    short (*path_nameconform)(const char *src, char *dst, t_atom_long style, t_atom_long type);
    short (*path_topotentialname)(short path, const char *name, char *out, short check);
    short (*path_opensysfile)(const char *name, short path, struct filehandle **fh,
                              short permission);
};
SearchPathHooks &searchpath_hooks();

// The prototype dictionaries of classes (storage). Until filled there are none (null, or an
// error code).
struct PrototypeHooks {
    struct dictionary *(*dictionary_prototypefromclass)(t_class *c);
    t_errcode (*dictionary_appendattribute)(struct dictionary *d, t_symbol *key, t_symbol *attrname,
                                            t_object *obj);
    t_errcode (*dictionary_defaultsprototype)(struct dictionary *d, t_class *c);
};
PrototypeHooks &prototype_hooks();

// Parameters of classes and objects that have them (transport). Until filled nothing is done.
struct ParameterHooks {
    void (*class_parameter_init)(t_class *c);
    void (*object_parameter_autoinit)(t_object *x);
};
ParameterHooks &parameter_hooks();

// Classes of higher layers the object system makes at start, and the common selector table of
// the built-in objects, filled when the symbol tables are made. Until filled nothing is made.
struct StartClassHooks {
    void (*sketch_initclass)();
    void (*obfile_initclass)();
    void (*picture_initclass)();
    void (*param_object_initclass)();
    void (*project_initclass)();
    void (*dict_initclass)();
    void (*builtin_symbols_init)();
};
StartClassHooks &startclass_hooks();

// The console: a posted line, the error's broadcast to its listeners, the window. Until filled a
// posted line goes to the debug output, nobody hears an error and there is no window.
struct ConsoleHooks {
    void (*object_poststring)(t_object *x, t_atom_long kind, t_atom_long flags, const char *text);
    void (*error_broadcast)(t_object *x, const char *text);
    t_object *(*jvekwindow_get)();
};
ConsoleHooks &console_hooks();

// The built-in objects' tool files, through which the old binary format reads and writes
// (vek_toolfile.h); a writer is made over an open file record, which it takes over. Until filled
// the format reads and writes nothing: no tool file (a writer closes the file record it was
// given), -1 for a byte, 0 bytes moved, an error code for the rest.
struct ToolFileHooks {
    t_toolfile *(*toolfile_new)(const char *name, t_pathid path, t_fourcc type);
    t_toolfile *(*toolfile_newfromfile)(struct filehandle *f);
    t_toolfile *(*toolfile_newfromhandle)(t_handle *h, t_atom_long length);
    short (*toolfile_getc)(t_toolfile *x);
    t_atom_long (*toolfile_fread)(t_toolfile *x, void *buffer, t_atom_long count);
    short (*toolfile_putc)(t_toolfile *x, t_atom_long byte);
    t_atom_long (*toolfile_fwrite)(t_toolfile *x, const void *buffer, t_atom_long count);
    t_atom_long (*toolfile_flush)(t_toolfile *x);
    void (*toolfile_seek)(t_toolfile *x, t_atom_long offset);
    t_errcode (*toolfile_loadtomemory)(t_toolfile *x);
    void (*toolfile_freehandle)(t_toolfile *x);
    short (*toolfile_setmode)(t_atom_long mode, t_toolfile *x);
};
ToolFileHooks &toolfile_hooks();
