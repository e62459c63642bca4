// filedb.h: what the path system, the file kinds and the application object tell the file
// database.
#pragma once

#include "vek_types.h"

// The id of the type row of (four characters, suffix, description); 0 without a database.
t_atom_long db_typeid(const char *fcc, const char *suffix, const char *description);
// Records a role (a file kind) with its show-suffix flag; added at once when the engine exists.
void db_registerrole(const char *rolename, char show_suffix);
// A search folder was added or changed: queued for indexing again by the notification thread.
void db_folderchanged(short path);
// A search folder was removed: its files are marked gone.
void db_folderremoved(short path);

// The start-up step: makes the engine (when "db.enable" was sent and the "sqlite" class is
// loaded) and starts the first update. Main thread only.
void pathcache_new();
// Waits for the update and notification threads and frees the engine; the shutdown step before
// the plug-ins are unloaded.
void pathcache_free();

// The handlers of the application object's "db." messages (object, selector, atoms).
void *vek_db_enable(t_object *x, t_atom_long on);
void *vek_db_log(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_filter(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_flushorphans(t_object *x);
void *vek_db_reset(t_object *x);
void *vek_db_object_addinternal(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_addvirtual(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_object_typed(t_object *x, t_symbol *name);
void *vek_db_addobjectmetadata(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_addmetadata(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_updatemetadata(t_object *x, t_atom_long id);
void *vek_db_exportmetadata(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_importmetadata(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_dump(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_search(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *vek_db_simpledocsearch(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av);
