// remote-object double: the server's and client's entry points (app/vekserver_entry.cpp) with a
// server URL and peer objects that tests name, the messages sent to them recorded, and the switch
// saying whether the request being carried out came from the local same-user socket.
#include "tests/doubles/app_remote.h"

#include <map>
#include <mutex>

#include "vek_atom.h"
#include "vek_symbol.h"

namespace {

// A single Peers object holds both what tests set up and what the entry points record, and every
// function that uses it takes its lock. Tests name a server URL and add peers; a lookup answers a
// handle only when URL and id both match, and a message sent to a handle is added to the record
// for the test to read. Handles are small numbers cast to pointers, so they must never be
// dereferenced. remote_standin_clear returns everything to the starting state.
struct Peers {
    std::mutex lock;
    RemoteRecord record;
    t_symbol *url = nullptr;
    std::map<std::string, int> handles; // id -> handle number, from 1
    bool local = false;
};

Peers &peers() {
    // Created on first use and never destroyed, so calls made while the program exits still find a
    // usable lock.
    static Peers &p = *new Peers;
    return p;
}

std::string atoms_text(t_atom_long argc, const t_atom *argv) {
    std::string text;
    for (t_atom_long i = 0; i < argc; ++i) {
        if (i) text += " ";
        // Symbols and whole numbers are written out and atoms of any other type become a question
        // mark, so the atoms set, 3 and 1.5 read "set 3 ?".
        if (argv[i].a_type == ATOM_SYM)
            text += argv[i].a_value.w_sym ? argv[i].a_value.w_sym->s_name : "";
        else if (argv[i].a_type == ATOM_LONG)
            text += std::to_string(argv[i].a_value.w_long);
        else
            text += "?";
    }
    return text;
}

} // namespace

t_symbol *vekserver_getremoteurl() {
    std::lock_guard guard(peers().lock);
    return peers().url;
}

t_atom_long vekserver_peerislocaluser() {
    std::lock_guard guard(peers().lock);
    return peers().local ? 1 : 0;
}

void *remote_object_get_flags(const char *url, t_symbol *objid, t_atom_long, t_atom_long, char *) {
    Peers &p = peers();
    std::lock_guard guard(p.lock);
    std::string id = objid ? objid->s_name : "";
    // Recorded before the checks, so failed lookups show up in the record too; a null URL or id is
    // written as empty text.
    p.record.lookups.push_back(std::string(url ? url : "") + " " + id);
    // The stored URL is a symbol, so pointers are compared. While no URL is set it is null and no
    // lookup succeeds.
    if (!url || gensym(url) != p.url) return nullptr;
    auto it = p.handles.find(id);
    return it == p.handles.end() ? nullptr
                                 : reinterpret_cast<void *>(static_cast<intptr_t>(it->second));
}

t_errcode remote_object_method_typed_flags(void *remote, t_symbol *selector, t_atom_long argc,
                                           t_atom *argv, t_atom *, t_atom_long, t_atom_long,
                                           char *) {
    // A call on a null handle fails and leaves no trace in the record.
    if (!remote) return VEK_ERR_GENERIC;
    std::lock_guard guard(peers().lock);
    peers().record.calls.push_back(
        {remote, selector ? selector->s_name : "", atoms_text(argc, argv)});
    return VEK_ERR_NONE;
}

RemoteRecord remote_standin_record() {
    std::lock_guard guard(peers().lock);
    // Returned as a copy, which the test can read after the lock is released.
    return peers().record;
}

void remote_standin_clear() {
    Peers &p = peers();
    std::lock_guard guard(p.lock);
    // The fields are reset one at a time because the structure holds a mutex and cannot be
    // assigned as a whole.
    p.record = RemoteRecord{};
    p.url = nullptr;
    p.handles.clear();
    p.local = false;
}

void remote_standin_seturl(const char *url) {
    std::lock_guard guard(peers().lock);
    peers().url = url ? gensym(url) : nullptr;
}

void *remote_standin_addpeer(const char *objid) {
    Peers &p = peers();
    std::lock_guard guard(p.lock);
    int &handle = p.handles[objid];
    // The lookup above has already inserted a new id, so the size counts it: the first id gets 1,
    // the second 2. An id added again keeps its number. Zero is never handed out, as it would be a
    // null handle.
    if (!handle) handle = static_cast<int>(p.handles.size());
    return reinterpret_cast<void *>(static_cast<intptr_t>(handle));
}

void remote_standin_setlocaluser(bool local) {
    std::lock_guard guard(peers().lock);
    peers().local = local;
}
