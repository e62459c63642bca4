// apphooks: what the layers below the application shell ask of it (object defaults, font
// numbers, the user history, the default font, the version, the held keys), as one table of
// functions. Each starts as a harmless answer (no defaults, no history, the preferences' own
// default font) and the application fills the table before its start-up steps run.
#pragma once

#include "vek_binbuf.h"
#include "vek_jgraphics.h"
#include "vek_linklist.h"
#include "vek_path.h"
#include "vek_toolfile.h"
#include "vek_types.h"

struct dictionary;
struct filehandle;
struct pathnode;
struct scheduler;
struct t_midiparse;
struct t_midiport;

namespace juce {
class Component;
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

struct AppHooks {
    // Registers the class's "defaultname" attributes with the object defaults.
    void (*defaults_registerclassattr)(t_class *c);
    // The program-wide object-defaults object (not owned), or null.
    t_object *(*defaults_getobject)();
    // The default of the object's attribute: 0 with *argc atoms in *argv (the caller frees
    // them with sysmem_freeptr), or -1 without one.
    t_errcode (*defaults_getattratoms)(t_object *x, t_symbol *attrname, t_atom_long *argc,
                                       t_atom **argv);
    // 1 when the object's value of the attribute equals its default atom by atom, else 0.
    t_atom_long (*defaults_attr_isdefault)(t_object *x, t_symbol *attrname);
    // Sets the object's attribute to the new default when its value still equals the old one.
    void (*defaults_replaceifunchanged)(t_object *x, t_defaults_change *change);
    // The name of an old font number, or null; the number of a font name.
    t_symbol *(*fontinfo_getname)(short number);
    short (*fontinfo_getnumber)(t_symbol *name);
    // The font a name maps to (*mapped 1 when it was mapped), or the name itself.
    t_symbol *(*fontmap_getmapping)(t_symbol *name, long *mapped);
    // Records text at the front of the user history's category.
    void (*userhistory_add)(t_symbol *category, t_symbol *text, t_symbol *kind,
                            t_symbol *othertext);
    // The texts and kinds of the category's entries holding the pattern, as two new arrays the
    // caller frees with sysmem_freeptr; count 0 and null arrays when none.
    void (*userhistory_getentries)(t_symbol *category, const char *pattern, t_atom_long *count,
                                   t_symbol ***texts, t_symbol ***kinds);
    // The default font name and size of new patchers.
    t_symbol *(*preferences_getdefaultfontname)();
    double (*preferences_getdefaultfontsize)();
    // The program's version word: major, minor and revision in 4 bits each.
    t_atom_long (*app_getversionword)();
    // Nonzero while a Shift key is held.
    t_atom_long (*shiftkeydown)();

    // Services storage and graphics ask of the layers above
    // (of the application, the patcher, the patcher view, the built-in objects, the tools and,
    // for storage, graphics); until filled each does nothing and answers zero, null, an empty
    // text, -1 for an error code or the fallback given.

    // The program file the path system starts from.
    const char *(*app_programfile)();
    // Finds the per-user preferences folder (the subfolder named when not empty), making the
    // folders when create is nonzero; 0 and *path set, or -1.
    short (*preferences_getpath)(const char *subfolder, short create, t_pathid *path);
    // The symbol of the text's translation, or of the text itself.
    t_symbol *(*gensym_tr)(const char *text);
    // Stores the translation of a text in the translation table, replacing an earlier one.
    void (*translation_store)(t_symbol *text, t_symbol *translated);
    // Adds a file to the recent-files list.
    void (*recent_add)(const char *name, short path, t_atom_long type, t_atom_long flags);
    // The option "cantclosetoplevelpatchers".
    bool (*app_cantclosetoplevelpatchers)();
    // The handle of the remote object with that id at the server's URL, or null; a typed
    // message to it (an error code, -1 without a handle); the server's URL symbol or null; 1
    // while the request in progress came from a local peer of the program's own user.
    void *(*remote_object_get_flags)(const char *url, t_symbol *objid, t_atom_long flags,
                                     t_atom_long contentlength, char *content);
    t_errcode (*remote_object_method_typed_flags)(void *remote, t_symbol *selector,
                                                  t_atom_long argc, t_atom *argv, t_atom *rv,
                                                  t_atom_long flags, t_atom_long contentlength,
                                                  char *content);
    t_symbol *(*vekserver_getremoteurl)();
    t_atom_long (*vekserver_peerislocaluser)();
    // The standalone collective's file name (MAX_PATH_CHARS bytes, empty when none) and the
    // value of a standalone setting, or fallback.
    void (*startup_collectivepath)(char *name);
    t_atom_long (*standalone_getsetting)(const char *name, t_atom_long fallback);
    // Writes the stored default of the class's attribute to out; 0, or nonzero without one.
    t_errcode (*defaults_getattrvalue)(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                       t_object *defaults);
    // The plug-in files that failed to load since the last low-priority queue pass.
    void (*loader_markfailed)(short path, const char *name);
    t_atom_long (*loader_hasfailed)(const char *name, short path);
    // The patcher of the first open window loaded from that file, or null.
    t_object *(*jwind_findbyfilename)(const char *name, short path);
    // True while the text-preferences reader holds the tokeniser's mode fixed.
    bool (*textpreferences_modefixed)();
    // Offers a file that no loader took to the objects waiting for opened files.
    void (*opened_notify)(const char *name, short path, t_atom_long type);
    // The loadbang queue: a patcher's loadbang, running the queue, emptying it, and whether it
    // runs.
    void (*loadbang_patcher)(t_object *patcher);
    void (*loadbang_dequeue)();
    void (*loadbang_clearqueue)();
    bool (*loadbang_dequeuerunning)();
    // Text-editor windows of a buffer's text (the caller keeps the buffer) or of a file.
    void (*jed_openbinbuf)(t_binbuf *b);
    void (*jed_openfile)(const char *name, t_pathid path);
    // An object's top-level patcher, or null; telling every patcher that the class defined by
    // the file has changed; the views that show a patcher, or null.
    t_object *(*object_gettoppatcher)(t_object *x);
    void (*jpatcher_classupdate_all)(t_symbol *filename);
    t_linklist *(*jpatcher_getviews)(t_object *patcher);
    // The component that shows the box in the view, and the view's content component; null
    // when none.
    juce::Component *(*patcherview_boxcomponent)(t_object *view, t_object *box);
    juce::Component *(*patcherview_contentcomponent)(t_object *view);
    // The box a box component shows, or the patcher of a patcher content component; null for
    // any other component.
    t_object *(*patcherview_componentobject)(juce::Component *component);
    // An image surface of the file, or null; the resource folder of a loaded module.
    t_jsurface *(*jgraphics_image_surface_create_referenced)(const char *filename, t_pathid path);
    void (*jgraphics_resource_setfolder)(const void *moduleinst, const char *folder);
    // The patcher's "resolveconflicts": its collective's conflicts editor, made or shown again.
    void (*resolveconflicts_open)(t_object *patcher);
    // Writes the patcher as a JSON patcher file into the folder under the name; 0, or an error.
    t_errcode (*jpatcher_saveto)(t_object *patcher, const char *name, t_pathid path);

    // Services the runtime asks of the layers above
    // Shows the text in the advise dialog.
    void (*ouchstring)(const char *text);
    // 1 when the first patcher tab sorts before (or with) the second.
    t_atom_long (*patchertab_compare)(void *first, void *second);
    // The message debugger's window and its nested run loop.
    void (*app_showdebugger)(t_atom_long a, t_atom_long b);
    void (*vekapplication_run)();
    void (*vekapplication_quit)();
    bool (*app_quitting)();
    void (*overdrive_pop)(t_atom_long flag, t_atom_long b);
    void (*wiretap_resetall)();
    void (*tapcontroller_scheduleupdate)();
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
    // The scheduler's stop key: the preference that disables it and the keys held.
    bool (*app_disableschedstop)();
    t_atom_long (*ctrlperiodkeydown)();
    // The MIDI layer the scheduler polls.
    bool (*midilayer_exists)();
    bool (*midilayer_inputwaiting)();
    t_atom_long (*sysmidi_pollinput)(t_midiport **port, unsigned char **bytes, double *time,
                                     t_atom_long *count);
    void (*midiin_broadcastbytes)(t_atom_long kind, struct scheduler *s, t_midiport *port,
                                  unsigned char *bytes, t_atom_long count);
    void (*midiin_broadcastevent)(unsigned char *bytes, t_midiport *port, struct scheduler *s,
                                  t_midiparse *parse);
    void (*midilayer_shutdown)();
    // Class loading: the file name table, the loader of plug-in files and the default path.
    void (*nametab_aliasfile)(t_symbol *filename);
    short (*nametab_resolvename)(char *filename, t_symbol **classname);
    t_atom_long (*loader_loadexternal)(char *filename, short path, t_symbol *classname);
    struct pathnode *(*pathlist_default)();
    bool (*pathlist_standalone)();
    // The prototype dictionaries of classes.
    struct dictionary *(*dictionary_prototypefromclass)(t_class *c);
    t_errcode (*dictionary_appendattribute)(struct dictionary *d, t_symbol *key, t_symbol *attrname,
                                            t_object *obj);
    t_errcode (*dictionary_defaultsprototype)(struct dictionary *d, t_class *c);
    // Parameters of classes and objects that have them.
    void (*class_parameter_init)(t_class *c);
    void (*object_parameter_autoinit)(t_object *x);
    // Classes of higher layers the object system makes at start.
    void (*sketch_initclass)();
    void (*obfile_initclass)();
    void (*picture_initclass)();
    void (*param_object_initclass)();
    void (*project_initclass)();
    void (*dict_initclass)();
    // The advise dialog with a message, an explanation and up to three buttons: the number of
    // the button chosen, from 1.
    short (*advise_explain)(const char *message, const char *explanation, const char *first,
                            const char *second, const char *third);
    // The common selector table of the built-in objects, filled when the symbol tables are made.
    void (*builtin_symbols_init)();
    // The console: a posted line, the error's broadcast to its listeners, the window.
    void (*object_poststring)(t_object *x, t_atom_long kind, t_atom_long flags, const char *text);
    void (*error_broadcast)(t_object *x, const char *text);
    t_object *(*jvekwindow_get)();
    // Files of the search path: the file name of a class, finding, opening and making files, and
    // the names they go by; 0 on success as in the plug-in interface.
    short (*nametab_filename)(char *buf, t_symbol *classname);
    short (*locatefile_extended)(char *name, short *path, t_atom_long *outtype,
                                 t_atom_long *typelist, short numtypes);
    void (*fileformat_stripsuffix_ex)(short numtypes, char *name, t_atom_long *types, char force);
    short (*path_getdefault)();
    short (*path_nameconform)(const char *src, char *dst, t_atom_long style, t_atom_long type);
    short (*path_topotentialname)(short path, const char *name, char *out, short check);
    short (*path_opensysfile)(const char *name, short path, struct filehandle **fh,
                              short permission);
    short (*path_createsysfile)(const char *name, short path, t_atom_long type,
                                struct filehandle **fh);
    // The program file's full name and the program's display name.
    const char *(*main_get_appfilename)();
    const char *(*main_get_appname)();
    // The built-in objects' tool files, through which the old binary format reads and writes
    // (vek_toolfile.h); a writer is made over an open file record, which it takes over.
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

// The table; filled once by the application, read by any thread after that.
AppHooks &apphooks();
