/* vek_connection.h: named connections, which join one server object and any number of client
   objects under a name, and global symbols, which bind one object of a class under a name and
   tell the objects that refer to the name when an object is bound or unbound.
   Threads: main thread only. */
#ifndef VEK_CONNECTION_H
#define VEK_CONNECTION_H

#include "vek_types.h"

VEK_BEGIN_C

/* The clients carry their chain: given a client, the function returns the next one and stores
   in *link the address of the client's own next-client field. */
typedef t_object *(*t_connection_nextfn)(t_object *client, t_object ***link);

/* A named connection (class "connection", tiny header); its symbol's thing is the connection. */
typedef struct connection {
    t_messlist *c_messlist;
    t_atom_ulong c_magic;
    t_symbol *c_name; /* the connection symbol: the name (at most 246 characters) + ".connect" */
    t_object *c_server;
    t_object *c_first;
    t_connection_nextfn c_next;
} t_connection;

/* Makes server the server of the name: the clients of an existing server receive "freeserver",
   then every client receives "newserver" (methods called with client, server, 0). */
VEK_EXPORT void connection_server(t_object *server, t_symbol *name);
/* Appends client to the name's clients (the connection is made without a server when missing);
   the server, null when there is none yet, or (t_object *)-1, and no change, when the server's
   class is not named classname. */
VEK_EXPORT t_object *connection_client(t_object *client, t_symbol *name, t_symbol *classname,
                                       t_connection_nextfn next);
/* A server leaves: its clients receive "freeserver"; a connection left with neither server nor
   clients is freed. A client leaves the chain. */
VEK_EXPORT void connection_delete(t_object *x, t_symbol *name);
/* When server is the name's server, calls each client's method for message with (client,
   server, arg). */
VEK_EXPORT void connection_send(t_object *server, t_symbol *name, t_symbol *message, void *arg);

/* Start-up step: registers the class "globalsymbol", makes its table and the selectors
   "globalsymbol_binding" and "globalsymbol_unbinding". Runs once. */
VEK_EXPORT void globalsymbol_initclass(void);
/* Attaches x to the global symbol of name and class (made unbound when missing) and counts the
   reference; the bound object, or null (always for the empty name). */
VEK_EXPORT void *globalsymbol_reference(t_object *x, const char *name, const char *classname);
/* Detaches x and drops its reference; a global symbol without references or binding is freed. */
VEK_EXPORT void globalsymbol_dereference(t_object *x, const char *name, const char *classname);
/* Binds x under name for its class, notifying "globalsymbol_binding" with x to the objects
   attached; 0, or -1 for the empty name or a name bound for another class (posted). */
VEK_EXPORT t_atom_long globalsymbol_bind(t_object *x, const char *name);
/* Notifies "globalsymbol_unbinding" with x and clears the binding of name for x's class; the
   global symbol is freed when nothing refers to it. */
VEK_EXPORT void globalsymbol_unbind(t_object *x, const char *name);
/* Notifies message with data to every object attached to the global symbol of name for x's
   class. */
VEK_EXPORT void globalsymbol_notify(t_object *x, const char *name, t_symbol *message, void *data);

VEK_END_C

#endif
