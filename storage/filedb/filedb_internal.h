// filedb_internal.h: the file database's shared state and its statement helpers.
#pragma once

#include <string>
#include <vector>

#include "vek_path.h"
#include "vek_post.h"
#include "vek_types.h"

// Outside values bound to a statement's '?' placeholders, in order.
typedef std::vector<std::string> t_dbparams;

// Statements are formatted into this many bytes; longer ones are refused.
constexpr size_t kDbQueryMax = 4096;
// The schema version kept in the environment table.
constexpr const char *kDbVersion = "6.0.1";
// The role id of objects defined in the program or in a plug-in.
constexpr t_atom_long kDbObjectRole = 3;

// The engine object, or null (then every operation does nothing).
t_object *db_engine();
// Formats a statement (see db_querybound) and runs it without bound values.
t_errcode db_query(t_object **result, const char *format, ...) VEK_PRINTF(2, 3);
// Formats the statement's shape into 4096 bytes (refused with "DB: Query Overrun!\n" and -1
// when it does not fit) and runs it with the values bound; 0, or the engine's error (posted).
t_errcode db_querybound(t_object **result, const t_dbparams &params, const char *format, ...)
    VEK_PRINTF(3, 4);
// As db_querybound through "execstring_safe"-like running: no error report; 0 or nonzero.
t_errcode db_querysafe(t_object **result, const t_dbparams &params, const char *format, ...)
    VEK_PRINTF(3, 4);
// Sends a message without arguments ("starttransaction", "endtransaction", "flush").
void db_send(const char *selector);
// Sets the engine's "changenotification" attribute.
void db_setchangenotification(t_atom_long on);
// The first value of the first record of a statement with bound values, as a long (0: none).
t_atom_long db_firstlong(const t_dbparams &params, const char *format, ...) VEK_PRINTF(2, 3);

// The date text of seconds since 1904: "YYYY-MM-DD hh:mm:ss".
std::string db_datetext(t_atom_ulong seconds);
// Copies a name with every '%' and '#' written after the LIKE escape character '#'.
std::string db_likeescape(const std::string &name);

// Roles: the cached {id, show suffix} of a role name; false when not cached.
bool db_rolelookup(const char *name, t_atom_long *id, char *show_suffix);
// Adds a role row (or finds it) and caches it.
void db_addrole(const char *name, char show_suffix);
// Adds every role registered before the engine existed.
void db_addpendingroles();

// Flags.
bool db_ready();
bool db_firstupdatepending();
bool db_isnew();
// The end of an update: virtual objects, metadata, readiness (filedb_messages.cpp).
void db_registervirtualobjects();
void db_linkmetadata();
// Starts an update unless one runs; makes the schema first.
void db_startupdate();
// Marks the folder's files gone (its subfolders too when recursive).
void db_markfolderremoved(t_pathid folder, bool recursive);
// Indexes a folder: 0, or nonzero when a file stopped the walk; *changed set when scanned.
t_atom_long db_indexfolder(const char *date, t_pathid path, bool force, bool *changed);
// Deletes objects, metadata and files of files gone.
void db_flushorphans();
// Drops the tables and starts a new update.
void db_reset();

// The folder's filter rules: kind name -> rule; include mode out.
struct t_dbrules {
    std::vector<std::pair<std::string, std::string>> kinds;
    bool include = false;
    bool found = false;
    // The rule for a kind, or "".
    std::string rule(const std::string &kind) const;
};
t_dbrules db_folderrules(const char *folder);

// Metadata requests (filedb_messages.cpp): adds (name, role name or null with role id, class,
// data); held back until the database is ready unless immediate.
void db_addmetadata(const char *name, const char *rolename, t_atom_long roleid,
                    const char *classname, const char *data, bool immediate);
// Recomputes one object's tags and description.
void db_updatemetadata(t_atom_long objectid);

// Content indexing (filedb_content.cpp).
void db_indexpatchercontent(t_pathid path, const char *filename, t_atom_long objectid,
                            t_symbol *objectname, t_symbol *kind);
void db_indexdocxml(const char *filename, t_pathid path, t_atom_long objectid, t_symbol *objectname,
                    t_symbol *kind);
void db_storedoc(t_atom_long objectid, const char *title, const char *type, const char *text);
// Skips blanks, tabs and line feeds at the start and removes them at the end; double quotes
// become single quotes.
std::string db_cleantext(const std::string &text);

// Test access: waits for the threads, frees the engine and forgets every queue and flag (the
// enabled flag and the folder rules too).
void db_resetstate();
// Folder notices are also handed to the observer (null: none), whatever the engine.
typedef void (*t_dbnoticeobserver)(t_pathid folder, bool removed);
void db_setnoticeobserver(t_dbnoticeobserver observer);
// The show-suffix flag registered for a role, or -1 when none was.
t_atom_long db_registeredrole(const char *rolename);
// Blocks until no update or notification thread runs.
void db_waitidle();
