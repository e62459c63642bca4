/* vek_pluginwrapper.h: the records that code hosting audio plug-ins shares with objects of class
   "jpluginwrapper" (namespace "nobox"). Make one with
     object_new(gensym("nobox"), gensym("jpluginwrapper"), format, filename, path, owner, name,
                uniqueid)
   (format a t_symbol * such as "LV2" or "VST3", the plug-in file or bundle folder in the path,
   the owner told "parameterchanged" and asked "timeupdate", the plug-in's name or "", its unique
   id or 0) and call its methods, which take C arguments, through object_getmethod with their
   own signatures: methods with double arguments ("setsamplerateandvectorsize",
   "setparameter") never through object_method. The owner's "parameterchanged" is called the
   same way, as (t_object *owner, t_atom_long index, double value).
   Threads: "perform" on the audio thread; everything else on the main thread. */
#ifndef VEK_PLUGINWRAPPER_H
#define VEK_PLUGINWRAPPER_H

#include "vek_types.h"

VEK_BEGIN_C

/* The MIDI events of "perform": the count and capacity, then capacity events of four bytes
   (status, two data bytes, a 0 byte) right after the record. */
typedef struct pluginmidilist {
    t_atom_long count;
    t_atom_long capacity;
} t_pluginmidilist;

/* The first byte of event i of a list. */
#define PLUGINMIDILIST_EVENT(list, i) ((unsigned char *)(list) + sizeof(t_pluginmidilist) + 4 * (i))

/* The owner's transport record that "timeupdate" points to: the fields read, by byte offset. */
enum {
    PLUGINTIME_PPQPOS = 24,      /* double: position in quarter notes */
    PLUGINTIME_NUMERATOR = 32,   /* t_atom_long */
    PLUGINTIME_DENOMINATOR = 36, /* t_atom_long */
    PLUGINTIME_BARPPQ = 52,      /* double: quarter notes since the start of the bar */
    PLUGINTIME_FLAGS = 72,       /* byte of the flags below */
    PLUGINTIME_TEMPO = 84,       /* double: beats per minute */
    PLUGINTIME_SIZE = 92
};

enum {
    PLUGINTIME_FLAG_POSITION = 2,
    PLUGINTIME_FLAG_TIMESIG = 4,
    PLUGINTIME_FLAG_TEMPO = 8,
    PLUGINTIME_FLAG_PLAYING = 16
};

/* The owner's record, opaque: its fields sit at the offsets above. */
typedef struct plugintimeinfo t_plugintimeinfo;

VEK_END_C

#endif
