// vekapp_internal.h: the application object "vek" inside the application core: its record, its
// class and the program settings its messages and the preferences share.
#pragma once

#include "vek_types.h"

// The one object of class "vek", bound to "vek".
struct t_vek {
    t_object ob;
    t_object *activewindow;
    t_object *activenonfloatingwindow;
    t_atom_long eventinterval; // ms, the event timer's period
    t_symbol *fontpanelfontname;
    float fontpanelfontsize;
    double mixerlatency;
    double mixerramptime;
    t_atom_long mixerparallel;
    t_atom_long mixerasyncmode;
    t_atom_long mixergbitmode;
    t_atom_long usedynamicdocs;
    t_atom_long openvekzip;
    t_atom_long scrollbarmode;
    char fontpanelfontface;
    double fontpanelfontcolor[4];
    t_atom_long quitting;
};

// The program settings of the application's messages that nothing else keeps.
struct AppSettings {
    bool refreshenabled = true;
    t_atom_long sleep = 0;
    short debug = 0;
    double fixwidthratio = 1.0;
    short patcherwidth = 600;
    short patcherheight = 400;
    t_atom_long scrollbarwidth = 10;
    char dlgtofilepath = 0;
    char slowsearching = 0;
    char sortonsave = 0;
    t_atom_long usecontext = 0;
    char vekinwmenu = 0;
    char debugipc = 0;
    char cursorvisible = 1;
    t_atom_long stored[5] = {}; // "bpatcher", "macsmartquotes", "notypeinfo",
                                // "lowprioritycollectives", "mempagealign"
};
AppSettings &app_settings();

// The application object, or null before m_obj_init.
t_vek *vek_object();
// The class "vek", or null before m_obj_init.
t_class *vek_class();
// The event interval in ms, at least 1.
t_atom_long vek_eventinterval();
// The one-byte option variables the preferences define (null for an unknown name).
char *app_option(const char *name);
// Sets the attribute "overdrive" (the application's overdrive switch runs as its notifier).
void vek_setoverdriveattr(t_atom_long value);
