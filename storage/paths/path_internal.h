// path_internal.h: the path table that maps folder ids to the folders' full names, and the
// path system's start-up step.
#pragma once

#include "storage/storage_init.h"
#include "vek_path.h"

// Slots of the path table when it is first made.
constexpr t_atom_long kPathTableInitialSlots = 1024;

// The entry of a folder id (0 stands for the default folder), or null; entries stay valid for
// the rest of the run.
t_path *path_indexlookup(t_pathid id);
// The id of the folder the record names, also written into the record; 0 when unknown.
t_pathid path_lookupfolder(t_path *record);
// Gives the folder the first free slot; its id (also written into the record), or 0.
t_pathid path_newid(t_path *record);
// Grows the slot array to count slots, under the table's lock when lock is nonzero; 0 or -1.
t_errcode path_growtable(t_atom_long count, short lock);
// Fills the record from the full name of an existing folder (id 0); 0 or -1.
t_errcode path_folderrecord(const char *fullname, t_path *record);
// The record's id, found or given.
t_pathid path_recordid(t_path *record);
// The id of the existing folder of that full name, made when needed; 0 when it is no folder.
t_pathid path_idfromfoldername(const char *fullname);
// Number of slots of the table.
t_atom_long path_tablecount();
