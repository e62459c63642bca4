// app_remote.h: what the remote-object double (tests/doubles/) records, and the switches by
// which tests play the peer.
#pragma once

#include <string>
#include <vector>

#include "app/remoteobject.h"
#include "app/vekserver.h"

// One message sent to a remote object: its handle, selector and atoms as text.
struct RemoteCall {
    void *remote;
    std::string selector;
    std::string args;
};

struct RemoteRecord {
    std::vector<RemoteCall> calls;
    std::vector<std::string> lookups; // "url id" of each handle lookup
};
RemoteRecord remote_standin_record();
// Forgets the calls, lookups, URL, peers and the local-user switch.
void remote_standin_clear();
// The URL vekserver_getremoteurl gives (null: none).
void remote_standin_seturl(const char *url);
// Makes remote_object_get_flags find a peer object of that id; its handle.
void *remote_standin_addpeer(const char *objid);
// Makes vekserver_peerislocaluser answer 1 (a request from the local same-user socket) or 0.
void remote_standin_setlocaluser(bool local);
