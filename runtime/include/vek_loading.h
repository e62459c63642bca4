/* vek_loading.h: plug-in object files, the name table of classes and their files, and queries
   about patcher objects.
   Threads: main thread only (loading documents and plug-ins touches documents and windows;
   argpad counts its unique numbers there too); crosshatch, which only fills atoms: any
   thread. */
#ifndef VEK_LOADING_H
#define VEK_LOADING_H

#include "vek_types.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"

VEK_BEGIN_C

/* Marks a plug-in object file (".vke") as carrying object properties: the JSON text of a
   dictionary in the ELF section that the loader reads without loading the file. Use once at
   file scope: VEK_OBJECT_PROPERTIES("{\"kvofactoryexternal\": \"yes\"}"); */
#define VEK_OBJECT_PROPERTIES(json)                                                                \
    __attribute__((section("KVOOBJECTPROPERTIES"),                                                 \
                   used)) static const char vek_object_properties[] = json

/* The name-table file name of the class into buf (511 characters at most) and 1, or the class
   name itself and 0 when the table has no entry; 0 for a null buf or class name. */
VEK_EXPORT short nametab_filename(char *buf, t_symbol *classname);
/* The registered box class whose name equals name ignoring case (loading its file when
   needed), or null. */
VEK_EXPORT t_symbol *auxtable_checksym(t_symbol *name);
/* Retired: posts that it is no longer supported. */
VEK_EXPORT void inspector_open(t_object *x);
/* Retired: posts that it is no longer supported; 0. */
VEK_EXPORT t_atom_long force_install(void);

/* The patcher of an open window loaded from that file, else a new load of it; either is sent
   "vis". Null when nothing could be loaded. */
VEK_EXPORT t_object *onecopy_fileload(char *name, short path);
/* 1 when the object's class is "jpatcher", "newobj" (an object box) or "bpatcher", else 0. */
VEK_EXPORT t_atom_long ispatcher(t_object *x);
VEK_EXPORT t_atom_long isnewex(t_object *x);
VEK_EXPORT t_atom_long isbpatcher(t_object *x);
/* For an object box: the long its "understands" answers for the selector; otherwise 0. */
VEK_EXPORT t_atom_long newex_knows(t_object *box, t_symbol *selector);
/* The next sub-patcher of x (start with *index 0 and call until null), or null. */
VEK_EXPORT t_object *object_subpatcher(t_object *x, t_atom_long *index, void *arg);
/* Calls fn(patcher, arg) for every open patcher and sub-patcher once; fn returns nonzero to
   stop the walk. */
typedef t_atom_long (*t_patcher_eachfn)(t_object *patcher, void *arg);
VEK_EXPORT void patcher_eachdo(t_patcher_eachfn fn, void *arg);

/* Patcher files. Loads return the new patcher (class "jpatcher"), or null after the failure
   was posted; loadbang reaches the patcher when the outermost load ends. */
/* fileload_extended with the type detected and the ten #0..#9 arguments. */
VEK_EXPORT t_object *fileload(char *name, short path);
VEK_EXPORT t_object *fileload_type(char *name, short path, t_atom_long type);
/* The user-level load: a patcher beside its own folder, a fresh loading-names list; *err 0. */
VEK_EXPORT t_object *fileload_extended(char *name, short path, t_atom_long type, short argc,
                                       t_atom *argv, short *err);
/* Finds the patcher file by name, loads it with the #0..#9 arguments and shows it. */
VEK_EXPORT t_object *stringload(char *name);
/* Finds the patcher file by name and loads it with a unique number and the arguments padded
   to nine; with unique, an open window of that file is brought forward instead. */
VEK_EXPORT t_object *nameload_unique(char *name, short argc, t_atom *argv, char vis, char unique,
                                     short *err);
VEK_EXPORT t_object *nameload(char *name, short argc, t_atom *argv, char vis, short *err);
/* Loads the patcher file in path (the third argument is ignored) with a unique number and the
   arguments padded to nine; editflag lets a text without a patcher open in an editor. Null
   while out of memory or when the file is not a document. */
VEK_EXPORT t_object *intload(char *name, short path, t_atom_long unused, short argc, t_atom *argv,
                             short editflag);
/* Reads a JSON patcher file, JSON text in memory, or a parsed top-level dictionary (which the
   caller keeps). classnamespace null or "" is "box". */
VEK_EXPORT t_object *jpatcher_load(char *name, short path, short argc, t_atom *argv);
VEK_EXPORT t_object *jpatcher_load_namespace(char *name, short path, short argc, t_atom *argv,
                                             t_symbol *classnamespace);
VEK_EXPORT t_object *jpatcher_load_frombuffer(char *name, short path, char *text, t_ptr_int size,
                                              short argc, t_atom *argv);
VEK_EXPORT t_object *jpatcher_load_frombuffer_namespace(char *name, short path, char *text,
                                                        t_ptr_int size, short argc, t_atom *argv,
                                                        t_symbol *classnamespace);
VEK_EXPORT t_object *jpatcher_load_fromdictionary(char *name, short path, t_dictionary *top,
                                                  short argc, t_atom *argv);
VEK_EXPORT t_object *jpatcher_load_fromdictionary_namespace(char *name, short path,
                                                            t_dictionary *top, short argc,
                                                            t_atom *argv, t_symbol *classnamespace);
/* A load of JSON text with no name, ended (loadbang) when it is the outermost. */
VEK_EXPORT t_object *lowload_jpatcher_frombuffer(char *text, t_ptr_int size);
/* The same, the patcher made taking the entries of the prototype (which the caller keeps) into
   its extras; a load that makes none leaves the prototype unused. */
VEK_EXPORT t_object *lowload_jpatcher_frombuffer_withobexprototype(char *text, t_ptr_int size,
                                                                   t_hashtab *prototype);
/* Loadbangs wait while suspended; the last resume runs the queued ones. */
VEK_EXPORT void loadbang_suspend(void);
VEK_EXPORT void loadbang_resume(void);
/* The folder and type the next unknown-class lookup takes; returns type. */
VEK_EXPORT t_atom_long loader_setpath(t_atom_long type, short path);
/* Ten symbols #0 to #9. */
VEK_EXPORT void crosshatch(t_atom *out);
/* Ten atoms: the next unique number, then min(argc, 9) atoms and longs 0 to nine; *outargc 10. */
VEK_EXPORT void argpad(short argc, t_atom *argv, short *outargc, t_atom *out);

VEK_END_C

#endif
