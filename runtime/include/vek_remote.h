/* vek_remote.h: objects in a peer process through the remote-object protocol. Each call opens
   a connection to the peer's address, sends one request, reads one answer and closes. An
   address is "vekremote://host:port" for TCP, else the name of a local socket of the user.
   Atom arrays and content blocks handed out are made with sysmem_newptr; the caller frees them.
   The _flags forms send header flags (bit 0: the peer must not execute the request while its
   own main thread waits in a remote call); the plain forms send 0. A content length and content
   travel as the request's content block when both are given.
   Threads: any; on the main thread, requests that reach this program's own server are carried
   out while the call waits. */
#ifndef VEK_REMOTE_H
#define VEK_REMOTE_H

#include "vek_types.h"

VEK_BEGIN_C

/* A new remote object (class "remoteobject"; object_free tells the peer to free its object)
   for a new object of the class in the peer, or null. */
VEK_EXPORT void *remote_object_new_typed(const char *address, t_symbol *name_space,
                                         t_symbol *classname, t_atom_long argc, t_atom *argv,
                                         t_atom_long contentlength, char *content);
VEK_EXPORT void *remote_object_new_typed_flags(const char *address, t_symbol *name_space,
                                               t_symbol *classname, t_atom_long argc, t_atom *argv,
                                               t_atom_long flags, t_atom_long contentlength,
                                               char *content);
/* A new remote object for the peer's object bound to the name, or null. */
VEK_EXPORT void *remote_object_get(const char *address, t_symbol *name, t_atom_long contentlength,
                                   char *content);
VEK_EXPORT void *remote_object_get_flags(const char *address, t_symbol *name, t_atom_long flags,
                                         t_atom_long contentlength, char *content);
/* Calls the method of the remote object with the atoms: the peer's result, or -1 (for a null
   or unmade remote object, or a failed exchange). rv (may be null) gets the answer atom, or an
   object of the class the peer names made from the answer's content ("deserializeblob"), which
   the caller frees. */
VEK_EXPORT t_errcode remote_object_method_typed(void *remote, t_symbol *selector, t_atom_long argc,
                                                t_atom *argv, t_atom *rv, t_atom_long contentlength,
                                                char *content);
VEK_EXPORT t_errcode remote_object_method_typed_flags(void *remote, t_symbol *selector,
                                                      t_atom_long argc, t_atom *argv, t_atom *rv,
                                                      t_atom_long flags, t_atom_long contentlength,
                                                      char *content);
/* Sets the attribute of the remote object: the peer's result, or -1. */
VEK_EXPORT t_errcode remote_object_attr_setvalueof(void *remote, t_symbol *attrname,
                                                   t_atom_long argc, t_atom *argv,
                                                   t_atom_long contentlength, char *content);
VEK_EXPORT t_errcode remote_object_attr_setvalueof_flags(void *remote, t_symbol *attrname,
                                                         t_atom_long argc, t_atom *argv,
                                                         t_atom_long flags,
                                                         t_atom_long contentlength, char *content);
/* Reads the attribute of the remote object into *argc and a new *argv (null when empty): the
   peer's result, or -1. Both outs are required. */
VEK_EXPORT t_errcode remote_object_attr_getvalueof(void *remote, t_symbol *attrname,
                                                   t_atom_long *argc, t_atom **argv,
                                                   t_atom_long contentlength, char *content);
VEK_EXPORT t_errcode remote_object_attr_getvalueof_flags(void *remote, t_symbol *attrname,
                                                         t_atom_long *argc, t_atom **argv,
                                                         t_atom_long flags,
                                                         t_atom_long contentlength, char *content);

/* While a request from a peer is carried out, its content: 0, or -1 (and 0 and null in the
   outs) when none is carried out or an out is null. The bytes belong to the request. */
VEK_EXPORT t_errcode vekserver_getcontent(t_atom_long *length, char **content);

VEK_END_C

#endif
