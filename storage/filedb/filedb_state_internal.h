// filedb_state_internal.h: the file database's program-wide state.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "storage/filedb/filedb.h"
#include "storage/filedb/filedb_internal.h"
#include "storage/filedb/sqldb.h"
#include "vek_qelem.h"
#include "vek_systhread.h"

// A metadata request; the marker tells a valid one.
struct t_dbmetadata {
    t_atom_ulong marker;
    std::string name;
    std::string rolename;
    bool hasrolename;
    t_atom_long roleid;
    std::string classname;
    std::string data;
};
constexpr t_atom_ulong kDbMetadataMarker = 0x012D4817;

struct t_dbvirtual {
    std::string kind;
    std::string name;
    std::string file;
    bool hasfile;
};

struct t_filedb {
    std::atomic<t_object *> engine{nullptr};
    std::mutex lock; // everything below that is not atomic
    std::map<std::string, std::pair<t_atom_long, char>> roles;
    std::vector<std::pair<std::string, char>> pendingroles;
    std::vector<t_pathid> waiting; // folders for the notification thread
    std::vector<t_dbmetadata> metadataqueue;
    std::vector<t_dbvirtual> virtualqueue;
    std::map<std::string, std::map<std::string, std::string>> rules;
    std::vector<std::pair<t_pathid, std::string>> updatefolders; // the update's copy
    std::atomic<bool> enabled{false}, ready{false}, isnew{false}, updating{false}, notifying{false},
        firstpending{true}, browserasked{false}, setup{false};
    std::atomic<t_atom_long> log{0};
    t_systhread updatethread = 0;
    t_systhread notifythread = 0;
    t_qelem *notifyqelem = nullptr;
    t_qelem *virtualqelem = nullptr;
    t_qelem *browserqelem = nullptr;
};

t_filedb &filedb_state();
// Makes the queue elements once.
void filedb_setup();
// The notification queue element's function: starts the notification thread for the waiting
// folders, or sets itself again while a thread runs.
void db_startnotification(void *);
// Makes the schema; false when the database was tossed and made again.
bool db_createschema();
