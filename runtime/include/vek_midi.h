/* vek_midi.h: the MIDI layer as drivers see it: port records, the driver record, and the calls
   by which a driver registers ports and hands over received bytes. The layer is the object
   bound to "#SM". Threads: sysmidi_createport and sysmidi_enqbigpacket may be called from a
   driver's own thread; everything else runs on the main thread. */
#ifndef VEK_MIDI_H
#define VEK_MIDI_H

#include "vek_types.h"

VEK_BEGIN_C

/* The input parser's state of a port: the running kind (status >> 4 & 7), the running absolute
   channel index (0-based), whether a system-exclusive message is open, and the packet being
   handled. */
typedef struct t_midiparse {
    t_atom_long p_status;
    t_atom_long p_channel;
    char p_sysex;
    t_atom_long p_count;
    unsigned char *p_bytes;
} t_midiparse;

/* A port record, made by sysmidi_createport and owned by the layer. */
typedef struct t_midiport {
    t_symbol *m_name;
    t_object *m_driver;    /* the driver that owns the port */
    t_atom_long m_refnum;  /* the driver's own number for the device */
    short m_id;            /* unique among the layer's ports; objects store it */
    short m_abbrev;        /* 0 none, 1 "a", 2 "b" ... */
    short m_channeloffset; /* absolute channel of the port's channel 1, minus 1 */
    char m_enabled;
    char m_recreate; /* made on request: the preference file re-creates it */
    char m_saved;    /* its settings go to the driver's preference file */
    char m_deleted;  /* marked for sysmidi_deletemarked */
    char m_reserved[12];
    t_midiparse m_parse; /* input ports only */
} t_midiport;

/* Flags of sysmidi_createport. */
enum { MIDIPORT_ENABLED = 1, MIDIPORT_RECREATE = 2, MIDIPORT_SAVED = 4 };

typedef void *(*t_midiwritefn)(t_object *driver, t_midiport *port, t_atom_long count,
                               t_atom_long status, t_atom_long first, t_atom_long second);
typedef void (*t_midiinputdonefn)(t_object *driver, t_midiport *port);

/* The head every driver object starts with. Its "mididriverinfo" method sets d_keep when the
   driver is usable; either function may be null. */
typedef struct t_mididriver {
    t_object d_ob;
    t_symbol *d_name; /* for instance "midi_mme" */
    char d_keep;
    t_midiwritefn d_write;
    t_midiinputdonefn d_inputdone;
} t_mididriver;

/* A new port of the driver appended to the input (input non-zero) or output list. */
VEK_EXPORT t_midiport *sysmidi_createport(short id, t_atom_long refnum, t_symbol *name,
                                          t_object *driver, short input, t_atom_long flags);
/* Removes and frees every port of the direction whose deleted mark is set, after the objects
   that use it were told ("inportdeleted", "outportdeleted"). */
VEK_EXPORT void sysmidi_deletemarked(short input);
/* Puts one received packet into the input queue. With stamp non-zero the packet takes the
   scheduler's time when it is taken out; else time (ms of the scheduler's clock). */
VEK_EXPORT void sysmidi_enqbigpacket(t_midiport *port, const unsigned char *data, double time,
                                     t_atom_long count, short stamp);
VEK_EXPORT t_midiport *sysmidi_idtoport(short id, short input);
/* The name of the port at the 0-based index, or null. */
VEK_EXPORT t_symbol *sysmidi_indextoname(t_atom_long index, short input);
/* Calls fn (port, arg) for each port of the direction; its result, 0 without the layer. */
VEK_EXPORT t_atom_long sysmidi_iterate(method fn, void *arg, short input);
/* The number of ports of the direction; 1 when the layer was never made. */
VEK_EXPORT t_atom_long sysmidi_numinports(void);
VEK_EXPORT t_atom_long sysmidi_numoutports(void);
/* A fresh port id: 1, 2, ... */
VEK_EXPORT short sysmidi_uniqueid(void);

VEK_END_C

#endif
